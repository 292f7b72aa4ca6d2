/*
 * Checks the valve transfer curves that rkamp::buildStage and rkamp::buildPushPull fill in. Each
 * stage case is built through stage() and checked for its bias and end points, an exact zero at
 * rest, inversion, and an antiderivative that agrees with value() inside the table and continues
 * linearly beyond it. Further tests check the grid-current continuation, push-pull symmetry and
 * how the anti-aliasing state averages the curve over a step. The last test requires the curves
 * compiled into mk::valve::curves to equal a fresh build of the same circuits, member by member.
 */
#include "engine/ValveCurves.h"
#include "rkamp/Curve.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace
{
// One stage circuit plus the numbers it must reach; a zero in bias, firstPoint or lastPoint means
// that value is not checked.
struct StageCase
{
    double ra, rk, rg;
    double bias, firstPoint, lastPoint;
};

// Every stage here is built with the same TriodeModel and the same last argument, so cases differ
// only in Ra, Rk and Rg; the Curve lives on the heap, which keeps its several numPoints-long
// tables off the stack.
std::unique_ptr<rkamp::Curve> stage (const StageCase& s)
{
    auto c = std::make_unique<rkamp::Curve>();
    rkamp::buildStage (*c, rkamp::TriodeModel {}, s.ra, s.rk, s.rg, 330.0);
    return c;
}

// Continuity of the antiderivative and its slope against value().
void expectConsistentIntegral (const rkamp::Curve& c)
{
    // For a stage, lastPoint steps of 3/1024 starting at -12 end at +12, a span of 24.
    const double span = rkamp::Curve::lastPoint * c.step;
    for (double x : { c.start, c.start + 0.3 * span, c.start + 0.5 * span, c.start + 0.77 * span, c.start + span })
    {
        // A jump across x of more than 1e-6 of the span would show up as a gap between the two
        // sides.
        const double e = 1e-9 * span;
        EXPECT_NEAR (c.integral (x - e), c.integral (x + e), 1e-6 * span) << x;
        const double d = 1e-4 * c.step;
        // A central difference over a small fraction of one step should reproduce the curve's own
        // value, so the integral is confirmed to be the antiderivative of value().
        const double slope = (c.integral (x + d) - c.integral (x - d)) / (2.0 * d);
        EXPECT_NEAR (slope, c.value (x), 1e-6 * (1.0 + std::abs (c.value (x)))) << x;
    }
    // Linear continuation beyond both ends, flat transfer.
    const double lo = c.start - 50.0 * c.step, hi = c.start + span + 50.0 * c.step;
    // Outside the table value() holds the end points, so the integral grows linearly: 50 steps
    // below start, with the integral zero at start, it is -50 × step × table[0].
    EXPECT_EQ (c.value (lo), c.table[0]);
    EXPECT_EQ (c.value (hi), c.table[rkamp::Curve::lastPoint]);
    EXPECT_NEAR (c.integral (lo), -50.0 * c.step * c.table[0], 1e-9 * span);
    EXPECT_NEAR (c.integral (hi) - c.integral (c.start + span), 50.0 * c.step * c.table[rkamp::Curve::lastPoint],
                 1e-9 * span);
}
} // namespace

TEST (ValveCurves, TriodeStagesHitTheirReferencePoints)
{
    // Ra, Rk, Rg, bias, output at -12 V, output at +12 V (0 = not pinned)
    const StageCase cases[] = {
        { 100000.0, 1500.0, 68000.0, 222.28, 107.7, -139.0 },
        { 100000.0, 1500.0, 220000.0, 223.12, 0.0, -125.8 },
        { 180000.0, 3300.0, 100000.0, 0.0, 0.0, 0.0 },
        { 120000.0, 1800.0, 100000.0, 0.0, 0.0, 0.0 },
    };
    for (const StageCase& s : cases)
    {
        SCOPED_TRACE (s.rg);
        auto c = stage (s);
        // Starting at -12 with steps of 3/1024 puts index 4096 exactly at an input of 0, which is
        // the rest point checked below.
        EXPECT_EQ (c->start, -12.0);
        EXPECT_EQ (c->step, 3.0 / 1024.0);
        if (s.bias != 0.0)
            EXPECT_NEAR (c->bias, s.bias, 0.01);
        if (s.firstPoint != 0.0)
            EXPECT_NEAR (c->table[0], s.firstPoint, 0.05);
        if (s.lastPoint != 0.0)
            EXPECT_NEAR (c->table[rkamp::Curve::lastPoint], s.lastPoint, 0.05);
        // The rest point is exactly zero, so silence stays silence.
        EXPECT_EQ (c->table[4096], 0.0);
        EXPECT_EQ (c->gridTable[4096], 0.0);
        EXPECT_EQ (c->value (0.0), 0.0);
        // An inverting stage: falls for a rising input.
        EXPECT_GT (c->table[0], 0.0);
        EXPECT_LT (c->table[rkamp::Curve::lastPoint], 0.0);
        // The running integral is anchored at start, which makes the linear continuation below
        // start a plain product.
        EXPECT_EQ (c->integralTable[0], 0.0);
        expectConsistentIntegral (*c);
    }
}

