/*
 * Black-box helpers for engine tests. makeEngine builds an engine that already runs at the given
 * settings. sine and render produce a signal and pass it through the engine. amplitude, rms and db
 * measure the result over a sample range. No helper checks bounds: every range must lie inside the
 * vector, and a range with from equal to to divides by zero.
 */
#pragma once
// Helpers for black-box engine tests: render signals and measure them.

#include "engine/Engine.h"

#include <cmath>
#include <memory>
#include <vector>

namespace enginetest
{
using Settings = mk::Engine::Settings;

inline std::unique_ptr<mk::Engine> makeEngine (double rate, const Settings& s = {})
{
    auto e = std::make_unique<mk::Engine>();
    // The settings are set as the target before prepare and are snapped to after it, so the first
    // rendered sample already uses s.
    e->target = s;
    e->prepare (rate);
    e->snapTo (s);
    return e;
}

inline std::vector<float> sine (double freq, double amp, double rate, int count)
{
    std::vector<float> v ((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = (float) (amp * std::sin (2.0 * M_PI * freq * i / rate));
    return v;
}

// Renders a mono input through the engine in chunks; returns output channel 0 (and 1 in `right`).
inline std::vector<float> render (mk::Engine& e, const std::vector<float>& in, int chunk = 64,
                                  int numOut = 1, std::vector<float>* right = nullptr)
{
    std::vector<float> l (in), r (in.size(), 0.0f);
    float* ch[] = { l.data(), r.data() };
    // Channel 0 is a copy of the input and is processed in place, while channel 1 starts at zero.
    // With 100 samples and chunk 64, the engine gets chunks of 64 and then 36, at offsets 0 and
    // 64.
    for (size_t pos = 0; pos < in.size(); pos += (size_t) chunk)
    {
        const int n = (int) std::min<size_t> ((size_t) chunk, in.size() - pos);
        e.processChunk (ch, 1, numOut, (int) pos, n);
    }
    if (right != nullptr)
        *right = r;
    return l;
}

// Amplitude of the component at freq over [from, to).
inline double amplitude (const std::vector<float>& x, double freq, double rate, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * M_PI * freq * (double) i / rate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    // The input is correlated with one complex exponential. The 2/N scale makes a sine of
    // amplitude A, over whole cycles, return about A.
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double acc = 0.0;
    for (size_t i = from; i < to; ++i)
        acc += (double) x[i] * x[i];
    return std::sqrt (acc / (double) (to - from));
}

// A ratio of 0.5 gives about −6.02 dB.
inline double db (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace enginetest
