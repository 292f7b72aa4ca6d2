#pragma once
// State of the rack's reverb and delay units.

namespace mk
{
struct RackUnits
{
    double delayCurrentTime = 1.0;   // samples
};
} // namespace mk
