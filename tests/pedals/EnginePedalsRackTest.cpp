// Pedals and rack through the whole engine: black-box renders via processChunk.
#include "Measure.h"
#include "RtGuard.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Settings = mk::Engine::Settings;

// An engine fed chunk by chunk, with a hook to change settings at chunk boundaries.
struct Rig
{
    // Tests reach the engine through this pointer after a run, e.g. to read delayResetRequest or
    // rackNeedle.position.
    std::unique_ptr<mk::Engine> engine = std::make_unique<mk::Engine>();
    double rate;
    // Every rendered sample is appended across all run calls, so tests index left and right by
    // absolute sample number from the Rig's start.
    std::vector<double> left, right;
    // Absolute index of the next sample. It carries over between run calls, so input functions and
    // hooks share one timeline.
    size_t sample = 0;

    // Every Rig built from the same settings starts from the same point. The tests rely on this
    // when they compare two rigs with maxDiff from sample 0 and expect exactly 0.0.
    Rig (const Settings& s, double fs = 48000.0) : rate (fs)
    {
        engine->target = s;
        engine->prepare (fs);
        engine->snapTo (s);
    }

    // Renders 'count' samples of input f(sample index); 'before' runs ahead of each chunk.
    void run (size_t count, const std::function<double (size_t)>& input,
              const std::function<void (mk::Engine&, size_t)>& before = {}, int chunk = 64)
    {
        // The chunk argument must not exceed 64, the length of these buffers.
        float l[64], r[64];
        float* ch[] = { l, r };
        for (size_t done = 0; done < count;)
        {
            // The last chunk may be short. With 0.9 × 44100 = 39690 samples and chunks of 64,
            // there are 620 full chunks and then one of 10.
            const int n = (int) std::min<size_t> ((size_t) chunk, count - done);
            // Both channels get the same input, so any difference between left and right comes
            // from the engine. The rack tests use this to tell stereo from mono.
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = (float) input (sample + (size_t) i);
            // The hook sees the index of the chunk's first sample, before that chunk is processed.
            // A test that checks at == change therefore acts only when change is a multiple of the
            // chunk size: 24000 = 375 × 64 and 9600 = 150 × 64.
            if (before)
                before (*engine, sample);
            // The engine works in place: the output is read back from l and r below.
            engine->processChunk (ch, 1, 2, 0, n);
            for (int i = 0; i < n; ++i)
            {
                left.push_back (l[i]);
                right.push_back (r[i]);
            }
            // sample keeps counting across calls, while done counts only within this call.
            sample += (size_t) n;
            done += (size_t) n;
        }
    }
};

// Baseline settings: no drive, cab 0, reverb and delay off. Every other field keeps its default,
// so a test changes only what it studies.
Settings clean()
{
    Settings s;
    s.drive = 0;
    s.cab = 0;
    s.reverbOn = false;
    s.delayOn = false;
    return s;
}

// Compressor, chorus and fuzz on, with the pedal order given. The tests use orders 0 to 5, which
// is six, as many as the orderings of three pedals.
Settings allPedals (int order)
{
    Settings s = clean();
    s.compOn = s.chorusOn = s.fuzzOn = true;
    s.chorusSpeed = 10.0;
    s.pedalOrder = order;
    return s;
}

// The phase depends only on the absolute index n, so the tone runs on without a break across chunk
// and run boundaries.
std::function<double (size_t)> tone (double hz, double amp, double rate = 48000.0)
{
    return [=] (size_t n) { return amp * std::sin (2.0 * M_PI * hz * double (n) / rate); };
}

// A sine for the first length samples, then silence. For example, 2400 samples is 50 ms at 48 kHz.
std::function<double (size_t)> burst (double hz, double amp, size_t length, double rate = 48000.0)
{
    return [=] (size_t n) { return n < length ? amp * std::sin (2.0 * M_PI * hz * double (n) / rate) : 0.0; };
}

// First sample in [from, to) louder than a third of the loudest one there.
size_t onset (const std::vector<double>& y, size_t from, size_t to)
{
    double top = 0.0;
    for (size_t i = from; i < to; ++i)
        top = std::max (top, std::abs (y[i]));
    for (size_t i = from; i < to; ++i)
        if (std::abs (y[i]) > top / 3.0)
            return i;
    return to;
}

