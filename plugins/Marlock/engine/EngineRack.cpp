// The rack: reverb and ping-pong delay in the amplifier's effects loop, and the meter needle.
#include "engine/Engine.h"
#include "rkamp/Needle.h"

#include <algorithm>
#include <cmath>

namespace mk
{
namespace
{
// The value moves by at most step and never overshoots the goal. For example, v 0.95, goal 1 and
// step 0.1 give 1.0.
inline double toward (double v, double goal, double step) noexcept
{
    if (v < goal)
        return std::min (goal, v + step);
    if (v > goal)
        return std::max (goal, v - step);
    return v;
}

inline double advance (double gain, int& remaining, double step, double target) noexcept
{
    if (remaining <= 0)
        return gain;
    // The last counted step lands exactly on target rather than summing steps. For example, gain
    // 0, step 0.25 and remaining 4 give 0.25, 0.5, 0.75 and then the target.
    return --remaining == 0 ? target : gain + step;
}
} // namespace

void Engine::prepareRack()
{
    rack.plate.prepare (sampleRate);
    rack.delay.setTarget (delayTargetSamples);
    rack.delay.prepare (sampleRate);
    // The cross-feed memories are zeroed, so the first sample carries no feedback from earlier
    // audio.
    rack.prevDelayWet = rack.prevReverbWet = 0.0;
}

void Engine::clearRack() noexcept
{
    rack.plate.clear();
    rack.delay.clear();
    rack.prevDelayWet = rack.prevReverbWet = 0.0;
}

void Engine::snapRack() noexcept
{
    rack.plate.setDecay (plateDecay);
    rack.delay.setFeedback (delayFeedback);
    // A snap makes the delay time jump straight to its target instead of gliding.
    jumpDelayTime();
}

void Engine::startDelayReset() noexcept
{
    rack.delay.requestReset();
}

void Engine::jumpDelayTime() noexcept
{
    rack.delay.setTarget (delayTargetSamples);
    rack.delay.jumpToTarget();
}

void Engine::followRackControls() noexcept
{
    rack.plate.setDecay (plateDecay);
    rack.delay.setTarget (delayTargetSamples);
    rack.delay.setFeedback (delayFeedback);
}

double Engine::runRack (bool, int n) noexcept
{
    const double rackGoal = current.rackOn ? 1.0 : 0.0;
    const double reverbGoal = current.reverbOn ? 1.0 : 0.0;
    const double delayGoal = current.delayOn ? 1.0 : 0.0;
    const double loopGoal = current.loopOrder == 1 ? 1.0 : 0.0;
    double peak = 0.0;

    // The plate's outputs for the chunk come before its inputs (the pedal loop may have taken
    // them already); below the shortest predelay it runs sample by sample.
    const bool ahead = n <= rack.plate.aheadLimit();
    // This fills the plate's outputs for the chunk unless runFourTimes already filled them while
    // the fuzz ran.
    if (ahead && ! plateAheadReady)
    {
        rack.plate.startAhead (n);
        for (int i = 0; i < n; ++i)
            rack.plate.ahead (i, plateAhead[0][i], plateAhead[1][i]);
    }
    // The flag holds for one chunk only.
    plateAheadReady = false;
    // The delay's reads likewise, when its time is longer than the chunk and no reset runs.
    if (! delayAheadReady && rack.delay.canRunAhead (n))
    {
        rack.delay.startAhead();
        for (int i = 0; i < n; ++i)
            rack.delay.ahead (i, delayAhead[0][i], delayAhead[1][i]);
        delayAheadReady = true;
    }
    double plateIn[64];

    for (int i = 0; i < n; ++i)
    {
        // rackDown consumes four 4x dry samples per host sample.
        const double x = rackDown.process (dry + 4 * i);
        reverbRamp = toward (reverbRamp, reverbGoal, rackRampStep);
        delayRamp = toward (delayRamp, delayGoal, rackRampStep);
        rackRamp = toward (rackRamp, rackGoal, rackRampStep);
        loopRamp = toward (loopRamp, loopGoal, loopRampStep);

        rackInGain.gain = advance (rackInGain.gain, rackInGain.remaining, rackInGain.step, rackInGain.target);
        rackOutGain.gain = advance (rackOutGain.gain, rackOutGain.remaining, rackOutGain.step, rackOutGain.target);
        const double in = rackRamp * x * rackInGain.gain;

        double reverbL, reverbR, delayL, delayR;
        // Each unit hears the other's previous mono wet output, one sample late. loopRamp 1 sends
        // the delay into the reverb, loopRamp 0 sends the reverb into the delay, and values in
        // between crossfade the two orders.
        const double reverbIn = (loopRamp * rack.prevDelayWet + in) * reverbRamp;
        if (ahead)
        {
            reverbL = plateAhead[0][i];
            reverbR = plateAhead[1][i];
            plateIn[i] = reverbIn;
        }
        else
        {
            rack.plate.process (reverbIn, reverbL, reverbR);
        }
        const double delayIn = ((1.0 - loopRamp) * rack.prevReverbWet + in) * delayRamp;
        if (delayAheadReady)
        {
            delayL = delayAhead[0][i];
            delayR = delayAhead[1][i];
            // The ahead path has already read the delay's outputs; loop only writes its input.
            rack.delay.loop (delayIn, delayL, delayR);
        }
        else
        {
            rack.delay.process (delayIn, delayL, delayR);
        }

        const double wetL = delayL * delayMixGain + reverbL * reverbMixGain;
        const double wetR = delayR * delayMixGain + reverbR * reverbMixGain;
        rack.prevDelayWet = (delayL + delayR) * 0.5 * delayMixGain;
        rack.prevReverbWet = (reverbL + reverbR) * 0.5 * reverbMixGain;

        const double outL = wetL * rackOutGain.gain, outR = wetR * rackOutGain.gain;
        wet[0][i] = outL;
        wet[1][i] = outR;
        // The returned peak is taken before rackOutGain, while the needle follows the output after
        // it.
        peak = std::max (peak, std::max (std::abs (wetL), std::abs (wetR)));
        rkamp::needleStep (rackNeedle.position, rackNeedle.velocity, rackNeedle.step,
                           std::max (std::abs (outL), std::abs (outR)));
    }
    rackDown.flush();
    delayAheadReady = false;
    // The plate's inputs are written as one block after all its reads, which requires n to be
    // within aheadLimit.
    if (ahead)
        rack.plate.feed (plateIn, n);
    return peak;
}

void Engine::runRackIdle (int n) noexcept
{
    // While idle, the ramps snap to their goals, and the needle falls toward zero only while it is
    // still moving.
    rackRamp = current.rackOn ? 1.0 : 0.0;
    for (GainRamp* g : { &rackInGain, &rackOutGain })
    {
        g->remaining = 0;
        g->gain = g->target;
    }
    if (rkamp::needleMoving (rackNeedle.position, rackNeedle.velocity))
        for (int i = 0; i < n; ++i)
            rkamp::needleStep (rackNeedle.position, rackNeedle.velocity, rackNeedle.step, 0.0);
    channelOneSeeded = false;
}
} // namespace mk
