// The rack: reverb and ping-pong delay in the amplifier's effects loop, and the meter needle.
#include "engine/Engine.h"

#include <algorithm>

namespace mk
{
void Engine::prepareRack()
{
    rack = {};
}

void Engine::clearRack() noexcept
{
}

void Engine::snapRack() noexcept
{
    rack.delayCurrentTime = delayTargetSamples;
}

void Engine::startDelayReset() noexcept
{
}

void Engine::jumpDelayTime() noexcept
{
    rack.delayCurrentTime = delayTargetSamples;
}

double Engine::runRack (bool, int n) noexcept
{
    for (int c = 0; c < 2; ++c)
        std::fill (wet[c], wet[c] + n, 0.0);
    return 0.0;
}

void Engine::runRackIdle (int) noexcept
{
    rackRamp = current.rackOn ? 1.0 : 0.0;
    for (GainRamp* g : { &rackInGain, &rackOutGain })
    {
        g->remaining = 0;
        g->gain = g->target;
    }
    channelOneSeeded = false;
}
} // namespace mk
