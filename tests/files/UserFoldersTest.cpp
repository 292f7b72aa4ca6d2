// The user's documents and application data folders: named by ~/.config/user-dirs.dirs as
// the framework reads it, but that file read once and only as a bounded regular file, so a
// pipe or an endless device there answers at once.

#include "PipeWait.h"
#include "processor/PluginProcessor.h"
#include "rk_common/UserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace testing_support;

namespace
{
// HOME pointed at a fresh folder while alive.
struct FreshHome
{
    FreshHome() : old (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        home.getChildFile (".config").createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~FreshHome()
    {
        ::setenv ("HOME", old.toRawUTF8(), 1);
        home.deleteRecursively();
    }
    juce::File userDirs() const { return home.getChildFile (".config/user-dirs.dirs"); }
    juce::File at (const char* path) const { return home.getChildFile (path); }

    juce::String old;
    juce::File home = juce::File::createTempFile ("user-folders");
};

// True when `run` returns within the time in a child process; a child that hangs or grows
// without end is stopped.
bool returnsInChild (const std::function<void()>& run, int seconds = 10)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        run();
        std::_Exit (0);
    }
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i)
    {
        if (::waitpid (child, &status, WNOHANG) == child)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    ::kill (child, SIGKILL);
    ::waitpid (child, &status, 0);
    return false;
}
} // namespace

// As xdg-user-dirs-update writes it, with a German desktop's names, and the application data
// folder named as the framework looks for it.
TEST (UserFolders, AGenuineUserDirsFileNamesTheFolders)
{
    const char* const genuine =
        "# This file is written by xdg-user-dirs-update\n"
        "# If you want to change or add directories, just edit the line you're\n"
        "# interested in. All local changes will be retained on the next run.\n"
        "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
        "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
        "# absolute path. No other format is supported.\n"
        "# \n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOME/\xc3\x96" "ffentlich\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";

    {
        FreshHome h;
        ASSERT_TRUE (h.userDirs().replaceWithText (genuine));
        ASSERT_TRUE (h.at ("Dokumente").createDirectory());
        EXPECT_EQ (rk::userDocumentsFolder(), h.at ("Dokumente"));
        EXPECT_EQ (rk::userApplicationDataFolder(), h.at (".config"));
        EXPECT_EQ (rk::userDocumentsFolder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
        EXPECT_EQ (rk::userApplicationDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
        EXPECT_EQ (MarlockProcessor::userPresetFolder(), h.at (".config/Kestrow Audio/Marlock Amplifier/Presets"));
    }

    // A folder named that does not exist is passed over for the next line that names one,
    // and in the end for the usual folder.
    const struct
    {
        std::string text;
        const char* made;
        const char* documents;
        const char* data;
    } cases[] = {
        { genuine, nullptr, "Documents", ".config" },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs", "Docs", ".config" },
        { "XDG_CONFIG_HOME=\"$HOME/Settings\"\r\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n", "Settings", "Documents", "Settings" },
        { "  XDG_DOCUMENTS_DIR = $HOME/Docs  \n", "Docs", "Docs", ".config" },
        { "XDG_DOCUMENTS_DIR=\"Docs\"\n", "Docs", "Documents", ".config" }, // a relative path names nothing
        { "XDG_DOCUMENTS_DIR=\"$HOME/D\xc0\x80ocs\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs", "Docs", ".config" },
        { std::string ("XDG_DOCUMENTS_DIR=\"$HOME/Do\0cs\"\n", 32) + "XDG_CONFIG_HOME=$HOME/Docs", "Docs", "Documents", "Docs" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        FreshHome h;
        ASSERT_TRUE (h.userDirs().replaceWithData (c.text.data(), c.text.size()));
        if (c.made != nullptr)
            ASSERT_TRUE (h.at (c.made).createDirectory());
        EXPECT_EQ (rk::userDocumentsFolder(), h.at (c.documents));
        EXPECT_EQ (rk::userApplicationDataFolder(), h.at (c.data));
    }
}

// A pipe there would block the framework's reading for good, and a link to an endless device
// would grow its memory until the program ends: both give the usual folders at once, to the
// preset store, the state choosers and the impulse-response chooser alike.
TEST (UserFolders, APipeOrAnEndlessDeviceThereAnswersAtOnce)
{
    {
        FreshHome h;
        ASSERT_EQ (::mkfifo (h.userDirs().getFullPathName().toRawUTF8(), 0600), 0);
        juce::File documents, data, presets;
        EXPECT_FALSE (waitedOnPipe (h.userDirs().getFullPathName().toStdString(), [&]
        {
            documents = rk::userDocumentsFolder();
            data = rk::userApplicationDataFolder();
            presets = MarlockProcessor::userPresetFolder();
        }));
        EXPECT_EQ (documents, h.at ("Documents"));
        EXPECT_EQ (data, h.at (".config"));
        EXPECT_EQ (presets, h.at (".config/Kestrow Audio/Marlock Amplifier/Presets"));
    }
    {
        FreshHome h;
        ASSERT_EQ (::symlink ("/dev/zero", h.userDirs().getFullPathName().toRawUTF8()), 0);
        EXPECT_TRUE (returnsInChild ([&]
        {
            if (rk::userDocumentsFolder() != h.at ("Documents") || MarlockProcessor::userPresetFolder() != h.at (".config/Kestrow Audio/Marlock Amplifier/Presets"))
                std::_Exit (2);
        }));
    }
    {
        // Larger than any such file: not read.
        FreshHome h;
        ASSERT_TRUE (h.at ("Docs").createDirectory());
        std::string big = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
        big.resize (rk::maxUserDirsBytes + 1, '#');
        ASSERT_TRUE (h.userDirs().replaceWithData (big.data(), big.size()));
        EXPECT_EQ (rk::userDocumentsFolder(), h.at ("Documents"));
    }
}
