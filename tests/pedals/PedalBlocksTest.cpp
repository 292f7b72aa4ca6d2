// Plimm compressor, Teffle chorus voice and Fritch fuzz as plain blocks.
#include "Measure.h"
#include "rkamp/Assert.h"
#include "rkamp/Chorus.h"
#include "rkamp/Comp.h"
#include "rkamp/Fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

rkamp::Comp makeComp (double sustain, double release)
{
    rkamp::Comp c;
    c.setRelease (release);
    c.prepare (fs);
    c.setSustain (sustain);
    return c;
}

// Output level in dB of each step of a repeated staircase of 1 kHz sine levels,
// measured on the last repetition (the measured make-up has settled by then).
std::vector<double> steppedLevels (double sustain, const std::vector<double>& levelsDb, int repeats)
{
    auto comp = makeComp (sustain, 5.0);
    const size_t stepLen = size_t (fs);
    std::vector<double> out;
    size_t n = 0;
    for (int rep = 0; rep < repeats; ++rep)
    {
        out.clear();
        for (double l : levelsDb)
        {
            const double amp = std::pow (10.0, l / 20.0);
            std::vector<double> y (stepLen);
            for (size_t i = 0; i < stepLen; ++i, ++n)
            {
                const double x = amp * std::sin (2.0 * M_PI * 1000.0 * double (n) / fs);
                y[i] = comp.gainFor (x) * x;
            }
            out.push_back (measure::db (measure::rms (y, stepLen / 2, stepLen)));
        }
    }
    return out;
}
} // namespace

TEST (PlimmCompressor, SilenceGivesTheStaticMakeup)
{
    auto comp = makeComp (5.0, 5.0);
    double g = 0.0;
    for (int i = 0; i < 48000; ++i)
        g = comp.gainFor (0.0);
    EXPECT_DOUBLE_EQ (comp.peakDb(), -200.0);
    EXPECT_EQ (comp.reductionDb(), 0.0);
    EXPECT_NEAR (g, std::pow (10.0, 2.625 / 20.0), 1e-12);
}

TEST (PlimmCompressor, DynamicRangeShrinksAsSustainRises)
{
    // One second per step; the range is read over the last four steps (27 dB in),
    // the first one lets the detector recover from the loud end of the previous round.
    const std::vector<double> levels = { -40, -30, -20, -10, -3 };
    double previousRange = 1e9;
    for (double sustain : { 0.0, 5.0, 10.0 })
    {
        auto out = steppedLevels (sustain, levels, 3);
        out.erase (out.begin());
        const double range = *std::max_element (out.begin(), out.end()) - *std::min_element (out.begin(), out.end());
        SCOPED_TRACE (sustain);
        RecordProperty ("rangeDbAtSustain" + std::to_string (int (sustain)), std::to_string (range));
        if (sustain == 0.0)
            EXPECT_NEAR (range, 27.0, 0.5); // below the threshold: untouched
        else
            EXPECT_LT (range, previousRange - 5.0);
        previousRange = range;
    }
    EXPECT_LT (previousRange, 10.0);
}

TEST (PlimmCompressor, PeakFollowerFallsAtTheReleaseRate)
{
    // 440, 110 and 27.5 dB per second at release 0, 5 and 10.
    for (auto [release, dbPerSecond] : { std::pair { 0.0, 440.0 }, { 5.0, 110.0 }, { 10.0, 27.5 } })
    {
        auto comp = makeComp (5.0, release);
        for (int i = 0; i < 480; ++i)
            comp.gainFor (1.0);
        ASSERT_NEAR (comp.peakDb(), 0.0, 1e-9);
        for (int i = 0; i < 4800; ++i)
            comp.gainFor (0.0);
        EXPECT_NEAR (comp.peakDb(), -0.1 * dbPerSecond, 1e-6) << release;
        EXPECT_NEAR (comp.baseReleaseSeconds(), 0.01 * std::pow (4.0, (release - 5.0) / 5.0), 1e-12);
    }
}

