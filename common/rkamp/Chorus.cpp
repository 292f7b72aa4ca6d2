/*
 * Runs one chorus voice. prepare must come before setSpeed, because the increment and depth use
 * the rate. Samples then go through process one at a time, or through sweep and then processAt for
 * a block; both read the line at 7 ms plus a sine-swept depth.
 */
#include "rkamp/Chorus.h"

#include "rkamp/Assert.h"
#include "rkamp/FastMath.h"

#include <cmath>

namespace rkamp
{
void ChorusVoice::prepare (double voiceRate)
{
    rate = voiceRate > 0.0 ? voiceRate : 48000.0;
    // The line holds 10 ms plus a margin, enough for the longest read of 7 ms plus 3 ms of depth
    // and its next tap.
    line.setSize ((int) std::ceil (0.01 * rate) + 11);
    phase = 0.0;
    low = 0.0;
    lowCoeff = std::exp (-2.0 * M_PI * 7000.0 / rate);
    depthCoeff = 1.0 - std::exp (-1.0 / (0.05 * rate));
    snap = true;
}

void ChorusVoice::setSpeed (double chorusSpeed) noexcept
{
    double s = chorusSpeed / 10.0;
    s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    increment = 0.15 * std::pow (100.0 / 3.0, s) / rate;
    targetDepth = std::pow (0.2, s) * 0.003 * rate;
    if (snap)
    {
        snap = false;
        // Only the first speed after prepare sets the depth at once; later depths glide with a 50
        // ms time constant.
        depth = targetDepth;
    }
}

double ChorusVoice::process (double x, double m) noexcept
{
    depth += (targetDepth - depth) * depthCoeff;
    const double s = fastmath::sinTurns (fastmath::stepTurns (phase, increment));
    return processAt (x, depth * s + 0.007 * rate, m);
}

void ChorusVoice::sweep (double* delays, int n) noexcept
{
    RKAMP_ASSERT (n >= 0 && n <= maxSweep);
    double depths[maxSweep];
    for (int i = 0; i < n; ++i)
    {
        depth += (targetDepth - depth) * depthCoeff;
        depths[i] = depth;
        delays[i] = fastmath::stepTurns (phase, increment);
    }
    fastmath::sinTurns (delays, n);
    for (int i = 0; i < n; ++i)
        delays[i] = depths[i] * delays[i] + 0.007 * rate;
}

double ChorusVoice::processAt (double x, double d, double m) noexcept
{
    line.push ((float) x);
    int i = 1;
    double f = 0.0;
    if (d > 1.0)
    {
        i = (int) d;
        f = d - i;
    }
    const float a = line.at (i);
    const float diff = line.at (i + 1) - a;
    const double wet = (float) (a + f * diff);
    low = wet + (low - wet) * lowCoeff;
    // A mix m of 0 returns x unchanged; an m of 1 returns 0.7296 (x + low).
    return x + (0.7296 * x + 0.7296 * low - x) * m;
}
} // namespace rkamp
