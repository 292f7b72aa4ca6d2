#pragma once
// Ping-pong delay: the input enters the left line through a damped, DC-blocked,
// softly saturated feedback path; the left echo crosses to the right line.
// A reset fades the output out, clears both lines, takes the new time and
// fades the input back in.

#include "rkamp/Line.h"

namespace rkamp
{
class PingPong
{
public:
    static constexpr double timeOffset = 4.0;

    enum ResetState
    {
        running = 0,
        requested = 1,
        fadingOut = 2,
        fadingIn = 3
    };

    // Sizes and clears both lines for a host rate; allocates.
    void prepare (double hostRate);

    // Zeroes both lines and the filter states and stops any reset; keeps the time.
    // Touches the whole lines: for preparation, not for the audio thread.
    void clear() noexcept;

    void setTarget (double samples) noexcept { target = samples; }
    void setFeedback (double f) noexcept { feedback = f; }
    void jumpToTarget() noexcept { current = target; }

    // Starts the reset sequence unless one is running.
    void requestReset() noexcept
    {
        if (state == running)
            state = requested;
    }

    // One running step after the two reads: feedback path and line writes.
    void loop (double input, double readLeft, double readRight) noexcept;

    // One host sample.
    void process (double input, double& left, double& right) noexcept;

    // Running with no reset due and a time over n samples, the reads of the next n samples do
    // not depend on their inputs: startAhead, ahead (i, ...) for i = 0 .. n - 1 in order, then
    // loop (input, left, right) for each. The same numbers as process.
    bool canRunAhead (int n) const noexcept { return state == running && (current < target ? current : target) >= n + 1; }
    void startAhead() noexcept { aheadWritten = written; }
    void ahead (int i, double& left, double& right) noexcept;

    double currentTime() const noexcept { return current; }
    double targetTime() const noexcept { return target; }
    int resetState() const noexcept { return state; }
    int lineSize() const noexcept { return leftLine.size(); }

private:
    double read (const Line& line, double d, int available, int pushesDue) const noexcept;
    void clearLines() noexcept;
    void runningStep (double u, double& left, double& right) noexcept;

    Line leftLine, rightLine;
    double rate = 48000.0;
    double dampCoeff = 0.0, dcCoeff = 0.0, glideCoeff = 0.0;
    double damp = 0.0, x1 = 0.0, y1 = 0.0;
    double current = 1.0, target = 1.0, feedback = 0.0;
    int fadeOutLength = 240, fadeInLength = 960, counter = 0;
    int state = running;
    // Samples written since the lines were last cleared: older positions read as 0,
    // so a reset clears the lines without touching their memory.
    int written = 0;
    int aheadWritten = 0;   // what written will be when the next sample taken ahead runs
};
} // namespace rkamp
