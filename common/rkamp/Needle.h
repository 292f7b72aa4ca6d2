#pragma once
// Rack meter needle: a second-order system (13.512 rad/s, damping 0.8127)
// driven by the wet level. The needle rests on a stop at 0, so it never
// reads below zero.

namespace rkamp
{
inline void needleStep (double& position, double& velocity, double dt, double drive) noexcept
{
    const double a = 182.574144 * (drive - position) - 21.9624048 * velocity;
    velocity += dt * a;
    position += dt * velocity;
    if (position < 0.0)
    {
        position = 0.0;
        if (velocity < 0.0)
            velocity = 0.0;
    }
}

// Whether an undriven needle still moves.
inline bool needleMoving (double position, double velocity) noexcept
{
    return position > 1e-7 || velocity > 1e-7 || velocity < -1e-7;
}
} // namespace rkamp
