// Feeds arbitrary ~/.config/user-dirs.dirs files to the look-up of the user's documents and
// application data folders: each answer is the usual folder or a folder that exists, and the
// same at the next call. Two homes take turns, so that each input is read afresh.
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
    return 0;
}
