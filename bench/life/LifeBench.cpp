// The editor's moving parts on this machine: the message thread's share of one core with the
// tuner open while audio plays in real time (against the Stage with the tuner closed), the cost
// of one tuner step, and the cost of one render of the Teffle brush's two layers. Run under an
// X display. The figures are ratios to real time or plain durations of this machine now.
#include "LifeRig.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <time.h>

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Plays a signal through the processor in real time, 256 samples at 48 kHz per block.
class RealTimeAudio
{
public:
    RealTimeAudio (MarlockProcessor& p, std::function<float (double)> s) : processor (p), signal (std::move (s))
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
    }
    ~RealTimeAudio()
    {
        stop = true;
        thread.join();
    }
    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = threadSeconds();
        for (std::int64_t block = 0; ! stop; ++block)
        {
            buffer.clear();
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, signal ((double) (block * 256 + i) / 48000.0));
            processor.processBlock (buffer, midi);
            cpu = threadSeconds() - cpu0;
            std::this_thread::sleep_until (start + std::chrono::microseconds ((block + 1) * 256 * 1000000 / 48000));
        }
    }

    MarlockProcessor& processor;
    std::function<float (double)> signal;
    std::atomic<bool> stop { false };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

struct Share
{
    double message = 0.0, audio = 0.0; // % of one core
};

// The message thread's and the audio thread's shares of one core over `seconds`.
Share shareOver (MarlockProcessor& processor, std::function<float (double)> signal, double seconds)
{
    RealTimeAudio audio (processor, std::move (signal));
    editor_test::pump (1000);
    const double wall0 = juce::Time::getMillisecondCounterHiRes(), cpu0 = threadSeconds(), audio0 = audio.cpuSeconds();
    editor_test::pump ((int) (seconds * 1000.0));
    const double wall = 1e-3 * (juce::Time::getMillisecondCounterHiRes() - wall0);
    return { 100.0 * (threadSeconds() - cpu0) / wall, 100.0 * (audio.cpuSeconds() - audio0) / wall };
}
// A held A whose pitch wanders by 10 cents, so the needle never rests.
float wanderingA (double t)
{
    const double phase = 2.0 * M_PI * 440.0 * (t + 0.0058 / (2.0 * M_PI * 0.5) * std::sin (2.0 * M_PI * 0.5 * t));
    return (float) (0.3 * std::sin (phase));
}

// Three rounds of: the Stage with the tuner closed, the tuner open on a wandering A, the tuner
// open on silence; 10 s each, medians reported.
void realTimeShares()
{
    auto processor = editor_test::makeProcessor();
    const auto quiet = [] (double) { return 0.0f; };
    auto editor = std::make_unique<MarlockEditor> (*processor);
    editor->setSize (1152, 768);
    editor_test::Window window (*editor);
    editor_test::pump (3500); // past the framework's repaint timer

    std::vector<double> ticks; // steps on the wandering A
    bool timing = false;
    const auto tick = editor->tunerTimer.onTick;
    editor->tunerTimer.onTick = [&]
    {
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        tick();
        if (timing)
            ticks.push_back (juce::Time::getMillisecondCounterHiRes() - t0);
    };

    std::vector<Share> closed, playing, silent;
    for (int round = 0; round < 3; ++round)
    {
        editor->closeTuner();
        closed.push_back (shareOver (*processor, wanderingA, 10.0));
        editor->openTuner();
        timing = true;
        playing.push_back (shareOver (*processor, wanderingA, 10.0));
        timing = false;
        silent.push_back (shareOver (*processor, quiet, 10.0));
    }
    editor->closeTuner();

    const auto median = [] (std::vector<Share> v, bool audio)
    {
        std::vector<double> x;
        for (auto& s : v)
            x.push_back (audio ? s.audio : s.message);
        std::sort (x.begin(), x.end());
        return x[x.size() / 2];
    };
    std::sort (ticks.begin(), ticks.end());
    const auto at = [&] (double q) { return ticks.empty() ? 0.0 : ticks[(size_t) (q * (double) (ticks.size() - 1))]; };

    std::printf ("message thread, %% of one core while audio plays in real time (median of 3 x 10 s):\n"
                 "  Stage, tuner closed (nibbet and rack meter)   %6.2f %%\n"
                 "  tuner open on a wandering A                  %6.2f %%\n"
                 "  tuner open on silence                        %6.2f %%\n"
                 "audio thread meanwhile: %.2f %%, %.2f %%, %.2f %%\n"
                 "tuner step in the window on the wandering A: median %.3f ms, 90th %.3f ms, max %.3f ms over %d steps\n",
                 median (closed, false), median (playing, false), median (silent, false), median (closed, true),
                 median (playing, true), median (silent, true), at (0.5), at (0.9), at (1.0), (int) ticks.size());
}

