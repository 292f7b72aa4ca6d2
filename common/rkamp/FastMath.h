#pragma once
// Inline exp and log in double precision, within a few units in the last place of
// std::exp / std::log, for hot loops: no library call, no branch on the common path,
// so loops over several detectors can be vectorised.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace rkamp::fastmath
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

inline double fromBits (std::uint64_t u) noexcept
{
    double x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

// exp (x) for |x| <= 700 (callers clamp or check). Cody-Waite reduction to |r| <= ln2 / 2,
// then the Taylor series to r^12 (truncation below 2e-16).
inline double expCore (double x) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;   // 32 significant bits: n ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0;          // 1.5 * 2^52: adding it rounds to an integer
    const double t = x * log2e + shifter;
    const double n = t - shifter;
    const double r = (x - n * ln2Hi) - n * ln2Lo;

    // Taylor coefficients 1/i!, summed by Estrin's scheme to keep the dependency chain short.
    const double r2 = r * r, r4 = r2 * r2;
    const double p01 = 1.0 + r, p23 = 0.5 + r * (1.0 / 6.0);
    const double p45 = 1.0 / 24.0 + r * (1.0 / 120.0), p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0), pAB = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double p0to3 = p01 + r2 * p23, p4to7 = p45 + r2 * p67;
    const double p8to12 = (p89 + r2 * pAB) + r4 * (1.0 / 479001600.0);
    const double p = p0to3 + r4 * (p4to7 + r4 * p8to12);

    // 2^n from the integer held in t's low mantissa bits.
    const std::uint64_t k = bitsOf (t) - bitsOf (shifter);
    return p * fromBits ((k + 1023u) << 52);
}

inline double exp (double x) noexcept
{
    if (! (std::abs (x) <= 700.0))
        return std::exp (x);
    return expCore (x);
}

// log (x) for positive normal x: x = m 2^e with m in [sqrt 0.5, sqrt 2), then
// log m = 2 atanh s, s = (m - 1) / (m + 1), by its series to s^21.
inline double logCore (double x) noexcept
{
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr std::uint64_t sqrtHalf = 0x3fe6a09e667f3bcdull;
    const std::uint64_t u = bitsOf (x) + (0x3ff0000000000000ull - sqrtHalf);
    // the exponent field as a double through 2^52 + field (no integer conversion, so it vectorises)
    const double e = fromBits ((u >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0);
    const double m = fromBits ((u & 0x000fffffffffffffull) + sqrtHalf);

    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    double p = 2.0 / 21.0;
    p = p * z + 2.0 / 19.0;
    p = p * z + 2.0 / 17.0;
    p = p * z + 2.0 / 15.0;
    p = p * z + 2.0 / 13.0;
    p = p * z + 2.0 / 11.0;
    p = p * z + 2.0 / 9.0;
    p = p * z + 2.0 / 7.0;
    p = p * z + 2.0 / 5.0;
    p = p * z + 2.0 / 3.0;
    // log m = f - s f + s z p: the large part f is exact.
    const double logM = f - s * (f - z * p);
    return e * ln2Hi + (logM + e * ln2Lo);
}

inline double log (double x) noexcept
{
    if (! (x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308))
        return std::log (x);
    return logCore (x);
}

// log (1 + e) for e in [0, 1]: the rounding of 1 + e is put back, so small e keep their precision.
inline double log1pUnit (double e) noexcept
{
    const double w = 1.0 + e;
    return logCore (w) + (e - (w - 1.0));
}

// Tables for expByTable and log1pByTable, worked out at compile time in long double
// (64-bit significand), each value split into a double and the double of what it lacks.
namespace tables
{
inline constexpr long double ln2L = 0.693147180559945309417232121458176568L;

// exp (x) by its series; for |x| < 1 forty terms leave nothing a long double keeps.
constexpr long double expSeriesL (long double x)
{
    long double term = 1.0L, sum = 1.0L;
    for (int i = 1; i < 40; ++i)
    {
        term *= x / (long double) i;
        sum += term;
    }
    return sum;
}

// log (c) = 2 atanh ((c - 1) / (c + 1)) for c in [1, 2].
constexpr long double logSeriesL (long double c)
{
    const long double s = (c - 1.0L) / (c + 1.0L), z = s * s;
    long double power = s, sum = 0.0L;
    for (int k = 0; k < 40; ++k)
    {
        sum += power / (long double) (2 * k + 1);
        power *= z;
    }
    return 2.0L * sum;
}

// 2^(j/64), j = 0..63.
struct TwoToSixtyFourths
{
    double hi[64] {}, lo[64] {};
};

constexpr TwoToSixtyFourths makeTwoTo()
{
    TwoToSixtyFourths t;
    for (int j = 0; j < 64; ++j)
    {
        const long double v = expSeriesL (ln2L * (long double) j / 64.0L);
        t.hi[j] = (double) v;
        t.lo[j] = (double) (v - (long double) t.hi[j]);
    }
    return t;
}

// c = 1 + j/128, j = 0..128: log (c) and 1 / c.
struct LogKnots
{
    double hi[129] {}, lo[129] {}, inv[129] {};
};

constexpr LogKnots makeLogKnots()
{
    LogKnots t;
    for (int j = 0; j <= 128; ++j)
    {
        const long double c = 1.0L + (long double) j / 128.0L;
        const long double v = logSeriesL (c);
        t.hi[j] = (double) v;
        t.lo[j] = (double) (v - (long double) t.hi[j]);
        t.inv[j] = (double) (1.0L / c);
    }
    return t;
}

inline constexpr TwoToSixtyFourths twoTo = makeTwoTo();
inline constexpr LogKnots logKnots = makeLogKnots();
} // namespace tables

// exp (x) for |x| <= 700, within 0.51 units in the last place (see FastMathTest), with no
// division: x = (64 k + j) ln2/64 + r, |r| <= ln2/128, exp x = 2^k 2^(j/64) exp r, exp r by
// its series to r^6 (truncation below 3e-20). Any other x, infinities and NaN among them,
// gets std::exp's value.
inline double expByTable (double x) noexcept
{
    if (! (std::abs (x) <= 700.0))
        return std::exp (x);
    constexpr double toSteps = 92.332482616893656;            // 64 / ln2
    constexpr double stepHi = 6.93147180369123816490e-01 / 64; // 32 significant bits: n stepHi is exact
    constexpr double stepLo = 1.90821492927058770002e-10 / 64;
    constexpr double shifter = 6755399441055744.0;            // 1.5 * 2^52: adding it rounds to an integer
    const double t = x * toSteps + shifter;
    const double n = t - shifter;
    const double r = (x - n * stepHi) - n * stepLo;
    const std::int64_t k = (std::int64_t) (bitsOf (t) - bitsOf (shifter));
    const int j = (int) (k & 63);

    const double r2 = r * r;
    const double p = r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0)));
    // 2^k put into the table's values, beside the polynomial rather than after it
    const std::uint64_t scale = (std::uint64_t) (k >> 6) << 52;
    const double hi = fromBits (bitsOf (tables::twoTo.hi[j]) + scale), lo = tables::twoTo.lo[j] * fromBits (scale + bitsOf (1.0));
    return hi + (lo + hi * p);
}

