// The framework's child processes (juce::ChildProcess, and juce::Process::openDocument, which
// the About panel's website button uses): a child holds no descriptor of the host but 0, 1 and
// 2; each child is reaped exactly once, also when its ChildProcess is deleted while it runs or
// kills it, and is never signalled after; the exit code stays as the child gave it.

#include "Children.h"
#include "Eventually.h"
#include "SignalsSent.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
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

// Starts `script` in sh, which first prints its pid; returns that pid once read.
pid_t startShell (juce::ChildProcess& p, const char* script)
{
    if (! p.start (juce::StringArray { "sh", "-c", juce::String ("echo $$; ") + script }, juce::ChildProcess::wantStdOut))
        return 0;
    std::string line;
    char c = 0;
    while (p.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += c;
    return std::atoi (line.c_str());
}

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
        ASSERT_TRUE (p.start (juce::StringArray { MARLOCK_FD_LIST }, streams));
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

TEST (ChildProcessReaping, AKilledChildIsReapedAtOnce)
{
    juce::ChildProcess p;
    const pid_t pid = startShell (p, "exec sleep 600");
    ASSERT_GT (pid, 0);

    EXPECT_TRUE (p.kill());
    // Reaped by kill() itself: the object still lives.
    EXPECT_TRUE (eventually ([&] { return ! isUnreapedChild (pid); })) << "state " << processStatus (pid).state;
    EXPECT_FALSE (p.isRunning());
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
    ASSERT_TRUE (juce::File (MARLOCK_FD_LIST).createSymbolicLink (temp.folder.getChildFile ("xdg-open"), false));
    const auto record = temp.folder.getChildFile ("record.txt");
    const juce::String oldPath = std::getenv ("PATH");
    ::setenv ("PATH", (temp.folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    ::setenv ("FD_LIST_TO", record.getFullPathName().toRawUTF8(), 1);

    EXPECT_TRUE (juce::Process::openDocument ("https://kestrowaudio.example/", {}));
    const bool recorded = eventually ([&] { return record.existsAsFile(); });
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::unsetenv ("FD_LIST_TO");
    ASSERT_TRUE (recorded);
    EXPECT_EQ (readFile (record), standardOnly);

    // Once no child of the test runs any more, none is left a zombie.
    EXPECT_TRUE (eventually ([] { return zombieChildren().size() == childrenOfThisProcess().size(); }));
    EXPECT_EQ (zombieChildren().size(), 0u);
}
