#pragma once
// The test process's children as /proc shows them, and the descriptors a process holds: what a
// child left behind (a zombie, a descriptor it inherited) is seen from outside, as a user of the
// host would see it.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace testing_support
{
struct ProcessStatus
{
    char state = 0;   // as in ps: 'R', 'S', 'Z' (a zombie)...; 0: no such process
    pid_t parent = 0;
};

inline ProcessStatus processStatus (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
    std::string stat;
    std::getline (in, stat);
    // pid (name) state ppid ...: the name may hold spaces and parentheses, the last ')' ends it.
    const auto close = stat.rfind (')');
    ProcessStatus status;
    if (close == std::string::npos)
        return status;
    std::istringstream rest (stat.substr (close + 1));
    rest >> status.state >> status.parent;
    return status;
}

// True while pid is a child of this process that has not been reaped (running or a zombie).
inline bool isUnreapedChild (pid_t pid)
{
    const auto status = processStatus (pid);
    return status.state != 0 && status.parent == ::getpid();
}

// The children of this process, running or zombies.
inline std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> children;
    if (DIR* proc = ::opendir ("/proc"))
    {
        while (const dirent* e = ::readdir (proc))
        {
            const pid_t pid = std::atoi (e->d_name);
            if (pid > 0 && isUnreapedChild (pid))
                children.push_back (pid);
        }
        ::closedir (proc);
    }
    return children;
}

inline std::vector<pid_t> zombieChildren()
{
    auto children = childrenOfThisProcess();
    children.erase (std::remove_if (children.begin(), children.end(),
                                    [] (pid_t pid) { return processStatus (pid).state != 'Z'; }),
                    children.end());
    return children;
}
} // namespace testing_support
