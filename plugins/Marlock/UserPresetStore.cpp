// The user preset store: ".marlock" files under the per-user data folder, in the
// root and in user folders one level deep. Every path is built from a legal name
// as a direct child of a folder of the tree and checked again before it is
// written, renamed or deleted, so no name can reach a file outside the tree.
#include "PluginProcessor.h"
#include "rk_common/FolderEntries.h"
#include "rk_common/RegularFile.h"
#include "rkamp/xml/UntrustedXml.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    const juce::String presetExtension (".marlock");
    constexpr juce::int64 maxPresetBytes = 1048576;

    bool isReservedDeviceName (const juce::String& s)
    {
        static const char* const names[] = { "CON", "PRN", "AUX", "NUL",
                                             "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                             "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
        for (auto* n : names)
            if (s.equalsIgnoreCase (n))
                return true;
        return false;
    }

    juce::String safeName (const juce::String& text, int maxLength)
    {
        const auto legal = juce::File::createLegalFileName (rkamp::validName (text).trim());

        juce::String kept;
        for (auto p = legal.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c >= 0x20 && c != 0x7f)
                kept << juce::String::charToString (c);
        }

        kept = kept.substring (0, maxLength).trim();

        int start = 0, end = kept.length();
        auto isDotOrSpace = [] (juce::juce_wchar c) { return c == '.' || c == ' '; };
        while (start < end && isDotOrSpace (kept[start]))
            ++start;
        while (end > start && isDotOrSpace (kept[end - 1]))
            --end;
        kept = kept.substring (start, end);

        if (isReservedDeviceName (kept.upToFirstOccurrenceOf (".", false, false).trim()))
            return {};
        return kept;
    }

    // The entry called `name` directly inside `dir`. Unlike getChildFile, a name
    // starting with "~" or made of dots stays a plain entry of the folder.
    juce::File childOf (const juce::File& dir, const juce::String& name)
    {
        if (dir == juce::File() || name.isEmpty() || name == "." || name == ".."
            || name.containsChar ('/') || name.containsChar (0))
            return {};
        const juce::File f (dir.getFullPathName() + "/" + name);
        return f.getParentDirectory() == dir && f.getFileName() == name ? f : juce::File();
    }

    // A preset file's folder must be the root or one of its direct subfolders.
    bool isPresetPathInTree (const juce::File& f)
    {
        const auto root = MarlockProcessor::userPresetFolder();
        const auto parent = f.getParentDirectory();
        return f != juce::File() && (parent == root || parent.getParentDirectory() == root);
    }

    bool isFolderPathInTree (const juce::File& d)
    {
        return d != juce::File() && d.getParentDirectory() == MarlockProcessor::userPresetFolder();
    }

    // Renames without ever replacing an existing entry.
    bool moveNoReplace (const juce::File& src, const juce::File& dst)
    {
        const auto fromPath = src.getFullPathName().toStdString();
        const auto toPath = dst.getFullPathName().toStdString();
        const char* from = fromPath.c_str();
        const char* to = toPath.c_str();
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;

        // File systems without the flag: a hard link fails when the name is taken.
        if (src.existsAsFile())
        {
            if (::link (from, to) != 0)
                return false;
            ::unlink (from);
            return true;
        }
        return ! dst.exists() && ::rename (from, to) == 0;
    }

    // A regular file (through links) that this process can open for reading.
    bool isReadableRegularFile (const juce::File& f)
    {
        const int fd = rk::openRegularFile (f);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }

    // The name a folder or preset file is known by: its own, with what is not a character
    // as U+FFFD (rkamp::keptFileName).
    juce::String shownName (const juce::File& f, bool withoutExtension = false)
    {
        return rkamp::keptFileName (withoutExtension ? f.getFileNameWithoutExtension() : f.getFileName());
    }

    // The root's folders in the order the file system lists them.
    juce::Array<juce::File> rootFolders()
    {
        return rk::folderEntries (MarlockProcessor::userPresetFolder(), true);
    }

    // The folder a legal name stands for: the first listed whose name matches it in any letter case.
    juce::File existingFolder (const juce::String& legalName)
    {
        if (legalName.isEmpty())
            return {};
        for (const auto& d : rootFolders())
            if (shownName (d).equalsIgnoreCase (legalName))
                return d;
        return {};
    }

    // The folders the store lists, by natural order of their names, each with the folder
    // existingFolder finds for its name, all from one listing of the root. Two names that
    // match in any letter case are compared by their upper-case forms, as equalsIgnoreCase
    // compares them character by character.
    std::vector<std::pair<juce::String, juce::File>> listedFolders()
    {
        std::unordered_map<juce::String, juce::File> firstOfName;
        juce::StringArray names;
        for (const auto& d : rootFolders())
        {
            const auto name = shownName (d);
            firstOfName.emplace (name.toUpperCase(), d);
            if (MarlockProcessor::legalFolderName (name) == name)
                names.add (name);
        }
        names.sortNatural();

        std::vector<std::pair<juce::String, juce::File>> folders;
        folders.reserve ((size_t) names.size());
        for (const auto& name : names)
            folders.emplace_back (name, firstOfName[name.toUpperCase()]);
        return folders;
    }

    // Every readable regular file, through links, with the preset extension directly in d.
    // A file whose name the store would not make is listed too; it loads by its path, not
    // by its name.
    juce::Array<juce::File> presetFilesIn (const juce::File& d)
    {
        juce::Array<juce::File> files;
        if (d == juce::File())
            return files;
        for (const auto& f : rk::folderEntries (d, false))
            if (f.getFileName().endsWith (presetExtension) && isReadableRegularFile (f))
                files.add (f);

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false) < 0;
        });
        return files;
    }

    // Counts the changes this process made to the library, so that a view of it knows
    // whether what it read is still what is there.
    std::atomic<int> libraryChanges { 0 };

    bool changedLibrary (bool changed)
    {
        if (changed)
            ++libraryChanges;
        return changed;
    }
}

