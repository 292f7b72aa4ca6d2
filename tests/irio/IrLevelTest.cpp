// Level matching against the engine's cabinet stage.
#include "IrTestSupport.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace rkamp;

namespace
{
const irio::Reference& engineRef() { return irio::referenceFor<mk::Engine>(); }

double expectedUnitLaw (const irio::Reference& ref)
{
    double num = 0.0, den = 0.0;
    for (int b = 0; b < irio::numBands; ++b)
    {
        num += ref.r[(size_t) b] * ref.r[(size_t) (50 + b)];
        den += ref.r[(size_t) (50 + b)] * ref.r[(size_t) (25 + b)];
    }
    return 10.0 * std::log10 (num / den);
}

std::vector<float> unitImpulse (int n, float amp = 1.0f)
{
    std::vector<float> x ((size_t) n, 0.0f);
    x[0] = amp;
    return x;
}
} // namespace

TEST (IrLevel, ReferenceRowsAreTheEngineCabinetsAndTheWeights)
{
    const auto& ref = engineRef();
    const auto& w = irio::bandWeights();
    EXPECT_NEAR (w[0], 0.000224, 1e-12);
    EXPECT_NEAR (w[13], 0.11612, 1e-12);
    EXPECT_NEAR (w[24], 0.000508, 1e-12);
    for (int b = 0; b < irio::numBands; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_NEAR (ref.r[(size_t) (25 + b)], 1.0, 1e-9); // Direct passes the impulse unchanged
        EXPECT_EQ (ref.r[(size_t) (50 + b)], w[(size_t) b]);
        EXPECT_TRUE (std::isfinite (ref.r[(size_t) b]));
        EXPECT_GT (ref.r[(size_t) b], 0.0);
    }
    // The 1x12 cabinet rolls off at both ends of the guitar range.
    EXPECT_LT (ref.r[0], ref.r[13]);
    EXPECT_LT (ref.r[24], 0.1 * ref.r[13]);
}

namespace
{
// The engine, counting how many are made: one computation of the reference renders two.
struct CountingEngine : mk::Engine
{
    CountingEngine() { ++made; }
    static inline std::atomic<int> made { 0 };
};
} // namespace

TEST (IrLevel, ReferenceIsComputedOnceAndSharedAcrossThreads)
{
    // The first call of the process for this engine type, from eight threads at once.
    std::vector<const irio::Reference*> seen (8, nullptr);
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i]
        {
            ++ready;
            while (! go.load())
                std::this_thread::yield();
            seen[i] = &irio::referenceFor<CountingEngine>();
        });
    while (ready.load() < (int) seen.size())
        std::this_thread::yield();
    ASSERT_EQ (CountingEngine::made.load(), 0);
    go = true;
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (CountingEngine::made.load(), 2);
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
    EXPECT_EQ (seen[0]->r, engineRef().r); // the same engine's reference
    irio::referenceFor<CountingEngine>();
    EXPECT_EQ (CountingEngine::made.load(), 2);
}

TEST (IrLevel, BandPowersOfKnownSignals)
{
    // A unit impulse has power 1 in every band below Nyquist.
    const auto x = unitImpulse (4096);
    const auto p48 = irio::bandPowers (x.data(), 4096, 48000.0);
    for (double v : p48)
        EXPECT_NEAR (v, 1.0, 1e-12);

    // At 8 kHz the probes at 4 kHz and above are skipped: the top bands are empty,
    // the band straddling 4 kHz is partial.
    const auto p8 = irio::bandPowers (x.data(), 4096, 8000.0);
    for (int b = 0; b < irio::numBands; ++b)
    {
        const double fc = 1000.0 * std::pow (10.0, (b - 13) / 10.0);
        if (fc * 0.8912509381337456 >= 4000.0)
            EXPECT_EQ (p8[(size_t) b], 0.0) << b;
        else if (fc * 1.1220184543019633 < 4000.0)
            EXPECT_NEAR (p8[(size_t) b], 1.0, 1e-12) << b;
        else
        {
            EXPECT_GT (p8[(size_t) b], 0.0);
            EXPECT_LT (p8[(size_t) b], 1.0);
        }
    }

    // A sine sits in its own band, well above its neighbours two bands away; the
    // phasor refresh keeps long signals exact.
    std::vector<float> sine (48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * 3.14159265358979323846 * 1000.0 * (double) i / 48000.0);
    const auto ps = irio::bandPowers (sine.data(), (int) sine.size(), 48000.0);
    EXPECT_GT (ps[13], 100.0 * ps[11]);
    EXPECT_GT (ps[13], 100.0 * ps[15]);
}

TEST (IrLevel, LawFollowsTheReferenceAndClamps)
{
    const auto& ref = engineRef();

    // A unit impulse at 48 kHz: lawDb = 10 log10(sum r w / sum w r0).
    const auto x = unitImpulse (2048);
    const auto unit = irio::measureLevel ({ x.data() }, 2048, 48000.0, ref);
    EXPECT_NEAR (unit.lawDb, expectedUnitLaw (ref), 1e-9);

    // Twice the amplitude is 6.02 dB louder, so needs 6.02 dB less gain; two equal
    // channels measure like one.
    const auto x2 = unitImpulse (2048, 2.0f);
    const auto louder = irio::measureLevel ({ x2.data(), x2.data() }, 2048, 48000.0, ref);
    EXPECT_NEAR (unit.lawDb - louder.lawDb, 20.0 * std::log10 (2.0), 1e-9);

    // Synthetic cases on a flat reference: Nm / D of 1000, 0.01 and an empty response.
    const auto flat = irtest::flatReference();
    irio::BandPowers p {};
    p.fill (1.0 / 1000.0);
    auto l = irio::levelLaw (p, flat);
    EXPECT_NEAR (l.lawDb, 30.0, 1e-9);
    EXPECT_EQ (l.gainDb, 24.0);
    p.fill (100.0);
    l = irio::levelLaw (p, flat);
    EXPECT_NEAR (l.lawDb, -20.0, 1e-9);
    EXPECT_NEAR (l.gainDb, -20.0, 1e-9);
    p.fill (1e6);
    EXPECT_EQ (irio::levelLaw (p, flat).gainDb, -24.0);
    p.fill (0.0);
    l = irio::levelLaw (p, flat);
    EXPECT_EQ (l.lawDb, 24.0);
    EXPECT_EQ (l.gainDb, 24.0);
}

TEST (IrLevel, LoadedFileCarriesTheMeasuredGains)
{
    irtest::TempDir tmp;
    const auto& ref = engineRef();
    const auto f = tmp.file ("impulse.wav");
    rkamp::ir::ChannelSet set (1, unitImpulse (4800, 0.5f));
    ASSERT_TRUE (irtest::writeAudio (f, 48000.0, set));

    IrData ir;
    ASSERT_TRUE (irio::fromFile (f, ir, ref).wasOk());
    EXPECT_NEAR (ir.lawDb, expectedUnitLaw (ref) + 20.0 * std::log10 (2.0), 1e-6);
    EXPECT_NEAR (ir.gainDb, std::clamp (ir.lawDb, -24.0, 24.0), 1e-12);
}
