// The framework's child processes (juce::ChildProcess, and juce::Process::openDocument, which
// the About panel's website button uses): a child holds no descriptor of the host but 0, 1 and
// 2, also where close_range is missing, and starts with no signal blocked or ignored; each child
// is reaped exactly once, also when its ChildProcess is deleted while it runs or kills it, and
// is never signalled after; the exit code stays as the child gave it; a forked copy of the host
// exits and reaps what it abandons, also at the pid of the host it comes from.

#include "AbandonedChildren.h"
#include "Children.h"
#include "Eventually.h"
#include "ScopedVariable.h"
#include "SignalsSent.h"
#include "TestPaths.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace testing_support;

namespace
{
const std::string standardOnly = "0\n1\n2\n";

// Descriptors such as a host holds (its JACK sockets, a file), none of them close-on-exec.
struct HostDescriptors
{
    HostDescriptors()
    {
        file = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
        const bool paired = ::socketpair (AF_UNIX, SOCK_STREAM, 0, sockets) == 0;
        EXPECT_TRUE (file > 2 && paired && ::fcntl (file, F_GETFD) == 0 && ::fcntl (sockets[0], F_GETFD) == 0);
    }
    ~HostDescriptors()
    {
        ::close (file);
        ::close (sockets[0]);
        ::close (sockets[1]);
        path.deleteFile();
    }
    juce::File path = juce::File::createTempFile ("host-file");
    int file = -1;
    int sockets[2] = { -1, -1 };
};

struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("children");
};

std::string readFile (const juce::File& f)
{
    std::ifstream in (f.getFullPathName().toStdString());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts the folder of a test's stand-ins (xdg-open) first on PATH for its life.
struct StandInsFirstOnPath : ScopedVariable
{
    explicit StandInsFirstOnPath (const juce::File& folder)
        : ScopedVariable ("PATH", (folder.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {})).toStdString()) {}
};

// The descriptors of a child that the test process starts by itself (as a host's own code
// would, with posix_spawn), as it lists them.
std::string listingOfAChildSpawnedByTheHost (const TempFolder& temp)
{
    const auto record = temp.folder.getNonexistentChildFile ("spawned", ".txt");
    const std::string to = "FD_LIST_TO=" + record.getFullPathName().toStdString();
    char* const argv[] = { const_cast<char*> (MARLOCK_FD_LIST), nullptr };
    char* const envp[] = { const_cast<char*> (to.c_str()), nullptr };
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn (&pid, MARLOCK_FD_LIST, nullptr, nullptr, argv, envp) != 0
        || ::waitpid (pid, &status, 0) != pid || status != 0)
        return "(fd_list failed)";
    return readFile (record);
}
} // namespace

TEST (ChildProcessDescriptors, TheChildHoldsOnlyItsStandardDescriptors)
{
    const HostDescriptors host;

    for (const int streams : { juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr,
                               int (juce::ChildProcess::wantStdOut) })
    {
        juce::ChildProcess p;
        ASSERT_TRUE (p.start (juce::StringArray { testpaths::text (MARLOCK_FD_LIST) }, streams));
        EXPECT_EQ (p.readAllProcessOutput().toStdString(), standardOnly) << "streams " << streams;
    }
}

TEST (ChildProcessDescriptors, AChildTheHostStartsMeanwhileGetsNoEndOfThePipe)
{
    const TempFolder temp;
    const auto before = listingOfAChildSpawnedByTheHost (temp);

    juce::ChildProcess p;
    const pid_t pid = startShell (p, "exec sleep 600");
    ASSERT_GT (pid, 0);
    EXPECT_EQ (listingOfAChildSpawnedByTheHost (temp), before);

    EXPECT_TRUE (p.kill());
}

TEST (ChildProcessReaping, AChildLeftRunningByItsDeletedObjectIsReapedOnceItEnds)
{
    auto p = std::make_unique<juce::ChildProcess>();
    const pid_t pid = startShell (*p, "exec sleep 600");
    ASSERT_GT (pid, 0);

    p.reset();
    // Deleting the object does not end the child.
    EXPECT_TRUE (isUnreapedChild (pid));
    EXPECT_NE (processStatus (pid).state, 'Z');

    ASSERT_EQ (::kill (pid, SIGTERM), 0);
    EXPECT_TRUE (eventually ([&] { return ! isUnreapedChild (pid); })) << "state " << processStatus (pid).state;
}

