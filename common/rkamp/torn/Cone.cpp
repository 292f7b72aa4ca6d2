/*
 * Adds a level-dependent buzz to a mono signal and keeps its weighted loudness level. An envelope
 * follower sets an amount m, held with a slow decay. A clipped, band-passed copy of the driven
 * input (buzz) is scaled by m and added. Both dry and buzz pass through the two-section loudness
 * weighting, and running powers of each and their cross-product set a correcting gain. prepare
 * must run before process, and it calls reset.
 */
#include "rkamp/torn/Cone.h"

#include <algorithm>
#include <cmath>

namespace torn
{
namespace
{
float clamp01 (double v) noexcept { return static_cast<float> (std::clamp (v, 0.0, 1.0)); }
} // namespace

void Cone::prepare (double hostRate) noexcept
{
    // A non-finite or non-positive host rate falls back to 48 kHz.
    rate = (std::isfinite (hostRate) && hostRate > 0.0) ? hostRate : 48000.0;
    const double fs = rate;
    const double level = shapeLevel, hold = shapeHold;
    // At shapeLevel 0 the threshold is 10^(-0.3) ≈ 0.50 and the depth is 10^(-1.5) ≈ 0.032.
    const double t = std::pow (10.0, (-28.0 * level - 6.0) / 20.0);
    const double k = std::pow (10.0, (22.0 * level - 30.0) / 20.0);
    const double d = 15.848933;
    thresholdT = static_cast<float> (t);
    depthK = static_cast<float> (k);
    driveD = static_cast<float> (d);
    // Below this amount the added buzz (depth × drive × m) stays under 0.001, so process gates it
    // off.
    floorW = static_cast<float> (0.001 / (k * d));

    // One-pole coefficient 1 − e^(−1/(τ·fs)); at 48 kHz a τ of 0.8 ms gives ≈ 0.026 per sample.
    attack = static_cast<float> (1.0 - std::exp (-1.0 / (0.0008 * fs)));
    release = static_cast<float> (1.0 - std::exp (-1.0 / (0.01 * fs)));
    holdDecay = static_cast<float> (std::exp (-1.0 / ((0.02 + 0.58 * hold) * fs)));
    c1 = clamp01 (1.0 - std::exp (-2.0 * M_PI * 4200.0 / fs));
    c2 = clamp01 (1.0 - std::exp (-2.0 * M_PI * 320.0 / fs));
    c3 = static_cast<float> (1.0 - std::exp (-1.0 / fs));

    {
        // High shelf of the loudness weighting.
        const double w0 = 10568.129191116848 / fs;
        const double c = std::cos (w0), s = std::sin (w0);
        const double A = 1.2589109179631686;
        const double beta = 2.244023990926272 * s / 1.4142;
        const double a0 = (A + 1.0) - (A - 1.0) * c + beta;
        Section& h = weighting[0];
        h.b0 = static_cast<float> (A * ((A + 1.0) + (A - 1.0) * c + beta) / a0);
        h.b1 = static_cast<float> (-2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0);
        h.b2 = static_cast<float> (A * ((A + 1.0) + (A - 1.0) * c - beta) / a0);
        h.a1 = static_cast<float> (2.0 * ((A - 1.0) - (A + 1.0) * c) / a0);
        h.a2 = static_cast<float> (((A + 1.0) - (A - 1.0) * c - beta) / a0);
    }
    {
        // High-pass of the loudness weighting.
        const double w0 = 239.57785576275765 / fs;
        const double c = std::cos (w0);
        const double alpha = std::sin (w0) / 1.0006;
        const double a0 = 1.0 + alpha;
        Section& h = weighting[1];
        h.b0 = static_cast<float> (0.5 * (1.0 + c) / a0);
        h.b1 = static_cast<float> (-(1.0 + c) / a0);
        h.b2 = h.b0;
        h.a1 = static_cast<float> (-2.0 * c / a0);
        h.a2 = static_cast<float> ((1.0 - alpha) / a0);
    }

    reset();
}

void Cone::reset() noexcept
{
    envelope = held = p1 = p2 = buzz = 0.0f;
    chainY = {};
    chainZ = {};
    pyy = pyz = pzz = 0.0f;
}

float Cone::process (float x) noexcept
{
    const float a = std::fabs (x);
    envelope += (a - envelope) * (a > envelope ? attack : release);

    // m rises from 0 at the threshold to 1 at twice the threshold.
    float m = envelope > thresholdT ? std::fmin ((envelope - thresholdT) / thresholdT, 1.0f) : 0.0f;
    // The negated test also catches a NaN m, so that case decays from the held value too.
    if (! (m > held))
        m = holdDecay * held;
    held = m;

    const float u = std::clamp (driveD * x, -1.0f, 1.0f);
    p1 += (u - p1) * c1;
    p2 += (p1 - p2) * c2;
    buzz = p1 - p2;

    float e = 0.0f;
    if (m < floorW)
    {
        m = 0.0f;
        held = 0.0f;
    }
    else
    {
        e = depthK * buzz * m;
    }

    // The powers are updated even while gated, so they are current when the buzz starts.
    const float y = chainY.run (weighting, x);
    const float z = chainZ.run (weighting, buzz);
    pyy += (y * y - pyy) * c3;
    pyz += (y * z - pyz) * c3;
    pzz += (z * z - pzz) * c3;

    if (m == 0.0f)
        return x;

    const float k = depthK * m;
    // Mean power of y + k·z, expanded as pyy + 2k·pyz + k²·pzz.
    const float s = pyy + 2.0f * k * pyz + k * k * pzz;
    float c = 0.0f;
    if (s > 1e-12f)
    {
        const float g = std::sqrt (pyy / s);
        // The gain 1 + c is held between 0.25 and 2.
        c = g < 0.25f ? -0.75f : (g > 2.0f ? 1.0f : g - 1.0f);
    }
    // The correction fades in until m reaches 0.1; at m = 0.05 half of c applies.
    const float f = m / 0.1f;
    return (x + e) * (f < 1.0f ? 1.0f + c * f : 1.0f + c);
}

void Cone::flushDenormals() noexcept
{
    // Zeroes tiny filter and power states so they do not decay into denormals.
    auto flush = [] (float& v) { if (std::fabs (v) < 1e-20f) v = 0.0f; };
    flush (envelope);
    flush (p1);
    flush (p2);
    flush (pyy);
    flush (pyz);
    flush (pzz);
    for (Chain* ch : { &chainY, &chainZ })
        for (auto& sec : ch->s)
            for (float& v : sec)
                flush (v);
}
} // namespace torn
