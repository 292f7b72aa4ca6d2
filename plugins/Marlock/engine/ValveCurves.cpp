#include "engine/ValveCurves.h"

namespace mk::valve
{
namespace
{
// Plate load, cathode and grid source resistances (ohms) and supply (volts) of each stage.
struct Stage
{
    double ra, rk, rg, bPlus;
};
constexpr Stage stages[4] = {
    { 100000.0, 1500.0, 68000.0, 330.0 },
    { 100000.0, 1500.0, 220000.0, 330.0 },
    { 180000.0, 3300.0, 100000.0, 330.0 },
    { 120000.0, 1800.0, 100000.0, 330.0 },
};
} // namespace

void solve (int k, rkamp::Curve& c) noexcept
{
    if (k == power)
    {
        rkamp::buildPushPull (c);
        return;
    }
    const Stage& s = stages[k];
    rkamp::buildStage (c, rkamp::TriodeModel {}, s.ra, s.rk, s.rg, s.bPlus);
}
} // namespace mk::valve
