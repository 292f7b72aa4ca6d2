// The inline exp and log stay within a few units in the last place of the library's.
#include "rkamp/FastMath.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double ulp = std::numeric_limits<double>::epsilon();

double relativeError (double got, long double want)
{
    return (double) (std::fabs ((long double) got - want) / std::fabs (want));
}
} // namespace

TEST (FastMath, ExpIsWithinThreeUlpOverItsRange)
{
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> wide (-700.0, 700.0), narrow (-1.0, 1.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        // The compressor's arguments lie in -25 .. 6; cover those densely and the whole range too.
        for (const double x : { wide (random), narrow (random), 25.0 * narrow (random) })
            worst = std::max (worst, relativeError (rkamp::fastmath::exp (x), std::exp ((long double) x)));
    }
    EXPECT_LT (worst, 3.0 * ulp);
    EXPECT_EQ (rkamp::fastmath::exp (0.0), 1.0);
}

TEST (FastMath, LogIsWithinTwoUlpFromTinyToHuge)
{
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> decades (-307.0, 307.0), nearOne (-0.01, 0.01);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const double x = std::pow (10.0, decades (random));
        worst = std::max (worst, relativeError (rkamp::fastmath::log (x), std::log ((long double) x)));
        // Near 1 the result is small: relative accuracy there is the hard case.
        const double y = 1.0 + nearOne (random);
        if (y != 1.0)
            worst = std::max (worst, relativeError (rkamp::fastmath::log (y), std::log ((long double) y)));
    }
    EXPECT_LT (worst, 2.0 * ulp);
    EXPECT_EQ (rkamp::fastmath::log (1.0), 0.0);
    EXPECT_NEAR (rkamp::fastmath::log10 (1e-20), -20.0, 20.0 * 2.0 * ulp);
}

TEST (FastMath, OutOfRangeArgumentsBehaveLikeTheLibrary)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (rkamp::fastmath::exp (-inf), 0.0);
    EXPECT_EQ (rkamp::fastmath::exp (inf), inf);
    EXPECT_EQ (rkamp::fastmath::exp (800.0), inf);
    EXPECT_TRUE (std::isnan (rkamp::fastmath::exp (nan)));
    EXPECT_EQ (rkamp::fastmath::log (0.0), -inf);
    EXPECT_TRUE (std::isnan (rkamp::fastmath::log (-1.0)));
    EXPECT_TRUE (std::isnan (rkamp::fastmath::log (nan)));
    EXPECT_EQ (rkamp::fastmath::log (inf), inf);
    EXPECT_NEAR (rkamp::fastmath::log (4.9e-324), std::log (4.9e-324), 1e-12);
}

TEST (FastMath, SineOfAPhaseAndLogOfOnePlusAreWithinAFewUlp)
{
    // The chorus and plate LFOs take sin (2 pi phase) for phases in [0, 1); the fuzz takes
    // log (1 + e) for e in [1e-3, 1].
    std::mt19937_64 random (13);
    std::uniform_real_distribution<double> phase (0.0, 1.0), decades (-3.0, 0.0);
    double worstSin = 0.0, worstLog = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const double t = phase (random);
        const long double want = std::sin (2.0L * 3.141592653589793238462643383279502884L * t);
        // Against the exact sine, measured on the scale of the result's size near 1.
        worstSin = std::max (worstSin, (double) std::fabs (rkamp::fastmath::sinTurns (t) - want));
        const double e = std::pow (10.0, decades (random));
        worstLog = std::max (worstLog, relativeError (rkamp::fastmath::log1pUnit (e), std::log1p ((long double) e)));
    }
    EXPECT_LT (worstSin, 4.0 * ulp);
    EXPECT_LT (worstLog, 3.0 * ulp);
    EXPECT_EQ (rkamp::fastmath::sinTurns (0.0), 0.0);
    EXPECT_EQ (rkamp::fastmath::sinTurns (0.5), 0.0);
    EXPECT_NEAR (rkamp::fastmath::sinTurns (0.25), 1.0, ulp);
}

