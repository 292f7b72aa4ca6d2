#pragma once
// xdotool: real pointer and key events from the X server, for tests that drive an editor.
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

// Runs xdotool with `args`, calling `whileRunning` until it ends, so that the host's loop goes
// on meanwhile; true when it ran and succeeded.
inline bool xdotool (std::vector<std::string> args, const std::function<void()>& whileRunning)
{
    args.insert (args.begin(), "/usr/bin/xdotool");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid (pid, &status, WNOHANG) == 0)
        whileRunning();
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace testing_support
