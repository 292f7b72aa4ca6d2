// The framework's ALSA device when its output stops taking sound. ALSA's file plug-in writes
// the output into a pipe that the test drains, or stops draining: the pipe fills and the
// device's thread waits inside a write, as it does on a suspended sound server or an interface
// that stops answering. A close or a change of setup then returns within a bound, no PCM is
// closed under that thread, and the thread closes its PCMs itself once its write returns.

#include "Eventually.h"
#include "JuceTestEnvironment.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using namespace std::chrono_literals;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

namespace
{
// A HOME of the program's own, set before anything reads ALSA's configuration, and that
// configuration in place of the machine's: the default device plays through the file plug-in
// into out.fifo and records from the paced device, which logs the start and the close of each
// stream.
struct AlsaHome
{
    AlsaHome()
    {
        char name[] = "/tmp/alsa-stall-XXXXXX";
        dir = ::mkdtemp (name);
        fifo = dir + "/out.fifo";
        log = dir + "/pcm.log";
        ::mkfifo (fifo.c_str(), 0600);
        const auto config = dir + "/alsa.conf";
        std::ofstream (config)
            << "pcm_type.paced { lib \"" PACED_PCM_MODULE "\" }\n"
               "pcm.!default {\n"
               "    type asym\n"
               "    playback.pcm { type plug; slave.pcm { type file; slave.pcm { type paced }; file \""
            << fifo << "\"; format \"raw\" } }\n"
               "    capture.pcm { type plug; slave.pcm { type paced } }\n"
               "}\n"
               "ctl.!default { type hw; card 0 }\n";
        ::setenv ("HOME", dir.c_str(), 1);
        ::setenv ("ALSA_CONFIG_PATH", config.c_str(), 1);
        ::setenv ("PACED_PCM_LOG", log.c_str(), 1);
    }
    ~AlsaHome() { std::filesystem::remove_all (dir); }

    std::string dir, fifo, log;
};
const AlsaHome alsaHome;

// The far end of the output: drained until stalled. A stall ends by itself after 30 s, which
// only ends a test that would otherwise hang.
class OutputPipe
{
public:
    explicit OutputPipe (const std::string& path) : fd (::open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~OutputPipe()
    {
        closing = true;
        thread.join();
        ::close (fd);
    }

    void stall()
    {
        stallEnd = std::chrono::steady_clock::now() + 30s;
        flowing = false;
    }
    void resume() { flowing = true; }

private:
    void drain()
    {
        static char buffer[1 << 16];
        while (! closing)
        {
            if (! flowing && std::chrono::steady_clock::now() > stallEnd.load())
                flowing = true;
            if (! flowing)
            {
                std::this_thread::sleep_for (5ms);
                continue;
            }
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 20) > 0)
                while (::read (fd, buffer, sizeof (buffer)) > 0) {}
        }
    }

    const int fd;
    std::atomic<bool> flowing { true }, closing { false };
    std::atomic<std::chrono::steady_clock::time_point> stallEnd {};
    std::thread thread { [this] { drain(); } };
};

// The threads of this process whose file (e.g. "wchan", where it waits, or "comm", its name)
// reads as one that matches.
template <typename Match>
int threadsWhose (const char* file, Match match)
{
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream f (task.path() / file);
        std::string line;
        std::getline (f, line);
        n += match (line) ? 1 : 0;
    }
    return n;
}

// Waiting to write into a full pipe ("pipe_write", "anon_pipe_write" as newer kernels name it).
int threadsWaitingOnThePipe()
{
    return threadsWhose ("wchan", [] (const std::string& w)
                         { return w.size() >= 10 && w.compare (w.size() - 10, 10, "pipe_write") == 0; });
}
int alsaThreads()
{
    return threadsWhose ("comm", [] (const std::string& name) { return name == "JUCE ALSA"; });
}

// The playback streams the paced device has seen closed.
int playbackCloses()
{
    std::ifstream f (alsaHome.log);
    int n = 0;
    for (std::string line; std::getline (f, line);)
        n += line.rfind ("close playback", 0) == 0 ? 1 : 0;
    return n;
}

struct BlockCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            std::fill (outputs[i], outputs[i] + numSamples, 0.0f);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> blocks { 0 };
};

class StalledAlsaOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (manager.initialise (1, 2, nullptr, false), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        ASSERT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
        manager.addAudioCallback (&counter);
        plays();
    }

    void TearDown() override
    {
        pipe.resume();
        manager.removeAudioCallback (&counter);
    }

    void plays()
    {
        const int from = counter.blocks;
        ASSERT_TRUE (eventually ([&] { return counter.blocks > from + 20; })) << "the device plays";
    }

    // Stops draining the pipe and waits until the device's thread waits inside a write.
    void stall()
    {
        pipe.stall();
        ASSERT_TRUE (eventually ([] { return threadsWaitingOnThePipe() > 0; })) << "the output's write waits";
    }

    OutputPipe pipe { alsaHome.fifo }; // the reader is there before the output opens the pipe
    BlockCounter counter;
    juce::AudioDeviceManager manager;
};

// Far beyond the time the device's thread is given to leave a device (3 s), far below a stall
// that lasts until the pipe's own limit (30 s).
constexpr auto bound = 20s;

TEST_F (StalledAlsaOutput, AChangeOfSetupReturnsAndPlaysOnOnceTheOutputResumes)
{
    const int closed = playbackCloses();
    stall();

    auto setup = manager.getAudioDeviceSetup();
    setup.bufferSize = setup.bufferSize == 256 ? 512 : 256;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_LT (std::chrono::steady_clock::now() - started, bound) << "the change waited for the stalled output";
    EXPECT_EQ (playbackCloses(), closed) << "the stalled stream was closed under its thread";

    pipe.resume();
    plays();
    EXPECT_TRUE (eventually ([&] { return playbackCloses() == closed + 1 && alsaThreads() == 1; }))
        << "once its write returned, the left thread closed its stream and ended";

    // A device that answers is closed by the time the close returns: the next open of the same
    // hardware finds it free.
    manager.closeAudioDevice();
    EXPECT_EQ (playbackCloses(), closed + 2);
    EXPECT_TRUE (eventually ([] { return alsaThreads() == 0; }));
}

TEST_F (StalledAlsaOutput, AStalledStreamIsClosedOnlyByItsOwnThread)
{
    struct Case
    {
        const char* what;
        std::chrono::milliseconds resumeAfter; // from the start of the close; 0: after it returned
        bool closedByTheReturn;
    };
    const Case cases[] = {
        { "the output resumes within the time the thread is given", 1000ms, true },
        { "the output resumes after the close gave up waiting", 0ms, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (manager.getCurrentAudioDevice() == nullptr)
        {
            manager.restartLastAudioDevice();
            plays();
        }
        const int closed = playbackCloses();
        stall();

        std::thread resumer;
        if (c.resumeAfter > 0ms)
            resumer = std::thread ([&] { std::this_thread::sleep_for (c.resumeAfter); pipe.resume(); });
        const auto started = std::chrono::steady_clock::now();
        manager.closeAudioDevice();
        const auto took = std::chrono::steady_clock::now() - started;
        if (resumer.joinable())
            resumer.join();
        EXPECT_LT (took, bound) << "the close waited for the stalled output";
        EXPECT_EQ (playbackCloses(), closed + (c.closedByTheReturn ? 1 : 0));

        pipe.resume();
        EXPECT_TRUE (eventually ([&] { return playbackCloses() == closed + 1 && alsaThreads() == 0; }))
            << "the thread closed its stream once its write returned, and ended";
    }
}
} // namespace
