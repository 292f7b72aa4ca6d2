// The inline exp and log stay within a few units in the last place of the library's.
#include "rkamp/FastMath.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>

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