juce::String MarlockProcessor::legalPresetName (const juce::String& name)
{
    return safeName (name, 60);
}

juce::String MarlockProcessor::legalFolderName (const juce::String& name)
{
    const auto s = safeName (name, 40);
    if (s.equalsIgnoreCase ("FACTORY") || s.equalsIgnoreCase ("USER") || isFactoryFolder (s))
        return {};
    return s;
}

juce::File MarlockProcessor::userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kestrow Audio")
        .getChildFile ("Marlock Amplifier")
        .getChildFile ("Presets");
}

juce::File MarlockProcessor::userFolderPath (const juce::String& folder)
{
    if (folder.isEmpty())
        return userPresetFolder();
    const auto l = legalFolderName (folder);
    if (l.isEmpty())
        return {};
    const auto existing = existingFolder (l);
    return existing != juce::File() ? existing : childOf (userPresetFolder(), l);
}

juce::File MarlockProcessor::userPresetFile (const juce::String& name, const juce::String& folder)
{
    const auto d = userFolderPath (folder);
    const auto n = legalPresetName (name);
    if (d == juce::File() || n.isEmpty())
        return {};
    return childOf (d, n + presetExtension);
}

juce::StringArray MarlockProcessor::userFolders()
{
    juce::StringArray names;
    for (const auto& folder : listedFolders())
        names.add (folder.first);
    return names;
}

juce::Array<juce::File> MarlockProcessor::userPresetFiles (const juce::String& folder)
{
    return presetFilesIn (userFolderPath (folder));
}

std::vector<MarlockProcessor::UserFolderFiles> MarlockProcessor::userLibrary()
{
    std::vector<UserFolderFiles> library;
    for (const auto& [name, dir] : listedFolders())
        library.push_back ({ name, presetFilesIn (dir) });
    library.push_back ({ {}, presetFilesIn (userPresetFolder()) });
    return library;
}