TEST (PlimmCompressor, GainRecoversFasterAtLowReleaseSettings)
{
    // Loud burst, then quiet: time until the reduction is below 1 dB.
    std::vector<double> recovery;
    for (double release : { 0.0, 5.0, 10.0 })
    {
        auto comp = makeComp (5.0, release);
        size_t n = 0;
        for (; n < size_t (0.3 * fs); ++n)
            comp.gainFor (0.5 * std::sin (2.0 * M_PI * 1000.0 * double (n) / fs));
        EXPECT_GT (comp.reductionDb(), 6.0);
        size_t t = 0;
        for (; t < size_t (3 * fs) && comp.reductionDb() >= 1.0; ++t, ++n)
            comp.gainFor (0.001 * std::sin (2.0 * M_PI * 1000.0 * double (n) / fs));
        recovery.push_back (double (t) / fs);
    }
    EXPECT_LT (recovery[0], recovery[1]);
    EXPECT_LT (recovery[1], recovery[2]);
    // Each release step is four times slower in its base time; allow program dependence.
    EXPECT_GT (recovery[1] / recovery[0], 1.8);
    EXPECT_GT (recovery[2] / recovery[1], 1.8);
    EXPECT_LT (recovery[2], 1.5);
}

TEST (PlimmCompressor, MeasuredMakeupRestoresTheLoudness)
{
    auto comp = makeComp (8.0, 5.0);
    double g = 0.0;
    for (size_t n = 0; n < size_t (14 * fs); ++n)
        g = comp.gainFor (0.25 * std::sin (2.0 * M_PI * 500.0 * double (n) / fs));
    EXPECT_GT (comp.reductionDb(), 6.0);
    EXPECT_NEAR (measure::db (g), 0.0, 1.0) << "makeup " << comp.makeupDb();
}

TEST (PlimmCompressor, SustainChangeDoesNotStepTheGain)
{
    // Early (static make-up: the total gain moves) and late (measured make-up: it barely does).
    for (double changeAt : { 0.3, 3.0 })
    {
        auto comp = makeComp (5.0, 5.0);
        size_t n = 0;
        const auto sample = [&] { return 0.05 * std::sin (2.0 * M_PI * 300.0 * double (n++) / fs); };
        double g = 0.0;
        for (int i = 0; i < int (changeAt * fs); ++i)
            g = comp.gainFor (sample());
        const double before = measure::db (g);
        comp.setSustain (10.0);
        double worst = 0.0, last = before;
        for (int i = 0; i < 96; ++i)
        {
            const double now = measure::db (comp.gainFor (sample()));
            worst = std::max (worst, std::abs (now - last));
            last = now;
        }
        double settled = 0.0;
        for (int i = 0; i < 20; ++i)
            settled = measure::db (comp.gainFor (sample()));
        SCOPED_TRACE (changeAt);
        if (changeAt < 1.0)
            EXPECT_GT (std::abs (settled - before), 1.0);
        // The 2 ms glide spreads the change over 96 samples.
        EXPECT_LT (worst, std::max (std::abs (settled - before) / 20.0, 0.02));
    }
}

