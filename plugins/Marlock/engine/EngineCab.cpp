// Cabinet, speaker and microphone filters, microphone placement and the output stage.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace mk
{
namespace
{
constexpr double twoPi = 6.283185307179586;

const rkamp::FilterRow* micRows (int micType) noexcept
{
    if (micType < 1)
        return cabtables::micFilters + 0;
    if (micType == 1)
        return cabtables::micFilters + 9;
    return cabtables::micFilters + 6;
}

void flush (double& v) noexcept
{
    if (std::abs (v) < 1e-20)
        v = 0.0;
}

// An identity section (b0 = 1, the rest 0) whose state is at rest passes its input through
// unchanged and stays at rest, so it can be left out.
bool sameCoeffs (const rkamp::BiquadCoeffs& a, const rkamp::BiquadCoeffs& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool passesThrough (const rkamp::BiquadCoeffs& c, const rkamp::BiquadState& s) noexcept
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0 && s.s1 == 0.0 && s.s2 == 0.0;
}

// The sections of one chain that do something, in order.
template <int N>
struct LiveSections
{
    rkamp::BiquadState* state[N];
    const rkamp::BiquadCoeffs* coeffs[N];
    int count = 0;

    LiveSections (rkamp::BiquadState (&s)[N], const rkamp::BiquadCoeffs (&c)[N]) noexcept
    {
        for (int r = 0; r < N; ++r)
            if (! passesThrough (c[r], s[r]))
            {
                state[count] = &s[r];
                coeffs[count++] = &c[r];
            }
    }

    double process (double x) const noexcept
    {
        for (int j = 0; j < count; ++j)
            x = state[j]->process (*coeffs[j], x);
        return x;
    }
};
} // namespace

void Engine::prepareCab()
{
    for (int k = 0; k < 3; ++k)
    {
        for (int r = 0; r < 4; ++r)
            cabCoeffs.speaker[k][r] = rkamp::designBiquad (speakerFilters[k][r], sampleRate);
        cabCoeffs.speakerTrim[k] = std::pow (10.0, speakerTrimDb[k] / 20.0);
    }
    for (Channel& ch : chans)
        ch.cab.cone.prepare (sampleRate);
}

void Engine::clearCab() noexcept
{
    for (Channel& ch : chans)
    {
        torn::Cone cone = ch.cab.cone;
        cone.reset();
        ch.cab = {};
        ch.cab.cone = cone;
    }
}

void Engine::buildSpeaker (int cab, int micType) noexcept
{
    // A new microphone, or a change to or from Direct, is switched in silence (the
    // processor fades around it): the sections it redesigns restart from rest, as old
    // states under new coefficients would thump. Other cabinet changes keep the states.
    const bool restart = micType != builtMic || (cab > 0) != (builtCab > 0);
    const CabFilters before = cabCoeffs;

    const int row = cab > 3 ? 1 : std::max (cab, 0);
    for (int r = 0; r < 6; ++r)
        cabCoeffs.cab[r] = rkamp::designBiquad (cabFilters[row][r], sampleRate);
    for (int r = 0; r < 3; ++r)
        cabCoeffs.dyn[r] = rkamp::designBiquad (micFilters[3 + r], sampleRate);

    if (cab > 0)
    {
        const rkamp::FilterRow* rows = micRows (micType);
        for (int r = 0; r < 3; ++r)
            cabCoeffs.mic[r] = rkamp::designBiquad (rows[r], sampleRate);
        const bool wasDynamic = dynamicPath;
        dynamicPath = micType < 1;
        // The second path starts from rest whenever it comes into use.
        if (dynamicPath && ! wasDynamic)
            for (Channel& ch : chans)
                for (auto& s : ch.cab.dyn)
                    s = {};
    }
    else
    {
        for (auto& c : cabCoeffs.mic)
            c = {};
        dynamicPath = false;
    }

    if (restart)
        for (Channel& ch : chans)
        {
            for (int r = 0; r < 6; ++r)
                if (! sameCoeffs (cabCoeffs.cab[r], before.cab[r]))
                    ch.cab.cab[r] = {};
            for (int r = 0; r < 3; ++r)
                if (! sameCoeffs (cabCoeffs.mic[r], before.mic[r]))
                    ch.cab.mic[r] = {};
        }
    builtCab = cab;
    builtMic = micType;
}

Engine::MicPlace Engine::designMicPlace (int cab, int micType, double position, double distance, double sampleRate) noexcept
{
    MicPlace set;
    const double w = 2.0 * sampleRate;
    auto warp = [w] (double omega)
    {
        const double r = omega / w;
        return w * (r > 1.5704821675295375 ? 3183.098757116829 : std::tan (r));
    };
    // Bilinear image of (s + now) / (s + ref): unity at high frequencies, now / ref at DC.
    auto shelf = [&set, w] (int k, double ref, double now)
    {
        set.b0[k] = (now + w) / (ref + w);
        set.b1[k] = (now - w) / (ref + w);
        set.a1[k] = (ref - w) / (ref + w);
    };

    // Lateral offset b and axial distance m in centimetres; non-finite inputs count as 0.
    const double b = position > 1.0 ? 20.0 : (position >= 0.0 ? 20.0 * position : 0.0);
    const double e = distance > 1.0 ? 1.0 : (distance >= 0.0 ? distance : 0.0);
    const double m = 5.0 + 30.0 * e;
    const bool dynamic = micType < 1;
    const double n = dynamic ? std::min (b, 10.0) : 0.0;

    if (cab <= 0 || (e == 0.0 && n == b))
        return set;

    const double p = m * m + b * b;
    const double o = b * b / p;                    // squared sine of the off-axis angle
    const double g = std::sqrt (25.0 + n * n);
    const double f = (g + 11.3) * 0.01;
    const double s = n * n / (25.0 + n * n);

    if (o > 0.0)
    {
        const double o1 = warp (10034.2469355658 / o);
        double l = 0.0;
        if (s > 0.0)
        {
            const double o2 = warp (10034.2469355658 / s);
            l = o2 > 0.0 ? w * o1 / o2 : 0.0;
        }
        set.b0[0] = (o1 + l) / (o1 + w);
        set.b1[0] = (o1 - l) / (o1 + w);
        set.a1[0] = (o1 - w) / (o1 + w);
    }

    const double q = dynamic ? 2.0 : (micType == 1 ? 2.5 : 1.0);
    shelf (1, warp (343.0 / (q * f)), warp (343.0 / (q * (11.3 + std::sqrt (p)) * 0.01)));

    if (cab != 3)
    {
        const double gm = g * 0.01, rm = std::sqrt (p) * 0.01;
        shelf (2, warp ((1.0 - gm / (gm + 0.45)) * 343.0 / 0.45), warp ((1.0 - rm / (rm + 0.45)) * 343.0 / 0.45));
    }

    double total = 0.0, sum = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        const double c = std::cos (twoPi * micRefHz[i] / sampleRate);
        double h2 = 1.0;
        for (int k = 0; k < 3; ++k)
            h2 *= (set.b0[k] * set.b0[k] + set.b1[k] * set.b1[k] + 2.0 * set.b0[k] * set.b1[k] * c)
                  / (1.0 + set.a1[k] * set.a1[k] + 2.0 * set.a1[k] * c);
        total += micRefPower[i] * h2;
        sum += micRefPower[i];
    }
    set.gain = total > 0.0 ? std::sqrt (sum / total) : 1.0;
    return set;
}