// log (1 + e) for e in [0, 1], within 1.2 units in the last place, with no division: e near
// a knot j/128, log (1 + e) = log c + log1p (r), c = 1 + j/128, r = (e - j/128) / c, |r| <= 1/256,
// log1p (r) by its series to r^7 (truncation below 7e-21). e - j/128 is exact. Any other e,
// -0, infinities and NaN among them, gets std::log1p's value.
inline double log1pByTable (double e) noexcept
{
    // one comparison: as unsigned integers the bits of +0 .. 1 come below those of every other
    // double, so nothing else reaches the table
    if (bitsOf (e) > bitsOf (1.0))
        return std::log1p (e);
    constexpr double shifter = 52776558133248.0;   // 1.5 * 2^45: adding it rounds to a multiple of 1/128
    const double t = e + shifter;
    const double knot = t - shifter;
    const int j = (int) (bitsOf (t) - bitsOf (shifter));
    const double r = (e - knot) * tables::logKnots.inv[j];

    const double r2 = r * r, r4 = r2 * r2;
    const double p = r + r2 * (((-0.5 + r * (1.0 / 3.0)) + r2 * (-0.25 + r * 0.2)) + r4 * (-1.0 / 6.0 + r * (1.0 / 7.0)));
    return tables::logKnots.hi[j] + (tables::logKnots.lo[j] + p);
}

// A phase in turns: returns it, then moves it by step, wrapped into [0, 1).
inline double stepTurns (double& phase, double step) noexcept
{
    const double t = phase;
    phase += step;
    if (phase >= 1.0)
        phase -= 1.0;
    return t;
}

// sin (2 pi r) for r in [-0.25, 0.25] by the Taylor series to x^21 (truncation below 2e-18);
// T is double or a vector of doubles.
template <typename T>
inline T sinQuarter (T r) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    const T x = r * twoPi, z = x * x;
    T p = T {} + 1.0 / 51090942171709440000.0;   // 1/21!, then 1/19!, 1/17!, ... with alternating signs
    p = p * z - 1.0 / 121645100408832000.0;
    p = p * z + 1.0 / 355687428096000.0;
    p = p * z - 1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    return x + x * (z * p);
}

// sin (2 pi t) for a phase t in [0, 1] turns, within a few units in the last place of std::sin:
// folded into a quarter turn either side of 0.
inline double sinTurns (double t) noexcept
{
    return sinQuarter (t < 0.25 ? t : (t < 0.75 ? 0.5 - t : t - 1.0));
}

// The same for phases side by side, two at a time.
inline void sinTurns (double* v, int n) noexcept
{
    typedef double Pair __attribute__ ((vector_size (16)));
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        Pair t;
        std::memcpy (&t, v + i, sizeof t);
        const Pair r = t < 0.25 ? t : (t < 0.75 ? 0.5 - t : t - 1.0);
        const Pair y = sinQuarter (r);
        std::memcpy (v + i, &y, sizeof y);
    }
    for (; i < n; ++i)
        v[i] = sinTurns (v[i]);
}

inline constexpr double invLn10 = 0.43429448190325182765;

inline double log10 (double x) noexcept
{
    return log (x) * invLn10;
}
} // namespace rkamp::fastmath
