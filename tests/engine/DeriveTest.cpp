// The control mappings that derive computes, against the documented numbers.
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// Maps a knob fraction a in 0..1 onto 0..1 along a curve: (81^a - 1) / 80 gives 0 at 0, 1 at 1 and
// (9 - 1) / 80 = 0.1 at 0.5, which is the default gainTaper below.
double taper (double a) { return (std::pow (81.0, a) - 1.0) / 80.0; }
} // namespace

TEST (Derive, DefaultsAndEnds)
{
    // A fresh engine at 48 kHz with default settings.
    auto e = makeEngine (48000.0);
    auto v = e->view();
    EXPECT_DOUBLE_EQ (v.driveDivider, 0.035303776683087026);
    EXPECT_DOUBLE_EQ (v.gainTaper, 0.1);
    EXPECT_DOUBLE_EQ (v.driveVolumeTaper, 0.1);
    EXPECT_DOUBLE_EQ (v.masterTaper, taper (0.4));
    EXPECT_DOUBLE_EQ (v.inputGain, 1.0);
    // At output 0 dB only the fixed -9 dB trim remains.
    EXPECT_DOUBLE_EQ (v.outputGain, std::pow (10.0, -9.0 / 20.0));
    // The pole's cut-off runs as 20000 × 0.075^(presence / 10): about 5477 Hz here, 1500 Hz at 10
    // and 20000 Hz at 0.
    EXPECT_DOUBLE_EQ (v.presencePole, std::exp (-2.0 * M_PI * 20000.0 * std::pow (0.075, 0.5) / 192000.0));
    // Fuzz gain in dB is 14 + 36 × fuzz / 10, giving 14 dB at 0, 50 dB at 10 and 39.2 dB here.
    EXPECT_DOUBLE_EQ (v.fuzzGain, std::pow (10.0, (36.0 * 0.7 + 14.0) / 20.0));
    EXPECT_DOUBLE_EQ (v.fuzzLevel, taper (0.6) / 1.1);
    // Plate decay runs linearly from 0.25 at 0 to 0.83 at 10; delay feedback runs from 0 to 0.85.
    EXPECT_DOUBLE_EQ (v.plateDecay, 0.25 + 0.58 * 0.5);
    EXPECT_DOUBLE_EQ (v.delayFeedback, 0.85 * 0.4);
    EXPECT_DOUBLE_EQ (v.reverbMixGain, 0.3);
    EXPECT_DOUBLE_EQ (v.delayMixGain, 0.3);
    // Line sizes at 48 kHz: chorus 512 and 2048 floats, ping-pong 65536 (48000 + 11).
    EXPECT_EQ (v.chorusLineSize, 512);
    EXPECT_EQ (v.chorusLineSize4, 2048);
    EXPECT_EQ (v.delayLineSize, 65536);
    // Release 5: a 10 ms base release, the level falling 110 dB per second.
    EXPECT_DOUBLE_EQ (v.compReleaseSeconds, 0.01);
    EXPECT_DOUBLE_EQ (v.compPeakFallPerSample, 110.0 / 48000.0);

    Settings s;
    s.gain = s.driveVolume = s.master = 10.0;
    s.output = 9.0;
    s.input = -6.0;
    s.presence = 10.0;
    s.fuzz = 0.0;
    s.fuzzVolume = 10.0;
    s.reverbDecay = 10.0;
    s.delayTime = 0.0;
    s.delayRepeats = 10.0;
    s.reverbMix = s.delayMix = 10.0;
    e->snapTo (s);
    v = e->view();
    EXPECT_DOUBLE_EQ (v.gainTaper, 1.0);
    EXPECT_DOUBLE_EQ (v.driveVolumeTaper, 1.0);
    EXPECT_DOUBLE_EQ (v.masterTaper, 1.0);
    EXPECT_DOUBLE_EQ (v.outputGain, 1.0);
    EXPECT_DOUBLE_EQ (v.inputGain, std::pow (10.0, -6.0 / 20.0));
    EXPECT_DOUBLE_EQ (v.presencePole, std::exp (-2.0 * M_PI * 1500.0 / 192000.0));
    EXPECT_DOUBLE_EQ (v.fuzzGain, std::pow (10.0, 14.0 / 20.0));
    EXPECT_DOUBLE_EQ (v.fuzzLevel, 1.0 / 1.1);
    EXPECT_DOUBLE_EQ (v.plateDecay, 0.83);
    // Delay time 0 is 60 ms, 2880 samples at 48 kHz, and the target sits four samples short of
    // that: 2876.
    EXPECT_DOUBLE_EQ (v.delayTargetSamples, 2876.0);
    EXPECT_DOUBLE_EQ (v.delayFeedback, 0.85);
    EXPECT_DOUBLE_EQ (v.reverbMixGain, 1.0);
    EXPECT_DOUBLE_EQ (v.delayMixGain, 1.0);

    s.gain = s.driveVolume = s.master = 0.0;
    s.presence = 0.0;
    s.fuzz = 10.0;
    s.fuzzVolume = 0.0;
    s.reverbDecay = 0.0;
    s.delayTime = 10.0;
    e->snapTo (s);
    v = e->view();
    // Both tapers give exactly 0 at 0, since 81^0 - 1 = 0, so exact equality holds.
    EXPECT_EQ (v.gainTaper, 0.0);
    EXPECT_EQ (v.masterTaper, 0.0);
    EXPECT_DOUBLE_EQ (v.presencePole, std::exp (-2.0 * M_PI * 20000.0 / 192000.0));
    EXPECT_DOUBLE_EQ (v.fuzzGain, std::pow (10.0, 50.0 / 20.0));
    EXPECT_EQ (v.fuzzLevel, 0.0);
    EXPECT_DOUBLE_EQ (v.plateDecay, 0.25);
    EXPECT_NEAR (v.delayTargetSamples, 47996.0, 1e-9);

    // At 44.1 kHz the delay runs 60 ms to 1 s as well.
    auto f = makeEngine (44100.0, s);
    // One second at 44.1 kHz is 44100 samples, and 60 ms is 2646; each again sits four samples
    // short.
    EXPECT_NEAR (f->view().delayTargetSamples, 44100.0 - 4.0, 1e-9);
    s.delayTime = 0.0;
    f->snapTo (s);
    EXPECT_NEAR (f->view().delayTargetSamples, 2646.0 - 4.0, 1e-9);
}

