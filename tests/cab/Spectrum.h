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

namespace cabtest
{
// The documented tables, typed here so that a wrong entry in the engine's own tables fails:
// rows {type, Hz, Q or shelf slope, dB}; 0 none, 1 high-pass, 2 low-pass, 3 peak, 4 low shelf, 5 high shelf.
inline constexpr rkamp::FilterRow documentedCab[4][6] = {
    { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    { { 1, 85, 0.8, 0 }, { 3, 110, 1.2, 2 }, { 3, 2400, 1.5, 3 }, { 3, 4200, 3.0, -5 }, { 2, 5200, 0.9, 0 }, { 2, 7000, 0.6, 0 } },
    { { 1, 75, 0.8, 0 }, { 3, 120, 1.0, 3 }, { 3, 2000, 1.2, 2.5 }, { 3, 3600, 2.5, -4 }, { 2, 4800, 1.0, 0 }, { 2, 6500, 0.6, 0 } },
    { { 1, 65, 1.0, 0 }, { 3, 105, 1.0, 5 }, { 3, 1600, 1.0, -2 }, { 3, 2800, 1.4, 3 }, { 2, 4600, 1.1, 0 }, { 2, 6000, 0.6, 0 } },
};
// Dynamic, its second path, condenser, ribbon: three rows each.
inline constexpr rkamp::FilterRow documentedDynamic[3] = { { 3, 5000, 1.2, 3 }, { 3, 200, 0.8, -1 }, { 0, 0, 0, 0 } };
inline constexpr rkamp::FilterRow documentedSecondPath[3] = { { 5, 2500, 0.8, -6 }, { 3, 300, 0.8, 1.5 }, { 0, 0, 0, 0 } };
inline constexpr rkamp::FilterRow documentedCondenser[3] = { { 4, 80, 1.0, 7 }, { 3, 5030, 0.3, -1 }, { 5, 7650, 1.0, 3.1 } };
inline constexpr rkamp::FilterRow documentedRibbon[3] = { { 4, 150, 0.8, 3 }, { 5, 3000, 0.8, -4 }, { 2, 9000, 0.7, 0 } };
inline constexpr rkamp::FilterRow documentedSpeaker[3][4] = {
    { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    { { 4, 40, 0.41, 3.5 }, { 3, 2300, 1.38, -2.9 }, { 3, 5800, 3.22, 0.8 }, { 5, 3600, 0.8, 5.4 } },
    { { 4, 180, 0.76, -3.3 }, { 3, 2700, 1.23, 3.2 }, { 3, 4900, 1.84, 3.5 }, { 0, 0, 0, 0 } },
};
inline constexpr double documentedTrimDb[3] = { 0.0, 0.2, -0.5 };

inline cplx rowsResponse (const rkamp::FilterRow* rows, int count, double hz, double fs)
{
    cplx h = 1.0;
    for (int i = 0; i < count; ++i)
        h *= response (rkamp::designBiquad (rows[i], fs), hz, fs);
    return h;
}

// What the tables say the cabinet stage does to a signal, with the microphone
// centred and closest (placement identity, dynamic blend 0).
inline cplx tableResponse (int cab, int speaker, int mic, double hz, double fs)
{
    const int spk = (cab >= 1 && cab <= 3) ? speaker : 0;
    cplx h = std::pow (10.0, documentedTrimDb[spk] / 20.0) * rowsResponse (documentedSpeaker[spk], 4, hz, fs)
             * rowsResponse (documentedCab[cab > 3 ? 1 : cab], 6, hz, fs);
    if (cab > 0)
        h *= rowsResponse (mic == 0 ? documentedDynamic : (mic == 1 ? documentedCondenser : documentedRibbon), 3, hz, fs);
    return h;
}

// The dynamic microphone's second path in place of its first.
inline cplx secondPathResponse (int cab, double hz, double fs)
{
    return tableResponse (cab, 0, 0, hz, fs) * rowsResponse (documentedSecondPath, 3, hz, fs)
           / rowsResponse (documentedDynamic, 3, hz, fs);
}

inline const double probeHz[] = { 60, 100, 150, 250, 500, 1000, 1600, 2400, 3600, 4200, 5000, 6000, 8000, 10000, 14000 };
} // namespace cabtest
