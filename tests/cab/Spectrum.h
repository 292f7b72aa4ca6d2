#pragma once
// Small measuring helpers for the cabinet tests.

#include "rkamp/Biquad.h"

#include <cmath>
#include <complex>
#include <vector>

namespace cabtest
{
using cplx = std::complex<double>;

// One DFT bin at an arbitrary frequency.
inline cplx dftAt (const std::vector<float>& x, double hz, double fs)
{
    const double w = 2.0 * M_PI * hz / fs;
    cplx sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += (double) x[n] * std::polar (1.0, -w * (double) n);
    return sum;
}

// Response of a normalised biquad at hz.
inline cplx response (const rkamp::BiquadCoeffs& c, double hz, double fs)
{
    const cplx z1 = std::polar (1.0, -2.0 * M_PI * hz / fs);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

// Mean square after the published 48 kHz K-weighting pre-filter, from sample 'from' on.
inline double kWeightedPower (const std::vector<float>& x, size_t from)
{
    const rkamp::BiquadCoeffs shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    const rkamp::BiquadCoeffs hp { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    rkamp::BiquadState s1, s2;
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = s2.process (hp, s1.process (shelf, x[i]));
        if (i >= from)
            sum += y * y;
    }
    return sum / double (x.size() - from);
}

inline double db (double v) { return 20.0 * std::log10 (v); }

inline double rms (const float* x, size_t n)
{
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) n);
}
} // namespace cabtest

#include "engine/Engine.h"

namespace cabtest
{
// What the tables say the cabinet stage does to a signal, with the microphone
// centred and closest (placement identity, dynamic blend 0).
inline cplx tableResponse (int cab, int speaker, int mic, double hz, double fs)
{
    using S = mk::Engine;
    const int spk = (cab >= 1 && cab <= 3) ? speaker : 0;
    cplx h = std::pow (10.0, S::speakerTrimDb[spk] / 20.0);
    for (const auto& r : S::speakerFilters[spk])
        h *= response (rkamp::designBiquad (r, fs), hz, fs);
    for (const auto& r : S::cabFilters[cab > 3 ? 1 : cab])
        h *= response (rkamp::designBiquad (r, fs), hz, fs);
    if (cab > 0)
    {
        const int first = mic == 0 ? 0 : (mic == 1 ? 9 : 6);
        for (int i = 0; i < 3; ++i)
            h *= response (rkamp::designBiquad (S::micFilters[first + i], fs), hz, fs);
    }
    return h;
}

// The dynamic microphone's second path in place of its first.
inline cplx secondPathResponse (int cab, double hz, double fs)
{
    using S = mk::Engine;
    cplx h = tableResponse (cab, 0, 0, hz, fs);
    for (int i = 0; i < 3; ++i)
        h *= response (rkamp::designBiquad (S::micFilters[3 + i], fs), hz, fs)
             / response (rkamp::designBiquad (S::micFilters[i], fs), hz, fs);
    return h;
}

inline const double probeHz[] = { 60, 100, 150, 250, 500, 1000, 1600, 2400, 3600, 4200, 5000, 6000, 8000, 10000, 14000 };
} // namespace cabtest
