// Pedal lanes: the pedals before the fuzz at the host rate, the fuzz and the pedals after it at 4x.
#include "engine/Engine.h"

namespace mk
{
void Engine::preparePedals (Lane& lane)
{
    lane.pedals = {};
}

void Engine::derivePedals (Lane&) noexcept
{
}

void Engine::runHostPedals (Lane&, int) noexcept
{
}

void Engine::runFourTimesPedals (Lane& lane, int n) noexcept
{
    for (int j = 0; j < 4 * n; ++j)
        lane.out4[j] = lane.in4[j];
}
} // namespace mk