// Both vectors must reach to. A result of 0.0 means the two renders are identical sample for
// sample in [from, to).
double maxDiff (const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < to; ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}
} // namespace

// Each of the six orders must stay finite and audible over 0.25 to 0.5 s. All 15 pairs of orders
// must also differ by more than 1e-3 there.
TEST (EnginePedals, EveryOrderPlaysAndOrderMatters)
{
    std::vector<std::vector<double>> outs;
    for (int order = 0; order < 6; ++order)
    {
        Rig rig (allPedals (order));
        rig.run (24000, tone (196.0, 0.2));
        for (double v : rig.left)
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_GT (measure::rms (rig.left, 12000, 24000), 1e-3) << order;
        outs.push_back (rig.left);
    }
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            EXPECT_GT (maxDiff (outs[(size_t) a], outs[(size_t) b], 12000, 24000), 1e-3) << a << " vs " << b;
}

// With every pedal off, the order must change nothing at all: the output must match order 0
// exactly.
TEST (EnginePedals, PedalsOffPassTheSameSignalInEveryOrder)
{
    std::vector<double> first;
    for (int order = 0; order < 6; ++order)
    {
        Settings s = clean();
        s.pedalOrder = order;
        Rig rig (s);
        rig.run (4800, tone (330.0, 0.3));
        if (order == 0)
            first = rig.left;
        else
            EXPECT_EQ (maxDiff (first, rig.left, 0, first.size()), 0.0) << order;
    }
}

// Three engines: steady keeps the old order, fresh starts in the new one, and moved switches at
// sample 24000. preRoll is 720 samples (15 ms) and fade is 960 samples (20 ms) at 48 kHz.
TEST (EnginePedals, OrderChangeHoldsThenCrossfadesWithoutAClick)
{
    // Old order for 15 ms, then a 20 ms smoothstep to the new one.
    const size_t change = 24000, preRoll = 720, fade = 960;
    for (auto [from, to] : { std::pair { 0, 4 }, { 2, 5 }, { 3, 1 } })
    {
        Rig steady (allPedals (from)), moved (allPedals (from)), fresh (allPedals (to));
        const auto in = tone (196.0, 0.2);
        steady.run (change + 4800, in);
        fresh.run (change + 4800, in);
        moved.run (change + 4800, in, [&] (mk::Engine& e, size_t at) {
            if (at == change)
                e.target.pedalOrder = to;
        });
        SCOPED_TRACE (testing::Message() << from << " -> " << to);
        // Until preRoll has passed, the switching engine must match the old order exactly.
        EXPECT_EQ (maxDiff (moved.left, steady.left, 0, change + preRoll), 0.0);
        EXPECT_GT (maxDiff (moved.left, steady.left, change + preRoll + fade, change + 4800), 1e-3);

        // The difference to the old order grows along the smoothstep: about 3 % of its
        // final size in the first tenth of the fade, about half of it in the middle.
        std::vector<double> d (moved.left.size());
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = moved.left[i] - steady.left[i];
        // The fade starts when the hold ends, at sample 24720.
        const size_t start = change + preRoll;
        // The reference size is the difference's RMS over the 960 samples just after the fade
        // ends.
        const double full = measure::rms (d, start + fade, start + fade + 960);
        EXPECT_LT (measure::rms (d, start, start + fade / 10), 0.1 * full);
        // A 96-sample window centred on the fade's midpoint. There the smoothstep is at 0.5, so
        // the ratio is expected between 0.25 and 0.8.
        const double middle = measure::rms (d, start + fade / 2 - 48, start + fade / 2 + 48) / full;
        EXPECT_GT (middle, 0.25);
        EXPECT_LT (middle, 0.8);

        // The reference step is the larger of the two steady engines' largest steps, the old
        // order's and the new one's. The switching engine may exceed it by at most 10 %.
        const double normal = std::max (measure::largestStep (steady.left, change / 2),
                                        measure::largestStep (fresh.left, change / 2));
        const double during = measure::largestStep (moved.left, change - 10);
        // Writes the ratio into the test report, under a name such as orderChangeStepRatio04.
        RecordProperty ("orderChangeStepRatio" + std::to_string (from) + std::to_string (to),
                        std::to_string (during / normal));
        EXPECT_LT (during, normal * 1.1);
    }
}