// Blocks of any length (also longer than the internal block, and with the gains not asked for,
// whole or in two parts) give exactly the gains of one call per sample, across sustain and
// release changes, before and after the loudness meter starts measuring (half a second).
TEST (PlimmCompressor, BlocksMatchSampleBySample)
{
    auto single = makeComp (6.0, 3.0);
    auto blocked = makeComp (6.0, 3.0);
    const int sizes[] = { 1, 7, 64, 65, 200, 3, 64, 130 };
    std::vector<double> x, want, got;
    size_t n = 0;
    for (int round = 0; round < 480; ++round)
    {
        const int size = sizes[round % 8];
        x.resize ((size_t) size);
        want.resize ((size_t) size);
        got.assign ((size_t) size, -1.0);
        for (double& v : x)
        {
            // bursts of a loud low note between quiet passages
            const double amp = (n / 9000) % 3 == 0 ? 0.9 : 0.01;
            v = amp * std::sin (2.0 * M_PI * 110.0 * double (n++) / fs);
        }
        if (round == 17 || round == 460)
        {
            for (auto* c : { &single, &blocked })
            {
                c->setSustain (round == 17 ? 9.0 : 4.5);
                c->setRelease (8.0);
            }
        }
        for (size_t i = 0; i < x.size(); ++i)
            want[i] = single.gainFor (x[i]);
        if (round % 5 == 4)
        {
            if (size > rkamp::Comp::maxBlock)
            {
                blocked.gainsFor (x.data(), nullptr, size);
                continue;
            }
            // the same detectors in two parts, the level recursion a sample at a time
            double levels[rkamp::Comp::maxBlock], squares[rkamp::Comp::maxBlock];
            rkamp::Comp::Levels run (blocked);
            for (int i = 0; i < size; ++i)
                run (x[(size_t) i], levels[i], squares[i]);
            run.finish();
            blocked.afterLevels (x.data(), levels, squares, nullptr, size);
            continue;
        }
        blocked.gainsFor (x.data(), got.data(), size);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (got[i], want[i]) << "round " << round << " sample " << i;
    }
    EXPECT_EQ (blocked.reductionDb(), single.reductionDb());
    EXPECT_EQ (blocked.makeupDb(), single.makeupDb());
    EXPECT_EQ (blocked.peakDb(), single.peakDb());
}

TEST (PlimmCompressor, LoudnessMeterStaysStableAtVeryLowRates)
{
    for (double rate : { 2000.0, 3000.0, 8000.0 })
    {
        rkamp::Comp comp;
        comp.prepare (rate);
        comp.setSustain (8.0);
        double g = 0.0;
        for (size_t n = 0; n < size_t (6 * rate); ++n)
            g = comp.gainFor (0.25 * std::sin (2.0 * M_PI * 0.05 * double (n)));
        SCOPED_TRACE (rate);
        ASSERT_TRUE (std::isfinite (g));
        // The make-up is the measured one, not the static fallback (11.4 dB at sustain 8).
        EXPECT_GT (std::abs (comp.makeupDb() - 11.4), 0.5);
        EXPECT_NEAR (measure::db (g), 0.0, 2.0);
    }
}

namespace
{
struct DelayTrace
{
    double lfoHz = 0.0;
    double depthSamples = 0.0;
};

// Feeds a slow sawtooth at full mix and recovers the swept delay from the wet part.
DelayTrace traceChorus (double rate, double speed, double seconds)
{
    rkamp::ChorusVoice v;
    v.prepare (rate);
    v.setSpeed (speed);
    const int period = 32768;
    const double slope = 2e-5;
    const int margin = int (0.0101 * rate) + 100;
    std::vector<double> delay;
    std::vector<size_t> when;
    for (size_t n = 0; n < size_t (seconds * rate); ++n)
    {
        const int k = int (n % size_t (period));
        const double x = k * slope;
        const double y = v.process (x, 1.0);
        if (k > margin && n > size_t (period))
        {
            const double low = y / 0.7296 - x;
            delay.push_back ((x - low) / slope);
            when.push_back (n);
        }
    }
    const double mean = (*std::max_element (delay.begin(), delay.end()) + *std::min_element (delay.begin(), delay.end())) / 2;
    std::vector<double> ups;
    for (size_t i = 1; i < delay.size(); ++i)
        if (delay[i - 1] < mean && delay[i] >= mean)
            ups.push_back (double (when[i]));
    DelayTrace t;
    if (ups.size() >= 2)
        t.lfoHz = double (ups.size() - 1) * rate / (ups.back() - ups.front());
    t.depthSamples = (*std::max_element (delay.begin(), delay.end()) - *std::min_element (delay.begin(), delay.end())) / 2;
    return t;
}
} // namespace

