#include "IrSlotSupport.h"
#include "rkamp/irio/Irio.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A load stuck in I/O holds up the processor's destruction for the 10 s grace period
// and no longer: the job is left to finish alone, without touching the processor. A pipe
// named like an audio file never gets the loader stuck at all.
using irslot::makeProcessor;

namespace
{
juce::Array<juce::File> tasks()
{
    return juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false);
}

// Threads of this process whose name is `name`.
int threadsNamed (const char* name)
{
    int n = 0;
    for (const auto& task : tasks())
        n += task.getChildFile ("comm").loadFileAsString().trim() == name ? 1 : 0;
    return n;
}

template <typename Condition>
bool within (std::chrono::seconds limit, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// One regular file whose reads do not answer until released, as on a network or FUSE file
// system that has stopped answering. Reads of every other file go to the system.
namespace stuck
{
    std::atomic<dev_t> device { 0 };
    std::atomic<ino_t> inode { 0 };
    std::atomic<int> waiting { 0 };
    std::atomic<bool> released { false };

    void hold (int fd)
    {
        struct stat info {};
        if (inode.load() == 0 || ::fstat (fd, &info) != 0 || info.st_ino != inode.load() || info.st_dev != device.load())
            return;
        ++waiting;
        while (! released.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        --waiting;
    }

    template <typename Read>
    Read next (const char* name)
    {
        return reinterpret_cast<Read> (dlsym (RTLD_NEXT, name));
    }
} // namespace stuck
} // namespace

// The loader reads files with pread (pread64 where off_t is 64 bits by request).
ssize_t heldPread (int, void*, size_t, off_t) __asm__ ("pread");
ssize_t heldPread (int fd, void* buffer, size_t bytes, off_t at)
{
    static const auto system = stuck::next<ssize_t (*) (int, void*, size_t, off_t)> ("pread");
    stuck::hold (fd);
    return system (fd, buffer, bytes, at);
}
ssize_t heldPread64 (int, void*, size_t, off64_t) __asm__ ("pread64");
ssize_t heldPread64 (int fd, void* buffer, size_t bytes, off64_t at)
{
    static const auto system = stuck::next<ssize_t (*) (int, void*, size_t, off64_t)> ("pread64");
    stuck::hold (fd);
    return system (fd, buffer, bytes, at);
}

// Threads that the calling thread makes while `starting` is set begin late, as on a machine so
// busy that a new thread is not run for a while: not before `released` is set or their owner
// is gone. Until then a request to cancel one waits, as for any thread not yet run.
namespace late
{
    thread_local bool starting = false;
    std::atomic<int> made { 0 };
    std::atomic<int> begun { 0 };
    std::atomic<bool> released { false };
    std::atomic<bool> ownerGone { false };
    std::atomic<int> begunOnFreedOwner { 0 };

    // The sleeps of the thread that destroys the owner: the framework waits for a thread to
    // end in sleeps of 2 ms (Thread::sleep), and used to kill it after 500 ms of them.
    thread_local bool destroying = false;
    std::atomic<int> destroyerSleeps { 0 };

    struct Start
    {
        void* (*routine) (void*);
        void* arg;
    };

    void* begin (void* p)
    {
        const std::unique_ptr<Start> start (static_cast<Start*> (p));
        int cancelState = 0;
        ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &cancelState);
        while (! released.load() && ! ownerGone.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ::pthread_setcancelstate (cancelState, nullptr);
        const bool freed = ownerGone.load();
        begunOnFreedOwner += freed ? 1 : 0;
        ++begun;
        // A thread whose owner was destroyed before it began would now run on freed memory.
        return freed ? nullptr : start->routine (start->arg);
    }
} // namespace late

int latePthreadCreate (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*) __asm__ ("pthread_create");
int latePthreadCreate (pthread_t* thread, const pthread_attr_t* attr, void* (*routine) (void*), void* arg)
{
    static const auto system = stuck::next<int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*)> ("pthread_create");
    if (! late::starting)
        return system (thread, attr, routine, arg);
    auto* start = new late::Start { routine, arg };
    const int result = system (thread, attr, late::begin, start);
    if (result == 0)
        ++late::made;
    else
        delete start;
    return result;
}

int countedNanosleep (const timespec*, timespec*) __asm__ ("nanosleep");
int countedNanosleep (const timespec* time, timespec* left)
{
    static const auto system = stuck::next<int (*) (const timespec*, timespec*)> ("nanosleep");
    if (late::destroying)
        ++late::destroyerSleeps;
    return system (time, left);
}

namespace
{
// Counts the framework's reports of threads it killed.
struct KillReports : juce::Logger
{
    KillReports() { juce::Logger::setCurrentLogger (this); }
    ~KillReports() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { kills += message.contains ("killing thread") ? 1 : 0; }
    std::atomic<int> kills { 0 };
};
} // namespace

