// The user's documents and application data folders: named by ~/.config/user-dirs.dirs as
// the framework reads it, but that file read once and only as a bounded regular file, so a
// pipe or an endless device there answers at once; and the framework's own look-ups of the
// user's folders, which read that file in the same bounded way.

#include "PipeWait.h"
#include "processor/PluginProcessor.h"
#include "rk_common/UserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// What `answer` gives in a child process, or nothing when the child hangs, dies or grows
// without end (its memory is capped where no sanitizer needs the address space).
std::optional<std::string> answerInChild (const std::function<std::string()>& answer, int seconds = 10)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (fds[0]);
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        long pages = 0;
        if (std::FILE* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose (f);
        }
        const rlimit cap { (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + (1u << 30), RLIM_INFINITY };
        if (pages > 0)
            ::setrlimit (RLIMIT_AS, &cap);
#endif
        try
        {
            const auto text = answer();
            const bool written = ::write (fds[1], text.data(), text.size()) == (ssize_t) text.size();
            std::_Exit (written ? 0 : 1);
        }
        catch (...)
        {
            std::_Exit (2); // out of memory, say: never back into the test program
        }
    }
    ::close (fds[1]);
    std::string text;
    bool ended = false;
    for (int i = 0; i < seconds * 100 && ! ended; ++i)
    {
        pollfd p { fds[0], POLLIN, 0 };
        if (::poll (&p, 1, 10) <= 0)
            continue;
        char buffer[4096];
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n > 0)
            text.append (buffer, (size_t) n);
        else
            ended = true;
    }
    ::close (fds[0]);
    if (! ended)
        ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    if (! ended || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return text;
}

// True when `run` returns within the time in a child process; a child that hangs or grows
// without end is stopped.
bool returnsInChild (const std::function<void()>& run, int seconds = 10)
{
    return answerInChild ([&run] { run(); return std::string(); }, seconds).has_value();
}

const char* const genuineUserDirs =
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

// The framework's own file chooser, as the plug-ins and the standalone program show it where
// no desktop chooser is installed, with the folders it offers to go to.
struct Chooser : juce::FileBrowserComponent
{
    explicit Chooser (const juce::File& start)
        : FileBrowserComponent (openMode | canSelectFiles, start, nullptr, nullptr) {}

    juce::StringArray rootPaths()
    {
        juce::StringArray names, paths;
        getRoots (names, paths);
        return paths;
    }
};
} // namespace

// As xdg-user-dirs-update writes it, with a German desktop's names, and the application data
// folder named as the framework looks for it.
TEST (UserFolders, AGenuineUserDirsFileNamesTheFolders)
{
    const char* const genuine = genuineUserDirs;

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

// The framework's own look-ups of the user's folders, which its file chooser makes for the
// folders it offers: a pipe, a link to an endless device or a file too large to be a
// user-dirs file gives the usual folders at once; a genuine file, up to 64 KB, names them.
TEST (UserFolders, TheFrameworksLookUpsAndItsChooserAnswerAtOnce)
{
    const std::string genuine = genuineUserDirs;
    const auto padded = [&genuine] (size_t size)
    {
        std::string text = genuine;
        while (text.size() < size)
            text += std::string (std::min<size_t> (79, size - text.size() - 1), '#') + "\n";
        return text;
    };
    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        bool named; // the file's folders, else the usual ones
    } cases[] = {
        { "a genuine file", [&] (const juce::File& f) { return f.replaceWithText (genuine); }, true },
        { "a genuine file of 64 KB", [&] (const juce::File& f) { const auto t = padded (64 * 1024); return f.replaceWithData (t.data(), t.size()); }, true },
        { "a link to a genuine file", [&] (const juce::File& f)
          {
              const auto target = f.getSiblingFile ("dirs");
              return target.replaceWithText (genuine) && ::symlink ("dirs", f.getFullPathName().toRawUTF8()) == 0;
          }, true },
        { "a file one byte over 64 KB", [&] (const juce::File& f) { const auto t = padded (64 * 1024 + 1); return f.replaceWithData (t.data(), t.size()); }, false },
        { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }, false },
        { "a link to /dev/zero", [] (const juce::File& f) { return ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FreshHome h;
        for (const auto* folder : { "Schreibtisch", "Dokumente", "Musik", "Bilder", "Videos" })
            ASSERT_TRUE (h.at (folder).createDirectory());
        ASSERT_TRUE (c.make (h.userDirs()));

        const auto answer = answerInChild ([]
        {
            juce::StringArray found;
            for (const auto type : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory,
                                     juce::File::userMusicDirectory, juce::File::userPicturesDirectory,
                                     juce::File::userMoviesDirectory, juce::File::userApplicationDataDirectory })
                found.add (juce::File::getSpecialLocation (type).getFullPathName());
            juce::MessageManager::getInstance();
            Chooser chooser (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
            found.addArray (chooser.rootPaths());
            return found.joinIntoString ("\n").toStdString();
        });
        if (! answer.has_value())
        {
            ADD_FAILURE() << "the look-ups hung or grew without end";
            continue;
        }

        const auto home = h.home.getFullPathName();
        const auto desktop = home + (c.named ? "/Schreibtisch" : "/Desktop");
        const juce::StringArray expected {
            desktop,
            home + (c.named ? "/Dokumente" : "/Documents"),
            home + (c.named ? "/Musik" : "/Music"),
            home + (c.named ? "/Bilder" : "/Pictures"),
            home + "/Videos",
            home + "/.config",
            "/", home, desktop, // the chooser's roots
        };
        EXPECT_EQ (juce::String (*answer), expected.joinIntoString ("\n"));
    }
}