void Engine::runCabinet (int channel, float* samples, int n, bool reference) noexcept
{
    CabChannel& s = chans[channel].cab;
    const CabFilters& f = cabCoeffs;
    const bool torn = current.cab == 4;
    const double invN = 1.0 / n;
    const LiveSections<4> speakers[3] = { { s.speaker[0], f.speaker[0] }, { s.speaker[1], f.speaker[1] },
                                          { s.speaker[2], f.speaker[2] } };
    const LiveSections<6> cab (s.cab, f.cab);
    const LiveSections<3> mic (s.mic, f.mic), dyn (s.dyn, f.dyn);

    for (int i = 0; i < n; ++i)
    {
        const double t = (i + 1) * invN;
        double x = samples[i];
        if (torn)
            x = s.cone.process (static_cast<float> (x));

        // Every speaker chain runs on every sample; the weights pick and blend them.
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const double v = speakers[k].process (x);
            const double wk = speakerWeightAt[k][i];
            if (wk != 0.0)
                sum += wk * f.speakerTrim[k] * v;
        }

        const double c = cab.process (sum);
        double m = mic.process (c);

        if (dynamicPath)
        {
            const double d = dyn.process (c);
            const double blend = dynamicBlendMoved ? dynamicBlendPrev + (dynamicBlend - dynamicBlendPrev) * t : dynamicBlend;
            m = (1.0 - blend) * m + blend * d;
        }

        // Microphone placement, cross-faded from the old set over a chunk that redesigned it.
        double p = m;
        for (int k = 0; k < 3; ++k)
        {
            double b0 = placeNew.b0[k], b1 = placeNew.b1[k], a1 = placeNew.a1[k];
            if (placeFade)
            {
                b0 = placeOld.b0[k] + (b0 - placeOld.b0[k]) * t;
                b1 = placeOld.b1[k] + (b1 - placeOld.b1[k]) * t;
                a1 = placeOld.a1[k] + (a1 - placeOld.a1[k]) * t;
            }
            const double y = b0 * p + b1 * s.placeX1[k] - a1 * s.placeY1[k];
            s.placeX1[k] = p;
            s.placeY1[k] = y;
            p = y;
        }
        p *= placeFade ? placeOld.gain + (placeNew.gain - placeOld.gain) * t : placeNew.gain;

        if (reference)
        {
            samples[i] = static_cast<float> (p);
            continue;
        }

        double y = dcPole * (s.dcY1 + p - s.dcX1);
        s.dcX1 = p;
        if (std::abs (y) < 1e-20)
            y = 0.0;
        s.dcY1 = y;
        samples[i] = static_cast<float> (y * outputGain);
    }

    for (auto& chain : s.speaker)
        for (auto& st : chain)
            st.flushDenormals();
    for (auto& st : s.cab)
        st.flushDenormals();
    for (auto& st : s.mic)
        st.flushDenormals();
    for (auto& st : s.dyn)
        st.flushDenormals();
    for (int k = 0; k < 3; ++k)
    {
        flush (s.placeX1[k]);
        flush (s.placeY1[k]);
    }
    flush (s.dcX1);
    s.cone.flushDenormals();
}
} // namespace mk
