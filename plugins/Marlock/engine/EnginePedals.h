#pragma once
// Pedal state carried by each pedal lane (compressor, chorus voices, fuzz).

#include "rkamp/Chorus.h"
#include "rkamp/Comp.h"
#include "rkamp/Fuzz.h"

namespace mk
{
struct LanePedals
{
    rkamp::Comp comp;
    rkamp::ChorusVoice hostChorus;   // used when the chorus comes before the fuzz
    rkamp::ChorusVoice fourChorus;   // used when it comes after the fuzz
    rkamp::FuzzCore::State fuzz;
};
} // namespace mk
