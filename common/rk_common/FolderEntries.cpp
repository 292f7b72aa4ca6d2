/*
 * Lists a folder's direct entries with the POSIX directory calls, building each child path from
 * the raw name bytes. stat follows links to tell folders from other entries, while the entry type
 * or lstat detects the links themselves.
 */
#include "FolderEntries.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace rk
{
juce::Array<juce::File> folderEntries (const juce::File& folder, bool folders, juce::Array<juce::File>* links)
{
    juce::Array<juce::File> entries;
    const auto path = folder.getFullPathName();
    DIR* dir = ::opendir (path.toRawUTF8());
    if (dir == nullptr)
        return entries;
    // A root path such as "/" already ends in a slash, so no second one is added.
    const auto prefix = path.endsWithChar ('/') ? path : path + "/";
    while (const auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;
        const auto child = juce::File::createFileWithoutCheckingPath (
            prefix + juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + std::strlen (name))));
        struct stat info {};
        if (links != nullptr
            && (entry->d_type == DT_LNK
                || (entry->d_type == DT_UNKNOWN && ::lstat (child.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))))
            links->add (child);
        // A link pointing at nothing fails stat, so it counts as a non-folder.
        const bool isFolder = ::stat (child.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
        if (isFolder == folders)
            entries.add (child);
    }
    ::closedir (dir);
    return entries;
}
} // namespace rk
