#pragma once
// Children started through juce::ChildProcess and left running by their deleted object, and
// forked copies of the process that left them, as the children tests and their helper programs
// make them.

#include "Children.h"
#include "Eventually.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
// Starts `script` in sh, which first prints its pid; returns that pid once read, or 0 with the
// child ended where it cannot be read.
inline pid_t startShell (juce::ChildProcess& p, const char* script)
{
    if (! p.start (juce::StringArray { "sh", "-c", juce::String ("echo $$; ") + script }, juce::ChildProcess::wantStdOut))
        return 0;
    std::string line;
    char c = 0;
    while (p.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += c;
    const pid_t pid = std::atoi (line.c_str());
    if (pid <= 0)
        p.kill();
    return pid;
}

// Starts sh, deletes its ChildProcess while it runs, ends it and waits until it has been reaped.
inline bool abandonAChildAndSeeItReaped()
{
    auto p = std::make_unique<juce::ChildProcess>();
    const pid_t pid = startShell (*p, "exec sleep 600");
    p.reset();
    return pid > 0 && ::kill (pid, SIGTERM) == 0 && eventually ([&] { return ! isUnreapedChild (pid); });
}

// The threads of this process other than the calling one, as /proc shows them.
inline std::vector<ProcessStatus> otherThreads()
{
    std::vector<ProcessStatus> threads;
    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* e = ::readdir (tasks))
        {
            const pid_t tid = std::atoi (e->d_name);
            if (tid > 0 && tid != ::gettid())
                threads.push_back (processStatus (tid));
        }
        ::closedir (tasks);
    }
    return threads;
}

// After abandonAChildAndSeeItReaped: the reaper has nothing left to look for, and its thread
// waits, for good, until the next.
inline bool reaperWaits()
{
    return eventually ([] {
        const auto threads = otherThreads();
        return ! threads.empty() && std::all_of (threads.begin(), threads.end(), [] (auto t) { return t.state == 'S'; });
    });
}

// Waits for the child pid (a forked copy) to end and reaps it. The bound only ends a copy that
// hangs: one still running then is killed, and false returned.
inline bool endsWithin (pid_t pid, int& status, int ms = 60000)
{
    bool ended = false;
    eventually ([&] { return ended = ended || ::waitpid (pid, &status, WNOHANG) == pid; }, ms);
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    return ended;
}
} // namespace testing_support
