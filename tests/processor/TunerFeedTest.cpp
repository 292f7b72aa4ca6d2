/*
 * Checks the tuner feed the processor fills while playing. While tunerOpen is set, the input,
 * averaged over its channels, runs through three filter sections. Every fourth filtered sample
 * goes into tunerRing, and tunerWritten counts the samples written. Setting tunerReset clears the
 * filter states, and the audio side clears the flag. The tests read the ring back through
 * ringSince and check rate, gain, channel handling and when the feed runs.
 */
#include "ProcessorFixture.h"

using namespace testing_support;

namespace
{
// Reads from index `from` up to the current count; k % tunerRingSize wraps, so only the newest
// tunerRingSize samples are still held.
std::vector<float> ringSince (const MarlockProcessor& p, std::uint64_t from)
{
    std::vector<float> out;
    for (auto k = from; k < p.tunerWritten.load (std::memory_order_acquire); ++k)
        out.push_back (p.tunerRing[(size_t) (k % MarlockProcessor::tunerRingSize)]);
    return out;
}

std::vector<float> sine (int n, double freq, double rate, float amp = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate);
    return x;
}

// skip drops the filters' settling time and must be below x.size(), or the mean divides by zero.
float rms (const std::vector<float>& x, size_t skip)
{
    double sum = 0.0;
    for (size_t i = skip; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / (double) (x.size() - skip));
}
} // namespace

TEST (TunerFeed, DecimatesAndPublishesOnlyWhileOpen)
{
    auto p = makeProcessor (48000.0, 128);
    const auto in = testSignal (400, 48000.0);

    run (*p, { in }, 128);
    // 400 samples ran with the feed closed.
    EXPECT_EQ (p->tunerWritten.load(), 0u); // closed: nothing fed

    p->tunerReset = true;
    p->tunerOpen = true;
    run (*p, { in }, 128);
    // 400 input samples kept one in four: 100.
    EXPECT_EQ (p->tunerWritten.load(), 100u);
    EXPECT_FALSE (p->tunerReset.load());

    // The first ring sample is the filtered fourth input sample: a double-precision
    // run of the same three sections agrees closely.
    double s[3][2] {};
    double y = 0.0;
    // Each section is a transposed direct-form II biquad with two state values per section, and
    // each section's output is the next section's input; y after four samples is compared with the
    // ring.
    for (int j = 0; j < 4; ++j)
    {
        double x = in[(size_t) j];
        for (int i = 0; i < 3; ++i)
        {
            const auto& f = p->tunerFilters[(size_t) i];
            y = f.b0 * x + s[i][0];
            s[i][0] = f.b1 * x - f.a1 * y + s[i][1];
            s[i][1] = f.b2 * x - f.a2 * y;
            x = y;
        }
    }
    EXPECT_NEAR (p->tunerRing[0], y, 1e-6);

    // Blocks of any size keep the decimation phase.
    const auto before = p->tunerWritten.load();
    run (*p, { testSignal (1001, 48000.0) }, 13);
    // 1001 = 4 × 250 + 1, and blocks of 13 split the groups of four, so the count proves the phase
    // carries across blocks.
    EXPECT_EQ (p->tunerWritten.load() - before, 250u); // 1001 samples: 250 ring samples, one input pending
    p->tunerOpen = false;
    run (*p, { in }, 128);
    // Closed again: the count stays where it was.
    EXPECT_EQ (p->tunerWritten.load() - before, 250u);
}

TEST (TunerFeed, PassesThePlayingRangeAndRejectsDcAndAliases)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto measure = [rate] (const std::vector<float>& in)
        {
            auto p = makeProcessor (rate, 256);
            p->tunerReset = true;
            p->tunerOpen = true;
            run (*p, { in }, 256);
            return ringSince (*p, 0);
        };
        // At rate/4 the ring gets 12000 samples at 48 kHz; the first 2000 (8000 for DC) are
        // skipped while the filters settle.
        const int n = (int) rate; // one second
        // RMS of a sine with amplitude 0.5.
        const float inRms = 0.5f / std::sqrt (2.0f);
        EXPECT_NEAR (rms (measure (sine (n, 110.0, rate)), 2000), inRms, 0.02f * inRms);
        EXPECT_NEAR (rms (measure (sine (n, 1000.0, rate)), 2000), inRms, 0.02f * inRms);
        EXPECT_LT (rms (measure (std::vector<float> ((size_t) n, 0.5f)), 8000), 0.005f); // 1% of the input
        // Far above the ring's Nyquist rate: strongly attenuated before decimation.
        EXPECT_LT (rms (measure (sine (n, 0.9 * rate / 2.0, rate)), 2000), 0.01f * inRms);
    }
}

TEST (TunerFeed, StereoIsAveragedAndResetClearsTheFilters)
{
    auto p = makeProcessor (48000.0, 256, 2, 2);
    p->tunerReset = true;
    p->tunerOpen = true;
    auto l = sine (4800, 440.0, 48000.0);
    auto r = l;
    for (auto& v : r)
        v = -v;
    run (*p, { l, r }, 256);
    // l and -l average to exactly 0 on every sample.
    for (float v : ringSince (*p, 0))
        ASSERT_EQ (v, 0.0f);

    // The same signal on both channels feeds as a mono one.
    auto m = makeProcessor (48000.0, 256, 1, 2);
    auto s = makeProcessor (48000.0, 256, 2, 2);
    for (auto* q : { m.get(), s.get() })
    {
        q->tunerReset = true;
        q->tunerOpen = true;
    }
    run (*m, { l }, 256);
    run (*s, { l, l }, 256);
    // Averaging two equal channels gives the mono samples bit for bit.
    EXPECT_EQ (ringSince (*m, 0), ringSince (*s, 0));

    // Reopening clears the states: the same input gives the same ring samples again.
    const auto first = ringSince (*m, 0);
    m->tunerReset = true;
    const auto mark = m->tunerWritten.load();
    run (*m, { l }, 256);
    // With the states cleared, the same input repeats the first run's samples exactly.
    EXPECT_EQ (ringSince (*m, mark), first);
}

TEST (TunerFeed, FedWithPowerOffButNotInHostBypass)
{
    auto p = makeProcessor (48000.0, 256);
    setParam (*p, "ampPower", 0.0f);
    p->tunerOpen = true;
    run (*p, { testSignal (1024, 48000.0) }, 256);
    // With ampPower at 0 the feed still runs: 1024 samples give 256 ring samples, and the bypassed
    // run adds none.
    EXPECT_EQ (p->tunerWritten.load(), 256u);
    run (*p, { testSignal (1024, 48000.0) }, 256, true);
    EXPECT_EQ (p->tunerWritten.load(), 256u);
}