namespace
{
// Holds the end of the process pid from its parent, as the system may hold a killed child past
// the second that ChildProcess::kill waits for it: a tracer (a forked copy of the test) is told
// of the end first, and the parent only once the tracer has ended (release).
struct EndHeldByTracer
{
    explicit EndHeldByTracer (pid_t pid)
    {
        int toTracer[2], fromTracer[2];
        if (::pipe (toTracer) != 0 || ::pipe (fromTracer) != 0)
            return;
        tracer = ::fork();
        if (tracer == 0)
        {
            ::close (toTracer[1]);
            const char seizedIt = ::ptrace (PTRACE_SEIZE, pid, nullptr, nullptr) == 0;
            char none = 0;
            if (::write (fromTracer[1], &seizedIt, 1) == 1)
                while (::read (toTracer[0], &none, 1) < 0 && errno == EINTR) {} // until release
            ::_exit (0);
        }
        ::close (toTracer[0]);
        ::close (fromTracer[1]);
        release = toTracer[1];
        char seizedIt = 0;
        seized = tracer > 0 && ::read (fromTracer[0], &seizedIt, 1) == 1 && seizedIt == 1;
        ::close (fromTracer[0]);
    }
    ~EndHeldByTracer() { end(); }

    // The tracer ends, which detaches it: the parent is told of the end now.
    void end()
    {
        if (release >= 0)
            ::close (release);
        release = -1;
        if (tracer > 0)
            ::waitpid (tracer, nullptr, 0);
        tracer = 0;
    }

    pid_t tracer = 0;
    int release = -1;
    bool seized = false;
};
} // namespace

// Reaped by kill() itself, while the object still lives; where the system holds the killed
// child's end past the second kill() waits for it, once that end comes.
TEST (ChildProcessReaping, AKilledChildIsReapedWhileItsObjectLives)
{
    for (const bool endHeld : { false, true })
    {
        juce::ChildProcess p;
        const pid_t pid = startShell (p, "exec sleep 600");
        ASSERT_GT (pid, 0) << "end held: " << endHeld;
        std::optional<EndHeldByTracer> hold;
        if (endHeld && ! hold.emplace (pid).seized)
        {
            p.kill(); // the object does not end its child
            GTEST_SKIP() << "no tracer may seize a process here (ptrace refused)";
        }

        EXPECT_TRUE (p.kill()) << "end held: " << endHeld;
        if (hold)
        {
            // (The case is made: the child has not been reaped in kill()'s second.)
            EXPECT_TRUE (isUnreapedChild (pid));
            hold->end();
        }
        EXPECT_TRUE (eventually ([&] { return ! isUnreapedChild (pid); }))
            << "state " << processStatus (pid).state << "; end held: " << endHeld;
        EXPECT_FALSE (p.isRunning()) << "end held: " << endHeld;
    }
}

TEST (ChildProcessReaping, AChildThatHasEndedIsNeverSignalled)
{
    struct Case
    {
        const char* name;
        bool waitedFor;   // else only ended (a zombie), not yet asked about
    };
    for (const auto& c : { Case { "waited for", true }, Case { "ended, not yet asked about", false } })
    {
        juce::ChildProcess p;
        const pid_t pid = startShell (p, "exit 0");
        ASSERT_GT (pid, 0) << c.name;
        if (c.waitedFor)
            ASSERT_TRUE (p.waitForProcessToFinish (20000)) << c.name;
        else
            ASSERT_TRUE (eventually ([&] { return processStatus (pid).state == 'Z'; })) << c.name;

        const signalssent::Scope signals;
        EXPECT_TRUE (p.kill()) << c.name;
        EXPECT_EQ (signals.count(), 0) << c.name;
        EXPECT_FALSE (isUnreapedChild (pid)) << c.name;
    }
}

