#pragma once
// This tree's engine and, when the bench is configured with a reference tree, the reference
// build's engine, both behind the same plain interface.
#include "EngineCases.h"
#define mk mkref
#include "EngineCases.h"
#undef mk

#include <algorithm>
#include <cmath>
#include <vector>

namespace benchbuilds
{
#ifdef MARLOCK_BENCH_HAS_REFERENCE
inline constexpr bool haveReference = true;
#else
inline constexpr bool haveReference = false;   // the reference is then this build again
#endif

// One build of the engine, through plain function pointers on an opaque renderer.
struct Build
{
    benchset::Settings (*defaults)();
    void* (*create) (const benchset::Settings&, double);
    void (*destroy) (void*);
    void (*restart) (void*, const benchset::Settings&, double);
    void (*render) (void*, float* const*, int, int, int);
};

#define BENCH_BUILD_OF(ns)                                                                                       \
    Build                                                                                                        \
    {                                                                                                            \
        ns::bench::defaults,                                                                                     \
            [] (const benchset::Settings& s, double r) -> void* { return ns::bench::create (s, r); },            \
            [] (void* p) { ns::bench::destroy (static_cast<ns::bench::Renderer*> (p)); },                        \
            [] (void* p, const benchset::Settings& s, double r) {                                                \
                ns::bench::restart (static_cast<ns::bench::Renderer*> (p), s, r);                                \
            },                                                                                                   \
            [] (void* p, float* const* ch, int in, int out, int n) {                                             \
                ns::bench::render (static_cast<ns::bench::Renderer*> (p), ch, in, out, n);                       \
            }                                                                                                    \
    }

inline const Build thisBuild = BENCH_BUILD_OF (mk);
#ifdef MARLOCK_BENCH_HAS_REFERENCE
inline const Build referenceBuild = BENCH_BUILD_OF (mkref);
#else
inline const Build referenceBuild = thisBuild;
#endif

// Renders a mono input through a build with settings s at rate, two output channels.
inline std::vector<float> renderStereo (const Build& b, const benchset::Settings& s, double rate,
                                        const std::vector<float>& input)
{
    void* r = b.create (s, rate);
    std::vector<float> out (2 * input.size());
    float left[64], right[64];
    float* ch[] = { left, right };
    for (size_t pos = 0; pos < input.size(); pos += 64)
    {
        const int n = (int) std::min<size_t> (64, input.size() - pos);
        std::copy (input.begin() + (long) pos, input.begin() + (long) pos + n, left);
        b.render (r, ch, 1, 2, n);
        for (int i = 0; i < n; ++i)
        {
            out[2 * (pos + (size_t) i)] = left[i];
            out[2 * (pos + (size_t) i) + 1] = right[i];
        }
    }
    b.destroy (r);
    return out;
}

// The largest difference between this build's and the reference build's output in dB relative
// to the peak of this build's output (-inf for identical output).
inline double differenceDb (const benchset::Settings& s, double rate, const std::vector<float>& input)
{
    const std::vector<float> a = renderStereo (thisBuild, s, rate, input);
    const std::vector<float> b = renderStereo (referenceBuild, s, rate, input);
    double peak = 0.0, diff = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (a[i]));
        diff = std::max (diff, (double) std::abs (a[i] - b[i]));
    }
    return diff > 0.0 ? 20.0 * std::log10 (diff / peak) : -HUGE_VAL;
}
} // namespace benchbuilds
