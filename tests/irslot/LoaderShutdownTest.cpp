#include "IrSlotSupport.h"
#include "rkamp/irio/Irio.h"

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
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
    EXPECT_GE (end - start, std::chrono::milliseconds (MarlockProcessor::loaderStopWaitMs));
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
