#pragma once
// Teffle chorus voice: a 7 ms delay swept by a sine LFO, read with linear
// interpolation, low-passed at 7 kHz and mixed with the dry signal.

#include "rkamp/Line.h"

namespace rkamp
{
struct ChorusVoice
{
    Line line;
    double rate = 48000.0;
    double phase = 0.0;
    double increment = 0.0;
    double depth = 0.0;       // smoothed sweep depth, samples
    double targetDepth = 0.0; // samples
    double depthCoeff = 0.0;
    double lowCoeff = 0.0;
    double low = 0.0;
    bool snap = true;

    // Sizes and clears the line for a voice rate; allocates.
    void prepare (double voiceRate);

    // Speed 0..10: LFO 0.15 Hz .. 5 Hz, depth 3 ms .. 0.6 ms.
    void setSpeed (double chorusSpeed) noexcept;

    // One sample with the pedal mix m.
    double process (double x, double m) noexcept;

    // The same in two steps: the read delays of the next n samples (n <= maxSweep), their sines
    // taken side by side, then each sample at its delay.
    static constexpr int maxSweep = 64;
    void sweep (double* delays, int n) noexcept;
    double processAt (double x, double delay, double m) noexcept;

    // Switched off with its mix at 0: keep the line filled, nothing else moves.
    void feed (double x) noexcept
    {
        line.push ((float) x);
        depth = targetDepth;
    }
};
} // namespace rkamp
