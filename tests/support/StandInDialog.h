#pragma once
// The desktop's file dialog as the framework's chooser opens it, stood in for by a small script
// named zenity or kdialog, alone on PATH: each run records its arguments, working folder,
// WINDOWID, CHARSET, locale (as the locale program reads it) and the descriptors it inherited,
// then prints the answer's bytes and exits with its code (a held run waits until it is let go).
// With it, what the host process itself keeps: its working folder, environment and descriptors
// (its children: Children.h).
#include "Children.h"
#include "ScopedVariable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace testing_support
{
// PATH set to `path` for the scope.
struct ScopedPath : ScopedVariable
{
    explicit ScopedPath (const std::string& path) : ScopedVariable ("PATH", path.c_str()) {}
};

// A PATH on which neither zenity nor kdialog is found: the framework's own chooser opens.
struct WithoutDesktopDialogs : ScopedPath
{
    WithoutDesktopDialogs() : ScopedPath ("/nonexistent-folder-of-programs") {}
};

inline std::string fileBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of the stand-in, as it recorded itself.
struct DialogRun
{
    std::vector<std::string> args; // without the program's own path
    std::string program, cwd, windowId;
    std::vector<std::string> inheritedFds; // "fd -> target" of each beyond 0, 1, 2
    int pid = 0;
    std::string encodings; // its G_FILENAME_ENCODING and G_BROKEN_FILENAMES, "unset" where so
    std::string charset;   // its CHARSET, "unset" where so
    std::string locpath;   // its LOCPATH, "unset" where so
    // Its locale, as a program that sets it from its environment has it: each category's
    // locale (and LANG, LANGUAGE, LC_ALL) as the locale program names them, the character set,
    // and the locale program's warnings, which say that a part could not be made (and then the
    // program stays in the C locale).
    std::map<std::string, std::string> categories;
    std::string charmap, localeWarnings;

    bool has (const std::string& arg) const { return std::find (args.begin(), args.end(), arg) != args.end(); }
};

class StandInDialog
{
public:
    // A stand-in named `name` ("zenity" or "kdialog"), with env beside it (the chooser finds env
    // on PATH to give zenity its WINDOWID).
    explicit StandInDialog (const char* name)
        : folder (juce::File::createTempFile ("dialog")), path (folder.getFullPathName().toStdString()),
          onPath (path + "/bin")
    {
        EXPECT_TRUE (folder.getChildFile ("bin").createDirectory());
        const auto program = onPath + "/" + name;
        std::ofstream script (program);
        // The descriptors are listed first, before the script has opened anything, by ls from
        // a subshell: while it runs the shell holds only what it came with and its script (a
        // pipeline would hold the pipe's end, and a redirection of a command the shell runs
        // itself the file and a copy of the standard output, in the shell being listed). ls and
        // sed read them in the C locale, whatever locale the script was given.
        script << "#!/bin/sh\n"
                  "d='" << path << "'\n"
                  "(LC_ALL=C /bin/ls -l /proc/$$/fd > \"$d/fds.$$\")\n"
                  "n=$(/bin/cat \"$d/count\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$d/count\"\n"
                  "r=\"$d/run$n\"; /bin/mkdir \"$r\"\n"
                  "printf '%s\\0' \"$0\" \"$@\" > \"$r/args\"\n"
                  "/bin/readlink /proc/$$/cwd > \"$r/cwd\"\n"
                  "printf '%s %s' \"${G_FILENAME_ENCODING-unset}\" \"${G_BROKEN_FILENAMES-unset}\" > \"$r/encodings\"\n"
                  "printf '%s' \"${WINDOWID-unset}\" > \"$r/windowid\"\n"
                  "printf '%s' \"${CHARSET-unset}\" > \"$r/charset\"\n"
                  "printf '%s' \"${LOCPATH-unset}\" > \"$r/locpath\"\n"
                  "/usr/bin/locale > \"$r/categories\" 2> \"$r/warnings\"\n"
                  "/usr/bin/locale charmap > \"$r/charmap\" 2> /dev/null\n"
                  "LC_ALL=C /bin/sed -n 's/.* \\([0-9]*\\) -> \\(.*\\)/\\1 -> \\2/p' \"$d/fds.$$\" > \"$r/fds\"; /bin/rm \"$d/fds.$$\"\n"
                  "echo $$ > \"$r/pid.new\"; /bin/mv \"$r/pid.new\" \"$r/pid\"\n"
                  "while [ -e \"$d/hold\" ]; do /bin/sleep 0.02; done\n"
                  "/bin/cat \"$d/answer\"\n"
                  "exit $(/bin/cat \"$d/code\")\n";
        script.close();
        ::chmod (program.c_str(), 0755);
        EXPECT_EQ (::symlink ("/usr/bin/env", (onPath + "/env").c_str()), 0);
        ::unsetenv ("KDE_FULL_SESSION");
        answer ("", 1);
    }
    ~StandInDialog()
    {
        hold (false);
        folder.deleteRecursively();
    }

    // env taken off PATH: the chooser then runs the dialog with the host's environment as it is.
    void withoutEnv() { EXPECT_EQ (::unlink ((onPath + "/env").c_str()), 0); }

    // What the next runs print, and their exit code (zenity and kdialog exit with 1 on Cancel).
    void answer (const std::string& bytes, int code)
    {
        std::ofstream (path + "/answer", std::ios::binary) << bytes;
        std::ofstream (path + "/code") << code;
    }
    // Runs wait before they answer until let go.
    void hold (bool on)
    {
        if (on)
            std::ofstream (path + "/hold") << "";
        else
            ::unlink ((path + "/hold").c_str());
    }

    int runs() const
    {
        int n = 0;
        while (access ((path + "/run" + std::to_string (n + 1) + "/pid").c_str(), F_OK) == 0)
            ++n;
        return n;
    }

    // The run numbered from 1, once it has recorded itself.
    DialogRun run (int n) const
    {
        const auto r = path + "/run" + std::to_string (n) + "/";
        DialogRun run;
        const auto args = fileBytes (r + "args");
        for (size_t at = 0; at < args.size();)
        {
            const auto end = args.find ('\0', at);
            (run.program.empty() && at == 0 ? run.program : run.args.emplace_back()) = args.substr (at, end - at);
            at = end + 1;
        }
        run.cwd = fileBytes (r + "cwd");
        if (! run.cwd.empty())
            run.cwd.pop_back();
        run.windowId = fileBytes (r + "windowid");
        std::istringstream fds (fileBytes (r + "fds"));
        for (std::string line; std::getline (fds, line);)
        {
            const int fd = std::stoi (line);
            // The shell's own descriptor on its script is no inheritance.
            if (fd > 2 && line.find (run.program) == std::string::npos)
                run.inheritedFds.push_back (line);
        }
        run.pid = std::atoi (fileBytes (r + "pid").c_str());
        run.encodings = fileBytes (r + "encodings");
        run.charset = fileBytes (r + "charset");
        run.locpath = fileBytes (r + "locpath");
        std::istringstream categories (fileBytes (r + "categories"));
        for (std::string line; std::getline (categories, line);)
        {
            const auto equals = line.find ('=');
            auto value = line.substr (equals + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') // named by LANG or LC_ALL
                value = value.substr (1, value.size() - 2);
            if (value == "POSIX") // what the locale program calls the C locale where nothing names one
                value = "C";
            run.categories[line.substr (0, equals)] = value;
        }
        run.charmap = fileBytes (r + "charmap");
        if (! run.charmap.empty())
            run.charmap.pop_back();
        run.localeWarnings = fileBytes (r + "warnings");
        return run;
    }

    const juce::File folder;
    const std::string path, onPath;
};

// The framework's own chooser, once `waitFor` (which runs the message loop until its condition
// holds) finds it on screen: its folder and typed name. It is then closed with nothing chosen.
struct OwnChooserStart
{
    juce::File folder;
    juce::String name;
};

// The modal window of type T once `waitFor` finds it, or none (a failure).
template <typename T, typename Wait>
T* modalWindow (Wait&& waitFor)
{
    const auto modal = [] { return dynamic_cast<T*> (juce::Component::getCurrentlyModalComponent()); };
    waitFor ([&] { return modal() != nullptr; });
    if (modal() == nullptr)
        ADD_FAILURE() << "no " << typeid (T).name() << " on screen";
    return modal();
}

template <typename Wait>
OwnChooserStart ownChooserStart (Wait&& waitFor)
{
    OwnChooserStart seen;
    auto* own = modalWindow<juce::FileChooserDialogBox> (waitFor);
    if (own == nullptr)
        return seen;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
            {
                seen.folder = browser->getRoot();
                for (auto* inner : browser->getChildren())
                    if (auto* nameBox = dynamic_cast<juce::TextEditor*> (inner))
                        seen.name = nameBox->getText();
            }
            find (*child);
        }
    };
    find (*own);
    // Its window goes once the chooser has heard that it closed: until then it covers the
    // windows below it.
    const juce::Component::SafePointer<juce::Component> window (own);
    own->exitModalState (0);
    waitFor ([&window] { return window == nullptr; });
    return seen;
}