// The same work on a test clock, timed alone: each tuner step, then a paint of what it asked
// to repaint, while a wandering A plays (the audio is played between the steps, not counted).
void testClockSteps (std::function<float (double)> signal, const char* what)
{
    life_test::TestClocks clock;
    life_test::Player player;
    MarlockEditor editor (*player.processor);
    editor.setSize (1152, 768);
    editor.setVisible (true);
    juce::Image canvas (juce::Image::RGB, 1152, 768, true);
    editor.openTuner();
    double stepMs = 0.0, paintMs = 0.0, painted = 0.0;
    int steps = 0;
    for (int i = 0; i < 1000; ++i)
    {
        player.play (signal);
        clock.seconds += 0.025;
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        const auto areas = life_test::repaintsOf (editor, [&] { editor.tunerTick(); });
        const double t1 = juce::Time::getMillisecondCounterHiRes();
        juce::RectangleList<int> region;
        for (auto r : areas)
            region.add (r);
        if (! region.isEmpty())
        {
            juce::Graphics g (canvas);
            g.reduceClipRegion (region);
            editor.paintEntireComponent (g, true);
        }
        const double t2 = juce::Time::getMillisecondCounterHiRes();
        if (i < 200) // the note settles in
            continue;
        stepMs += t1 - t0;
        paintMs += t2 - t1;
        for (auto r : region)
            painted += (double) r.getWidth() * r.getHeight();
        ++steps;
    }
    std::printf ("on a test clock, per 40 Hz step with the tuner open on %s: step %.3f ms, paint %.3f ms "
                 "(%.0f pixels), so %.2f %% of one core\n",
                 what, stepMs / steps, paintMs / steps, painted / steps, 100.0 * 40.0 * (stepMs + paintMs) / steps / 1000.0);
}

// Both brush layers rendered for a new spring angle, at 1x and 2x.
void brushRenders()
{
    auto processor = editor_test::makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    editor.showPage (1);
    double render[2] {};
    for (int k = 0; k < 2; ++k)
    {
        const float scale = (float) (k + 1);
        const auto& brush = editor.skin.art ("pedalsChorusBrush")->forScale (scale);
        const auto& mask = editor.skin.art ("pedalsChorusBrushMask")->forScale (scale);
        const float lever = editor.leverTurn() * 0.017453292f;
        editor.teffle.layer (brush, mask, scale, lever, false);
        const int n = 50;
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < n; ++i)
        {
            editor.teffle.angle = lever + 0.1f * std::sin ((float) i);
            editor.teffle.layer (brush, mask, scale, lever, false);
        }
        render[k] = (juce::Time::getMillisecondCounterHiRes() - t0) / n;
    }
    std::printf ("brush layers, one render of both: %.3f ms at 1x, %.3f ms at 2x\n", render[0], render[1]);
}
} // namespace

// No argument: everything; "steps": only the test-clock steps.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool stepsOnly = argc > 1 && juce::String (argv[1]) == "steps";
    if (! stepsOnly)
        realTimeShares();
    testClockSteps (wanderingA, "a wandering A");
    testClockSteps ([] (double) { return 0.0f; }, "silence");
    if (! stepsOnly)
        brushRenders();
    return 0;
}
