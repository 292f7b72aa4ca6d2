// The kernels' instruction-set levels: timed once per process on a scratch engine that plays
// a decaying chord through the mono chain, then with the compressor and the reverb in stereo.
#include "engine/Engine.h"

#include "rkamp/IsaProbe.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace mk
{
void Engine::chooseKernelLevels()
{
    // Levels settled (MARLOCK_ISA, forced, measured) or a measurement under way (the scratch
    // engine's own prepare among them): nothing to do.
    if (rkamp::isa::origin() == rkamp::isa::Origin::unset)
        rkamp::isa::measureOnce (&timeKernels);
}

rkamp::isa::Timings Engine::timeKernels()
{
    constexpr double rate = 48000.0;
    constexpr int chunks = 96;   // per setting and set: 8 rounds of a kernel called once a chunk
    constexpr int maxSets = 3;   // sets run while the rounds leave the choice in doubt,
    constexpr auto moreSetsUntil = std::chrono::milliseconds (8);   // and begun only this soon
    const auto start = std::chrono::steady_clock::now();
    auto engine = std::make_unique<Engine>();

    Settings mono;
    Settings stereo;   // the compressor working, the preamp and power amp around the rack
    stereo.compOn = stereo.reverbOn = true;
    struct Pass
    {
        const Settings* settings;
        int channels;
    };

    float left[64], right[64];
    float* io[] = { left, right };
    const rkamp::isa::Probe probe (engine.get(), sizeof (Engine));
    rkamp::isa::Timings timings;
    for (int set = 0; set < maxSets; ++set)
    {
        for (const Pass& pass : { Pass { &mono, 1 }, Pass { &stereo, 2 } })
        {
            engine->target = *pass.settings;
            engine->prepare (rate);
            engine->snapTo (*pass.settings);
            long t = 0;
            for (int c = 0; c < chunks; ++c)
            {
                for (int i = 0; i < 64; ++i, ++t)
                {
                    const double s = (double) t / rate;
                    const double v = 0.5 * std::exp (-3.0 * s)
                                     * (std::sin (2.0 * M_PI * 110.0 * s) + 0.6 * std::sin (2.0 * M_PI * 164.8 * s)
                                        + 0.3 * std::sin (2.0 * M_PI * 659.3 * s));
                    left[i] = right[i] = (float) v;
                }
                engine->processChunk (io, pass.channels, pass.channels, 0, 64);
            }
        }
        timings = probe.timings();
        if (probe.settled (rkamp::isa::choose (timings, rkamp::isa::supported()))
            || std::chrono::steady_clock::now() - start > moreSetsUntil)
            break;
    }
    return timings;
}
} // namespace mk
