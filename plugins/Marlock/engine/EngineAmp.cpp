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

void Engine::runPreamp (const double* in, int n4) noexcept
{
    Preamp& s = pre;
    const double k = couplingPole;
    const double gain = gainTaper;
    const double volume = driveVolumeTaper;
    const double divider = driveDivider;
    const double capRate = period4 / 4.7e-9;
    const double blendGoal = current.drive == 1 ? 1.0 : 0.0;
    double b = channelBlend;

    for (int j = 0; j < n4; ++j)
    {
        const double x = in[j];
        s.inLow = x + (s.inLow - x) * inputPole;
        const double o1 = s.s1.process (v1, s.inLow);
        const double t = stack.process (o1);
        const double o2 = s.s2.process (v2, t);
        const double c = k * (s.cleanHp + o2 - s.cleanPrev);
        s.cleanHp = std::abs (c) < 1e-20 ? 0.0 : c;
        s.cleanPrev = o2;
        const double clean = s.cleanHp;

        double q = clean * divider;
        q = q + (s.divLow - q) * dividerPole;
        s.divLow = q;
        const double o3 = s.s3.process (v3, q);
        const double e = (o3 - s.vc) * gain;
        s.grid = e + (s.grid - e) * gridPole;
        const double o4 = s.s4.process (v4, s.grid);
        const double ig = v4.gridAt (s.grid);
        s.vc = s.vc + capRate * (gain * ig + (o3 - s.vc) / 250000.0);
        s.driveHp = k * (s.driveHp + o4 - s.drivePrev);
        s.drivePrev = o4;
        const double w = s.driveHp * volume;
        s.driveLow = w + (s.driveLow - w) * driveLowPole;

        if (b < blendGoal)
            b = std::fmin (blendGoal, b + blendStep);
        else if (b > blendGoal)
            b = std::fmax (blendGoal, b - blendStep);
        dry[j] = clean + (s.driveLow - clean) * b;
    }
    channelBlend = b;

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
    const double pres = presencePole;
    for (int j = 0; j < n4; ++j)
    {
        const double u = wetIn != nullptr ? in[j] + wetIn[j] : in[j];
        const double sag = 1.0 - 0.12 * ch.env;
        const double x = (u * master - ch.feedback) * 30.0 / sag;
        const double y = ch.curve.process (power, x) * sag;
        const double e = std::fmin (std::abs (y), 1.0);
        ch.env += (e - ch.env) * (e > ch.env ? envAttack : envRelease);
        ch.hp = powerHpPole * (ch.hp + y - ch.hpPrev);
        ch.hpPrev = y;
        ch.low = ch.hp + (ch.low - ch.hp) * powerLpPole;
        ch.feedback = ch.low + (ch.feedback - ch.low) * pres;
        power4[j] = ch.low;
    }
    flush (ch.env);
    flush (ch.hp);
    flush (ch.hpPrev);
    flush (ch.low);
    flush (ch.feedback);
}
} // namespace mk
