#pragma once
// xdotool: real pointer and key events from the X server, for tests that drive an editor.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support
{
inline bool haveXdotool() { return access ("/usr/bin/xdotool", X_OK) == 0; }

// Runs the program at the absolute path argv[0] with the arguments after it, calling
// `whileRunning` until it ends, so that the host's loop goes on meanwhile; true when it ran and
// succeeded. Its standard output is dropped where `quiet`.
inline bool runAndWait (std::vector<std::string> args, const std::function<void()>& whileRunning, bool quiet = false)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (quiet)
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! started)
        return false;
    int status = 0;
    while (waitpid (pid, &status, WNOHANG) == 0)
        whileRunning();
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Runs xdotool with `args`, calling `whileRunning` until it ends; true when it ran and succeeded.
inline bool xdotool (std::vector<std::string> args, const std::function<void()>& whileRunning)
{
    args.insert (args.begin(), "/usr/bin/xdotool");
    return runAndWait (std::move (args), whileRunning);
}
} // namespace testing_support
