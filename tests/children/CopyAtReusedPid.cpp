// A host whose pid a copy of a copy of it is given once it has ended:
//
//   host (A)   abandons a running child (juce::ChildProcess deleted while it runs), so that its
//              reaper's thread runs and then waits; forks B and ends with exit();
//   B          forks C, once A has ended, as the next pid: A's;
//   C          checks that its pid is A's, abandons a running child of its own, ends it, waits
//              until it has been reaped and ends with exit().
//
// C must end (B gives it 60 s, then kills it) and must have reaped its child. It all runs in a
// PID namespace of its own, where the next pid can be set (/proc/sys/kernel/ns_last_pid), with
// a /proc of that namespace in a mount namespace of its own (the pids the tests read there are
// the namespace's), in a user namespace with root mapped where the caller is not root (or is
// refused the plain ones). Its first process there is its init: when that ends, every process
// left in the namespace is killed, and it ends when the calling process does.
//
// Exit status: 0 when C ended in time with its child reaped; 77 when no such namespace can be
// made here; otherwise a failure, told on stderr.

#include "AbandonedChildren.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
enum Verdict : char
{
    passed = 0,
    hung = 10,          // C did not end in time
    notReaped = 11,     // C ended, but its child was not reaped first
    notAtHostsPid = 12, // C was not given A's pid: the case was not made
    otherFailure = 13,
    unavailable = 77,
};

constexpr int copyExitCode = 3;

bool writeFile (const char* path, const std::string& text)
{
    std::ofstream out (path);
    out << text;
    out.flush();
    return out.good();
}

// Enters new PID and mount namespaces (the calling process's children are in them); through a
// user namespace where the plain ones are refused (not root, or root in a container).
bool enterNamespaces()
{
    if (::geteuid() == 0 && ::unshare (CLONE_NEWPID | CLONE_NEWNS) == 0)
        return true;

    const auto uid = std::to_string (::geteuid()), gid = std::to_string (::getegid());
    if (::unshare (CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0)
    {
        std::fprintf (stderr, "no PID namespace can be made here: %s\n", std::strerror (errno));
        return false;
    }
    if (! writeFile ("/proc/self/setgroups", "deny") || ! writeFile ("/proc/self/uid_map", "0 " + uid + " 1")
        || ! writeFile ("/proc/self/gid_map", "0 " + gid + " 1"))
    {
        std::fprintf (stderr, "root cannot be mapped in a user namespace here\n");
        return false;
    }
    return true;
}

void tell (int to, Verdict v)
{
    const char byte = v;
    if (::write (to, &byte, 1) != 1)
        std::perror ("verdict");
}

// C, at A's pid.
[[noreturn]] void copyOfTheCopy (pid_t host)
{
    if (::getpid() != host)
    {
        std::fprintf (stderr, "C was given pid %d, not the host's %d\n", (int) ::getpid(), (int) host);
        ::_exit (notAtHostsPid);
    }
    if (! abandonAChildAndSeeItReaped())
    {
        std::fprintf (stderr, "C (at the host's pid %d) abandoned a child that was not reaped\n", (int) host);
        std::exit (notReaped);
    }
    std::exit (copyExitCode);
}

// B, forked from A.
[[noreturn]] void copy (pid_t host, int verdict)
{
    // A's pid is free once A has ended and the namespace's init has reaped it.
    if (! eventually ([&] { return ::kill (host, 0) != 0 && errno == ESRCH; }))
    {
        std::fprintf (stderr, "the host did not end\n");
        tell (verdict, otherFailure);
        ::_exit (0);
    }
    if (! writeFile ("/proc/sys/kernel/ns_last_pid", std::to_string (host - 1)))
    {
        std::fprintf (stderr, "ns_last_pid cannot be written: %s\n", std::strerror (errno));
        tell (verdict, otherFailure);
        ::_exit (0);
    }

    const pid_t c = ::fork();
    if (c == 0)
        copyOfTheCopy (host);

    int status = -1;
    if (c < 0)
        tell (verdict, otherFailure);
    else if (! endsWithin (c, status))
    {
        std::fprintf (stderr, "C (at the host's pid %d) did not end within 60 s\n", (int) host);
        tell (verdict, hung);
    }
    else if (WIFEXITED (status) && WEXITSTATUS (status) == copyExitCode)
        tell (verdict, passed);
    else if (WIFEXITED (status) && (WEXITSTATUS (status) == notReaped || WEXITSTATUS (status) == notAtHostsPid))
        tell (verdict, Verdict (WEXITSTATUS (status)));
    else
    {
        std::fprintf (stderr, "C ended with status %d\n", status);
        tell (verdict, otherFailure);
    }
    ::_exit (0);
}

// A.
[[noreturn]] void host (int verdict)
{
    if (! abandonAChildAndSeeItReaped() || ! reaperWaits())
    {
        std::fprintf (stderr, "the host's abandoned child was not reaped\n");
        tell (verdict, otherFailure);
        std::exit (1);
    }
    const pid_t self = ::getpid();
    const pid_t b = ::fork();
    if (b == 0)
        copy (self, verdict);
    if (b < 0)
        tell (verdict, otherFailure);
    std::exit (0);
}

// The namespace's first process: reaps every process of the namespace (A, and B and C once
// their parent has ended) until B gives its verdict, and returns it. Its end kills what is left
// there (a child of a C that hung).
int init()
{
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount ("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    {
        std::fprintf (stderr, "no /proc of the namespace can be mounted here: %s\n", std::strerror (errno));
        return unavailable;
    }

    int verdict[2];
    if (::pipe (verdict) != 0)
        return otherFailure;
    const pid_t a = ::fork();
    if (a == 0)
    {
        ::close (verdict[0]);
        host (verdict[1]);
    }
    ::close (verdict[1]);
    if (a < 0)
        return otherFailure;

    // (Reaping A at once frees its pid for C.)
    for (pollfd told { verdict[0], POLLIN, 0 }; ::poll (&told, 1, 10) <= 0;)
        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }
    char v = otherFailure;
    if (::read (verdict[0], &v, 1) != 1)
        std::fprintf (stderr, "B gave no verdict\n");
    return v;
}
} // namespace

int main()
{
    if (! enterNamespaces())
        return unavailable;

    std::fflush (nullptr);
    const pid_t first = ::fork();
    if (first == 0)
        ::_exit (init());
    int status = -1;
    if (first < 0 || ::waitpid (first, &status, 0) != first || ! WIFEXITED (status))
        return otherFailure;
    // (No exit handlers: a process made now would be in the namespace, which ended with its init;
    // LeakSanitizer's would fail so.)
    ::_exit (WEXITSTATUS (status));
}