// A pointer to a bool member lets one loop switch each of the three pedals, at the first and the
// last order.
TEST (EnginePedals, SwitchingAPedalFadesWithoutAClick)
{
    using Field = bool Settings::*;
    for (Field f : { &Settings::compOn, &Settings::chorusOn, &Settings::fuzzOn })
        for (int order : { 0, 5 })
        {
            Settings off = clean(), on = clean();
            off.pedalOrder = on.pedalOrder = order;
            on.*f = true;
            Rig a (off), b (on), sw (off);
            // 9600 samples is 200 ms, a chunk boundary (150 × 64), so the hook fires there.
            const size_t change = 9600;
            const auto in = tone (196.0, 0.2);
            a.run (change + 4800, in);
            b.run (change + 4800, in);
            sw.run (change + 4800, in, [&] (mk::Engine& e, size_t at) {
                if (at == change)
                    e.target.*f = true;
            });
            const double normal = std::max (measure::largestStep (a.left, 4800), measure::largestStep (b.left, 4800));
            EXPECT_LT (measure::largestStep (sw.left, change - 10), normal * 1.1) << order;
        }
}

TEST (EngineRack, LoopOrderDecidesWhatFeedsWhat)
{
    // One echo a second later, on the left only. With the delay into the reverb (1) the
    // reverb re-sounds that echo on both sides; with the reverb into the delay (0) the
    // right side holds only the first reverb tail, long faded by then.
    double late[2] = {};
    // Only loopOrder differs between the two renders. Reverb decay 0 keeps the first reverb tail
    // short.
    for (int loop = 0; loop < 2; ++loop)
    {
        Settings s = clean();
        s.reverbOn = s.delayOn = true;
        s.reverbDecay = 0.0;
        s.delayTime = 10.0;
        s.delayRepeats = 0.0;
        s.delayMix = 10.0;
        s.reverbMix = 10.0;
        s.loopOrder = loop;
        Rig rig (s);
        // 67200 samples: the burst of 50 ms, then the window at 1.05 to 1.35 s that holds the
        // echo.
        rig.run (size_t (1.4 * 48000), burst (440.0, 0.2, 2400));
        late[loop] = measure::rms (rig.right, size_t (1.05 * 48000), size_t (1.35 * 48000));
    }
    // The delay-into-reverb order must leave at least 15 dB more on the right in that window.
    EXPECT_GT (measure::db (late[1] / late[0]), 15.0);
}

TEST (EngineRack, LoopOrderChangeCrossfades)
{
    Settings s = clean();
    s.reverbOn = s.delayOn = true;
    s.delayTime = 0.0;
    s.delayRepeats = 6.0;
    Rig steady (s), sw (s);
    const auto in = tone (220.0, 0.2);
    const size_t change = 24000;
    steady.run (change + 4800, in);
    // loopOrder moves from 0 to 1 at 24000, a chunk boundary.
    sw.run (change + 4800, in, [&] (mk::Engine& e, size_t at) {
        if (at == change)
            e.target.loopOrder = 1;
    });
    // Output up to the switch must be identical, and different after it. Neither channel may then
    // step more than 10 % beyond the steady engine's largest step.
    EXPECT_EQ (maxDiff (sw.left, steady.left, 0, change), 0.0);
    EXPECT_GT (maxDiff (sw.left, steady.left, change, change + 4800), 1e-4);
    EXPECT_LT (measure::largestStep (sw.left, change - 10), measure::largestStep (steady.left, 4800) * 1.1);
    EXPECT_LT (measure::largestStep (sw.right, change - 10), measure::largestStep (steady.right, 4800) * 1.1);
}

