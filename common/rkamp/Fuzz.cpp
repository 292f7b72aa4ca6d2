#include "rkamp/Fuzz.h"

#include "rkamp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace rkamp
{
namespace
{
double clamp01 (double v) noexcept { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
} // namespace

void FuzzCore::prepare (double hostRate, const double (&params)[11]) noexcept
{
    for (int i = 0; i < 11; ++i)
        prm[i] = params[i];
    const double fs = hostRate > 0.0 ? hostRate : 48000.0;
    const double t4 = 1.0 / (4.0 * fs);
    h1 = std::exp (-2.0 * M_PI * prm[0] * t4);
    h2 = std::exp (-2.0 * M_PI * prm[1] * t4);
    toneCoeff = std::exp (-2.0 * M_PI * prm[8] * t4);
    dcCoeff = std::exp (-2.0 * M_PI * prm[9] * t4);
    biasCoeff = 1.0 - std::exp (-t4 / prm[6]);
    biasKeep = prm[7] * (1.0 - biasCoeff);
    biasTake = prm[7] * biasCoeff;
    invUp = 1.0 / prm[4];
    negInvDown = -1.0 / prm[5];
}

void FuzzCore::setControls (double fuzz, double vol) noexcept
{
    const double a = clamp01 (fuzz / 10.0);
    drive = std::pow (10.0, ((prm[3] - prm[2]) * a + prm[2]) / 20.0);
    const double v = clamp01 (vol / 10.0);
    volume = ((std::pow (81.0, v) - 1.0) / 80.0) * 0.9090909090909091;
}

double FuzzCore::run (State& s, double x, bool antiAlias) const noexcept
{
    const double u1 = h1 * (s.y1 + x - s.x1);
    s.x1 = x;
    s.y1 = u1;
    const double u2 = h2 * (s.y2 + u1 - s.z1);
    s.z1 = u1;
    s.y2 = u2;

    // drive minus the fed-back bias, the bias as the last step left it: (1 - c) b + c o from the
    // last sample's bias b and output o, so the product with o is all that waits on the last step
    const double v = (u2 * drive - biasKeep * s.lastBias) - biasTake * s.lastOut;
    const double up = prm[4], down = prm[5];
    // L^2 ln cosh(v / L), written so that it cannot overflow. u = |v / L| is the larger of v / up
    // and -v / down: the one with the sign that picks L is the one at or above zero.
    const double u = std::max (v * invUp, v * negInvDown);
    const double L = v >= 0.0 ? up : down;
    double F;
    // Beyond u = 20 the log1p term is below the rounding of u; for small e the
    // series is exact to double precision. A NaN takes the first branch and stays NaN.
    if (! (u < 20.0))
        F = L * L * (u - M_LN2);
    else
    {
        const double e = fastmath::expByTable (-2.0 * u);
        const double l = e < 1e-3 ? e * (1.0 - e * (0.5 - e * (1.0 / 3.0 - e * (0.25 - e * 0.2)))) : fastmath::log1pByTable (e);
        F = L * L * ((u - M_LN2) + l);
    }

    double o;
    if (! antiAlias)
        o = L * std::tanh (v / L);
    else if (std::abs (v - s.p) < 1e-9)
    {
        const double w = 0.5 * (v + s.p);
        const double Lw = w >= 0.0 ? up : down;
        o = Lw * std::tanh (w / Lw);
    }
    else
        // the reciprocal is ready before F, so only a product waits on it
        o = (F - s.A) * (1.0 / (v - s.p));
    s.p = v;
    s.A = F;

    s.lastOut = o;
    s.lastBias = s.bias;
    s.bias += biasCoeff * (o - s.bias);
    const double t = o + toneCoeff * (s.tone - o);
    s.tone = t;
    const double d = dcCoeff * (s.dcOut + t - s.dcIn);
    s.dcIn = t;
    s.dcOut = d;
    return d * volume;
}
} // namespace rkamp
