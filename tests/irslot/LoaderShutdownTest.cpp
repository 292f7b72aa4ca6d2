#include "IrSlotSupport.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A load stuck in I/O holds up the processor's destruction for the 10 s grace period
// and no longer: the job is left to finish alone, without touching the processor.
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

// True while some thread of this process sits in an open() call.
bool someThreadIsOpening()
{
    for (const auto& task : tasks())
    {
        std::ifstream in (task.getChildFile ("syscall").getFullPathName().toStdString());
        long number = -1;
        if (in >> number && (number == 2 || number == 257)) // open, openat
            return true;
    }
    return false;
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
} // namespace

TEST (LoaderShutdown, StuckLoadIsLeftToFinishAloneAfterTenSeconds)
{
    const auto dir = juce::File::createTempFile ("loader");
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = dir.getChildFile ("stuck.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto processor = makeProcessor (48000.0, 64);
    processor->loadIrFile (fifo); // blocks opening the pipe until a writer comes
    ASSERT_TRUE (within (std::chrono::seconds (30), someThreadIsOpening));
    ASSERT_EQ (threadsNamed ("Pool"), 1);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::atomic<bool> destroyed { false };
    Clock::time_point end;
    std::thread closer ([&] { processor.reset(); end = Clock::now(); destroyed = true; });
    const bool returned = within (std::chrono::seconds (60), [&] { return destroyed.load(); });
    if (! returned)
    {
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        ::close (fd);
    }
    closer.join();
    ASSERT_TRUE (returned) << "the destructor waited for the stuck load";
    EXPECT_GE (end - start, std::chrono::milliseconds (MarlockProcessor::loaderStopWaitMs));
    EXPECT_EQ (MarlockProcessor::loaderStopWaitMs, 10000);

    // The load is still stuck after the processor is gone. Let it go on: open the writer
    // end and close it, giving the reader end of file. Under AddressSanitizer a job that
    // touched the dead processor fails here.
    EXPECT_TRUE (someThreadIsOpening());
    const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    ::close (fd);

    // The job ends, and its pool and the pool's thread go away on their own.
    EXPECT_TRUE (within (std::chrono::seconds (30), [] { return threadsNamed ("Pool") == 0; }));
    dir.deleteRecursively();
}