TEST (TeffleChorus, ModulatesFromPointOneFiveToFiveHertz)
{
    struct Case { double speed, hz, depthMs, seconds; };
    const Case cases[] = { { 0.0, 0.15, 3.0, 21.0 }, { 5.0, 0.15 * std::sqrt (100.0 / 3.0), 3.0 * std::sqrt (0.2), 5.0 },
                           { 10.0, 5.0, 0.6, 2.5 } };
    for (double rate : { fs, 4 * fs })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " speed " << c.speed);
            const auto t = traceChorus (rate, c.speed, c.seconds);
            EXPECT_NEAR (t.lfoHz, c.hz, c.hz * 0.02);
            EXPECT_NEAR (t.depthSamples, c.depthMs * 1e-3 * rate, c.depthMs * 1e-3 * rate * 0.02);
        }
}

TEST (TeffleChorus, SpeedChangeGlidesTheDepth)
{
    rkamp::ChorusVoice v;
    v.prepare (fs);
    v.setSpeed (0.0);
    const double start = v.depth;
    EXPECT_NEAR (start, 0.003 * fs, 1e-9);
    v.setSpeed (10.0);
    const double goal = v.targetDepth;
    double biggest = 0.0;
    const double largestAllowed = (start - goal) * v.depthCoeff * 1.0001;
    for (int i = 0; i < int (0.05 * fs); ++i)
    {
        const double before = v.depth;
        v.process (0.0, 1.0);
        biggest = std::max (biggest, std::abs (v.depth - before));
    }
    EXPECT_NEAR ((v.depth - goal) / (start - goal), std::exp (-1.0), 1e-3);
    EXPECT_LT (biggest, largestAllowed);
}

TEST (TeffleChorus, SweptBlocksAreTheSameSamplesAsOneAtATime)
{
    // A speed change mid-way keeps the depth gliding across the blocks; blocks of 1 .. 61.
    rkamp::ChorusVoice one, swept;
    for (auto* v : { &one, &swept })
    {
        v->prepare (fs);
        v->setSpeed (10.0);
    }
    int sample = 0;
    for (int block = 1; sample < int (2.0 * fs); block = block % 60 + 5)
    {
        if (sample > int (fs))
            for (auto* v : { &one, &swept })
                v->setSpeed (0.0);
        double delays[rkamp::ChorusVoice::maxSweep];
        swept.sweep (delays, block);
        for (int i = 0; i < block; ++i, ++sample)
        {
            const double x = std::sin (2.0 * M_PI * 440.0 * sample / fs), m = (sample % 3) / 2.0;
            ASSERT_EQ (swept.processAt (x, delays[i], m), one.process (x, m)) << "sample " << sample;
        }
    }
}

TEST (TeffleChorus, SweepLongerThanItsLimitIsCaught)
{
    if (! rkamp::assertsChecked)
        GTEST_SKIP() << "assertions are compiled out in this build";
    rkamp::ChorusVoice voice;
    voice.prepare (fs);
    voice.setSpeed (5.0);
    double delays[2 * rkamp::ChorusVoice::maxSweep];
    EXPECT_DEATH (voice.sweep (delays, rkamp::ChorusVoice::maxSweep + 1), "assertion failed: .*maxSweep");
}

namespace
{
std::vector<double> runFuzz (double fuzz, double volume, double amp, double hz, size_t n, bool antiAlias)
{
    rkamp::FuzzCore core;
    core.prepare (fs);
    core.setControls (fuzz, volume);
    rkamp::FuzzCore::State st;
    std::vector<double> y (n);
    for (size_t i = 0; i < n; ++i)
        y[i] = core.run (st, amp * std::sin (2.0 * M_PI * hz * double (i) / (4 * fs)), antiAlias);
    return y;
}
} // namespace

