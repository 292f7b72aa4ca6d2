/*
 * Runs the ping-pong delay one host sample at a time. Each step reads both lines at the gliding
 * time current. Then loop feeds the input plus the right echo through a lowpass, a DC blocker and
 * a soft clipper into the left line, while the left echo, scaled by feedback, enters the right
 * line. process runs the reset as a small state machine over requested, fadingOut and fadingIn.
 * The ahead path computes the reads of several samples before any of their writes.
 */
#include "rkamp/PingPong.h"

#include <algorithm>
#include <cmath>

namespace rkamp
{
void PingPong::prepare (double hostRate)
{
    rate = hostRate > 0.0 ? hostRate : 48000.0;
    // These are one-pole coefficients: a 3500 Hz lowpass, a 100 Hz DC blocker and a glide of the
    // delay time with a 0.15 s time constant. At 48 kHz the fades come to 240 and 960 samples.
    dampCoeff = std::exp (-2.0 * M_PI * 3500.0 / rate);
    dcCoeff = std::exp (-2.0 * M_PI * 100.0 / rate);
    glideCoeff = 1.0 - std::exp (-1.0 / (0.15 * rate));
    fadeOutLength = std::max (1, (int) std::lround (0.005 * rate));
    fadeInLength = std::max (1, (int) std::lround (0.02 * rate));
    // At 48 kHz this asks for 48011 samples, which setSize rounds up to 65536.
    const int minLength = (int) std::ceil (rate) + 11;
    leftLine.setSize (minLength);
    rightLine.setSize (minLength);
    clear();
    current = target;
}

void PingPong::clear() noexcept
{
    leftLine.clear();
    rightLine.clear();
    // The zeroed lines count as fully written, so reads at any delay take their stored zeros.
    written = leftLine.size();
    damp = x1 = y1 = 0.0;
    counter = 0;
    state = running;
}

void PingPong::clearLines() noexcept
{
    leftLine.write = rightLine.write = 0;
    written = 0;
}

double PingPong::read (const Line& line, double d, int available, int pushesDue) const noexcept
{
    const int i = (int) d;
    // Delay i holds data only after i pushes, and pushesDue moves the position back by the pushes
    // not yet made. Example: d = 2.25 with available = 2 gives 0.75 of delay 2, since delay 3
    // reads as zero.
    const float a = i <= available ? line.at (i - pushesDue) : 0.0f;
    const float b = i + 1 <= available ? line.at (i + 1 - pushesDue) : 0.0f;
    // This is the same float arithmetic as Line::frac, so when everything is available both give
    // the same sample.
    return (float) (a + (d - i) * (float) (b - a));
}

void PingPong::loop (double u, double readLeft, double readRight) noexcept
{
    const double s = u + feedback * readRight;
    damp = s + dampCoeff * (damp - s);
    const double y = dcCoeff * (y1 + damp - x1);
    x1 = damp;
    y1 = y;
    // y / (1 + 0.5|y|) stays below 2 in magnitude, which bounds what recirculates.
    leftLine.push ((float) (y / (1.0 + 0.5 * std::abs (y))));
    rightLine.push ((float) (feedback * readLeft));
    if (written < leftLine.mask + 1)
        ++written;
    // Tiny states are zeroed so that a decaying loop does not run on subnormal values.
    if (std::abs (damp) < 1e-20) damp = 0.0;
    if (std::abs (y) < 1e-20) y1 = 0.0;
}

void PingPong::runningStep (double u, double& left, double& right) noexcept
{
    current += (target - current) * glideCoeff;
    // The reads come before loop pushes, so delay 1 is the previous sample.
    const double rl = read (leftLine, current, written, 0);
    const double rr = read (rightLine, current, written, 0);
    loop (u, rl, rr);
    left = rl;
    right = rr;
}

void PingPong::ahead (int i, double& left, double& right) noexcept
{
    // The lines are still i pushes short of where sample i reads them.
    current += (target - current) * glideCoeff;
    // current only moves toward target, so it stays at or above the smaller of the two, which
    // canRunAhead requires to be at least n + 1. The delay minus the i pushes due therefore stays
    // at least 2, and only samples already written are read.
    left = read (leftLine, current, aheadWritten, i);
    right = read (rightLine, current, aheadWritten, i);
    if (aheadWritten < leftLine.mask + 1)
        ++aheadWritten;
}

void PingPong::process (double u, double& left, double& right) noexcept
{
    if (state == requested)
    {
        // A time already within 0.001 samples of its target needs no reset, so the request is
        // dropped.
        if (std::abs (current - target) < 0.001)
            state = running;
        else
        {
            state = fadingOut;
            counter = 1;
        }
    }

    switch (state)
    {
        case fadingOut:
        {
            // k runs from 1 to fadeOutLength, and at the last step h is 0, so discarding the lines
            // then is silent.
            const int k = counter++;
            const double rl = read (leftLine, current, written, 0);
            const double rr = read (rightLine, current, written, 0);
            loop (u, rl, rr);
            if (k >= fadeOutLength)
            {
                // clearLines also sets written to 0, which drops the sample loop has just pushed.
                clearLines();
                damp = x1 = y1 = 0.0;
                current = target;
                state = fadingIn;
                counter = 0;
            }
            const double h = 0.5 + 0.5 * std::cos (M_PI * k / fadeOutLength);
            left = rl * h;
            right = rr * h;
            return;
        }
        case fadingIn:
        {
            const int k = ++counter;
            // The input ramps in while the cleared lines read as silence. current already equals
            // target, so the glide is idle.
            runningStep (u * (0.5 - 0.5 * std::cos (M_PI * k / fadeInLength)), left, right);
            if (k >= fadeInLength)
                state = running;
            return;
        }
        default:
            runningStep (u, left, right);
            return;
    }
}
} // namespace rkamp
