#pragma once
// Runs code that must not wait on a named pipe. Should it wait, a writer opens the pipe after
// a while so that the code ends, and the test with it: opening for writing without waiting
// succeeds only while a reader has the pipe open. Returns true when the writer was needed.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testing_support
{
inline bool waitedOnPipe (const std::string& path, const std::function<void()>& run, int seconds = 30)
{
    std::atomic<bool> returned { false };
    bool released = false;
    std::thread release ([&]
    {
        for (int i = 0; i < seconds * 20 && ! returned; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (returned)
            return;
        const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
        released = fd >= 0;
        if (fd >= 0)
            ::close (fd);
    });
    run();
    returned = true;
    release.join();
    return released;
}
} // namespace testing_support