TEST (FastMath, SinesOfManyPhasesAreTheSameNumbersAsOneAtATime)
{
    // The fold's edges, then random phases; an odd count leaves one for the single path.
    std::vector<double> t { 0.0, 0.25, 0.2499999999999999, 0.75, 0.7500000000000001, 0.5, 0.9999999999999999 };
    std::mt19937_64 random (17);
    std::uniform_real_distribution<double> phase (0.0, 1.0);
    while (t.size() < 1001)
        t.push_back (phase (random));
    std::vector<double> v = t;
    rkamp::fastmath::sinTurns (v.data(), (int) v.size());
    for (size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ (v[i], rkamp::fastmath::sinTurns (t[i])) << "phase " << t[i];
}

namespace
{
// Distance from the exact value in units in the last place of a double of its size.
double ulpsFrom (double got, long double want)
{
    int exponent = 0;
    std::frexp ((double) want, &exponent);
    return (double) (std::fabs ((long double) got - want) / std::ldexp (1.0L, exponent - 53));
}
} // namespace

TEST (FastMath, TableExpIsWithinSixTenthsOfAnUlpOverItsWholeRange)
{
    // Every argument the fuzz gives it lies in -40 .. 0; the function claims -700 .. 700.
    std::mt19937_64 random (19);
    std::uniform_real_distribution<double> whole (-700.0, 700.0), fuzz (-40.0, 0.0);
    double worst = 0.0;
    auto check = [&] (double x) { worst = std::max (worst, ulpsFrom (rkamp::fastmath::expByTable (x), std::exp ((long double) x))); };
    for (int i = 0; i < 1000000; ++i)
    {
        check (whole (random));
        check (fuzz (random));
    }
    // the ends, and either side of the points where the reduction picks its next step (ln2 / 64)
    for (const double x : { -700.0, 700.0, -40.0, 0.0, -1e-300, 1e-300 })
        check (x);
    for (int n = -3000; n <= 3000; ++n)
    {
        const double mid = (n + 0.5) * 0.693147180559945309417232L / 64.0L;
        check (std::nextafter (mid, -1e9));
        check (std::nextafter (mid, 1e9));
    }
    EXPECT_LT (worst, 0.6);
    EXPECT_EQ (rkamp::fastmath::expByTable (0.0), 1.0);
}

TEST (FastMath, TableLog1pIsWithinOneAndAHalfUlpOverZeroToOne)
{
    // The fuzz takes log (1 + e) for e in [1e-3, 1]; the function claims [0, 1].
    std::mt19937_64 random (23);
    std::uniform_real_distribution<double> whole (0.0, 1.0), decades (-300.0, 0.0);
    double worst = 0.0, worstAbsolute = 0.0;
    auto check = [&] (double e) {
        const long double want = std::log1p ((long double) e);
        const double got = rkamp::fastmath::log1pByTable (e);
        if (e > 0.0)
            worst = std::max (worst, ulpsFrom (got, want));
        worstAbsolute = std::max (worstAbsolute, (double) std::fabs ((long double) got - want));
    };
    for (int i = 0; i < 1000000; ++i)
    {
        check (whole (random));
        check (std::pow (10.0, decades (random)));
    }
    // the ends, and either side of the midpoints between knots (multiples of 1/128)
    for (const double e : { 0.0, 1.0, 1e-3, std::nextafter (1.0, 0.0), 4.9e-324 })
        check (e);
    for (int k = 0; k < 128; ++k)
    {
        const double mid = (k + 0.5) / 128.0;
        check (std::nextafter (mid, 0.0));
        check (mid);
        check (std::nextafter (mid, 1.0));
    }
    EXPECT_LT (worst, 1.5);
    // Added to u - ln 2 in the fuzz, what counts is the error against ln 2's last place (1.1e-16).
    EXPECT_LT (worstAbsolute, 6e-17);
    EXPECT_EQ (rkamp::fastmath::log1pByTable (0.0), 0.0);
}

TEST (FastMath, TableFunctionsTakeAnyDouble)
{
    // Outside its range (exp -700 .. 700, log1p 0 .. 1) each gives what the library gives.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
    const double smallest = std::numeric_limits<double>::min();
    struct Case
    {
        double x, exp, log1p;
    };
    const Case cases[] = {
        { inf, inf, inf },
        { -inf, 0.0, nan },
        { huge, inf, 709.782712893384 },
        { -huge, 0.0, nan },
        { 1e300, inf, 690.7755278982137 },
        { -1e300, 0.0, nan },
        { std::nextafter (700.0, inf), 1.0142320547351199e304, 6.55250788703459 },
        { std::nextafter (-700.0, -inf), 9.85967654375865e-305, nan },
        { 701.0, 2.7569685642268427e304, 6.553933404025811 },
        { -701.0, 3.6271722970495225e-305, nan },
        { std::nextafter (1.0, inf), 2.718281828459046, 0.6931471805599454 },
        { 1.5, 4.4816890703380645, 0.9162907318741551 },
        { 129.0, 1.0567887114362587e56, 4.867534450455582 },
        { -0.5, 0.6065306597126334, -0.6931471805599453 },
        { -1.0, 0.36787944117144233, -inf },
        { -2.0, 0.1353352832366127, nan },
        { -tiny, 1.0, -tiny },
        { -smallest, 1.0, -smallest },
        { -0.0, 1.0, -0.0 },
        { tiny, 1.0, tiny },
        { smallest, 1.0, smallest },
    };
    // within two units in the last place; zeros with their sign
    auto near = [] (double got, double want) {
        if (std::isnan (want) || want == 0.0)
            return std::isnan (want) ? std::isnan (got) : got == 0.0 && std::signbit (got) == std::signbit (want);
        return got == want || std::fabs (got - want) <= 2.0 * ulp * std::fabs (want);
    };
    for (const Case& c : cases)
    {
        EXPECT_PRED2 (near, rkamp::fastmath::expByTable (c.x), c.exp) << "exp of " << c.x;
        EXPECT_PRED2 (near, rkamp::fastmath::log1pByTable (c.x), c.log1p) << "log1p of " << c.x;
    }

    // NaN in gives NaN out, whatever its sign and payload, quiet or signalling.
    for (const std::uint64_t bits : { 0x7ff8000000000000ull, 0x7ff8000012345678ull, 0xfff8000012345678ull, 0x7fffffffffffffffull,
                                      0xffffffffffffffffull, 0x7ff0000000000001ull, 0xfff4000000000000ull, 0x7ff0000080000000ull })
    {
        double x;
        std::memcpy (&x, &bits, sizeof x);
        EXPECT_TRUE (std::isnan (rkamp::fastmath::expByTable (x))) << std::hex << bits;
        EXPECT_TRUE (std::isnan (rkamp::fastmath::log1pByTable (x))) << std::hex << bits;
    }
}