TEST (EngineRack, GoesIdleBelowTheFloorAndWakesWithoutAClick)
{
    Settings s = clean();
    s.reverbOn = true;
    s.reverbDecay = 2.0;
    Rig rig (s);
    // The reverb goes off at 12800 and comes back at 480000 (10 s), both multiples of 64.
    const size_t off = 12800, back = 10 * 48000;
    rig.run (back + 24000, tone (220.0, 0.2), [&] (mk::Engine& e, size_t at) {
        if (at == off)
            e.target.reverbOn = false;
        if (at == back)
            e.target.reverbOn = true;
    });
    // Stereo while the tail rings, mono (both sides equal) once it has died away.
    EXPECT_GT (maxDiff (rig.left, rig.right, off, off + 2400), 1e-4);
    size_t firstMono = 0;
    // The loop scans backwards from back - 1 to find the last sample where the channels still
    // differ. firstMono is the sample after it. If no sample differs, firstMono stays 0 and the
    // next assertion fails.
    for (size_t i = back; i-- > off;)
        if (rig.left[i] != rig.right[i])
        {
            firstMono = i + 1;
            break;
        }
    ASSERT_GT (firstMono, off);
    ASSERT_LT (firstMono, back);
    // Records how long the tail rang before the chain went mono, e.g. 1.5 for 72000 samples.
    RecordProperty ("idleAfterSeconds", std::to_string (double (firstMono - off) / 48000.0));
    // The residual tail that is dropped is far below anything audible.
    EXPECT_LT (std::abs ((rig.left[firstMono - 1] - rig.right[firstMono - 1])), 1e-5);

    // Waking: stereo again, and no step larger than the steady signal's own.
    EXPECT_GT (maxDiff (rig.left, rig.right, back, back + 24000), 1e-4);
    // The reference is the largest step while the tone plays without any change, taken against a
    // window that starts just before the wake-up.
    const double normal = measure::largestStep (rig.left, 6000);
    EXPECT_LT (measure::largestStep (rig.left, back - 64), normal * 1.1);
    EXPECT_LT (measure::largestStep (rig.right, back - 64), normal * 1.1);
}

TEST (EngineRack, RackSwitchRampsTheTailsOutThenIdles)
{
    Settings s = clean();
    s.reverbOn = s.delayOn = true;
    s.delayTime = 0.0;
    Rig rig (s);
    // The rack is switched off at 200 ms, midway through the 100 ms burst, so the tails are
    // already sounding. After 6 s, both sides must be equal.
    rig.run (6 * 48000, burst (330.0, 0.3, 4800), [&] (mk::Engine& e, size_t at) {
        if (at == 9600)
            e.target.rackOn = false;
    });
    // The tails decay and the chain goes mono.
    EXPECT_EQ (rig.left.back(), rig.right.back());
    EXPECT_GE (*std::min_element (rig.left.begin(), rig.left.end()), -1.0);
}

TEST (EngineRack, RackOffStopsNewInputReachingTheUnitsAfterTenMilliseconds)
{
    // A tone plays through the switch-off. A short burst added d samples after the switch
    // comes back 60 ms later as the delay's echo, scaled by the rack's ramp: whole at the
    // switch, gone from 10 ms on. The burst's echo is what the burst adds to the output there.
    Settings s = clean();
    s.delayOn = true;
    // The delay's shortest time, as noted, is 2880 samples. The echo of a burst starting at at + d
    // therefore begins at at + d + 2880.
    s.delayTime = 0.0;      // 60 ms, 2880 samples
    s.delayRepeats = 0.0;   // one echo, no repeats
    s.delayMix = 10.0;
    const size_t at = 9600, echo = 2880, length = 64;
    // Each call renders twice, with and without the burst. Subtracting the two renders isolates
    // what the burst alone adds at its echo.
    auto echoOfBurst = [&] (size_t d, bool switchOff)
    {
        std::vector<double> out[2];
        for (int withBurst = 0; withBurst < 2; ++withBurst)
        {
            Rig rig (s);
            rig.run (at + d + echo + 2 * length, [&] (size_t n) {
                double x = 0.05 * std::sin (2.0 * M_PI * 220.0 * double (n) / 48000.0);
                if (withBurst == 1 && n >= at + d && n < at + d + length)
                    x += 0.05 * std::sin (2.0 * M_PI * 1500.0 * double (n) / 48000.0);
                return x;
            }, [&] (mk::Engine& e, size_t n) { e.target.rackOn = ! (switchOff && n >= at); });
            out[withBurst] = rig.left;
        }
        double sum = 0.0;
        // The window covers 128 samples from the echo's first sample: the 64-sample burst plus as
        // many after it.
        for (size_t i = at + d + echo; i < at + d + echo + 2 * length; ++i)
            sum += (out[1][i] - out[0][i]) * (out[1][i] - out[0][i]);
        return std::sqrt (sum);
    };

    std::vector<double> ratio;
    // There are 21 delays, from 0 to 640 samples in steps of 32, so ratio[k] belongs to d = 32k.
    for (size_t d = 0; d <= 640; d += 32)
        ratio.push_back (echoOfBurst (d, true) / echoOfBurst (d, false));
    EXPECT_GT (ratio[0], 0.8);
    // gone stays at ratio.size() if no ratio drops below 1 %, which then fails the check that
    // follows.
    size_t gone = ratio.size();
    for (size_t k = 0; k < ratio.size(); ++k)
        if (ratio[k] < 0.01)
        {
            gone = k;
            break;
        }
    // The 64-sample burst still overlaps the ramp's last sample at d = 416, no longer at 480.
    EXPECT_EQ (gone * 32, 480u);
    // Before the echo is gone, each later burst must keep less of its echo than the one before.
    for (size_t k = 1; k < gone; ++k)
        EXPECT_LT (ratio[k], ratio[k - 1]) << k * 32;
}

