#pragma once
// Audio-EQ-cookbook biquads, normalised, run in transposed direct form II.

#include <cmath>

namespace rkamp
{
// Filter row types.
enum BiquadType
{
    biquadNone = 0,
    biquadHighPass = 1,
    biquadLowPass = 2,
    biquadPeak = 3,
    biquadLowShelf = 4,
    biquadHighShelf = 5
};

// Coefficients already divided by a0.
struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// One filter row {type, Hz, Q or shelf slope, dB}.
struct FilterRow
{
    double type, hz, q, db;
};

// Designs one row at sample rate fs. Type 0, or a frequency of 0 or less, gives identity.
BiquadCoeffs designBiquad (double type, double hz, double qOrSlope, double gainDb, double fs) noexcept;
inline BiquadCoeffs designBiquad (const FilterRow& r, double fs) noexcept { return designBiquad (r.type, r.hz, r.q, r.db, fs); }

// Designs one row at 48000 Hz and carries it to fs by the bilinear frequency warp
// (the 48 kHz design's analogue prototype re-discretised at fs). Equals designBiquad at 48000 Hz.
BiquadCoeffs designBiquadAt48 (double type, double hz, double qOrSlope, double gainDb, double fs) noexcept;

// Two state values of one section on one channel.
struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    double process (const BiquadCoeffs& c, double x) noexcept
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void flushDenormals() noexcept
    {
        if (std::abs (s1) < 1e-20) s1 = 0.0;
        if (std::abs (s2) < 1e-20) s2 = 0.0;
    }
};
} // namespace rkamp
