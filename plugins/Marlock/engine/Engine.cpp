#include "engine/Engine.h"

#include <cmath>

namespace mk
{
Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::prepare (double hostSampleRate)
{
    sampleRate = (std::isfinite (hostSampleRate) && hostSampleRate > 0.0) ? hostSampleRate : 48000.0;
    bypassRing = {};
    rackNeedle = {};
    rackNeedle.step = 1.0 / sampleRate;
    snapTo (target);
}

void Engine::snapTo (const Settings& s)
{
    target = current = built = s;
}

void Engine::processChunk (float* const* channels, int numIn, int numOut, int offset, int n) noexcept
{
    // Placeholder chain: mono sum straight to the outputs.
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (int c = 0; c < numIn; ++c)
        {
            const float v = channels[c][offset + i];
            sum += std::isfinite (v) ? v : 0.0f;
        }
        const float y = numIn > 0 ? static_cast<float> (sum / numIn) : 0.0f;
        channels[0][offset + i] = y;
        if (numOut > 1)
            channels[1][offset + i] = y;
    }
}
} // namespace mk
