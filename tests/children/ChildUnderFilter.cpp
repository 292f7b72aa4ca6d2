// A host as it runs on a kernel without close_range (before 5.9, or under a seccomp profile that
// refuses it), with a high descriptor limit (a DAW raises it): starts fd_list through the
// framework and prints what fd_list printed.
//
//   child_under_filter child  <fd_list>            through juce::ChildProcess
//   child_under_filter opener <fd_list> <record>   through juce::Process::openDocument, whose
//                                                  opener is xdg-open: fd_list, found first on
//                                                  PATH, recording to <record>
//
// It raises its descriptor limit as far as it may, holds a descriptor at the last number below
// that limit and none else from 3 up, and installs a seccomp filter for itself and what it
// starts: close_range fails with ENOSYS, and a close of any number from 64 up other than that
// last one kills the process that makes it. Such a close is work spent on a descriptor that is
// not open: a child that closes only what it holds is never killed, and a child that loops over
// every number up to the limit is. A killed child prints nothing.
//
// Exit 77: the filter could not be installed here.

#include "TestPaths.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr unsigned firstWatched = 64;

#if defined(__x86_64__)
constexpr unsigned thisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned thisArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

#ifndef __NR_close_range
#define __NR_close_range 436
#endif

// The limit as high as this process may set it: the system's most (root), else the hard limit.
rlim_t raiseDescriptorLimit()
{
    rlim_t most = 0;
    std::ifstream ("/proc/sys/fs/nr_open") >> most;
    rlimit lim {};
    if (most > 0)
    {
        lim.rlim_cur = lim.rlim_max = most;
        if (setrlimit (RLIMIT_NOFILE, &lim) == 0)
            return most;
    }
    getrlimit (RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit (RLIMIT_NOFILE, &lim);
    getrlimit (RLIMIT_NOFILE, &lim);
    return lim.rlim_cur;
}

bool installFilter (unsigned held)
{
    const auto arg0 = (unsigned) offsetof (seccomp_data, args[0]);   // the low half on little-endian
    sock_filter code[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, thisArch, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, arg0),
        BPF_JUMP (BPF_JMP | BPF_JGE | BPF_K, firstWatched, 0, 2),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, held, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { (unsigned short) (sizeof (code) / sizeof (code[0])), code };
    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (! (mode == "child" || (mode == "opener" && argc > 3)))
        return 2;

    // Nothing it inherited stays open above 2 (a shell's, a test runner's).
    syscall (__NR_close_range, 3u, ~0u, 0u);

    const rlim_t limit = raiseDescriptorLimit();
    const int held = (int) limit - 1;
    const int source = open ("/dev/null", O_RDONLY);
    if (limit <= firstWatched + 1 || source < 0 || dup2 (source, held) != held)
        return 2;
    close (source);

    if (! installFilter ((unsigned) held))
    {
        std::fprintf (stderr, "no seccomp filter: %s\n", std::strerror (errno));
        return 77;
    }
    // The filter is in force: close_range fails as it does without it.
    if (syscall (__NR_close_range, ~0u, ~0u, 0u) == 0 || errno != ENOSYS)
        return 2;
    std::fprintf (stderr, "descriptor limit %llu, held %d\n", (unsigned long long) limit, held);

    if (mode == "child")
    {
        juce::ChildProcess p;
        if (! p.start (juce::StringArray { testpaths::text (argv[2]) }))
            return 2;
        std::fputs (p.readAllProcessOutput().toRawUTF8(), stdout);
        return 0;
    }

    const auto record = testpaths::file (argv[3]);
    setenv ("FD_LIST_TO", argv[3], 1);
    if (! juce::Process::openDocument ("https://kestrowaudio.example/", {}))
        return 2;
    // fd_list writes the record whole once done; a killed opener writes none.
    for (int i = 0; i < 10000 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (2);
    std::fputs (record.loadFileAsString().toRawUTF8(), stdout);
    return 0;
}