TEST (Derive, KnobsOutsideTheirRangeActAsTheEnds)
{
    Settings low, high;
    for (Settings* s : { &low, &high })
    {
        // -3 and 14 lie outside the 0..10 knob range; every derived value must equal its value at
        // 0 or at 10.
        const double x = s == &low ? -3.0 : 14.0;
        s->gain = s->driveVolume = s->master = s->presence = s->fuzz = s->fuzzVolume = x;
        s->reverbDecay = s->delayTime = s->delayRepeats = s->reverbMix = s->delayMix = x;
        s->compSustain = x;
    }
    auto e = makeEngine (48000.0, high);
    auto v = e->view();
    EXPECT_DOUBLE_EQ (v.gainTaper, 1.0);
    EXPECT_DOUBLE_EQ (v.presencePole, std::exp (-2.0 * M_PI * 1500.0 / 192000.0));
    // Fuzz 14 acts as 10, giving the 50 dB gain of the top end.
    EXPECT_DOUBLE_EQ (v.fuzzGain, std::pow (10.0, 2.5));
    EXPECT_DOUBLE_EQ (v.delayTargetSamples, 47996.0);
    EXPECT_DOUBLE_EQ (v.compThresholdDb, -36.0);
    e->snapTo (low);
    v = e->view();
    EXPECT_EQ (v.gainTaper, 0.0);
    EXPECT_DOUBLE_EQ (v.delayTargetSamples, 2876.0);
    EXPECT_DOUBLE_EQ (v.compThresholdDb, -6.0);
    EXPECT_EQ (v.delayFeedback, 0.0);
}

TEST (Derive, SustainSetsThresholdWeightAndStaticMakeUp)
{
    // Threshold -6 dB at sustain 0 to -36 dB at 10; weight 0.75 to 1; static make-up
    // max(0, -18 - threshold) x weight: 0 up to sustain 4, 2.625 dB at 5, 18 dB at 10.
    struct Case { double sustain, threshold, weight, makeup; };
    // Threshold is -6 - 3 × sustain and weight 0.75 + 0.025 × sustain; at 5, make-up is (-18 + 21)
    // × 0.875 = 2.625, and at 3.9 the threshold -17.7 lies above -18, so make-up is 0.
    const Case cases[] = { { 0.0, -6.0, 0.75, 0.0 },  { 3.9, -17.7, 0.8475, 0.0 }, { 4.0, -18.0, 0.85, 0.0 },
                           { 5.0, -21.0, 0.875, 2.625 }, { 10.0, -36.0, 1.0, 18.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sustain);
        Settings s;
        s.compSustain = c.sustain;
        const auto v = makeEngine (48000.0, s)->view();
        EXPECT_NEAR (v.compThresholdDb, c.threshold, 1e-5);   // computed in single precision
        EXPECT_NEAR (v.compWeight, c.weight, 1e-6);
        EXPECT_NEAR (v.compStaticMakeupDb, c.makeup, 1e-5);
    }
}

TEST (Derive, ReleaseSetsTimesOnBothEnds)
{
    // Release 0: 2.5 ms and 440 dB/s; release 10: 40 ms and 27.5 dB/s.
    const double cases[][3] = { { 0.0, 0.0025, 440.0 }, { 10.0, 0.04, 27.5 } };
    for (const auto& c : cases)
    {
        Settings s;
        s.compRelease = c[0];
        const auto v = makeEngine (48000.0, s)->view();
        EXPECT_NEAR (v.compReleaseSeconds, c[1], 1e-9) << c[0];
        // The per-sample fall times the rate gives dB per second.
        EXPECT_NEAR (v.compPeakFallPerSample * 48000.0, c[2], 1e-4) << c[0];
    }
}

TEST (Derive, FuzzCoreRunsWithTheGainsOfItsOwnChunk)
{
    // The fuzz gains are computed before the pedal lanes take them, in every derive.
    Settings s;
    s.fuzzOn = true;
    s.fuzz = 0.0;
    s.fuzzVolume = 2.0;
    auto e = makeEngine (48000.0, s);
    auto v = e->view();
    EXPECT_DOUBLE_EQ (v.fuzzCoreGain, std::pow (10.0, 14.0 / 20.0));
    EXPECT_DOUBLE_EQ (v.fuzzCoreLevel, taper (0.2) / 1.1);

    // Setting target rather than snapping makes the fuzz values glide over several chunks.
    e->target.fuzz = 10.0;
    e->target.fuzzVolume = 9.0;
    std::vector<float> x (64, 0.1f);
    double last = v.fuzzGain;
    for (int chunk = 0; chunk < 5; ++chunk)
    {
        render (*e, x);
        v = e->view();
        EXPECT_GT (v.fuzzGain, last);
        // The core's gain must equal the same chunk's glided fuzz gain; a value taken before that
        // chunk's derive would lag one step behind.
        EXPECT_EQ (v.fuzzCoreGain, v.fuzzGain) << chunk;
        EXPECT_EQ (v.fuzzCoreLevel, v.fuzzLevel) << chunk;
        last = v.fuzzGain;
    }
}
