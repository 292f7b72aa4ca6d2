/*
 * Runs a plate reverb on one input sample at a time, giving a left and a right output. prepare
 * scales every length from the reference rate to the host rate, sizes the lines and clears them.
 * Each sample, process pushes the input into the predelay line; front then reads the output taps,
 * runs the predelayed input through the bandwidth low-pass and four diffusers, and saves both tank
 * ends; half runs the left tank half and then the right one. The ahead path makes the same calls
 * but reads the predelay line closer to its write point, so outputs come out before their inputs
 * are fed. pendingIn, pendingEnd and pendingMod carry values from front to the halves, so the
 * order is front, half (0), then half (1).
 */
#include "rkamp/Plate.h"

#include "rkamp/Assert.h"
#include "rkamp/FastMath.h"
#include "rkamp/Isa.h"

#include <algorithm>
#include <cmath>

namespace rkamp
{
namespace
{
// Rounds a reference length to the host rate, never below 1. At 48000 Hz the scale is about 1.613,
// so 142 becomes 229.
int scaled (double scale, int v) noexcept { return std::max (1, (int) std::lround (scale * v)); }

// Reads the delayed value before pushing the new one; the line stores w, so the feedback goes
// through the delay.
double allpass (Line& line, int delay, double g, double x) noexcept
{
    const double d = line.at (delay);
    const double w = x + g * d;
    line.push ((float) w);
    return d - g * w;
}

// Indices into tank and tankLen, in the same order as plateTank.
enum { lMod, lDel1, lAp2, lDel2, rMod, rDel1, rAp2, rDel2 };
} // namespace

void Plate::prepare (double hostRate)
{
    // A zero, negative or NaN rate falls back to 48000, because the comparison is false for all of
    // them.
    rate = hostRate > 0.0 ? hostRate : 48000.0;
    scale = rate / referenceRate;
    // Each sample advances the phase by 0.8 / rate, so the modulation period in seconds is the
    // same at every rate.
    phaseStep = 0.8 / rate;
    // Both one-pole coefficients have the form 1 - exp(-k / rate), so their corners stay fixed in
    // hertz when the rate changes.
    bandCoeff = 1.0 - std::exp (-226210.4580984352 / rate);
    dampCoeff = 1.0 - std::exp (-31243.75624720515 / rate);
    modExcursion = 16.0 * scale;
    // At 48000 Hz this gives 576 - 4 = 572 samples. It is clamped to 1, which makes aheadLimit 0.
    predelay = (int) std::lround (0.012 * rate) - 4;
    if (predelay < 1)
        predelay = 1;
    preLine.setSize (predelay + 5);
    for (int j = 0; j < 4; ++j)
    {
        inLen[j] = scaled (scale, plateInAp[j]);
        inLines[j].setSize (inLen[j] + 3);
    }
    // Modulated reads reach up to tankLen + excursion, so every tank line gets this extra room. At
    // 48000 Hz, 16 * 1.613 rounds up to 26.
    const int room = (int) std::ceil (modExcursion);
    for (int j = 0; j < 8; ++j)
    {
        tankLen[j] = scaled (scale, plateTank[j]);
        tank[j].setSize (tankLen[j] + room + 5);
    }
    for (int j = 0; j < 7; ++j)
    {
        tapL[j] = scaled (scale, plateTapsL[j]);
        tapR[j] = scaled (scale, plateTapsR[j]);
    }
    clear();
}

void Plate::clear() noexcept
{
    preLine.clear();
    for (auto& l : inLines)
        l.clear();
    for (auto& l : tank)
        l.clear();
    bandState = dampL = dampR = 0.0;
    phase = 0.0;
}

RKAMP_ALWAYS_INLINE double Plate::modulation() noexcept
{
    return modExcursion * fastmath::sinTurns (fastmath::stepTurns (phase, phaseStep));
}

// The outputs, the input diffusers and the tank's two ends, before either half of the tank runs.
RKAMP_ALWAYS_INLINE void Plate::front (double pre, double& left, double& right) noexcept
{
    // Every tap is read before either half pushes, so both outputs come from the previous sample's
    // tank.
    left = 0.6 * ((double) tank[rDel1].at (tapL[1]) + tank[rDel1].at (tapL[0]) - tank[rAp2].at (tapL[2])
                  + tank[rDel2].at (tapL[3]) - tank[lDel1].at (tapL[4]) - tank[lAp2].at (tapL[5])
                  - tank[lDel2].at (tapL[6]));
    right = 0.6 * ((double) tank[lDel1].at (tapR[1]) + tank[lDel1].at (tapR[0]) - tank[lAp2].at (tapR[2])
                   + tank[lDel2].at (tapR[3]) - tank[rDel1].at (tapR[4]) - tank[rAp2].at (tapR[5])
                   - tank[rDel2].at (tapR[6]));

    bandState += (pre - bandState) * bandCoeff;

    double t = allpass (inLines[0], inLen[0], 0.75, bandState);
    t = allpass (inLines[1], inLen[1], 0.75, t);
    t = allpass (inLines[2], inLen[2], 0.625, t);
    pendingIn = allpass (inLines[3], inLen[3], 0.625, t);

    // Both ends are read before either half pushes, so each half is fed the other half's previous
    // end whichever half runs first.
    pendingEnd[0] = tank[lDel2].at (tankLen[lDel2]);
    pendingEnd[1] = tank[rDel2].at (tankLen[rDel2]);
}

// One half of the tank, fed by the other half's end; the right half closes the sample.
RKAMP_ALWAYS_INLINE void Plate::half (int side, double m) noexcept
{
    const int base = side == 0 ? lMod : rMod;
    const double x = pendingIn + decay * pendingEnd[1 - side];
    // The two halves read at opposite excursions of the same modulation.
    const double z = side == 0 ? tankLen[lMod] + m : tankLen[rMod] - m;
    double& damp = side == 0 ? dampL : dampR;

    Line& mod = tank[base];
    // A fractional read; a delay at or below 1 reads whole sample 1 instead.
    const double d = z <= 1.0 ? (double) mod.at (1) : (double) mod.frac (z);
    // A modulated all-pass with coefficient 0.7; its signs are the reverse of allpass().
    const double w = x - 0.7 * d;
    mod.push ((float) w);
    const double y = d + 0.7 * w;
    Line& del1 = tank[base + 1];
    del1.push ((float) y);
    const double r = del1.at (tankLen[base + 1]);
    damp += (r - damp) * dampCoeff;
    // decay scales the damped signal here, and also the cross feed in x.
    const double y2 = allpass (tank[base + 2], tankLen[base + 2], 0.5, decay * damp);
    tank[base + 3].push ((float) y2);

    if (side == 1)
    {
        // Tiny states are set to zero once per sample, after the second half has run.
        if (std::abs (bandState) < 1e-20) bandState = 0.0;
        if (std::abs (dampL) < 1e-20) dampL = 0.0;
        if (std::abs (dampR) < 1e-20) dampR = 0.0;
    }
}

void Plate::process (double u, double& left, double& right) noexcept
{
    // The push comes before the read at predelay, which is why aheadFront reads at predelay - 1 -
    // i.
    preLine.push ((float) u);
    const double m = modulation();
    front (preLine.at (predelay), left, right);
    half (0, m);
    half (1, m);
}

void Plate::startAhead (int n) noexcept
{
    // With i at most n - 1 <= predelay - 2, every predelay read in aheadFront stays at index 1 or
    // above.
    RKAMP_ASSERT (n >= 0 && n <= aheadLimit());
    // The phases in order, then the sines side by side.
    for (int i = 0; i < n; ++i)
        modAhead[i] = fastmath::stepTurns (phase, phaseStep);
    // The phases advance exactly as modulation() would advance them, so the sines match process
    // sample for sample.
    fastmath::sinTurns (modAhead, n);
    for (int i = 0; i < n; ++i)
        modAhead[i] *= modExcursion;
}

void Plate::ahead (int i, double& left, double& right) noexcept
{
    aheadFront (i, left, right);
    half (0, modAhead[i]);
    half (1, modAhead[i]);
}

void Plate::aheadFront (int i, double& left, double& right) noexcept
{
    // Sample i's push is still to come: the read lands i + 1 samples closer to the write.
    front (preLine.at (predelay - 1 - i), left, right);
    // Saved for the two aheadHalf calls that follow.
    pendingMod = modAhead[i];
}

void Plate::aheadHalf (int side) noexcept
{
    half (side, pendingMod);
}
} // namespace rkamp