TEST (ChildProcessReaping, TheExitCodeStaysAsTheChildGaveIt)
{
    for (const int code : { 3, 1, 255 })
    {
        juce::ChildProcess p;
        ASSERT_TRUE (p.start (juce::StringArray { "sh", "-c", "exit " + juce::String (code) }));
        ASSERT_TRUE (p.waitForProcessToFinish (20000));
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (p.isRunning());
        EXPECT_EQ (p.getExitCode(), (juce::uint32) code);
        EXPECT_EQ (p.getExitCode(), (juce::uint32) code);
    }
}

// The website opener (xdg-open, here a stand-in first on PATH that records its descriptors).
TEST (OpenDocument, TheOpenerHoldsOnlyItsStandardDescriptorsAndLeavesNoZombie)
{
    const HostDescriptors host;
    const TempFolder temp;
    ASSERT_TRUE (testpaths::file (MARLOCK_FD_LIST).createSymbolicLink (temp.folder.getChildFile ("xdg-open"), false));
    const auto record = temp.folder.getChildFile ("record.txt");
    const StandInsFirstOnPath path (temp.folder);
    const ScopedVariable to ("FD_LIST_TO", record.getFullPathName().toStdString());

    EXPECT_TRUE (juce::Process::openDocument ("https://kestrowaudio.example/", {}));
    ASSERT_TRUE (eventually ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (readFile (record), standardOnly);

    // Once no child of the test runs any more, none is left a zombie.
    EXPECT_TRUE (eventually ([] { return zombieChildren().size() == childrenOfThisProcess().size(); }));
    EXPECT_EQ (zombieChildren().size(), 0u);
}

// Where close_range fails (kernels before 5.9, some seccomp profiles), with the descriptor limit
// raised (as DAWs do) as far as the test may: the child and the opener still hold only 0, 1 and 2, a
// descriptor at the last number below the limit included, and close nothing that is not open
// (child_under_filter kills a process that does: a loop over every number up to the limit).
TEST (ChildProcessDescriptors, WithoutCloseRangeOnlyWhatIsOpenIsClosed)
{
    const TempFolder temp;
    ASSERT_TRUE (testpaths::file (MARLOCK_FD_LIST).createSymbolicLink (temp.folder.getChildFile ("xdg-open"), false));
    const auto record = temp.folder.getChildFile ("record.txt");
    const StandInsFirstOnPath path (temp.folder);

    for (const char* mode : { "child", "opener" })
    {
        juce::ChildProcess host;
        const juce::StringArray command { testpaths::text (MARLOCK_CHILD_UNDER_FILTER), mode, testpaths::text (MARLOCK_FD_LIST),
                                          record.getFullPathName() };
        ASSERT_TRUE (host.start (command, juce::ChildProcess::wantStdOut));
        const auto listed = host.readAllProcessOutput().toStdString();
        ASSERT_TRUE (host.waitForProcessToFinish (60000)) << mode;
        if (host.getExitCode() == 77)
            GTEST_SKIP() << "this system refuses a seccomp filter";
        EXPECT_EQ (host.getExitCode(), 0u) << mode;
        EXPECT_EQ (listed, standardOnly) << mode;
    }
}

namespace
{
// What a host thread may hold when it starts a child: INT and TERM blocked (audio and worker
// threads block them, so that the main thread handles them), SIGPIPE ignored (most hosts).
struct HostSignals
{
    HostSignals()
    {
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGINT);
        sigaddset (&set, SIGTERM);
        pthread_sigmask (SIG_BLOCK, &set, &mask);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction (SIGPIPE, &ignore, &pipe);
    }
    ~HostSignals()
    {
        sigaction (SIGPIPE, &pipe, nullptr);
        pthread_sigmask (SIG_SETMASK, &mask, nullptr);
    }
    sigset_t mask;
    struct sigaction pipe {};
};
} // namespace

