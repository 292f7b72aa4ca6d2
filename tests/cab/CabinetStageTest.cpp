/*
 * Drives CabinetStage directly, block by block, and compares its impulse responses with the
 * cabtest reference curves. Each test snaps the stage to a setting, then calls glide, stepWeights
 * and process in that order for every 64-sample block, processing channel 0 in place. The
 * reference-mode flag passed to process leaves out the DC blocker and the gain, and the last test
 * puts both back.
 */
#include "engine/CabinetStage.h"
#include "Spectrum.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using mk::CabinetStage;

namespace
{
// Impulse response of channel 0 in the reference mode (no DC blocker, no output gain).
std::vector<float> impulseResponse (CabinetStage& stage, int cab, int speaker, int mic, double pos, double dist, int length)
{
    // snap sets the stage before the first block, and the impulse is overwritten in place by the
    // output; callers pass 16384, a multiple of 64, so each block lies inside h.
    stage.snap (cab, mic, speaker, pos, dist);
    std::vector<float> h ((size_t) length, 0.0f);
    h[0] = 1.0f;
    for (int off = 0; off < length; off += 64)
    {
        stage.glide (cab, mic, pos, dist);
        stage.stepWeights (cab, speaker, 64);
        stage.process (0, h.data() + off, 64, true, 1.0);
    }
    return h;
}
} // namespace

TEST (CabinetStage, ResponsesFollowTheTables)
{
    const double fs = 48000.0;
    for (int cab = 0; cab <= 4; ++cab)
        for (int speaker = 0; speaker <= 2; ++speaker)
            for (int mic = 0; mic <= 2; ++mic)
            {
                // A fresh stage for each combination, so no filter state carries over from the
                // previous setting.
                auto stage = std::make_unique<CabinetStage>();
                stage->prepare (fs);
                const auto h = impulseResponse (*stage, cab, speaker, mic, 0.0, 0.0, 16384);
                for (double hz : cabtest::probeHz)
                {
                    const double got = cabtest::db (std::abs (cabtest::dftAt (h, hz, fs)));
                    const double want = cabtest::db (std::abs (cabtest::tableResponse (cab, speaker, mic, hz, fs)));
                    ASSERT_NEAR (got, want, 0.02) << "cab " << cab << " speaker " << speaker << " mic " << mic << " at " << hz;
                }
            }
}

TEST (CabinetStage, DynamicMicFromHalfwayOutIsItsSecondPath)
{
    const double fs = 44100.0;
    for (int cab : { 1, 3 })
    {
        auto stage = std::make_unique<CabinetStage>();
        stage->prepare (fs);
        // Placement stays identity here (dynamic, 10 cm off centre, closest).
        const auto h = impulseResponse (*stage, cab, 0, 0, 0.5, 0.0, 16384);
        for (double hz : cabtest::probeHz)
            ASSERT_NEAR (cabtest::db (std::abs (cabtest::dftAt (h, hz, fs))),
                         cabtest::db (std::abs (cabtest::secondPathResponse (cab, hz, fs))), 0.02)
                << cab << " " << hz;
    }
}

TEST (CabinetStage, DirectIsTheDcBlockedInputTimesTheGain)
{
    const double fs = 48000.0, gain = 0.5;
    auto stage = std::make_unique<CabinetStage>();
    stage->prepare (fs);
    // Cab 0 with a non-default speaker, microphone and placement: the output must still be the
    // input through the DC blocker alone.
    stage->snap (0, 1, 2, 0.7, 0.9);
    std::vector<float> x (4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.3 + 0.5 * std::sin (0.01 * (double) i * (double) i / 100.0));
    auto y = x;
    for (size_t off = 0; off < y.size(); off += 64)
    {
        stage->glide (0, 1, 0.7, 0.9);
        stage->stepWeights (0, 2, 64);
        stage->process (0, y.data() + off, 64, false, gain);
    }
    // One-pole DC blocker y[n] = r (y[n-1] + x[n] - x[n-1]) with r = exp(-2 pi 8 / fs), about
    // 0.99895 at 48 kHz; the 0.3 offset in x is what it removes.
    const double r = std::exp (-2.0 * M_PI * 8.0 / fs);
    double p1 = 0.0, y1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = r * (y1 + x[i] - p1);
        p1 = x[i];
        y1 = v;
        ASSERT_NEAR (y[i], v * gain, 1e-6) << i;
    }
}
