// Feeds arbitrary ~/.config/user-dirs.dirs files to the look-ups of the user's folders, ours
// (documents, application data) and the framework's: each answer is the usual folder or a
// folder that exists, ours the same at the next call. Two homes take turns, so that each
// input is read afresh.
#include "FuzzSupport.h"
#include "rk_common/UserFolders.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
#define require(x) fuzz::requireAt ((x), "fuzz_userdirs", __LINE__)

juce::File home (int which)
{
    static const juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("fuzz_userdirs_" + juce::String (::getpid()));
    return base.getChildFile (juce::String (which));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    for (int which : { 0, 1 })
        for (const char* folder : { ".config", "Docs", "Dokumente", "Settings", "Docs/inner" })
            home (which).getChildFile (folder).createDirectory();
    std::atexit ([] { home (0).getParentDirectory().deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static int turn = 0;
    turn = 1 - turn;
    const auto h = home (turn);
    fuzz::writeInput (h.getChildFile (".config/user-dirs.dirs"), data, size);
    ::setenv ("HOME", h.getFullPathName().toRawUTF8(), 1);

    const auto documents = rk::userDocumentsFolder();
    const auto appData = rk::userApplicationDataFolder();
    require (documents == h.getChildFile ("Documents") || documents.isDirectory());
    require (appData == h.getChildFile (".config") || appData.isDirectory());
    require (rk::userDocumentsFolder() == documents && rk::userApplicationDataFolder() == appData);

    // The framework's own look-ups (its file chooser lists the desktop among its roots) read
    // the same file.
    const struct
    {
        juce::File::SpecialLocationType type;
        const char* usual;
    } framework[] = {
        { juce::File::userDesktopDirectory, "Desktop" },       { juce::File::userDocumentsDirectory, "Documents" },
        { juce::File::userMusicDirectory, "Music" },           { juce::File::userPicturesDirectory, "Pictures" },
        { juce::File::userMoviesDirectory, "Videos" },         { juce::File::userApplicationDataDirectory, ".config" },
    };
    for (const auto& f : framework)
    {
        const auto found = juce::File::getSpecialLocation (f.type);
        require (found == h.getChildFile (f.usual) || found.isDirectory());
    }
    return 0;
}
