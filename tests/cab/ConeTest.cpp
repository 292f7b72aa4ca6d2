/*
 * Exercises torn::Cone, a per-sample processor that passes input unchanged below a threshold, adds
 * buzz partials above it with a loudness correction, and holds the buzz amount in a decaying
 * envelope. Each test prepares a fresh cone at a rate and feeds it sine tones through process. It
 * then reads threshold, heldAmount and floorAmount to derive the expected levels and timings.
 */
#include "rkamp/torn/Cone.h"
#include "Spectrum.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

std::vector<float> sine (double hz, double amp, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * M_PI * hz * i / fs));
    return x;
}

std::vector<float> run (torn::Cone& cone, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = cone.process (x[i]);
    return y;
}

} // namespace

TEST (TornCone, SilenceAndQuietSignalsPassUnchanged)
{
    torn::Cone cone;
    cone.prepare (fs);
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (cone.process (0.0f), 0.0f);

    // Peak 0.05 keeps the envelope below the threshold (about -25.6 dBFS).
    const auto x = sine (220.0, 0.05, 48000);
    const auto y = run (cone, x);
    // Checked after the run, so the tone's 0.05 peak is known to sit under the threshold the cone
    // reports.
    ASSERT_LT (0.05f, cone.threshold());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i]) << i;
}

TEST (TornCone, LoudToneBuzzesWithoutGettingLouder)
{
    for (double amp : { 0.12, 0.5, 0.9 })
    {
        torn::Cone cone;
        cone.prepare (fs);
        const auto x = sine (196.0, amp, 96000);
        const auto y = run (cone, x);

        // The buzz adds upper partials that the pure tone lacks.
        double buzz = 0.0, tone = 0.0;
        // Only the second of the two seconds is measured, after the envelope and the correction
        // have settled; 1960, 2548 and 3136 Hz are the 10th, 13th and 16th harmonics of 196 Hz.
        std::vector<float> tail (y.end() - 48000, y.end()), dry (x.end() - 48000, x.end());
        for (double hz : { 1960.0, 2548.0, 3136.0 })
        {
            buzz += std::norm (cabtest::dftAt (tail, hz, fs));
            tone += std::norm (cabtest::dftAt (dry, hz, fs));
        }
        // The 1e-12 keeps the bound positive when the pure tone has no energy at those bins.
        EXPECT_GT (buzz, 1e3 * (tone + 1e-12)) << amp;

        // Weighted loudness is corrected back toward the dry tone's.
        const double ratioDb = 10.0 * std::log10 (cabtest::kWeightedPower (y, 48000) / cabtest::kWeightedPower (x, 48000));
        EXPECT_LT (std::abs (ratioDb), 1.0) << amp;
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (TornCone, BuzzHoldDecaysThenDryAgain)
{
    torn::Cone cone;
    cone.prepare (fs);
    run (cone, sine (110.0, 0.8, 24000));
    ASSERT_GT (cone.heldAmount(), 0.99f);

    // After the burst a quiet tone follows; the held amount decays with 0.281 s.
    const auto quiet = sine (330.0, 0.01, 4 * 48000);
    std::vector<float> heldAt (quiet.size());
    std::vector<float> y (quiet.size());
    for (size_t i = 0; i < quiet.size(); ++i)
    {
        y[i] = cone.process (quiet[i]);
        heldAt[i] = cone.heldAmount();
    }
    // t0 is 0.1 s into the quiet tone and t1 lies one time constant later (13488 samples), so the
    // held amount must have fallen by a factor of e.
    const size_t t0 = 4800, t1 = t0 + (size_t) std::lround (0.281 * fs);
    EXPECT_NEAR (heldAt[t1] / heldAt[t0], std::exp (-1.0), 1e-3);
    EXPECT_GT (heldAt[t1], 0.0f);

    // Below the floor the amount is dropped and the input passes unchanged.
    size_t dryFrom = quiet.size();
    for (size_t i = 0; i < quiet.size(); ++i)
        if (heldAt[i] == 0.0f)
        {
            dryFrom = i;
            break;
        }
    // Starting from about 1, an exponential with a 0.281 s time constant reaches floorAmount after
    // 0.281 ln(1/floor) seconds; the tolerance is 20 ms.
    const double expected = 0.281 * std::log (1.0 / cone.floorAmount()) * fs;
    EXPECT_NEAR ((double) dryFrom, expected, 0.02 * fs);
    for (size_t i = dryFrom; i < quiet.size(); ++i)
        ASSERT_EQ (y[i], quiet[i]) << i;
}

TEST (TornCone, OnsetJustAboveTheThresholdIsGentle)
{
    // A small amount adds a small buzz and only a tenth-scaled part of the correction,
    // so the buzz starts without a jump.
    torn::Cone cone;
    cone.prepare (fs);
    // A peak of 0.059 is just above the threshold, so the held amount stays small, under 0.1.
    const auto x = sine (196.0, 0.059, 48000);
    const auto y = run (cone, x);
    EXPECT_GT (cone.heldAmount(), 0.0f);
    EXPECT_LT (cone.heldAmount(), 0.1f);
    double diff = 0.0, ref = 0.0;
    for (size_t i = 24000; i < x.size(); ++i)
    {
        diff += (y[i] - x[i]) * (double) (y[i] - x[i]);
        ref += (double) x[i] * x[i];
    }
    EXPECT_GT (diff, 0.0);
    // The second half's difference energy must stay under 1% of the tone's energy (below -20 dB),
    // but it must not be zero.
    EXPECT_LT (diff / ref, 0.01);
}

TEST (TornCone, RatesFrom8kTo384kStayFinite)
{
    // 0 and -5 are not real rates; prepare must still leave the cone giving finite output with a
    // peak below 4.
    for (double rate : { 8000.0, 44100.0, 96000.0, 384000.0, 0.0, -5.0 })
    {
        torn::Cone cone;
        cone.prepare (rate);
        float peak = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            const float v = cone.process ((float) (0.9 * std::sin (0.05 * i)));
            ASSERT_TRUE (std::isfinite (v)) << rate;
            peak = std::max (peak, std::fabs (v));
        }
        EXPECT_LT (peak, 4.0f) << rate;
    }
}
