/*
 * Tests Engine::designMicPlace, which turns a cabinet, microphone, position, distance and sample
 * rate into a gain and three first-order sections. The helpers evaluate that set on the unit
 * circle. The tests check which inputs give an exact identity, and that the gain keeps the
 * micRefPower-weighted power over micRefHz at 1. They also check that each pole stays inside the
 * unit circle, and that moving off-axis or backing away tilts the tone the expected way.
 */
#include "engine/Engine.h"
#include "Spectrum.h"

#include <gtest/gtest.h>
#include <cmath>

using Engine = mk::Engine;
using MicPlace = mk::Engine::MicPlace;

namespace
{
cabtest::cplx sectionResponse (const MicPlace& s, int k, double hz, double fs)
{
    const cabtest::cplx z1 = std::polar (1.0, -2.0 * M_PI * hz / fs);
    return (s.b0[k] + s.b1[k] * z1) / (1.0 + s.a1[k] * z1);
}

// Multiplies the complex responses before squaring, so the sections combine as a cascade rather
// than by adding powers.
double setPower (const MicPlace& set, double hz, double fs)
{
    cabtest::cplx h = set.gain;
    for (int k = 0; k < 3; ++k)
        h *= sectionResponse (set, k, hz, fs);
    return std::norm (h);
}

// Exact comparisons, so a set that is only nearly identity counts as not identity.
bool isIdentity (const MicPlace& s, int k) { return s.b0[k] == 1.0 && s.b1[k] == 0.0 && s.a1[k] == 0.0; }
bool isIdentity (const MicPlace& set)
{
    return isIdentity (set, 0) && isIdentity (set, 1) && isIdentity (set, 2) && set.gain == 1.0;
}
} // namespace

TEST (MicPlace, IdentityCases)
{
    struct Case { int cab, mic; double pos, dist; };
    const Case cases[] = {
        { 0, 0, 0.8, 1.0 }, { 0, 1, 1.0, 0.3 }, { 0, 2, 0.2, 0.9 }, // Direct: always identity
        { 1, 1, 0.0, 0.0 }, { 3, 2, 0.0, 0.0 }, { 4, 1, 0.0, 0.0 }, // condenser/ribbon centred and closest
        { 1, 0, 0.0, 0.0 }, { 2, 0, 0.3, 0.0 }, { 3, 0, 0.5, 0.0 }, // dynamic closest, offset up to 10 cm
        { 2, 0, -0.5, -1.0 },
    };
    // The last case, with a negative position and distance, must also come out as identity.
    for (const auto& c : cases)
        EXPECT_TRUE (isIdentity (Engine::designMicPlace (c.cab, c.mic, c.pos, c.dist, 48000.0)))
            << c.cab << " " << c.mic << " " << c.pos << " " << c.dist;

    // Just past the identity region: a dynamic at position 0.6, and a condenser at distance 0.01.
    EXPECT_FALSE (isIdentity (Engine::designMicPlace (1, 0, 0.6, 0.0, 48000.0)));
    EXPECT_FALSE (isIdentity (Engine::designMicPlace (1, 1, 0.0, 0.01, 48000.0)));
}

TEST (MicPlace, GainKeepsWeightedLoudnessAndSetsAreStable)
{
    for (double fs : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
        for (int cab = 1; cab <= 4; ++cab)
            for (int mic = 0; mic <= 2; ++mic)
                for (double pos : { 0.0, 0.3, 0.75, 1.0 })
                    for (double dist : { 0.0, 0.4, 1.0 })
                    {
                        const auto set = Engine::designMicPlace (cab, mic, pos, dist, fs);
                        double weighted = 0.0, sum = 0.0;
                        for (int i = 0; i < 16; ++i)
                        {
                            // The power-weighted mean of |H|^2 over the 16 reference points must
                            // be 1, so placement reshapes the tone without changing this weighted
                            // loudness.
                            weighted += Engine::micRefPower[i] * setPower (set, Engine::micRefHz[i], fs);
                            sum += Engine::micRefPower[i];
                        }
                        EXPECT_NEAR (weighted / sum, 1.0, 1e-9) << fs << " " << cab << " " << mic << " " << pos << " " << dist;
                        for (int k = 0; k < 3; ++k)
                        {
                            // |a1| < 1 keeps each first-order pole inside the unit circle.
                            EXPECT_LT (std::abs (set.a1[k]), 1.0);
                            EXPECT_TRUE (std::isfinite (set.b0[k]) && std::isfinite (set.b1[k]));
                        }
                        if (cab == 3)
                            EXPECT_TRUE (isIdentity (set, 2)) << "closed back has no open-back section";
                    }
}

TEST (MicPlace, OffAxisDarkensAndDistanceThinsTheBass)
{
    const double fs = 48000.0;
    auto tilt = [fs] (const MicPlace& s, double lo, double hi)
    { return 10.0 * std::log10 (setPower (s, hi, fs) / setPower (s, lo, fs)); };

    for (int mic = 0; mic <= 2; ++mic)
    {
        // Moving toward the cone's edge loses treble, step by step.
        const double near = tilt (Engine::designMicPlace (3, mic, 0.6, 0.2, fs), 500.0, 6000.0);
        const double edge = tilt (Engine::designMicPlace (3, mic, 1.0, 0.2, fs), 500.0, 6000.0);
        EXPECT_LT (edge, near - 1.0) << mic;

        // Backing away loses the proximity bass.
        const double close = tilt (Engine::designMicPlace (3, mic, 0.0, 0.1, fs), 80.0, 1000.0);
        const double far = tilt (Engine::designMicPlace (3, mic, 0.0, 1.0, fs), 80.0, 1000.0);
        EXPECT_GT (far, close + 1.0) << mic;
    }
}

TEST (MicPlace, CondenserAtDistanceHasTheProximityShelf)
{
    // w = 2fs is the bilinear transform constant; w·tan(ωc/w) pre-warps an analog corner ωc.
    const double fs = 48000.0, w = 2.0 * fs;
    const auto set = Engine::designMicPlace (1, 1, 0.0, 1.0, fs);
    // The condenser is centred here, so the position section stays identity.
    EXPECT_TRUE (isIdentity (set, 0));
    // DC gain of the proximity section: the ratio of its pre-warped corners.
    const double dc = (set.b0[1] + set.b1[1]) / (1.0 + set.a1[1]);
    // The corners are 343/(2.5 d) for d = 0.163 and d = 0.463, and the section's DC gain must
    // equal the ratio of the two pre-warped corners.
    const double ref = w * std::tan (343.0 / (2.5 * 0.163) / w), now = w * std::tan (343.0 / (2.5 * 0.463) / w);
    EXPECT_NEAR (dc, now / ref, 1e-9);
    // Section 2 is active for cab 1, whereas the gain test requires it to be identity for cab 3.
    EXPECT_FALSE (isIdentity (set, 2));
}