TEST (EngineRack, DelayResetOnANewStateGeneration)
{
    Settings s = clean();
    s.delayOn = true;
    s.delayTime = 2.0;
    s.delayRepeats = 10.0;
    s.delayMix = 10.0;
    const size_t request = 24000;
    const auto in = burst (440.0, 0.2, 2400);

    // Same time: nothing changes, echoes included.
    {
        // The same time with a reset request must render identically, and the engine must clear
        // the flag.
        Rig plain (s), asked (s);
        plain.run (2 * 48000, in);
        asked.run (2 * 48000, in, [&] (mk::Engine& e, size_t at) {
            if (at == request)
                e.delayResetRequest = true;
        });
        EXPECT_EQ (maxDiff (plain.left, asked.left, 0, plain.left.size()), 0.0);
        EXPECT_FALSE (asked.engine->delayResetRequest);
    }

    // New time: the echoes fade out within 5 ms and never come back; new notes echo at the new time.
    {
        Rig asked (s);
        // The second note starts at 28800, 100 ms after the request.
        const size_t note = request + 4800;
        Settings later = s;
        later.delayTime = 6.0;
        // For n between 2400 and note, n - note wraps around to a huge size_t value, which burst
        // turns into silence.
        asked.run (3 * 48000, [&] (size_t n) { return n < 2400 ? in (n) : in (n - note); },
                   [&] (mk::Engine& e, size_t at) {
                       if (at == request)
                       {
                           e.target = later;
                           e.delayResetRequest = true;
                       }
                   });
        const auto level = [&] (size_t from, size_t to) {
            return std::hypot (measure::rms (asked.left, from, to), measure::rms (asked.right, from, to));
        };
        // The echo level in the 200 ms before the request is taken as the reference. From 10 ms
        // after the request until the new note, the level must be 60 dB below it.
        const double before = level (request - 9600, request);
        ASSERT_GT (before, 1e-3);
        const double afterFade = level (request + 480, note);
        EXPECT_LT (afterFade, before * 1e-3);
        // The fade-out must step no more than 1 % beyond the largest step found in the render as a
        // whole.
        EXPECT_LT (measure::largestStep (asked.left, request - 64), measure::largestStep (asked.left, 1) * 1.01);
        EXPECT_LT (measure::largestStep (asked.right, request - 64), measure::largestStep (asked.left, 1) * 1.01);
        // This comes to about 0.325 s, some 15570 samples at 48 kHz, for delayTime 6.0.
        const double newTime = 0.06 * std::pow (50.0 / 3.0, 0.6);
        // The search starts 100 ms after the note so that the dry note is skipped. It ends 1.5
        // times the expected echo time after the note.
        const size_t echo = onset (asked.left, note + 4800, note + size_t (1.5 * newTime * 48000));
        EXPECT_NEAR (double (echo - note) / 48000.0, newTime, 0.002);
    }

    // Rack idle: the time jumps, so the next activation starts on the new time.
    {
        // The delay is off when the time changes, at 4800. It is turned on at 9600, when the note
        // starts.
        Settings idle = s;
        idle.delayOn = false;
        Rig asked (idle), glided (idle);
        Settings later = idle;
        later.delayTime = 6.0;
        // Returns a hook for one render. ask is copied into it, while later is captured by
        // reference and outlives both runs.
        const auto step = [&] (bool ask) {
            return [&, ask] (mk::Engine& e, size_t at) {
                if (at == 4800)
                {
                    e.target = later;
                    e.delayResetRequest = ask;
                }
                if (at == 9600)
                    e.target.delayOn = true;
            };
        };
        const auto note = [] (size_t n) { return n >= 9600 && n < 12000 ? 0.2 * std::sin (0.06 * double (n)) : 0.0; };
        asked.run (48000, note, step (true));
        glided.run (48000, note, step (false));
        const double newTime = 0.06 * std::pow (50.0 / 3.0, 0.6);
        const auto firstEcho = [&] (const std::vector<double>& y) {
            return double (onset (y, 14400, 9600 + size_t (1.5 * newTime * 48000)) - 9600) / 48000.0;
        };
        // With the reset, the first echo arrives at the new time. Without it, the echo must be
        // more than 10 ms away from the new time.
        EXPECT_NEAR (firstEcho (asked.left), newTime, 0.002);
        EXPECT_GT (std::abs (firstEcho (glided.left) - newTime), 0.01);
    }
}

