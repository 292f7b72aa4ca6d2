#include "ProcessorFixture.h"
#include "GateClock.h"

#include <gtest/gtest-spi.h>

#include <string>
#include <thread>

using namespace testing_support;

namespace
{
// The gate's gain per sample, read off a gated processor against an identical
// ungated one fed the same input (the change itself leaves the sound alone). The gated one
// runs on the test's clock, which stands still: its gate waits for the audio side until the
// test moves the clock.
struct GatedPair
{
    GatedPair (double rate)
        : rate (rate), gated (makeProcessor (rate, 2048)), reference (makeProcessor (rate, 2048))
    {
        GateClock::use (*gated);
        step (1024, false); // powered blocks have run, just now by the test's clock
    }

    // Runs n samples through both; appends the gains seen.
    void step (int n, bool measure = true)
    {
        const auto in = testSignal (n, rate, 0.4f, seed++);
        // An input with no zero crossings keeps the reference output away from 0.
        std::vector<float> x (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            x[i] = 0.3f + 0.5f * in[i];
        const auto a = run (*gated, { x }, n);
        const auto b = run (*reference, { x }, n);
        for (size_t j = 0; j < x.size(); ++j)
        {
            ASSERT_EQ (a[0][j], a[1][j]);
            if (measure)
                ASSERT_NE (b[0][j], 0.0f) << "reference output is 0, cannot read the gain";
            gains.push_back (a[0][j] == b[0][j] ? 1.0f : a[0][j] / b[0][j]);
        }
    }

    double rate;
    std::unique_ptr<MarlockProcessor> gated, reference;
    std::vector<float> gains;
    int seed = 1;
};

// Splits the gains after `from` into: full-gain samples, fade-out, silence, fade-in.
struct Shape
{
    int full = 0, fadeOut = 0, silent = 0, fadeIn = 0, after = 0;
    bool fadeOutEndsAtZero = false, fadeInEndsAtOne = false;
};

Shape shapeOf (const std::vector<float>& g, size_t from)
{
    Shape s;
    size_t j = from;
    while (j < g.size() && g[j] == 1.0f) { ++s.full; ++j; }
    while (j < g.size() && g[j] > 0.0f && g[j] < 1.0f) { ++s.fadeOut; ++j; }
    if (j < g.size() && g[j] == 0.0f) { s.fadeOutEndsAtZero = true; ++s.fadeOut; ++j; }
    while (j < g.size() && g[j] == 0.0f) { ++s.silent; ++j; }
    float last = 0.0f;
    while (j < g.size() && g[j] > last && g[j] < 1.0f) { last = g[j]; ++s.fadeIn; ++j; }
    if (j < g.size() && g[j] == 1.0f) { s.fadeInEndsAtOne = true; ++s.fadeIn; ++j; }
    while (j < g.size() && g[j] == 1.0f) { ++s.after; ++j; }
    return s;
}

// Waits for the message thread to move the gate on to `value`. Fails, with the value the gate
// stands at, where it moves past it or has not reached it within ms.
::testing::AssertionResult waitFor (const std::atomic<int>& gate, int value, int ms = waitLimitMs)
{
    eventually ([&] { return gate.load() >= value; }, ms);
    const int seen = gate.load();
    if (seen == value)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the gate stands at " << seen << " where " << value << " was awaited"
                                         << (seen < value ? " for " + std::to_string (ms) + " ms" : "");
}

// A preset change asked for on a message thread of its own.
struct Change
{
    explicit Change (MarlockProcessor& p) : thread ([this, &p] { p.runPresetChange ([this] { applied = true; }); }) {}

    // Moves the test's clock on by ms; fails where the message thread has neither read the new
    // time nor made the change (`applied` then tells whether it did).
    ::testing::AssertionResult clockMoved (juce::uint32 ms)
    {
        GateClock::advance (ms);
        return GateClock::waitTwoReads (applied);
    }

    // A thread still waiting is let go well past the timeout.
    ~Change()
    {
        GateClock::advance (1000);
        thread.join();
    }

