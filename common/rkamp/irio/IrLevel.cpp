/*
 * Measures how loud an impulse response is across frequency bands. bandPowers sums the signal
 * against a rotating phasor at several frequencies per band; measureLevel averages those band
 * powers over the channels; and levelLaw weighs them against a Reference to get a matching gain.
 */
#include "rkamp/irio/Reference.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace rkamp::irio
{
const BandPowers& bandWeights() noexcept
{
    static const BandPowers w { 0.000224, 0.000393, 0.007299, 0.004675, 0.009723, 0.032988, 0.019653,
                                0.07428,  0.075751, 0.071466, 0.093942, 0.127922, 0.117966, 0.11612,
                                0.10659,  0.060644, 0.030477, 0.017297, 0.011724, 0.008283, 0.005453,
                                0.003449, 0.002074, 0.0011,   0.000508 };
    return w;
}

namespace
{
    constexpr int probesPerBand = 8;
    constexpr int phasorRefresh = 1024;
    constexpr double pi = 3.14159265358979323846;

    // |X|^2 of x at frequency f; the phasor is set afresh every 1024 samples.
    double probePower (const float* x, int n, double f, double fs)
    {
        const double w = 2.0 * pi * f / fs;
        const std::complex<double> step (std::cos (w), -std::sin (w));
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (int i = 0; i < n; ++i)
        {
            // Repeatedly multiplying by step builds up rounding drift, so every 1024 samples the
            // phasor is recomputed directly from cos and sin.
            if (i % phasorRefresh == 0)
                phasor = { std::cos (w * i), -std::sin (w * i) };
            else
                phasor *= step;

            sum += phasor * (double) x[i];
        }
        return std::norm (sum);
    }
} // namespace

BandPowers bandPowers (const float* x, int n, double fs)
{
    BandPowers p {};
    if (x == nullptr || n <= 0 || ! (fs > 0.0))
        return p;

    for (int b = 0; b < numBands; ++b)
    {
        // Band centres step by a tenth of a decade around 1 kHz: b = 13 gives 1000 Hz, and b = 3
        // gives 100 Hz.
        const double fc = 1000.0 * std::pow (10.0, (b - 13) / 10.0);
        const double lo = 0.8912509381337456 * fc;
        const double ratio = fc * 1.1220184543019633 / lo;
        double total = 0.0;

        // The band is split into eight geometric sub-intervals starting at lo, each probed at its
        // geometric centre. Probes at or above half the rate add nothing, yet still count in the
        // 0.125 average.
        for (int j = 0; j < probesPerBand; ++j)
        {
            const double a = lo * std::pow (ratio, j / 8.0);
            const double c = lo * std::pow (ratio, (j + 1) / 8.0);
            const double f = std::sqrt (a * c);
            if (f < fs / 2.0)
                total += probePower (x, n, f, fs);
        }
        p[(size_t) b] = 0.125 * total;
    }
    return p;
}

Level levelLaw (const BandPowers& p, const Reference& ref) noexcept
{
    double d = 0.0, nm = 0.0;
    for (int b = 0; b < numBands; ++b)
    {
        // ref.r holds three runs of numBands values: reference powers, factors for the measured
        // powers, and weights.
        const double w = ref.r[(size_t) (2 * numBands + b)];
        d += p[(size_t) b] * w * ref.r[(size_t) (numBands + b)];
        nm += ref.r[(size_t) b] * w;
    }

    Level level;
    // A zero or non-finite sum leaves the level as constructed. Otherwise nm / d = 100 gives lawDb
    // 20, and gainDb is that value clamped to -24..24.
    if (d > 0.0 && nm > 0.0 && std::isfinite (d) && std::isfinite (nm))
    {
        level.lawDb = 10.0 * std::log10 (nm / d);
        level.gainDb = std::clamp (level.lawDb, -24.0, 24.0);
    }
    return level;
}

Level measureLevel (const std::vector<const float*>& channels, int n, double fs, const Reference& ref)
{
    BandPowers mean {};
    // With no channels, every band power stays zero, so levelLaw returns the level unset.
    if (channels.empty())
        return levelLaw (mean, ref);

    for (auto* x : channels)
    {
        const auto p = bandPowers (x, n, fs);
        for (int b = 0; b < numBands; ++b)
            mean[(size_t) b] += p[(size_t) b];
    }
    for (auto& v : mean)
        v /= (double) channels.size();

    return levelLaw (mean, ref);
}
} // namespace rkamp::irio
