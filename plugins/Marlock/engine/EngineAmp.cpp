// Preamp (two channels side by side) and push-pull power amplifier, at four times the host rate.
#include "engine/Engine.h"

#include "rkamp/Simd.h"

#include <cmath>
#include <type_traits>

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

template <rkamp::isa::Level L, typename Sink, typename Beside>
RKAMP_ALWAYS_INLINE void Engine::preampInto (const double* in, int n4, Sink& sink, Beside&& beside) noexcept
{
    Preamp& s = pre;
    const double k = couplingPole;
    const double gain = gainTaper;
    const double volume = driveVolumeTaper;
    const double divider = driveDivider;
    const double capRate = period4 / 4.7e-9;
    const double leak = 1.0 / 250000.0;
    const double blendGoal = current.drive == 1 ? 1.0 : 0.0;
    // Coupling capacitor and V4's grid: e = (o3 - vc) gain; grid = e + (grid - e) pole;
    // vc += dt/C (gain ig + (o3 - vc) / 250k), arranged so the loop through vc is short.
    const double gridIn = gain * (1.0 - gridPole);
    const double vcKeep = 1.0 - capRate * leak, vcFromO3 = capRate * leak, vcFromIg = capRate * gain;

    rkamp::AdaaState st1 = s.s1, st2 = s.s2, st3 = s.s3, st4 = s.s4;
    // The tone stack's state in vectors as wide as the level handles without going through memory.
    using ToneVector = std::conditional_t<L == rkamp::isa::Level::baseline, rkamp::simd::f64x2, rkamp::simd::f64x4>;
    rkamp::ToneStack::RunOf<ToneVector> tone (stack);
    double inLow = s.inLow;
    double hp = s.cleanHp, prev = s.cleanPrev, divLow = s.divLow;
    double vc = s.vc, grid = s.grid;
    double dh = s.driveHp, dprev = s.drivePrev, dlow = s.driveLow;
    double bl = channelBlend;

    // What each stage hands the next, per sample.
    double v1Out[256], v2Out[256], v3Out[256], clean[256], dryOut[256];

    // The stages run skewed: iteration j runs the input stage on sample j, the tone stage on
    // sample j - 1 and so on, the sink getting sample j - 4. Within an iteration no stage waits
    // for another, so the processor overlaps their recursions.
    auto iteration = [&] (int j, bool s0, bool s1, bool s2, bool s3, bool s4) __attribute__ ((always_inline))
    {
        if (s0)
        {
            inLow = in[j] + (inLow - in[j]) * inputPole;   // input low-pass, V1
            v1Out[j] = st1.process (v1, inLow);
        }
        if (s1)
            v2Out[j - 1] = st2.process (v2, tone (v1Out[j - 1]));   // tone stack, V2
        if (s2)
        {
            // clean coupling high-pass (the clean channel), divider low-pass, V3
            const double o2 = v2Out[j - 2];
            hp = k * (hp + o2 - prev);
            hp = std::abs (hp) < 1e-20 ? 0.0 : hp;
            prev = o2;
            clean[j - 2] = hp;
            double q = hp * divider;
            q = q + (divLow - q) * dividerPole;
            divLow = q;
            v3Out[j - 2] = st3.process (v3, q);
        }
        if (s3)
        {
            // V4 with its grid current charging the coupling capacitor, drive high-pass,
            // volume, low-pass and the channel blend.
            const double x = v3Out[j - 3];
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
            dryOut[j - 3] = clean[j - 3] + (dlow - clean[j - 3]) * bl;
        }
        if (s4)
            sink (dryOut[j - 4]);
    };
    // Filling, running with every stage (the switches then constants), draining; beside gets
    // each host sample's index once, for independent work the processor can overlap.
    for (int j = 0; j < 4; ++j)
        iteration (j, true, j >= 1, j >= 2, j >= 3, false);
    beside (0);
    for (int j = 4; j < n4; j += 4)
    {
        for (int k = 0; k < 4; ++k)
            iteration (j + k, true, true, true, true, true);
        beside (j >> 2);
    }
    for (int j = n4; j < n4 + 4; ++j)
        iteration (j, false, j < n4 + 1, j < n4 + 2, j < n4 + 3, true);

    tone.finish();
    s.inLow = inLow;
    s.cleanHp = hp;
    s.cleanPrev = prev;
    s.divLow = divLow;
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
        if (e > env)
        {
            sag = (1.0 - sagAttackKeep * env) - sagAttackE * e;
            env += (e - env) * envAttack;
        }
        else
        {
            sag = (1.0 - sagReleaseKeep * env) - sagReleaseE * e;
            env += (e - env) * envRelease;
        }
        hp = hpPart + hpPole * y;
        hpPrev = y;
        low = low * lpPole + hp * lpIn;
        fb = fbBase + fbFromY * y;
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

// The preamp into sink, and beside its loop the recursion of an idle compressor's detectors.
template <rkamp::isa::Level L, typename Sink>
RKAMP_ALWAYS_INLINE void Engine::preampWithIdleComp (const double* in, int n4, Sink& sink) noexcept
{
    if (idleComp == nullptr)
    {
        preampInto<L> (in, n4, sink, [] (int) noexcept {});
        return;
    }
    double level[rkamp::Comp::maxBlock], kSquare[rkamp::Comp::maxBlock];
    rkamp::Comp::Levels levels (*idleComp);
    preampInto<L> (in, n4, sink, [&] (int i) noexcept { levels (idleCompIn[i], level[i], kSquare[i]); });
    levels.finish();
    idleComp->afterLevels (idleCompIn, level, kSquare, nullptr, n4 / 4);
    idleComp = nullptr;
}

template <rkamp::isa::Level L>
RKAMP_ALWAYS_INLINE void Engine::runPreampBody (const double* in, int n4) noexcept
{
    int j = 0;
    auto toDry = [this, &j] (double v) noexcept { dry[j++] = v; };
    preampWithIdleComp<L> (in, n4, toDry);
}

template <rkamp::isa::Level L>
RKAMP_ALWAYS_INLINE void Engine::runPowerAmpBody (const double* in, int n) noexcept
{
    PowerRun run (*this, 0);
    for (int j = 0; j < 4 * n; ++j)
        run (in[j]);
    run.finish();
}

template <rkamp::isa::Level L>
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

template <rkamp::isa::Level L>
RKAMP_ALWAYS_INLINE void Engine::runPreampAndPowerAmpBody (const double* in, int n) noexcept
{
    // Mono without the rack: the power amp's loop runs beside the preamp's last pass.
    PowerRun run (*this, 0);
    preampWithIdleComp<L> (in, 4 * n, run);
    run.finish();
}

void Engine::runIdleComp (int n) noexcept
{
    if (idleComp == nullptr)
        return;
    idleComp->gainsFor (idleCompIn, nullptr, n);
    idleComp = nullptr;
}

RKAMP_ISA_MEMBER_VARIANTS (Engine, runPreamp, preamp, (const double* in, int n4), (in, n4))
RKAMP_ISA_MEMBER_VARIANTS (Engine, runPreampAndPowerAmp, ampMono, (const double* in, int n), (in, n))
RKAMP_ISA_MEMBER_VARIANTS (Engine, runPowerAmp, powerAmp, (const double* in, int n), (in, n))
RKAMP_ISA_MEMBER_VARIANTS (Engine, runPowerAmpStereo, powerAmp, (const double* in, const double* wetLeft, const double* wetRight, int n),
                           (in, wetLeft, wetRight, n))
} // namespace mk
