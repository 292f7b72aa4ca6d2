// Cost of the tuner's 40 Hz step: the copy of the newest ring samples, the YIN detector,
// the steadying of the note and the display step. `tick_share` is the time one step takes
// as a share of the 25 ms between steps.
#include "rkamp/TunerAnalyser.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
void tunerTick (benchmark::State& state, double fs, double hz)
{
    // Two seconds of a plucked string at the ring's rate, looped.
    std::vector<float> source ((size_t) (2.0 * fs));
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = (double) i / fs;
        double s = 0.0;
        for (int k = 1; k <= 4; ++k)
            s += (0.3 / k) * std::exp (-t * (0.6 + 0.6 * k)) * std::sin (2.0 * M_PI * hz * k * t);
        source[i] = (float) s;
    }

    auto ring = std::make_unique<rkamp::TunerRing>();
    std::atomic<std::uint64_t> written { 0 };
    size_t pos = 0;
    // The audio thread's part: a few hundred ring stores per step.
    auto feed = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto k = written.load (std::memory_order_relaxed);
            (*ring)[(size_t) (k % rkamp::tunerRingSize)] = source[pos];
            pos = (pos + 1) % source.size();
            written.store (k + 1, std::memory_order_release);
        }
    };

    auto analyser = std::make_unique<rkamp::TunerAnalyser>();
    rkamp::TunerReading reading;
    double now = 0.0;
    analyser->open (written.load());
    reading.open (now);
    const int perStep = (int) std::lround (fs / 40.0);
    auto step = [&]
    {
        feed (perStep);
        analyser->analyse (*ring, written, fs);
        now += 25.0;
        reading.update (*analyser, now);
    };
    // Timed from the moment the note shows.
    feed (rkamp::TunerAnalyser::samplesFor (fs));
    for (int i = 0; i < 8; ++i)
        step();
    if (! analyser->shown)
        state.SkipWithError ("no note found");
    for (auto _ : state)
    {
        step();
        benchmark::DoNotOptimize (reading.needle);
    }
    state.counters["tick_share"] = benchmark::Counter ((double) state.iterations() * 0.025,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// 48 kHz hosts give a 12000 Hz ring, 44.1 kHz hosts 11025 Hz; from 12713 Hz up the lag
// bound (1127) is reached and a step costs the most.
BENCHMARK_CAPTURE (tunerTick, ring12000_A2, 12000.0, 110.0);
BENCHMARK_CAPTURE (tunerTick, ring11025_E4, 11025.0, 329.63);
BENCHMARK_CAPTURE (tunerTick, ring16000_E4_longestLags, 16000.0, 329.63);

BENCHMARK_MAIN();
