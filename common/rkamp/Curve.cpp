/*
 * Evaluates the triode model's currents and builds Curve tables. buildStage bisects for the idle
 * cathode current, then for each of the 8193 inputs from -12 V in 3/1024 V steps bisects grid and
 * plate voltages. It shifts the table so that an input of 0 reads 0. buildPushPull tabulates an
 * odd difference of two mirrored side currents. Both end with fillIntegral, which integral()
 * needs.
 */
#include "rkamp/Curve.h"

namespace rkamp
{
namespace
{
double softplus (double z) noexcept
{
    // Above 30, log (1 + e^z) equals z to double precision, and exp would overflow past about 709.
    return z > 30.0 ? z : std::log (1.0 + std::exp (z));
}
} // namespace

double TriodeModel::cathodeCurrent (double vpk, double vgk) const noexcept
{
    const double e = softplus (kp * (vpk / mu + vgk)) / kp;
    // Zero or NaN gives no current instead of pow on a non-positive base.
    if (! (e > 0.0))
        return 0.0;
    return plateK * std::pow (e, plateExponent);
}

double TriodeModel::gridCurrent (double vgk) const noexcept
{
    return gridK * std::pow (softplus (gridKg * vgk) / gridKg, gridExponent) + gridLeak;
}

void Curve::fillIntegral() noexcept
{
    const double halfStep = step / 2.0;
    integralTable[0] = 0.0;
    // Trapezoid rule: each step adds the mean of its two end values times step.
    for (int k = 0; k < lastPoint; ++k)
        integralTable[k + 1] = integralTable[k] + (table[k] + table[k + 1]) * halfStep;
    for (int k = 0; k < lastPoint; ++k)
        halfRise[k] = 0.5 * (table[k + 1] - table[k]) * step;
    halfRise[lastPoint] = 0.0;
}

void buildStage (Curve& c, const TriodeModel& m, double ra, double rk, double rg, double bPlus) noexcept
{
    // Solves o = Ik (bPlus - (ra + rk) o, -rk o) by bisection; hi is the current with the valve
    // shorted.
    double lo = 0.0, hi = bPlus / (ra + rk);
    for (int it = 0; it < 80; ++it)
    {
        const double o = 0.5 * (lo + hi);
        if (o < m.cathodeCurrent (bPlus - (ra + rk) * o, -rk * o))
            lo = o;
        else
            hi = o;
    }
    const double vk = rk * (0.5 * (lo + hi));

    c.start = -12.0;
    c.step = 3.0 / 1024.0;
    c.invStep = 1024.0 / 3.0;

    auto solve = [&] (double x, double& vp, double& ig)
    {
        // The grid bracket reaches at least 1 V below x, since grid current can only pull the grid
        // down.
        double gl = x > -50.0 ? -51.0 : x - 1.0, gh = x;
        for (int it = 0; it < 70; ++it)
        {
            const double b = 0.5 * (gl + gh);
            if (b + rg * m.gridCurrent (b - vk) - x > 0.0)
                gh = b;
            else
                gl = b;
        }
        const double vg = 0.5 * (gl + gh);
        ig = m.gridCurrent (vg - vk);

        double pl = -100.0, ph = 430.0;
        for (int it = 0; it < 70; ++it)
        {
            const double d = 0.5 * (pl + ph);
            if (d + ra * (m.cathodeCurrent (d - vk, vg - vk) - ig) - bPlus > 0.0)
                ph = d;
            else
                pl = d;
        }
        vp = 0.5 * (pl + ph);
    };

    for (int k = 0; k < Curve::numPoints; ++k)
        solve (-12.0 + k * c.step, c.table[k], c.gridTable[k]);

    // vp0 is the idle plate voltage; it is kept in bias after the tables are shifted.
    double vp0 = 0.0, ig0 = 0.0;
    solve (0.0, vp0, ig0);
    for (int k = 0; k < Curve::numPoints; ++k)
    {
        c.table[k] -= vp0;
        c.gridTable[k] -= ig0;
    }
    c.bias = vp0;
    c.fillIntegral();
}

void buildPushPull (Curve& c) noexcept
{
    auto side = [] (double d)
    {
        const double t = d > 0.0 ? d / (1.0 + 0.25 * d) : d;
        const double z = (t + 66.0) / 1.5;
        const double u = z > 30.0 ? 1.5 * z : 1.5 * std::log (1.0 + std::exp (z));
        const double i = 0.00056 * u * std::sqrt (u);
        return i / std::pow (std::pow (4.0 * i, 4.0) + 1.0, 0.25);
    };

    c.start = -400.0;
    // 8192 steps of 0.09765625 span 800, so the table covers -400 to +400; invStep is 1 / step.
    c.step = 0.09765625;
    c.invStep = 10.24;
    for (int k = 0; k < Curve::numPoints; ++k)
    {
        const double x = -400.0 + k * c.step;
        c.table[k] = side (x - 45.0) - side (-45.0 - x);
        c.gridTable[k] = 0.0;
    }
    // The table is odd, so dividing by its top value makes it run from -1 to +1.
    const double norm = c.table[Curve::lastPoint];
    for (int k = 0; k < Curve::numPoints; ++k)
        c.table[k] /= norm;
    c.bias = 0.0;
    c.fillIntegral();
}
} // namespace rkamp
