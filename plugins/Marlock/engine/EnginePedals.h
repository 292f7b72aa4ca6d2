#pragma once
// Pedal state carried by each pedal lane (compressor, chorus voices, fuzz).

namespace mk
{
struct LanePedals
{
};
} // namespace mk
