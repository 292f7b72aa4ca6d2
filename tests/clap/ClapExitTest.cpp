// A host process that ends, by exit on any of its threads, while marlock.clap is loaded with an
// instance alive or being destroyed, ends: the exit handlers never wait for the thread they run
// on, nor for a thread that waits for them. Each case runs in a child process (ClapExitChild.cpp)
// given a generous while to end.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

extern char** environ;

namespace
{
struct ExitCase
{
    const char* name;
    int status; // the exit status the child ends with
};

void PrintTo (const ExitCase& c, std::ostream* os) { *os << c.name; }

// Runs the child for one case; false when it still runs after the limit (it is then killed).
bool runChild (const std::string& which, int& status)
{
    std::string path = MARLOCK_EXIT_CHILD;
    char* argv[] = { path.data(), const_cast<char*> (which.c_str()), nullptr };
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < end)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    kill (pid, SIGKILL);
    waitpid (pid, &status, 0);
    return false;
}

struct ProcessExit : ::testing::TestWithParam<ExitCase>
{
};
} // namespace

TEST_P (ProcessExit, EndsTheProcess)
{
    const auto& c = GetParam();
    int status = 0;
    ASSERT_TRUE (runChild (c.name, status)) << "the process hung in its exit";
    ASSERT_TRUE (WIFEXITED (status)) << (WIFSIGNALED (status) ? "ended by signal " + std::to_string (WTERMSIG (status)) : "");
    EXPECT_EQ (WEXITSTATUS (status), c.status);
}

// Xlib ends the process with status 1 when it loses the X server; the child's own exits use 3.
INSTANTIATE_TEST_SUITE_P (ClapExit, ProcessExit,
                          ::testing::Values (ExitCase { "message-thread", 1 },
                                             ExitCase { "message-thread-during-destroy", 1 },
                                             ExitCase { "host-thread", 3 },
                                             ExitCase { "host-loop-x", 1 },
                                             ExitCase { "host-loop-during-destroy", 3 },
                                             ExitCase { "other-thread", 3 }),
                          [] (const auto& info) {
                              std::string n = info.param.name;
                              for (auto& ch : n)
                                  if (ch == '-')
                                      ch = '_';
                              return n;
                          });
