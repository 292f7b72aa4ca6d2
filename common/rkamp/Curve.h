#pragma once
// Tabulated valve transfer curves with their running integral, for
// antiderivative anti-aliased evaluation.

#include "rkamp/Isa.h"

#include <cmath>

namespace rkamp
{
// Constants of the triode model shared by every preamp stage.
struct TriodeModel
{
    double mu = 103.2;
    double kp = 3.4;
    double plateExponent = 1.26;
    double plateK = 0.002242;
    double gridKg = 9.901;
    double gridExponent = 1.314;
    double gridK = 0.0006177;
    double gridLeak = 8.025e-8;

    // Cathode (space-charge) current in amperes.
    double cathodeCurrent (double vpk, double vgk) const noexcept;
    // Grid current in amperes.
    double gridCurrent (double vgk) const noexcept;
};

struct Curve
{
    static constexpr int lastPoint = 8192;
    static constexpr int numPoints = lastPoint + 1;

    double start = 0.0;
    double step = 1.0;
    double invStep = 1.0;
    double table[numPoints] {};
    double integralTable[numPoints] {};
    double gridTable[numPoints] {};
    double bias = 0.0;
    double halfRise[numPoints] {};   // 0.5 (table[i + 1] - table[i]) step, for integral()

    RKAMP_ALWAYS_INLINE double value (double x) const noexcept
    {
        const double h = (x - start) * invStep;
        if (! (h > 0.0))
            return table[0];
        if (h >= (double) lastPoint)
            return table[lastPoint];
        const int i = (int) h;
        return table[i] + (table[i + 1] - table[i]) * (h - i);
    }

    RKAMP_ALWAYS_INLINE double gridAt (double x) const noexcept
    {
        const double h = (x - start) * invStep;
        if (! (h > 0.0))
            return gridTable[0];
        if (h >= (double) lastPoint)
            return gridTable[lastPoint] + (h - lastPoint) * (gridTable[lastPoint] - gridTable[lastPoint - 1]);
        const int i = (int) h;
        return gridTable[i] + (gridTable[i + 1] - gridTable[i]) * (h - i);
    }

    // Exact integral of the piecewise-linear table from start, linear beyond both ends.
    RKAMP_ALWAYS_INLINE double integral (double x) const noexcept
    {
        const double h = (x - start) * invStep;
        if (! (h > 0.0))
            return (x - start) * table[0];
        if (h >= (double) lastPoint)
            return (x - (start + lastPoint * step)) * table[lastPoint] + integralTable[lastPoint];
        // In table steps: the product with step is taken off the path from x.
        const int i = (int) h;
        const double f = h - i;
        return (integralTable[i] + f * (table[i] * step)) + (f * f) * halfRise[i];
    }

    void fillIntegral() noexcept;
};

// Memory of one anti-aliased stage: previous input and the integral there.
struct AdaaState
{
    double p = 0.0;
    double fp = 0.0;

    void reset (const Curve& c) noexcept
    {
        p = 0.0;
        fp = c.integral (0.0);
    }

    RKAMP_ALWAYS_INLINE double process (const Curve& c, double x) noexcept
    {
        return processScaled (c, x, 1.0);
    }

    // process (c, x) scale, with the scale folded into the division beside the lookup.
    RKAMP_ALWAYS_INLINE double processScaled (const Curve& c, double x, double scale) noexcept
    {
        const double d = x - p;
        const double fx = c.integral (x);
        double y;
        if (__builtin_expect (std::abs (d) < 1e-6 * c.step, 0))
        {
            y = c.value (0.5 * (x + p)) * scale;
        }
        else
        {
            const double r = scale / d;   // issued before the table lookup finishes
            y = (fx - fp) * r;
        }
        p = x;
        fp = fx;
        return y;
    }
};

// Solves one common-cathode triode stage (plate load ra, cathode rk, grid source rg, supply bPlus)
// over -12 V .. +12 V of input.
void buildStage (Curve& c, const TriodeModel& m, double ra, double rk, double rg, double bPlus) noexcept;

// Push-pull power stage normalised to +-1 over -400 .. +400.
void buildPushPull (Curve& c) noexcept;
} // namespace rkamp
