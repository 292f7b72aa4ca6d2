#pragma once
// Cabinet, speaker and microphone section: shared coefficients and per-channel state.

#include "rkamp/Biquad.h"

namespace mk
{
// Filters shared by both channels.
struct CabFilters
{
};

// State of one output channel's cabinet section.
struct CabChannel
{
    double dcX1 = 0.0, dcY1 = 0.0;   // 8 Hz DC blocker
};
} // namespace mk