// A pool destroyed before its threads have begun (a processor made and dropped at once by a
// host scanning plug-ins or by the LV2 description writer, on a loaded machine) waits for
// them: each begins, finds it should stop and ends, and the pool is gone only then. None is
// killed, and none begins on the freed pool.
TEST (LoaderShutdown, ThreadsThatHaveNotBegunAreWaitedForNotKilled)
{
    KillReports reports;
    makeProcessor (48000.0, 64).reset(); // the framework's own threads, made once, exist from now on

    const struct
    {
        const char* what;
        int threads;
        std::function<std::shared_ptr<void>()> make;
    } owners[] = {
        { "a pool of one thread", 1, [] { return std::shared_ptr<void> (std::make_shared<juce::ThreadPool> (1)); } },
        { "a pool of three threads", 3, [] { return std::shared_ptr<void> (std::make_shared<juce::ThreadPool> (3)); } },
        { "a processor, with its loader pool", 1, []
          { return std::shared_ptr<void> (std::unique_ptr<juce::AudioProcessor> (createPluginFilter())); } },
    };
    for (const auto& owner : owners)
    {
        SCOPED_TRACE (owner.what);
        late::made = 0;
        late::begun = 0;
        late::begunOnFreedOwner = 0;
        late::released = false;
        late::ownerGone = false;
        late::destroyerSleeps = 0;
        late::starting = true;
        auto made = owner.make();
        late::starting = false;
        EXPECT_EQ (late::made.load(), owner.threads);

        std::atomic<bool> destroyed { false };
        std::thread destroyer ([&]
        {
            late::destroying = true;
            made.reset();
            late::ownerGone = true;
            destroyed = true;
        });
        // The destruction waits for the threads; they begin once it has waited longer than
        // the half second the framework used to give a thread before killing it: 400 sleeps
        // of at least 2 ms each (it killed after 250 at most). Once one was killed, the
        // others begin only when the owner is gone, as the old code let them.
        while (! destroyed.load() && (late::destroyerSleeps.load() < 400 || reports.kills.load() > 0))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        late::released = true;
        destroyer.join();
        while (late::begun.load() < late::made.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (late::begunOnFreedOwner.load(), 0);
        EXPECT_EQ (reports.kills.exchange (0), 0);
    }
}

TEST (LoaderShutdown, APipeIsRefusedAtOnceAndLoadsAfterItWork)
{
    const auto dir = juce::File::createTempFile ("loader");
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = dir.getChildFile ("x.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto good = dir.getChildFile ("after 2x12.wav");
    std::vector<float> x (2400);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::exp (-(float) i / 200.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
    ASSERT_TRUE (irslot::writeWav (good, 48000.0, { x }));

    using Clock = std::chrono::steady_clock;
    auto processor = makeProcessor (48000.0, 64);
    processor->loadIrFile (fifo);
    const bool answered = irslot::waitForLoader (*processor);
    if (! answered)
        ::close (::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); // lets a waiting open go on
    ASSERT_TRUE (answered) << "the loader waits on the pipe";
    EXPECT_EQ (processor->getIrInfo().error, rkamp::irio::messages::notAudio);

    processor->loadIrFile (good);
    ASSERT_TRUE (irslot::waitForLoader (*processor));
    EXPECT_EQ (processor->getIrInfo().name, "after 2x12");
    EXPECT_TRUE (processor->getIrInfo().error.isEmpty());

    // Nothing is left waiting: the processor goes well within the loader's grace period.
    processor->loadIrFile (fifo);
    const auto start = Clock::now();
    processor.reset();
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (MarlockProcessor::loaderStopWaitMs / 2));
    dir.deleteRecursively();
}

TEST (LoaderShutdown, StuckLoadIsLeftToFinishAloneAfterTenSeconds)
{
    const auto dir = juce::File::createTempFile ("loader");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("stuck.wav");
    ASSERT_TRUE (irslot::writeWav (file, 48000.0, { std::vector<float> (2400, 0.25f) }));
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    stuck::released = false;
    stuck::device = info.st_dev;
    stuck::inode = info.st_ino;

    auto processor = makeProcessor (48000.0, 64);
    processor->loadIrFile (file); // its first read does not answer until released
    ASSERT_TRUE (within (std::chrono::seconds (30), [] { return stuck::waiting.load() > 0; }));
    ASSERT_EQ (threadsNamed ("Pool"), 1);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::atomic<bool> destroyed { false };
    Clock::time_point end;
    std::thread closer ([&] { processor.reset(); end = Clock::now(); destroyed = true; });
    const bool returned = within (std::chrono::seconds (60), [&] { return destroyed.load(); });
    if (! returned)
        stuck::released = true;
    closer.join();
    ASSERT_TRUE (returned) << "the destructor waited for the stuck load";
    // The framework's pool counts its wait in whole milliseconds of its millisecond counter,
    // which truncates: the wait ends up to a millisecond short of the steady clock's 10 s.
    EXPECT_GE (end - start, std::chrono::milliseconds (MarlockProcessor::loaderStopWaitMs - 1));
    EXPECT_EQ (MarlockProcessor::loaderStopWaitMs, 10000);

    // The load is still stuck after the processor is gone. Let it go on. Under
    // AddressSanitizer a job that touched the dead processor fails here.
    EXPECT_GT (stuck::waiting.load(), 0);
    stuck::released = true;

    // The job ends, and its pool and the pool's thread go away on their own.
    EXPECT_TRUE (within (std::chrono::seconds (30), [] { return threadsNamed ("Pool") == 0; }));
    stuck::inode = 0;
    dir.deleteRecursively();
}
