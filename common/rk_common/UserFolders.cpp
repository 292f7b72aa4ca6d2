#include "UserFolders.h"

#include "RegularFile.h"

#include <cstring>
#include <mutex>
#include <string>

namespace rk
{
namespace
{
struct Folders
{
    juce::File documents, applicationData;
};

// The first line of `lines` that begins with `key` and names an existing folder, else fallback.
juce::File resolve (const juce::StringArray& lines, const char* key, const juce::String& home, const char* fallback)
{
    for (const auto& text : lines)
    {
        const auto line = text.trimStart();
        if (! line.startsWith (key))
            continue;
        const auto path = line.replace ("$HOME", home).fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        // Only an absolute path names a folder; the framework would take any other from
        // wherever the program was started.
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return juce::File (path);
    }
    return juce::File (fallback);
}

// The lines of the file that are text.
juce::StringArray linesOf (const juce::MemoryBlock& bytes)
{
    juce::StringArray lines;
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    for (size_t start = 0; start < size;)
    {
        const auto* newline = static_cast<const char*> (std::memchr (data + start, '\n', size - start));
        const size_t end = newline != nullptr ? (size_t) (newline - data) : size;
        size_t length = end - start;
        if (length > 0 && data[start + length - 1] == '\r')
            --length;
        const std::string line (data + start, length);
        if (line.find ('\0') == std::string::npos)
            lines.add (juce::String::fromUTF8 (line.data(), (int) line.size()));
        start = end + 1;
    }
    return lines;
}

Folders find (const juce::String& home)
{
    juce::MemoryBlock bytes;
    juce::StringArray lines;
    if (readRegularFile (juce::File (home).getChildFile (".config/user-dirs.dirs"), maxUserDirsBytes, bytes) == FileRead::read)
        lines = linesOf (bytes);
    return { resolve (lines, "XDG_DOCUMENTS_DIR", home, "~/Documents"),
             resolve (lines, "XDG_CONFIG_HOME", home, "~/.config") };
}

// Found once for each home folder (tests and hosts may change HOME while running).
Folders current()
{
    static std::mutex lock;
    static juce::String foundFor;
    static Folders found;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const std::lock_guard<std::mutex> hold (lock);
    if (foundFor != home || found.applicationData == juce::File())
    {
        found = find (home);
        foundFor = home;
    }
    return found;
}
} // namespace

juce::File userDocumentsFolder()
{
    return current().documents;
}

juce::File userApplicationDataFolder()
{
    return current().applicationData;
}
} // namespace rk