int MarlockProcessor::userLibraryChanges()
{
    return libraryChanges.load();
}

bool MarlockProcessor::createUserFolder (const juce::String& folder)
{
    const auto l = legalFolderName (folder);
    if (l.isEmpty() || existingFolder (l) != juce::File())
        return false;
    const auto d = childOf (userPresetFolder(), l);
    return changedLibrary (isFolderPathInTree (d) && d.createDirectory().wasOk());
}

bool MarlockProcessor::renameUserFolder (const juce::String& oldFolder, const juce::String& newFolder)
{
    const auto src = existingFolder (legalFolderName (oldFolder));
    const auto t = legalFolderName (newFolder);
    if (src == juce::File() || t.isEmpty() || ! isFolderPathInTree (src))
        return false;

    const auto taken = existingFolder (t);
    if (taken != juce::File() && ! taken.getFileName().equalsIgnoreCase (src.getFileName()))
        return false;
    if (src.getFileName() == t)
        return true;

    const auto root = userPresetFolder();
    const auto dst = childOf (root, t);
    if (! isFolderPathInTree (dst))
        return false;
    if (taken == juce::File())
        return changedLibrary (moveNoReplace (src, dst));

    // A change of letter case only: go through a hidden temporary name.
    const auto tmp = childOf (root, ".rename-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    if (! isFolderPathInTree (tmp) || ! moveNoReplace (src, tmp))
        return false;
    if (moveNoReplace (tmp, dst))
        return changedLibrary (true);
    changedLibrary (! moveNoReplace (tmp, src));
    return false;
}

bool MarlockProcessor::deleteUserFolder (const juce::String& folder)
{
    const auto d = existingFolder (legalFolderName (folder));
    if (d == juce::File() || ! isFolderPathInTree (d)
        || ! rk::folderEntries (d, true).isEmpty() || ! rk::folderEntries (d, false).isEmpty())
        return false;
    return changedLibrary (d.deleteFile());
}

bool MarlockProcessor::saveUserPreset (const juce::String& name, const juce::String& folder)
{
    const auto n = legalPresetName (name);
    if (n.isEmpty())
        return false;
    if (folder.isNotEmpty() && legalFolderName (folder).isEmpty())
        return false;

    const auto document = presetToXml();

    if (! userPresetFolder().createDirectory().wasOk())
        return false;
    if (folder.isNotEmpty() && existingFolder (legalFolderName (folder)) == juce::File()
        && ! createUserFolder (folder))
        return false;

    const auto f = userPresetFile (n, folder);
    if (! isPresetPathInTree (f) || ! f.getParentDirectory().isDirectory())
        return false;

    // The temporary file is hidden, short-named and has no preset extension, so it
    // is never listed and fits beside a target name of 60 four-byte characters.
    const auto dir = f.getParentDirectory();
    juce::File tmpFile;
    for (int attempt = 0; attempt < 8 && tmpFile == juce::File(); ++attempt)
    {
        const auto candidate = childOf (dir, ".marlock-save-"
                                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                 + ".tmp");
        if (candidate != juce::File() && ! candidate.exists())
            tmpFile = candidate;
    }
    if (tmpFile == juce::File())
        return false;

    juce::TemporaryFile temp (f, tmpFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            return false;
        document->writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (! changedLibrary (temp.overwriteTargetFileWithTemporary()))
        return false;

    {
        const juce::ScopedLock sl (presetLock);
        presetName = n;
        presetFolder = folder.isNotEmpty() ? shownName (userFolderPath (folder)) : juce::String();
        presetFactory = false;
    }
    sendChangeMessage();
    userChangedState();
    return true;
}

bool MarlockProcessor::loadUserPreset (const juce::File& file)
{
    if (! rkamp::isReadWhole (file.getFullPathName().toRawUTF8()))
        return false;
    // A preset whose reading failed (running out of memory, say) does not load, as any other.
    try
    {
        return readUserPreset (file);
    }
    catch (...)
    {
        return false;
    }
}

bool MarlockProcessor::readUserPreset (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetBytes)
        return false;

    // Read at most one byte past the limit: a file that grew meanwhile is refused
    // without being read whole.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetBytes + 1);
    if ((juce::int64) bytes.getSize() > maxPresetBytes)
        return false;

    const auto document = rkamp::parseUntrustedXml (bytes.getData(), bytes.getSize(), (size_t) maxPresetBytes);
    if (document == nullptr || ! applyPresetXml (*document))
        return false;

    {
        const juce::ScopedLock sl (presetLock);
        presetName = shownName (file, true);
        presetFolder = file.getParentDirectory() == userPresetFolder() ? juce::String()
                                                                         : shownName (file.getParentDirectory());
        presetFactory = false;
    }
    sendChangeMessage();
    userChangedState();
    return true;
}

bool MarlockProcessor::renameUserPreset (const juce::String& oldName, const juce::String& newName,
                                         const juce::String& folder)
{
    const auto m = legalPresetName (newName);
    const auto src = userPresetFile (oldName, folder);
    const auto dst = userPresetFile (m, folder);
    if (m.isEmpty() || src == juce::File() || ! src.existsAsFile() || dst == juce::File())
        return false;
    if (! isPresetPathInTree (src) || dst.getParentDirectory() != src.getParentDirectory())
        return false;

    if (dst != src)
    {
        if (dst.exists())
            return false; // another preset has that name
        if (! changedLibrary (moveNoReplace (src, dst)))
            return false;
    }

    bool loadedOneChanged = false;
    {
        const juce::ScopedLock sl (presetLock);
        if (presetName.equalsIgnoreCase (legalPresetName (oldName)) && presetFolder.equalsIgnoreCase (folder))
        {
            loadedOneChanged = true;
            presetName = m;
            presetFolder = folder;
            presetFactory = false;
        }
    }
    sendChangeMessage();
    if (loadedOneChanged)
        userChangedState();
    return true;
}

bool MarlockProcessor::deleteUserPreset (const juce::String& name, const juce::String& folder)
{
    const auto f = userPresetFile (name, folder);
    if (! isPresetPathInTree (f) || ! f.existsAsFile() || ! changedLibrary (f.deleteFile()))
        return false;

    bool loadedOneChanged = false;
    {
        const juce::ScopedLock sl (presetLock);
        if (presetName.equalsIgnoreCase (legalPresetName (name)) && presetFolder.equalsIgnoreCase (folder))
        {
            loadedOneChanged = true;
            presetName.clear();
            presetFolder.clear();
            presetFactory = false;
        }
    }
    sendChangeMessage();
    if (loadedOneChanged)
        userChangedState();
    return true;
}

bool MarlockProcessor::moveUserPreset (const juce::String& name, const juce::String& oldFolder,
                                       const juce::String& newFolder)
{
    for (const auto* f : { &newFolder, &oldFolder })
        if (f->isNotEmpty() && existingFolder (legalFolderName (*f)) == juce::File())
            return false;

    const auto src = userPresetFile (name, oldFolder);
    const auto dst = userPresetFile (name, newFolder);
    if (! isPresetPathInTree (src) || ! isPresetPathInTree (dst) || ! src.existsAsFile() || dst.exists())
        return false;
    if (! changedLibrary (moveNoReplace (src, dst)))
        return false;

    bool loadedOneChanged = false;
    {
        const juce::ScopedLock sl (presetLock);
        const auto n = legalPresetName (name);
        if (presetName.equalsIgnoreCase (n) && presetFolder.equalsIgnoreCase (oldFolder))
        {
            loadedOneChanged = true;
            presetName = n;
            presetFolder = newFolder.isNotEmpty() ? shownName (userFolderPath (newFolder)) : juce::String();
            presetFactory = false;
        }
    }
    sendChangeMessage();
    if (loadedOneChanged)
        userChangedState();
    return true;
}