// What the chooser showed for an answer that names no file: the message, and, once its
// "Use this program's chooser" was pressed, that chooser's start.
struct UnnamedAnswer
{
    juce::String message;
    OwnChooserStart own;
};

template <typename Wait>
UnnamedAnswer whenTheDialogNamesNoFile (Wait&& waitFor)
{
    UnnamedAnswer seen;
    auto* box = modalWindow<juce::AlertWindow> (waitFor);
    if (box == nullptr)
        return seen;
    // The message as the box gives it to a screen reader.
    for (auto* child : box->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            seen.message = label->getText();
    box->triggerButtonClick ("Use this program's chooser");
    seen.own = ownChooserStart (waitFor);
    return seen;
}

// What of the host process the dialog must leave as it was. A descriptor is the same while its
// number holds the same open file: the same device and inode, whatever the file is called now
// (the test's runner renames its log while a test holds it open).
struct HostState
{
    struct Descriptor
    {
        dev_t device = 0;
        ino_t inode = 0;
        std::string link; // what it reads as now, for the message

        bool operator== (const Descriptor& o) const { return device == o.device && inode == o.inode; }
    };

    std::string cwd, windowId;
    std::map<int, Descriptor> fds;

    static HostState now()
    {
        HostState s;
        char buffer[4096] {};
        if (::getcwd (buffer, sizeof buffer) != nullptr)
            s.cwd = buffer;
        const char* w = ::getenv ("WINDOWID");
        s.windowId = w != nullptr ? w : "unset";
        if (DIR* d = ::opendir ("/proc/self/fd"))
        {
            const int own = ::dirfd (d);
            while (auto* e = ::readdir (d))
            {
                const int fd = std::atoi (e->d_name);
                if (e->d_name[0] == '.' || fd == own)
                    continue;
                Descriptor descriptor;
                struct stat st {};
                if (::fstat (fd, &st) == 0)
                {
                    descriptor.device = st.st_dev;
                    descriptor.inode = st.st_ino;
                }
                char target[4096] {};
                const auto n = ::readlink ((std::string ("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
                descriptor.link.assign (target, n > 0 ? (size_t) n : 0);
                s.fds[fd] = descriptor;
            }
            ::closedir (d);
        }
        return s;
    }
    bool operator== (const HostState& o) const { return cwd == o.cwd && windowId == o.windowId && fds == o.fds; }
};

inline std::ostream& operator<< (std::ostream& out, const HostState& s)
{
    out << "cwd " << s.cwd << ", WINDOWID " << s.windowId << ", fds:";
    for (auto& [fd, d] : s.fds)
        out << " [" << fd << " -> " << d.link << ", " << d.device << ":" << d.inode << "]";
    return out;
}
} // namespace testing_support
