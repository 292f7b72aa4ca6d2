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

template <typename Sink>
RKAMP_ALWAYS_INLINE void Engine::preampInto (const double* in, int n4, Sink& sink) noexcept
{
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
    rkamp::ToneStack::Run tone (stack);
    for (int j = 0; j < n4; ++j)
        b[j] = st2.process (v2, tone (a[j]));
    tone.finish();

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
        sink (clean + (dlow - clean) * bl);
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

// One channel's power amplifier with its output decimator, on local copies of its state.
struct Engine::PowerRun
{
    Channel& ch;
    const rkamp::Curve& curve;
    double master, pres, presIn, hpPole, lpPole, lpIn, envAttack, envRelease;
    double fbFromY, sagAttackKeep, sagAttackE, sagReleaseKeep, sagReleaseE;
    double env, hp, hpPrev, low, fb, sag;
    rkamp::AdaaState st;
    rkamp::Decimator4 down;
    double four[4];
    int q = 0, i = 0;

    RKAMP_ALWAYS_INLINE PowerRun (Engine& e, int channel) noexcept
        : ch (e.chans[channel]), curve (e.power), master (e.masterTaper), pres (e.presencePole),
          presIn (1.0 - e.presencePole), hpPole (e.powerHpPole), lpPole (e.powerLpPole),
          lpIn (1.0 - e.powerLpPole), envAttack (e.envAttack), envRelease (e.envRelease),
          fbFromY (presIn * lpIn * hpPole), sagAttackKeep (0.12 * (1.0 - envAttack)),
          sagAttackE (0.12 * envAttack), sagReleaseKeep (0.12 * (1.0 - envRelease)),
          sagReleaseE (0.12 * envRelease), env (ch.env), hp (ch.hp), hpPrev (ch.hpPrev), low (ch.low),
          fb (ch.feedback), sag (1.0 - 0.12 * ch.env), st (ch.curve), down (ch.outDown)
    {
    }

    // The feedback loop is the critical path, so everything that does not depend on
    // this sample's output is computed beside it: the feedback after the three output
    // filters is fbBase + fbFromY y, and the next sag is one of two lines in y.
    RKAMP_ALWAYS_INLINE void operator() (double input) noexcept
    {
        const double u = input * master;
        const double k = 30.0 / sag;
        const double x = (u - fb) * k;
        const double y = st.processScaled (curve, x, sag);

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
        four[q++] = low;
        if (q == 4)
        {
            q = 0;
            ch.out[i++] = (float) down.process (four);
        }
    }

    RKAMP_ALWAYS_INLINE void finish() noexcept
    {
        down.flush();
        ch.outDown = down;
        ch.curve = st;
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
};

RKAMP_ALWAYS_INLINE void Engine::runPreampBody (const double* in, int n4) noexcept
{
    int j = 0;
    auto toDry = [this, &j] (double v) noexcept { dry[j++] = v; };
    preampInto (in, n4, toDry);
}

RKAMP_ALWAYS_INLINE void Engine::runPowerAmpBody (const double* in, int n) noexcept
{
    PowerRun run (*this, 0);
    for (int j = 0; j < 4 * n; ++j)
        run (in[j]);
    run.finish();
}

RKAMP_ALWAYS_INLINE void Engine::runPowerAmpStereoBody (const double* in, const double* wetLeft, const double* wetRight, int n) noexcept
{
    PowerRun left (*this, 0), right (*this, 1);
    for (int j = 0; j < 4 * n; ++j)
    {
        left (in[j] + wetLeft[j]);
        right (in[j] + wetRight[j]);
    }
    left.finish();
    right.finish();
}

RKAMP_ALWAYS_INLINE void Engine::runPreampAndPowerAmpBody (const double* in, int n) noexcept
{
    // Mono without the rack: the power amp's loop runs beside the preamp's last pass.
    PowerRun run (*this, 0);
    preampInto (in, 4 * n, run);
    run.finish();
}

RKAMP_ISA_MEMBER_VARIANTS (Engine, runPreamp, (const double* in, int n4), (in, n4))
RKAMP_ISA_MEMBER_VARIANTS (Engine, runPreampAndPowerAmp, (const double* in, int n), (in, n))
RKAMP_ISA_MEMBER_VARIANTS (Engine, runPowerAmp, (const double* in, int n), (in, n))
RKAMP_ISA_MEMBER_VARIANTS (Engine, runPowerAmpStereo, (const double* in, const double* wetLeft, const double* wetRight, int n),
                           (in, wetLeft, wetRight, n))
} // namespace mk
