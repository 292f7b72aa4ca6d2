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
    rkamp::AdaaState local = st;
    for (int j = 0; j < n; ++j)
        out[j] = local.process (c, in[j]);
    st = local;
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
    rkamp::AdaaState st1 = s.s1, st2 = s.s2, st3 = s.s3, st4 = s.s4;

    // Each pass pairs one short recursive filter with a valve stage, which has no
    // recursion, so the two overlap.
    // input low-pass, V1
    double inLow = s.inLow;
    for (int j = 0; j < n4; ++j)
    {
        inLow = in[j] + (inLow - in[j]) * inputPole;
        a[j] = st1.process (v1, inLow);
    }
    s.inLow = inLow;

    // tone stack, V2
    for (int j = 0; j < n4; ++j)
        b[j] = st2.process (v2, stack.process (a[j]));

    // clean coupling high-pass (b: clean channel), divider low-pass, V3 (a)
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
        a[j] = st3.process (v3, q);
    }
    s.cleanHp = hp;
    s.cleanPrev = prev;
    s.divLow = divLow;

    // coupling capacitor and V4's grid, V4, drive high-pass, volume, low-pass and the blend.
    // e = (o3 - vc) gain; grid = e + (grid - e) pole; vc += dt/C (gain ig + (o3 - vc) / 250k),
    // rearranged so that the loop through vc is as short as possible.
    double vc = s.vc, grid = s.grid;
    const double gridIn = gain * (1.0 - gridPole);
    const double vcKeep = 1.0 - capRate * leak, vcFromO3 = capRate * leak, vcFromIg = capRate * gain;
    double dh = s.driveHp, dprev = s.drivePrev, dlow = s.driveLow;
    double bl = channelBlend;
    for (int j = 0; j < n4; ++j)
    {
        const double x = a[j];
        grid = (x * gridIn + grid * gridPole) - vc * gridIn;
        const double ig = v4.gridAt (grid);
        vc = (vc * vcKeep + x * vcFromO3) + ig * vcFromIg;

        const double o4 = st4.process (v4, grid);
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
    s.vc = vc;
    s.grid = grid;
    s.s1 = st1;
    s.s2 = st2;
    s.s3 = st3;
    s.s4 = st4;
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

void Engine::runPowerAmp (int channel, const double* in, const double* wetIn, int n) noexcept
{
    Channel& ch = chans[channel];
    const double master = masterTaper;
    const double pres = presencePole, presIn = 1.0 - presencePole;
    const double hpPole = powerHpPole;
    const double lpPole = powerLpPole, lpIn = 1.0 - powerLpPole;
    double env = ch.env, hp = ch.hp, hpPrev = ch.hpPrev, low = ch.low, fb = ch.feedback;
    rkamp::AdaaState curve = ch.curve;
    rkamp::Decimator4 down = ch.outDown;
    // The feedback loop is the critical path, so everything that does not depend on
    // this sample's output is computed beside it: the feedback after the three output
    // filters is fbBase + fbFromY y, and the next sag is one of two lines in y.
    const double fbFromY = presIn * lpIn * hpPole;
    const double sagAttackKeep = 0.12 * (1.0 - envAttack), sagAttackE = 0.12 * envAttack;
    const double sagReleaseKeep = 0.12 * (1.0 - envRelease), sagReleaseE = 0.12 * envRelease;
    double sag = 1.0 - 0.12 * env;
    for (int i = 0; i < n; ++i)
    {
        double four[4];
        for (int q = 0; q < 4; ++q)
        {
            const int j = 4 * i + q;
            const double u = (wetIn != nullptr ? in[j] + wetIn[j] : in[j]) * master;
            const double k = 30.0 / sag;
            const double x = (u - fb) * k;
            const double y = curve.process (power, x) * sag;

            const double hpPart = hpPole * (hp - hpPrev);
            const double fbBase = fb * pres + presIn * (low * lpPole + lpIn * hpPart);
            const double e = std::abs (y) < 1.0 ? std::abs (y) : 1.0;
            const bool rising = e > env;
            const double sagNext = rising ? (1.0 - sagAttackKeep * env) - sagAttackE * e
                                          : (1.0 - sagReleaseKeep * env) - sagReleaseE * e;
            env += (e - env) * (rising ? envAttack : envRelease);
            hp = hpPart + hpPole * y;
            hpPrev = y;
            low = low * lpPole + hp * lpIn;
            fb = fbBase + fbFromY * y;
            sag = sagNext;
            four[q] = low;
        }
        ch.out[i] = (float) down.process (four);
    }
    down.flush();
    ch.outDown = down;
    ch.curve = curve;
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