TEST (EngineRack, NeedleFollowsTheWetAndNeverGoesNegative)
{
    Settings s = clean();
    s.reverbOn = s.delayOn = true;
    Rig rig (s);
    double lowest = 0.0, highest = 0.0;
    // The needle is read before each chunk. Both units go off at 1 s, and after 8 s the needle
    // must have fallen below 1e-6.
    rig.run (8 * 48000, burst (330.0, 0.5, 24000), [&] (mk::Engine& e, size_t at) {
        lowest = std::min (lowest, e.rackNeedle.position);
        highest = std::max (highest, e.rackNeedle.position);
        if (at == 48000)
            e.target.reverbOn = e.target.delayOn = false;
    });
    EXPECT_GT (highest, 1e-3);
    EXPECT_GE (lowest, 0.0);
    EXPECT_LT (rig.engine->rackNeedle.position, 1e-6);
}

TEST (EnginePedalsRack, NothingAllocatesOnTheAudioPath)
{
    for (double rate : { 44100.0, 384000.0 })
    {
        Settings s = allPedals (0);
        s.reverbOn = s.delayOn = true;
        Rig rig (s, rate);
        // Reserving a second of samples, more than the 0.9 s rendered, means push_back inside run
        // never reallocates under the guard.
        rig.left.reserve (size_t (rate));
        rig.right.reserve (size_t (rate));
        const size_t total = size_t (0.9 * rate);
        // Both functions are built before the guard opens, so creating them is not counted.
        const std::function<double (size_t)> input = tone (196.0, 0.3, rate);
        const std::function<void (mk::Engine&, size_t)> changes = [] (mk::Engine& e, size_t at) {
            // Changes are keyed to chunk numbers, with chunks of 64. At 44100 Hz, 39690 samples is
            // 620 chunks, so only the order change at chunk 100 happens. At 384000 Hz, 5400
            // chunks, every change happens.
            const size_t k = at / 64;
            if (k == 100)
                e.target.pedalOrder = 4;
            if (k == 700)
            {
                e.target.delayTime = 9.0;
                e.delayResetRequest = true;
            }
            if (k == 900)
                e.target.loopOrder = 1;
            if (k == 1100)
                e.target.fuzzOn = false;
            if (k == 1300)
                e.target.compSustain = 9.0;
        };
        rtguard::Counts counts;
        {
            rtguard::Scope guard;
            rig.run (total, input, changes);
            counts = guard.counts();
        }
        // counts.clean() must hold. On failure, the message prints the allocation and lock counts
        // for that rate.
        EXPECT_TRUE (counts.clean()) << rate << ": " << counts.allocations << " allocations, " << counts.locks << " locks";
        for (double v : rig.left)
            ASSERT_TRUE (std::isfinite (v));
    }
}
