#include "IrSlotSupport.h"

#include <atomic>
#include <fstream>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A load stuck in I/O past the processor's 10 s grace period is waited for, not
// killed: the destructor returns only once the job has finished on its own.
using irslot::makeProcessor;

namespace
{
// True once some thread of this process sits in an open() call.
bool someThreadIsOpening()
{
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream in (task.getChildFile ("syscall").getFullPathName().toStdString());
        long number = -1;
        if (in >> number && (number == 2 || number == 257)) // open, openat
            return true;
    }
    return false;
}
} // namespace

TEST (LoaderShutdown, StuckLoadIsWaitedForNotKilled)
{
    const auto dir = juce::File::createTempFile ("loader");
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = dir.getChildFile ("stuck.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto processor = makeProcessor (48000.0, 64);
    processor->loadIrFile (fifo); // blocks opening the pipe until a writer comes
    for (int i = 0; i < 400 && ! someThreadIsOpening(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_TRUE (someThreadIsOpening());

    std::atomic<bool> destroyed { false };
    std::thread closer ([&] { processor.reset(); destroyed = true; });

    // Past the grace period and past the pool's own kill timeouts.
    std::this_thread::sleep_for (std::chrono::seconds (17));
    EXPECT_FALSE (destroyed.load());

    // Let the read finish: open the writer end and close it, giving the reader EOF.
    const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    ::close (fd);
    closer.join();
    EXPECT_TRUE (destroyed.load());
    dir.deleteRecursively();
}
