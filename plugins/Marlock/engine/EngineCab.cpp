// Cabinet, speaker and microphone filters, microphone placement and the output stage.
#include "engine/Engine.h"

#include <cmath>

namespace mk
{
void Engine::prepareCab()
{
    cabFilters = {};
}

void Engine::clearCab() noexcept
{
    for (Channel& ch : chans)
        ch.cab = {};
}

void Engine::buildSpeaker (int cab, int micType) noexcept
{
    dynamicPath = false;
    builtCab = cab;
    builtMic = micType;
}

Engine::MicPlace Engine::designMicPlace (int, int, double, double, double) noexcept
{
    return {};
}

void Engine::runCabinet (int channel, float* samples, int n, bool reference) noexcept
{
    if (reference)
        return;
    CabChannel& s = chans[channel].cab;
    for (int i = 0; i < n; ++i)
    {
        const double p = samples[i];
        double y = dcPole * (s.dcY1 + p - s.dcX1);
        s.dcX1 = p;
        if (std::abs (y) < 1e-20)
            y = 0.0;
        s.dcY1 = y;
        samples[i] = (float) (y * outputGain);
    }
}
} // namespace mk
