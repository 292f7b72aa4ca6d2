// Preamp (two channels side by side) and push-pull power amplifier, at four times the host rate.
#include "engine/Engine.h"

#include <cmath>

namespace mk
{
namespace
{
inline void flush (double& v) noexcept
{
    if (std::abs (v) < 1e-20)
        v = 0.0;
}
} // namespace

void Engine::clearAmpState() noexcept
{
    pre = {};
    pre.s1.reset (v1);
    pre.s2.reset (v2);
    pre.s3.reset (v3);
    pre.s4.reset (v4);
    for (Channel& ch : chans)
    {
        ch.curve.reset (power);
        ch.env = ch.hp = ch.hpPrev = ch.low = ch.feedback = 0.0;
    }
}

namespace
{
// One anti-aliased valve stage over a block: no dependency between samples.
void stageBlock (const rkamp::Curve& c, rkamp::AdaaState& st, const double* in, double* out, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        out[j] = st.process (c, in[j]);
}
} // namespace

void Engine::runPreamp (const double* in, int n4) noexcept
{
    // Each stage runs over the whole block in turn: the valve stages have no
    // recursion, so only the filters' own loops are serial.
    Preamp& s = pre;
    const double k = couplingPole;
    const double gain = gainTaper;
    const double volume = driveVolumeTaper;
    const double divider = driveDivider;
    const double capRate = period4 / 4.7e-9;
    const double leak = 1.0 / 250000.0;
    const double blendGoal = current.drive == 1 ? 1.0 : 0.0;

    double a[256], b[256];

    // input low-pass, V1
    double inLow = s.inLow;
    for (int j = 0; j < n4; ++j)
    {
        inLow = in[j] + (inLow - in[j]) * inputPole;
        a[j] = inLow;
    }
    s.inLow = inLow;
    stageBlock (v1, s.s1, a, b, n4);

    // tone stack, V2
    for (int j = 0; j < n4; ++j)
        a[j] = stack.process (b[j]);
    stageBlock (v2, s.s2, a, b, n4);

    // clean coupling high-pass (b: clean channel), divider low-pass (a)
    double hp = s.cleanHp, prev = s.cleanPrev, divLow = s.divLow;
    for (int j = 0; j < n4; ++j)
    {
        const double o2 = b[j];
        hp = k * (hp + o2 - prev);
        hp = std::abs (hp) < 1e-20 ? 0.0 : hp;
        prev = o2;
        b[j] = hp;
        double q = hp * divider;
        q = q + (divLow - q) * dividerPole;
        divLow = q;
        a[j] = q;
    }
    s.cleanHp = hp;
    s.cleanPrev = prev;
    s.divLow = divLow;

    // V3, then the coupling capacitor and V4's grid (a: V3 out, then grid voltage)
    double o3[256];
    stageBlock (v3, s.s3, a, o3, n4);
    double vc = s.vc, grid = s.grid;
    // e = (o3 - vc) gain; grid = e + (grid - e) pole; vc += dt/C (gain ig + (o3 - vc) / 250k),
    // rearranged so that the loop through vc is as short as possible.
    const double gridIn = gain * (1.0 - gridPole);
    const double vcKeep = 1.0 - capRate * leak, vcFromO3 = capRate * leak, vcFromIg = capRate * gain;
    for (int j = 0; j < n4; ++j)
    {
        const double x = o3[j];
        grid = (x * gridIn + grid * gridPole) - vc * gridIn;
        const double ig = v4.gridAt (grid);
        vc = (vc * vcKeep + x * vcFromO3) + ig * vcFromIg;
        a[j] = grid;
    }
    s.vc = vc;
    s.grid = grid;
    stageBlock (v4, s.s4, a, o3, n4);

    // drive high-pass, volume, low-pass and the channel blend
    double dh = s.driveHp, dprev = s.drivePrev, dlow = s.driveLow;
    double bl = channelBlend;
    for (int j = 0; j < n4; ++j)
    {
        const double o4 = o3[j];
        dh = k * (dh + o4 - dprev);
        dprev = o4;
        const double w = dh * volume;
        dlow = w + (dlow - w) * driveLowPole;
        if (bl < blendGoal)
        {
            bl += blendStep;
            bl = bl > blendGoal ? blendGoal : bl;
        }
        else if (bl > blendGoal)
        {
            bl -= blendStep;
            bl = bl < blendGoal ? blendGoal : bl;
        }
        const double clean = b[j];
        dry[j] = clean + (dlow - clean) * bl;
    }
    s.driveHp = dh;
    s.drivePrev = dprev;
    s.driveLow = dlow;
    channelBlend = bl;

    flush (s.inLow);
    flush (s.cleanPrev);
    flush (s.divLow);
    flush (s.vc);
    flush (s.grid);
    flush (s.driveHp);
    flush (s.drivePrev);
    flush (s.driveLow);
    stack.flush();
}

void Engine::runPowerAmp (int channel, const double* in, const double* wetIn, int n4) noexcept
{
    Channel& ch = chans[channel];
    const double master = masterTaper;
    const double pres = presencePole, presIn = 1.0 - presencePole;
    const double hpPole = powerHpPole;
    const double lpPole = powerLpPole, lpIn = 1.0 - powerLpPole;
    double env = ch.env, hp = ch.hp, hpPrev = ch.hpPrev, low = ch.low, fb = ch.feedback;
    // The feedback loop is the critical path: everything that does not depend on
    // the previous sample's feedback is computed beside it.
    for (int j = 0; j < n4; ++j)
    {
        const double u = wetIn != nullptr ? in[j] + wetIn[j] : in[j];
        const double sag = 1.0 - 0.12 * env;
        const double k = 30.0 / sag;
        const double x = u * master * k - fb * k;
        const double y = ch.curve.process (power, x) * sag;
        const double e = std::abs (y) < 1.0 ? std::abs (y) : 1.0;
        env += (e - env) * (e > env ? envAttack : envRelease);
        hp = hpPole * (hp - hpPrev) + hpPole * y;
        hpPrev = y;
        low = low * lpPole + hp * lpIn;
        fb = fb * pres + low * presIn;
        power4[j] = low;
    }
    ch.env = env;
    ch.hp = hp;
    ch.hpPrev = hpPrev;
    ch.low = low;
    ch.feedback = fb;
    flush (ch.env);
    flush (ch.hp);
    flush (ch.hpPrev);
    flush (ch.low);
    flush (ch.feedback);
}
} // namespace mk
