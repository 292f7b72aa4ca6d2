/*
 * Checks the biquad designer against cookbook shapes and against the per-row tables the engine
 * uses for its cabinets, microphones and speakers. designBiquad takes a type code, a frequency, a
 * Q, a gain in dB and a sample rate, and each case is read back through cabtest::response as a
 * magnitude at one frequency. The second test holds designBiquadAt48 to bit-identical coefficients
 * at 48 kHz, and to the direct design's low band at other rates.
 */
#include "engine/Engine.h"
#include "Spectrum.h"

#include <gtest/gtest.h>
#include <cmath>

using cabtest::db;
using cabtest::response;

TEST (BiquadDesign, CookbookShapes)
{
    const double fs = 48000.0;
    // Peak: the gain at its centre; shelves: the gain at the far end; passes: unity in the band.
    EXPECT_NEAR (db (std::abs (response (rkamp::designBiquad (3, 2400, 1.5, 3, fs), 2400, fs))), 3.0, 1e-9);
    EXPECT_NEAR (db (std::abs (response (rkamp::designBiquad (3, 4200, 3.0, -5, fs), 4200, fs))), -5.0, 1e-9);
    EXPECT_NEAR (db (std::abs (response (rkamp::designBiquad (4, 80, 1.0, 7, fs), 1, fs))), 7.0, 1e-3);
    EXPECT_NEAR (db (std::abs (response (rkamp::designBiquad (5, 3600, 0.8, 5.4, fs), 23999, fs))), 5.4, 0.05);
    EXPECT_NEAR (db (std::abs (response (rkamp::designBiquad (1, 85, 0.8, 0, fs), 10000, fs))), 0.0, 0.01);
    EXPECT_NEAR (db (std::abs (response (rkamp::designBiquad (2, 7000, 0.6, 0, fs), 50, fs))), 0.0, 0.01);
    // A cookbook pass's magnitude at its corner equals Q, so Q = 1/sqrt 2 gives sqrt 0.5 here and
    // Q 0.5 gives 0.5 on the next line.
    EXPECT_NEAR (std::abs (response (rkamp::designBiquad (2, 7000, 0.7071067811865476, 0, fs), 7000, fs)), std::sqrt (0.5), 1e-9);
    EXPECT_NEAR (std::abs (response (rkamp::designBiquad (1, 85, 0.5, 0, fs), 85, fs)), 0.5, 1e-9);

    // Identity rows, and rows above 0.45 fs designed at 0.45 fs.
    for (auto c : { rkamp::designBiquad (0, 1000, 1, 6, fs), rkamp::designBiquad (3, 0, 1, 6, fs), rkamp::designBiquad (3, -5, 1, 6, fs) })
        EXPECT_TRUE (c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0);
    // 0.45 x 16000 = 7200, so a 9000 Hz request must give exactly the coefficients of a 7200 Hz
    // design.
    const auto clampedRow = rkamp::designBiquad (2, 9000, 0.7, 0, 16000);
    const auto at7200 = rkamp::designBiquad (2, 7200, 0.7, 0, 16000);
    EXPECT_EQ (clampedRow.b0, at7200.b0);
    EXPECT_EQ (clampedRow.a1, at7200.a1);
}

TEST (BiquadDesign, At48MatchesAt48kAndKeepsTheLowBandElsewhere)
{
    auto check = [] (const rkamp::FilterRow& r)
    {
        const auto a = rkamp::designBiquad (r, 48000.0);
        const auto b = rkamp::designBiquadAt48 (r.type, r.hz, r.q, r.db, 48000.0);
        EXPECT_EQ (a.b0, b.b0);
        EXPECT_EQ (a.b1, b.b1);
        EXPECT_EQ (a.b2, b.b2);
        EXPECT_EQ (a.a1, b.a1);
        EXPECT_EQ (a.a2, b.a2);
        for (double fs : { 44100.0, 96000.0, 192000.0 })
        {
            const auto direct = rkamp::designBiquad (r, fs);
            const auto mapped = rkamp::designBiquadAt48 (r.type, r.hz, r.q, r.db, fs);
            for (double hz : { 60.0, 300.0, 1000.0 })
                if (r.hz < 3000.0)
                    EXPECT_NEAR (db (std::abs (response (mapped, hz, fs))), db (std::abs (response (direct, hz, fs))), 0.1)
                        << r.type << " " << r.hz << " @" << fs;
            // a2 is the product of the two poles, so keeping its magnitude below 1 is a necessary
            // condition for a stable row at every rate.
            EXPECT_LT (std::abs (mapped.a2), 1.0);
        }
    };
    for (const auto& cab : mk::Engine::cabFilters)
        for (const auto& r : cab)
            check (r);
    for (const auto& r : mk::Engine::micFilters)
        check (r);
    for (const auto& sp : mk::Engine::speakerFilters)
        for (const auto& r : sp)
            check (r);
}
