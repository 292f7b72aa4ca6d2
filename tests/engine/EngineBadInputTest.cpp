// Bad input never reaches filter state: samples, settings, rates and channel counts.
#include "EngineTestUtil.h"
#include "RtGuard.h"

#include <gtest/gtest.h>
#include <limits>

using namespace enginetest;

// Every field here is a NaN or an infinity. The defaults' render is the reference, and both an
// engine snapped to the bad record and one gliding toward it must match it sample for sample.
TEST (EngineBadInput, NonFiniteSettingsActAsTheirDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Settings bad;
    bad.input = nan;
    bad.gain = inf;
    bad.treble = -inf;
    bad.bass = nan;
    bad.cleanVolume = nan;
    bad.master = inf;
    bad.presence = nan;
    bad.output = inf;
    bad.micPosition = nan;
    bad.micDistance = -inf;
    bad.compSustain = nan;
    bad.fuzz = inf;
    bad.delayTime = nan;
    bad.rackInput = inf;
    bad.rackOutput = nan;
    bad.reverbDecay = inf;

    const auto in = sine (440.0, 0.2, 48000.0, 9600);
    auto good = makeEngine (48000.0);
    const auto expected = render (*good, in);
    // Snapped to the bad record, and gliding toward it from the defaults.
    auto snapped = makeEngine (48000.0, bad);
    EXPECT_EQ (render (*snapped, in), expected);
    auto gliding = makeEngine (48000.0);
    gliding->target = bad;
    EXPECT_EQ (render (*gliding, in), expected);
    // The glide toward an infinite gain settles on 5.0, the value the default render used.
    EXPECT_EQ (gliding->getCurrent().gain, 5.0);
}

// Finite but absurd knob values, and switch indexes past their choices. The output must stay
// finite and under 100 in magnitude.
TEST (EngineBadInput, OutOfRangeSettingsStayFinite)
{
    Settings wild;
    wild.input = 1e300;
    wild.gain = -1e300;
    wild.master = 1e300;
    wild.output = 1e300;
    wild.cab = 99;
    wild.micType = -4;
    wild.speaker = 7;
    wild.pedalOrder = 7;
    wild.drive = 5;
    wild.loopOrder = -1;
    auto e = makeEngine (48000.0);
    e->target = wild;
    const auto y = render (*e, sine (440.0, 0.5, 48000.0, 9600));
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 100.0f);
    EXPECT_EQ (e->getCurrent().cab, 0);   // an unknown cabinet runs Direct
    EXPECT_EQ (e->getCurrent().drive, 1);
}

TEST (EngineBadInput, UnusableSampleRatesRunAsFortyEightKilohertz)
{
    const auto in = sine (440.0, 0.2, 48000.0, 4800);
    auto reference = makeEngine (48000.0);
    const auto expected = render (*reference, in);
    // Zero, negative, NaN and both infinities must each report 48000 and render exactly as the 48
    // kHz reference does.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        auto e = makeEngine (rate);
        EXPECT_EQ (e->getSampleRate(), 48000.0);
        EXPECT_EQ (render (*e, in), expected) << rate;
    }
    // Absurd but finite rates are held to what the filters and buffers are designed for.
    auto huge = makeEngine (1e12);
    EXPECT_LE (huge->getSampleRate(), 768000.0);
    auto tiny = makeEngine (1e-3);
    // A tiny rate is raised to at least 1000 Hz, and rendering at it must still give finite
    // samples.
    EXPECT_GE (tiny->getSampleRate(), 1000.0);
    for (float v : render (*tiny, in))
        ASSERT_TRUE (std::isfinite (v));
}

TEST (EngineBadInput, NoInputChannelsGiveSilence)
{
    auto e = makeEngine (48000.0);
    // The buffers start at 0.5, so only an engine that writes zeros into them passes.
    std::vector<float> l (64, 0.5f), r (64, 0.5f);
    float* ch[] = { l.data(), r.data() };
    // The second argument of 0 means no input channels; ten chunks check that the silence holds
    // after the first.
    for (int k = 0; k < 10; ++k)
        e->processChunk (ch, 0, 2, 0, 64);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ (l[i], 0.0f);
        EXPECT_EQ (r[i], 0.0f);
    }
}

TEST (EngineRealtime, ProcessChunkNeverAllocatesOrLocks)
{
    auto e = makeEngine (48000.0);
    const auto in = sine (220.0, 0.5, 48000.0, 64);
    std::vector<float> l (64), r (64);
    float* ch[] = { l.data(), r.data() };
    Settings s;
    // From here on, every allocation, free and lock on this thread is counted, through the loop
    // and the final chunk.
    rtguard::Scope guard;
    for (int k = 0; k < 2000; ++k)
    {
        // Knob moves, switches, cabinet, microphone, order and rack changes along the way.
        s.gain = (k % 100) / 10.0;
        s.treble = 10.0 - (k % 50) / 5.0;
        s.drive = (k / 300) % 2;
        s.cab = (k / 170) % 5;
        s.micType = (k / 230) % 3;
        s.speaker = (k / 130) % 3;
        s.micPosition = (k % 77) / 77.0;
        s.pedalOrder = (k / 400) % 6;
        s.compOn = (k / 250) % 2;
        s.chorusOn = (k / 350) % 2;
        s.fuzzOn = (k / 450) % 2;
        s.reverbOn = (k / 500) % 2;
        s.delayOn = (k / 600) % 2;
        s.rackInput = (k / 700) % 2 ? 6.0 : 0.0;
        e->target = s;
        // This requests a delay reset on every 333rd chunk, starting with chunk 0.
        e->delayResetRequest = k % 333 == 0;
        std::copy (in.begin(), in.end(), l.begin());
        std::copy (in.begin(), in.end(), r.begin());
        // The input count alternates between 1 and 2, and the length runs from 1 to 64. For
        // example, k = 65 gives 2 inputs and 2 samples.
        e->processChunk (ch, k % 2 + 1, 2, 0, 1 + k % 64);
    }
    // One more chunk in render mode 5, still under the guard.
    e->renderMode = 5;
    e->processChunk (ch, 2, 2, 0, 64);
    const auto counts = guard.counts();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
    EXPECT_EQ (counts.locks, 0u);
}
