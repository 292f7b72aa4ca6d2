// Realtime factor of the engine: seconds of audio rendered per CPU second.
#include "engine/Engine.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
void renderEngine (benchmark::State& state, int channels, const mk::Engine::Settings& settings)
{
    constexpr double rate = 48000.0;
    constexpr int chunk = 64;
    auto engine = std::make_unique<mk::Engine>();
    engine->target = settings;
    engine->prepare (rate);
    engine->snapTo (settings);
    std::vector<float> l (chunk), r (chunk);
    float* ch[] = { l.data(), r.data() };
    double phase = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < chunk; ++i)
        {
            l[(size_t) i] = (float) (0.3 * std::sin (phase));
            r[(size_t) i] = l[(size_t) i];
            phase += 2.0 * M_PI * 110.0 / rate;
        }
        engine->processChunk (ch, channels, 2, 0, chunk);
        benchmark::DoNotOptimize (l.data());
        samples += chunk;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

void defaultsMono (benchmark::State& s) { renderEngine (s, 1, {}); }
void defaultsStereo (benchmark::State& s) { renderEngine (s, 2, {}); }

// Every pedal and the rack on, stereo.
void allEffectsStereo (benchmark::State& s)
{
    mk::Engine::Settings settings;
    settings.compOn = settings.chorusOn = settings.fuzzOn = true;
    settings.reverbOn = settings.delayOn = true;
    settings.rackOn = true;
    renderEngine (s, 2, settings);
}
} // namespace

BENCHMARK (defaultsMono);
BENCHMARK (defaultsStereo);
BENCHMARK (allEffectsStereo);
BENCHMARK_MAIN();