TEST (ValveCurves, StageRestCurrentAgreesForSharedLoads)
{
    // V1 and V2 share Ra and Rk; only the grid leakage through Rg moves the bias.
    auto a = stage ({ 100000.0, 1500.0, 68000.0, 0, 0, 0 });
    auto b = stage ({ 100000.0, 1500.0, 220000.0, 0, 0, 0 });
    // The two stages differ only in Rg, so the bias difference of about 0.84 comes from Rg alone.
    EXPECT_GT (b->bias, a->bias);
    EXPECT_NEAR (b->bias - a->bias, 0.84, 0.02);
}

TEST (ValveCurves, GridCurrentContinuesAboveTheTable)
{
    auto c = stage ({ 120000.0, 1800.0, 100000.0, 0, 0, 0 });
    const double top = c->start + rkamp::Curve::lastPoint * c->step;
    // The last cell's rise is the slope that gridAt continues above the table; below start gridAt
    // holds the first entry instead.
    const double slope = c->gridTable[8192] - c->gridTable[8191];
    EXPECT_GT (slope, 0.0);
    EXPECT_NEAR (c->gridAt (top + 10.0 * c->step), c->gridTable[8192] + 10.0 * slope, 1e-15);
    EXPECT_EQ (c->gridAt (c->start - 1.0), c->gridTable[0]);
}

TEST (ValveCurves, PushPullIsNormalisedAndAntisymmetric)
{
    auto c = std::make_unique<rkamp::Curve>();
    rkamp::buildPushPull (*c);
    // Push-pull has its own grid starting at -400, output normalised to ±1 and no bias; index 4096
    // is again the zero-output centre.
    EXPECT_EQ (c->start, -400.0);
    EXPECT_EQ (c->table[rkamp::Curve::lastPoint], 1.0);
    EXPECT_NEAR (c->table[0], -1.0, 1e-12);
    EXPECT_EQ (c->table[4096], 0.0);
    EXPECT_EQ (c->bias, 0.0);
    // Sampling every 97th index checks table[k] = -table[8192 - k] across the lower half without
    // visiting every point.
    for (int k = 0; k < 4096; k += 97)
        EXPECT_NEAR (c->table[k], -c->table[8192 - k], 1e-12);
    for (double x : { 1.0, 37.5, 123.4, 399.0, 450.0 })
        EXPECT_NEAR (c->integral (x), c->integral (-x), 1e-9 * (1.0 + std::abs (c->integral (x))));
    expectConsistentIntegral (*c);
}

TEST (ValveCurves, AntiAliasedStageTakesTheMidpointForEqualInputs)
{
    auto c = stage ({ 100000.0, 1500.0, 68000.0, 0, 0, 0 });
    rkamp::AdaaState s;
    s.reset (*c);
    // After reset a first input of 0 gives the rest output, exactly 0.
    EXPECT_EQ (s.process (*c, 0.0), 0.0);
    s.process (*c, 1.0);
    // Two equal inputs give a zero-width step, so the result falls back to the curve's value at
    // that point.
    EXPECT_DOUBLE_EQ (s.process (*c, 1.0), c->value (1.0));
    // A step: the mean of the curve over the step.
    const double y = s.process (*c, 2.0);
    // From 1 to 2 the output is the mean over the step, (F(2) - F(1)) / (2 - 1).
    EXPECT_NEAR (y, (c->integral (2.0) - c->integral (1.0)), 1e-9);
}

// The engine's curves are compiled in from a solve at build time: they must be the very numbers
// a fresh solve of the circuit gives, every member bit for bit.
TEST (ValveCurves, CompiledInCurvesEqualAFreshSolveBitForBit)
{
    struct Circuit
    {
        int index;
        double ra, rk, rg;
    };
    const Circuit stages[] = { { mk::valve::v1, 100000.0, 1500.0, 68000.0 },
                               { mk::valve::v2, 100000.0, 1500.0, 220000.0 },
                               { mk::valve::v3, 180000.0, 3300.0, 100000.0 },
                               { mk::valve::v4, 120000.0, 1800.0, 100000.0 } };
    auto expectSame = [] (const rkamp::Curve& fresh, const rkamp::Curve& built)
    {
        // Compares the three doubles laid out from start as one block, so a mismatch in any of
        // them fails.
        EXPECT_EQ (std::memcmp (&fresh.start, &built.start, 3 * sizeof (double)), 0);
        EXPECT_EQ (std::memcmp (&fresh.bias, &built.bias, sizeof (double)), 0);
        using Column = double (rkamp::Curve::*)[rkamp::Curve::numPoints];
        for (Column column : { &rkamp::Curve::table, &rkamp::Curve::integralTable, &rkamp::Curve::gridTable,
                               &rkamp::Curve::halfRise })
            EXPECT_EQ (std::memcmp (fresh.*column, built.*column, sizeof (fresh.*column)), 0);
    };
    for (const Circuit& s : stages)
    {
        SCOPED_TRACE (s.index);
        auto fresh = std::make_unique<rkamp::Curve>();
        rkamp::buildStage (*fresh, rkamp::TriodeModel {}, s.ra, s.rk, s.rg, 330.0);
        expectSame (*fresh, mk::valve::curves[s.index]);
    }
    auto fresh = std::make_unique<rkamp::Curve>();
    rkamp::buildPushPull (*fresh);
    // The power slot must match a fresh push-pull build the same way.
    expectSame (*fresh, mk::valve::curves[mk::valve::power]);
}