    std::atomic<bool> applied { false };
    std::thread thread;
};

// Whether a change asked for now is gated as `expected` says: a gated one waits for the audio
// side, which this never runs, and is made once the clock has passed the timeout; one not gated
// is made at once. Either way it is made once.
::testing::AssertionResult changeGated (MarlockProcessor& p, bool expected)
{
    const int generation = p.stateGeneration.load();
    bool seen = false, gated = false;
    int gate = 0;
    {
        Change change (p);
        seen = eventually ([&] { return change.applied || p.presetGate.load() == 1; });
        gate = p.presetGate.load();
        gated = ! change.applied;
    }
    if (! seen)
        return ::testing::AssertionFailure() << "the change is neither made nor gated; the gate stands at " << gate;
    if (p.stateGeneration.load() != generation + 1)
        return ::testing::AssertionFailure() << "the change is made " << p.stateGeneration.load() - generation << " times";
    if (gated != expected)
        return ::testing::AssertionFailure() << (gated ? "gated" : "not gated");
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PresetGate, GatedChangeFadesHoldsAndFadesInSampleExactly)
{
    struct Case { double rate; int fadeOut, hold, fadeIn; };
    for (const auto c : { Case { 48000.0, 240, 1440, 480 }, Case { 44100.0, 220, 1323, 441 } })
    {
        SCOPED_TRACE (c.rate);
        GatedPair pair (c.rate);
        auto& p = *pair.gated;
        const size_t from = pair.gains.size();
        const int generation = p.stateGeneration.load();

        Change change (p);
        ASSERT_TRUE (waitFor (p.presetGate, 1));

        // The request is seen on the first sample of the next block; this block ends
        // exactly where the fade-out reaches 0, so the audio side then waits for the change.
        pair.step (1 + c.fadeOut);
        EXPECT_EQ (p.gatePhase, 2);
        ASSERT_TRUE (waitFor (p.presetGate, 3));
        EXPECT_TRUE (change.applied);
        EXPECT_EQ (p.stateGeneration.load(), generation + 1);

        for (int k = 0; k < 12; ++k)
            pair.step (256);

        const auto s = shapeOf (pair.gains, from);
        EXPECT_EQ (s.full, 1);
        EXPECT_EQ (s.fadeOut, c.fadeOut);
        EXPECT_TRUE (s.fadeOutEndsAtZero);
        EXPECT_EQ (s.silent, 1 + c.hold); // the sample at which the change is seen, then the hold
        EXPECT_EQ (s.fadeIn, c.fadeIn);
        EXPECT_TRUE (s.fadeInEndsAtOne);
        EXPECT_EQ ((size_t) (from + s.full + s.fadeOut + s.silent + s.fadeIn + s.after), pair.gains.size());
        EXPECT_EQ (p.presetGate.load(), 0);
        EXPECT_EQ (p.gatePhase, 0);

        // Exact values: (L-1)/L ... 0, and 1/M ... 1.
        const size_t fadeStart = from + 1;
        for (int k = 0; k < c.fadeOut; ++k)
            EXPECT_NEAR (pair.gains[fadeStart + (size_t) k], (float) (c.fadeOut - 1 - k) / (float) c.fadeOut, 1e-5f);
        const size_t riseStart = fadeStart + (size_t) (c.fadeOut + 1 + c.hold);
        for (int k = 0; k < c.fadeIn; ++k)
            EXPECT_NEAR (pair.gains[riseStart + (size_t) k], (float) (k + 1) / (float) c.fadeIn, 1e-5f);
    }
}

TEST (PresetGate, UnevenBlocksKeepTheFadeLengths)
{
    GatedPair pair (48000.0);
    auto& p = *pair.gated;
    const size_t from = pair.gains.size();
    Change change (p);
    ASSERT_TRUE (waitFor (p.presetGate, 1));
    for (int k = 0; k < 100 && p.presetGate.load() == 1; ++k) // the fade-out takes seven blocks
        pair.step (37);
    ASSERT_TRUE (waitFor (p.presetGate, 3));
    for (int k = 0; k < 80; ++k)
        pair.step (37);
    const auto s = shapeOf (pair.gains, from);
    EXPECT_EQ (s.full, 1);
    EXPECT_EQ (s.fadeOut, 240);
    EXPECT_GE (s.silent, 1441); // the wait for the change depends on the message thread
    EXPECT_EQ (s.fadeIn, 480);
    EXPECT_TRUE (s.fadeInEndsAtOne);
    EXPECT_EQ (p.presetGate.load(), 0);
}

TEST (PresetGate, GatesOnlyWithin100MsOfAPoweredBlock)
{
    const auto in = testSignal (2048, 48000.0);
    auto p = makeProcessor (48000.0, 256);
    GateClock::use (*p);

    // Right after preparation nothing has played: no gate at all, the sound goes on untouched.
    ASSERT_TRUE (changeGated (*p, false));
    EXPECT_EQ (p->presetGate.load(), 0);
    auto ref = makeProcessor (48000.0, 256);
    EXPECT_EQ (run (*p, { in }, 256), run (*ref, { in }, 256));
    EXPECT_EQ (p->gatePhase, 0);

    // Gated from the last powered block until 100 ms after it.
    const auto play = [&] { run (*p, { in }, 256); };
    play();
    ASSERT_TRUE (changeGated (*p, true)) << "a powered block just now";
    play();
    GateClock::advance (99);
    ASSERT_TRUE (changeGated (*p, true)) << "99 ms after a powered block";
    play();
    GateClock::advance (100);
    ASSERT_TRUE (changeGated (*p, false)) << "100 ms after a powered block";

    // Blocks with the amplifier switched off do not count.
    play();
    setParam (*p, "ampPower", 0.0f);
    GateClock::advance (100);
    play();
    ASSERT_TRUE (changeGated (*p, false)) << "an unpowered block just now, the last powered one 100 ms ago";

    // Preparing again forgets the last block.
    setParam (*p, "ampPower", 1.0f);
    play();
    p->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (changeGated (*p, false)) << "prepared again after a powered block";
    EXPECT_EQ (p->presetGate.load(), 0);
}

TEST (PresetGate, TimeoutWhileFadingOutStillCompletesTheSequence)
{
    GatedPair pair (44100.0);
    auto& p = *pair.gated;
    const size_t from = pair.gains.size();
    Change change (p);
    ASSERT_TRUE (waitFor (p.presetGate, 1));
    pair.step (100); // sees the request and fades 99 samples, then the audio side stalls
    ASSERT_TRUE (change.clockMoved (60));
    ASSERT_TRUE (change.applied) << "the message thread gives up after 60 ms and applies";
    ASSERT_TRUE (waitFor (p.presetGate, 3));
    for (int k = 0; k < 10; ++k)
        pair.step (256);
    const auto s = shapeOf (pair.gains, from);
    EXPECT_EQ (s.full, 1);
    EXPECT_EQ (s.fadeOut, 220);
    EXPECT_EQ (s.silent, 1 + 1323);
    EXPECT_EQ (s.fadeIn, 441);
    EXPECT_EQ (p.presetGate.load(), 0);
}

TEST (PresetGate, TimeoutBeforeTheAudioSideSawTheRequest)
{
    GatedPair pair (48000.0);
    auto& p = *pair.gated;
    const size_t from = pair.gains.size();
    Change change (p);
    ASSERT_TRUE (waitFor (p.presetGate, 1));

    // No block runs: 59 ms after the request the message thread still waits, at 60 it applies.
    ASSERT_TRUE (change.clockMoved (59));
    EXPECT_FALSE (change.applied);
    ASSERT_TRUE (change.clockMoved (1));
    ASSERT_TRUE (change.applied);
    ASSERT_TRUE (waitFor (p.presetGate, 3));
    pair.step (256);
    for (size_t j = from; j < pair.gains.size(); ++j)
        ASSERT_EQ (pair.gains[j], 1.0f) << j;
    EXPECT_EQ (p.presetGate.load(), 0);
}

// A wait on a gate or clock that does not move ends at its bound with what it saw, and stops the
// test. Nothing moves them here; the bound is short for the test.
TEST (PresetGate, AWaitOnAGateOrClockThatStandsStillFailsWithWhatItSaw)
{
    EXPECT_FATAL_FAILURE ({
        static const std::atomic<int> gate { 0 };
        ASSERT_TRUE (waitFor (gate, 1, 50));
    }, "the gate stands at 0 where 1 was awaited for 50 ms");
    EXPECT_FATAL_FAILURE ({
        static const std::atomic<int> gate { 3 };
        ASSERT_TRUE (waitFor (gate, 1, 50));
    }, "the gate stands at 3 where 1 was awaited");
    EXPECT_FATAL_FAILURE ({
        static const std::atomic<bool> done { false };
        ASSERT_TRUE (GateClock::waitTwoReads (done, 50));
    }, "in 50 ms the clock was read 0 times (2 awaited), and nothing was done");
}

TEST (PresetGate, NextGainSequenceDirectly)
{
    auto p = makeProcessor (48000.0, 256);
    p->presetGate = 1;
    EXPECT_EQ (p->presetNextGain(), 1.0f);
    for (int k = 239; k >= 0; --k)
        EXPECT_EQ (p->presetNextGain(), (float) k / 240.0f);
    EXPECT_EQ (p->presetGate.load(), 2);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (p->presetNextGain(), 0.0f);
    p->presetGate = 3;
    for (int k = 0; k < 1441; ++k)
        ASSERT_EQ (p->presetNextGain(), 0.0f) << k;
    for (int k = 1; k <= 480; ++k)
        ASSERT_EQ (p->presetNextGain(), 1.0f - (float) (480 - k) / 480.0f) << k;
    EXPECT_EQ (p->presetGate.load(), 0);
    EXPECT_EQ (p->gatePhase, 0);

    // A new request during the fade-in waits for the fade-in to finish.
    p->presetGate = 1;
    p->presetNextGain();
    p->presetGate = 3;
    for (int k = 0; k < 240 + 1441; ++k)
        p->presetNextGain();
    p->presetGate = 1; // the next change asked for while fading in
    for (int k = 0; k < 479; ++k)
        p->presetNextGain();
    EXPECT_EQ (p->presetNextGain(), 1.0f);
    EXPECT_EQ (p->presetGate.load(), 1); // left for the open phase
    EXPECT_EQ (p->presetNextGain(), 1.0f);
    EXPECT_EQ (p->gatePhase, 1);
}
