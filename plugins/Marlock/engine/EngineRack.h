#pragma once
// State of the rack's reverb and delay units.

#include "rkamp/PingPong.h"
#include "rkamp/Plate.h"

namespace mk
{
struct RackUnits
{
    rkamp::Plate plate;
    rkamp::PingPong delay;
    double prevDelayWet = 0.0;    // mono, after the delay mix
    double prevReverbWet = 0.0;   // mono, after the reverb mix
};
} // namespace mk