// A program the host starts gets its signals as from a shell: none blocked, none ignored (a
// dialog with TERM blocked would outlive a session's end; one that ignores PIPE writes on to a
// closed pipe). grep shows them as it got them; the opener runs through sh, which unblocks every
// signal itself but keeps those ignored.
TEST (ChildProcessSignals, TheChildStartsWithNoSignalBlockedOrIgnored)
{
    const std::string asFromAShell = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
    const juce::StringArray showSignals { "grep", "^Sig\\(Blk\\|Ign\\):", "/proc/self/status" };
    {
        juce::ChildProcess p;
        {
            const HostSignals host;
            ASSERT_TRUE (p.start (showSignals, juce::ChildProcess::wantStdOut));
        }
        EXPECT_EQ (p.readAllProcessOutput().toStdString(), asFromAShell) << "ChildProcess";
    }

    const TempFolder temp;
    const auto standIn = temp.folder.getChildFile ("xdg-open");
    ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\n"
                                          "grep '^Sig\\(Blk\\|Ign\\):' /proc/self/status > \"$STATUS_TO.part\"\n"
                                          "mv \"$STATUS_TO.part\" \"$STATUS_TO\"\n",
                                          false, false, "\n"));
    ASSERT_TRUE (standIn.setExecutePermission (true));
    const StandInsFirstOnPath path (temp.folder);
    const auto record = temp.folder.getChildFile ("status.txt");
    const ScopedVariable to ("STATUS_TO", record.getFullPathName().toStdString());
    {
        const HostSignals host;
        EXPECT_TRUE (juce::Process::openDocument ("https://kestrowaudio.example/", {}));
    }
    ASSERT_TRUE (eventually ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (readFile (record), asFromAShell) << "openDocument";
}

// A host forks (a plug-in scanner, a helper) and the copy ends with exit(), which runs the
// library's static destructors there, after a ChildProcess was deleted while its child ran: the
// copy has the reaper's memory, but not its thread, which was waiting at the fork. The copy
// exits, whether it leaves that alone or abandons a child of its own (which it then reaps), and
// the host still reaps its own.
TEST (ChildProcessReaping, AForkedCopyOfTheHostExitsAndTheHostStillReaps)
{
    constexpr int copyExitCode = 3;

    for (const bool copyAbandonsAChild : { false, true })
    {
        ASSERT_TRUE (abandonAChildAndSeeItReaped());
        ASSERT_TRUE (reaperWaits());

        const pid_t copy = ::fork();
        if (copy == 0)
        {
            if (copyAbandonsAChild && ! abandonAChildAndSeeItReaped())
                ::_exit (1);
            std::exit (copyExitCode);
        }
        ASSERT_GT (copy, 0);

        int status = -1;
        EXPECT_TRUE (endsWithin (copy, status)) << "the copy hangs; it abandoned a child: " << copyAbandonsAChild;
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == copyExitCode)
            << "status " << status << "; it abandoned a child: " << copyAbandonsAChild;

        EXPECT_TRUE (abandonAChildAndSeeItReaped());
    }
}

// The same, where a copy of a copy is given the pid of the host it comes from once that host
// has ended (pids are reused; a host forks a scanner, which forks its helpers): copy_at_reused_pid
// makes that case in a PID namespace of its own, whose next pid it sets. That copy still has a
// reaper of its own: the child it abandons is reaped, and it exits.
TEST (ChildProcessReaping, ACopyOfACopyAtTheEndedHostsPidReapsItsOwnAndExits)
{
    // (Spawned and waited for here, not through ChildProcess, whose exit code is 0 for a helper
    // that a signal ended. It tells on its stderr, the test's, why it failed.)
    char* const argv[] = { const_cast<char*> (MARLOCK_COPY_AT_REUSED_PID), nullptr };
    pid_t helper = 0;
    ASSERT_EQ (::posix_spawn (&helper, MARLOCK_COPY_AT_REUSED_PID, nullptr, nullptr, argv, environ), 0);
    int status = -1;
    // (The helper bounds its wait for C itself; this bound only ends a helper that hangs.)
    ASSERT_TRUE (endsWithin (helper, status, 180000)) << "the helper hangs";
    ASSERT_TRUE (WIFEXITED (status)) << "status " << status;
    if (WEXITSTATUS (status) == 77)
        GTEST_SKIP() << "no PID namespace whose next pid can be set here (the helper said why)";
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