TEST (FritchFuzz, SilenceAndSteadyInputGiveSilence)
{
    rkamp::FuzzCore core;
    core.prepare (fs);
    core.setControls (10.0, 10.0);
    rkamp::FuzzCore::State st;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (core.run (st, 0.0), 0.0);
    double y = 1.0;
    for (int i = 0; i < int (4 * fs); ++i)
        y = core.run (st, 0.5);
    EXPECT_LT (std::abs (y), 1e-6);
    EXPECT_TRUE (std::isfinite (y));
}

TEST (FritchFuzz, NaNInGivesNaNOut)
{
    // Whatever its sign and payload, with either clipper, in the middle of a loud note.
    for (const std::uint64_t bits : { 0x7ff8000000000000ull, 0x7ff8000012345678ull, 0xfff8000012345678ull, 0x7ff0000000000001ull })
        for (const bool antiAlias : { true, false })
        {
            rkamp::FuzzCore core;
            core.prepare (fs);
            core.setControls (10.0, 10.0);
            rkamp::FuzzCore::State st;
            for (int i = 0; i < 1000; ++i)
                core.run (st, 0.5 * std::sin (2.0 * M_PI * 250.0 * i / (4 * fs)), antiAlias);
            double nan;
            std::memcpy (&nan, &bits, sizeof nan);
            EXPECT_TRUE (std::isnan (core.run (st, nan, antiAlias))) << std::hex << bits << (antiAlias ? " anti-aliased" : "");
        }
}

TEST (FritchFuzz, ClipsAsymmetrically)
{
    // A symmetric clipper makes no even harmonics; this one must.
    for (auto [fuzz, amp] : { std::pair { 0.0, 0.3 }, { 5.0, 0.03 }, { 10.0, 0.01 } })
    {
        const auto y = runFuzz (fuzz, 10.0, amp, 250.0, size_t (4 * fs), true);
        const size_t from = size_t (2 * fs), len = size_t (fs);
        const double h1 = measure::toneAmplitude (y, from, len, 250.0, 4 * fs);
        const double h2 = measure::toneAmplitude (y, from, len, 500.0, 4 * fs);
        SCOPED_TRACE (fuzz);
        EXPECT_GT (h1, 0.05);
        EXPECT_GT (measure::db (h2 / h1), -30.0);
    }
    // Small signals: the positive half is driven towards the higher ceiling.
    const auto y = runFuzz (0.0, 10.0, 0.1, 250.0, size_t (4 * fs), true);
    const double hi = *std::max_element (y.begin() + long (2 * fs), y.end());
    const double lo = *std::min_element (y.begin() + long (2 * fs), y.end());
    EXPECT_GT (hi / -lo, 1.05);
}

TEST (FritchFuzz, AntiAliasedClipperAliasesLessThanANaiveOne)
{
    // A high note clipped hard: count the energy in the audible band that is not
    // a harmonic of the note (harmonics above the 4x Nyquist fold back there).
    const double hz = 7919.0, rate = 4 * fs;
    const size_t len = 65536, from = size_t (0.1 * rate);
    double alias[2] = {};
    for (int aa = 0; aa < 2; ++aa)
    {
        const auto y = runFuzz (10.0, 10.0, 0.5, hz, from + len, aa == 1);
        const auto p = measure::powerSpectrum (y, from, len);
        const double binHz = rate / double (len);
        for (size_t b = size_t (40.0 / binHz); b < size_t (20000.0 / binHz); ++b)
        {
            const double f = double (b) * binHz;
            const double nearest = std::round (f / hz) * hz;
            if (std::abs (f - nearest) > 10 * binHz)
                alias[aa] += p[b];
        }
    }
    const double improvementDb = 10.0 * std::log10 (alias[0] / alias[1]);
    RecordProperty ("aliasImprovementDb", std::to_string (improvementDb));
    EXPECT_GT (improvementDb, 6.0);
}
