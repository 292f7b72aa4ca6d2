// Realtime factor of the engine: seconds of audio rendered per CPU second,
// at 48 kHz in 64-sample chunks.
#include "engine/Engine.h"

#include <benchmark/benchmark.h>
#include <algorithm>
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

    // One second of a decaying guitar-like note, looped, so signal generation costs nothing.
    std::vector<float> source (48000);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = (double) i / rate;
        source[i] = (float) (0.3 * std::exp (-2.0 * t) * (std::sin (2.0 * M_PI * 110.0 * t) + 0.3 * std::sin (2.0 * M_PI * 220.0 * t)));
    }
    std::vector<float> l (chunk), r (chunk);
    float* ch[] = { l.data(), r.data() };
    size_t pos = 0;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < chunk; ++i)
            l[(size_t) i] = r[(size_t) i] = source[pos + (size_t) i];
        pos = (pos + chunk) % (source.size() - chunk);
        engine->processChunk (ch, channels, channels, 0, chunk);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
        samples += chunk;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

mk::Engine::Settings rackRunning()
{
    mk::Engine::Settings s;
    s.reverbOn = true;
    s.delayOn = true;
    return s;
}

mk::Engine::Settings directOut()
{
    mk::Engine::Settings s;
    s.cab = 0;
    return s;
}

void defaultsMono (benchmark::State& s) { renderEngine (s, 1, {}); }
// The amplifier without cabinet colouring: where the valve chain's own time goes.
void directMono (benchmark::State& s) { renderEngine (s, 1, directOut()); }
void defaultsStereo (benchmark::State& s) { renderEngine (s, 2, {}); }
// Reverb and delay on: the chain runs two channels from the rack on.
void rackStereo (benchmark::State& s) { renderEngine (s, 2, rackRunning()); }

// Every pedal and the rack on, stereo.
void allEffectsStereo (benchmark::State& s)
{
    mk::Engine::Settings settings;
    settings.compOn = settings.chorusOn = settings.fuzzOn = true;
    settings.reverbOn = settings.delayOn = true;
    settings.rackOn = true;
    renderEngine (s, 2, settings);
}

// On a shared machine other load only slows a run down: many short runs, and the largest realtime_x of
// the repetitions ("_max") is the least disturbed one.
double largest (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

BENCHMARK (defaultsMono)->MinTime (0.05)->Repetitions (20)->ComputeStatistics ("max", largest);
BENCHMARK (directMono)->MinTime (0.05)->Repetitions (20)->ComputeStatistics ("max", largest);
BENCHMARK (defaultsStereo)->MinTime (0.05)->Repetitions (20)->ComputeStatistics ("max", largest);
BENCHMARK (rackStereo)->MinTime (0.05)->Repetitions (20)->ComputeStatistics ("max", largest);
BENCHMARK (allEffectsStereo)->MinTime (0.05)->Repetitions (20)->ComputeStatistics ("max", largest);
BENCHMARK_MAIN();
