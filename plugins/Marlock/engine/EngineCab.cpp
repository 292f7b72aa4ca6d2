// Cabinet, speaker and microphone filters, microphone placement and the output stage.
#include "engine/Engine.h"

#include "rkamp/Simd.h"

#include <algorithm>
#include <iterator>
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

// A chain can be left out while every section passes its input through and stays at rest.
template <int N>
bool chainPassesThrough (const rkamp::BiquadCoeffs (&c)[N], const rkamp::BiquadState (&s)[N]) noexcept
{
    for (int r = 0; r < N; ++r)
        if (! passesThrough (c[r], s[r]))
            return false;
    return true;
}

bool isIdentity (const Engine::MicPlace& p) noexcept
{
    for (int k = 0; k < 3; ++k)
        if (p.b0[k] != 1.0 || p.b1[k] != 0.0 || p.a1[k] != 0.0)
            return false;
    return p.gain == 1.0;
}

template <int N>
void flushAll (double (&v)[N][4]) noexcept
{
    for (auto& row : v)
        for (double& x : row)
            flush (x);
}
} // namespace

void Engine::prepareCab()
{
    SpeakerLanes& lanes = cabCoeffs.speaker;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
        {
            const rkamp::BiquadCoeffs c = k < 3 ? rkamp::designBiquad (speakerFilters[k][r], sampleRate) : rkamp::BiquadCoeffs {};
            lanes.b0[r][k] = c.b0;
            lanes.b1[r][k] = c.b1;
            lanes.b2[r][k] = c.b2;
            lanes.a1[r][k] = c.a1;
            lanes.a2[r][k] = c.a2;
        }
    for (int k = 0; k < 3; ++k)
        cabCoeffs.speakerTrim[k] = std::pow (10.0, speakerTrimDb[k] / 20.0);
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

template <rkamp::isa::Level L>
RKAMP_ALWAYS_INLINE void Engine::runCabinetBody (int channel, float* samples, int n, bool reference) noexcept
{
    using rkamp::simd::f64x4;
    using rkamp::simd::load;
    using rkamp::simd::store;
    CabChannel& s = chans[channel].cab;
    const CabFilters& f = cabCoeffs;
    const bool torn = current.cab == 4;
    const double invN = 1.0 / n;

    // The three speaker chains as the lanes of one vector, their states in registers.
    const SpeakerLanes& sp = f.speaker;
    f64x4 b0[4], b1[4], b2[4], a1[4], a2[4], s1[4], s2[4], trim;
    for (int r = 0; r < 4; ++r)
    {
        load (b0[r], sp.b0[r]);
        load (b1[r], sp.b1[r]);
        load (b2[r], sp.b2[r]);
        load (a1[r], sp.a1[r]);
        load (a2[r], sp.a2[r]);
        load (s1[r], s.speakerS1[r]);
        load (s2[r], s.speakerS2[r]);
    }
    load (trim, f.speakerTrim);

    // The cabinet and microphone chains on local state; a chain whose sections all pass
    // through at rest (Direct) is left out.
    rkamp::BiquadState cab[6], mic[3], dyn[3];
    std::copy (std::begin (s.cab), std::end (s.cab), cab);
    std::copy (std::begin (s.mic), std::end (s.mic), mic);
    std::copy (std::begin (s.dyn), std::end (s.dyn), dyn);
    const bool cabLive = ! chainPassesThrough (f.cab, s.cab);
    const bool micLive = ! chainPassesThrough (f.mic, s.mic);
    // An identity placement set passes its input through whatever its state.
    const bool placeLive = placeFade || ! isIdentity (placeNew);
    double placeIn = 0.0;
    double dcX1 = s.dcX1, dcY1 = s.dcY1;

    // The sections run skewed, each a sample behind the one before it: stage 0 is the speaker
    // chains, stages 1-6 the cabinet sections, 7-9 the microphone's, 10 the placement and the
    // output. Iteration j runs stage k on sample j - k with what stage k - 1 handed on in
    // iteration j - 1, so no stage waits for another and the processor overlaps their recursions.
    constexpr int numCab = 6, numMic = 3, lastStage = 1 + numCab + numMic;
    double carry[lastStage] {}, dynCarry[numMic - 1] {};

    // With the cabinet and microphone chains in use, the cabinet's six sections and the first
    // section of the microphone and of the dynamic microphone (stages 1-7) run as the eight lanes
    // of one vector: each iteration shifts the lanes' outputs up by one as their next inputs, and
    // both microphone lanes take the last cabinet lane's. Without the dynamic path its lane runs
    // but is never read or kept.
    using rkamp::simd::f64x8;
    constexpr int micLane = numCab, dynLane = numCab + 1, numLanes = numCab + 2;
    const bool laned = cabLive && micLive;
    f64x8 lb0, lb1, lb2, la1, la2, ls1, ls2, ly;
    auto laneSection = [&] (int lane) -> rkamp::BiquadState& { return lane < numCab ? cab[lane] : (lane == micLane ? mic[0] : dyn[0]); };
    auto laneCoeffs = [&] (int lane) -> const rkamp::BiquadCoeffs& { return lane < numCab ? f.cab[lane] : (lane == micLane ? f.mic[0] : f.dyn[0]); };

    auto iteration = [&] (int j, bool allStages, bool inLanes) __attribute__ ((always_inline))
    {
        auto runs = [&] (int k) { return allStages || (unsigned) (j - k) < (unsigned) n; };
        // From the last stage back, so each reads its input before the stage before it replaces it.
        if (runs (lastStage))
        {
            // Microphone placement, cross-faded from the old set over a chunk that redesigned it.
            const int i = j - lastStage;
            const double t = (i + 1) * invN;
            const double m = carry[lastStage - 1];
            double p = m;
            placeIn = m;
            if (placeLive)
            {
                for (int k = 0; k < 3; ++k)
                {
                    double pb0 = placeNew.b0[k], pb1 = placeNew.b1[k], pa1 = placeNew.a1[k];
                    if (placeFade)
                    {
                        pb0 = placeOld.b0[k] + (pb0 - placeOld.b0[k]) * t;
                        pb1 = placeOld.b1[k] + (pb1 - placeOld.b1[k]) * t;
                        pa1 = placeOld.a1[k] + (pa1 - placeOld.a1[k]) * t;
                    }
                    const double y = pb0 * p + pb1 * s.placeX1[k] - pa1 * s.placeY1[k];
                    s.placeX1[k] = p;
                    s.placeY1[k] = y;
                    p = y;
                }
                p *= placeFade ? placeOld.gain + (placeNew.gain - placeOld.gain) * t : placeNew.gain;
            }

            if (reference)
            {
                samples[i] = static_cast<float> (p);
            }
            else
            {
                double y = dcPole * (dcY1 + p - dcX1);
                dcX1 = p;
                if (std::abs (y) < 1e-20)
                    y = 0.0;
                dcY1 = y;
                samples[i] = static_cast<float> (y * outputGain);
            }
        }
        // The microphone's sections, and beside them the dynamic microphone's from the same input.
        for (int r = numMic - 1; r >= 0; --r)
        {
            const int k = 1 + numCab + r;
            if (! runs (k) || (inLanes && r == 0))
                continue;
            const bool fromLanes = inLanes && r == 1;
            const double in = fromLanes ? ly[micLane] : carry[k - 1];
            const double m = micLive ? mic[r].process (f.mic[r], in) : in;
            if (! dynamicPath)
            {
                carry[k] = m;
                continue;
            }
            const double d = dyn[r].process (f.dyn[r], r == 0 ? in : (fromLanes ? ly[dynLane] : dynCarry[r - 1]));
            if (r < numMic - 1)
            {
                carry[k] = m;
                dynCarry[r] = d;
            }
            else
            {
                const double t = (j - k + 1) * invN;
                const double blend = dynamicBlendMoved ? dynamicBlendPrev + (dynamicBlend - dynamicBlendPrev) * t : dynamicBlend;
                carry[k] = (1.0 - blend) * m + blend * d;
            }
        }
        if (inLanes)
        {
            const f64x8 x = __builtin_shufflevector (ly, f64x8 { carry[0] }, 8, 0, 1, 2, 3, 4, 5, 5);
            ly = lb0 * x + ls1;
            ls1 = lb1 * x - la1 * ly + ls2;
            ls2 = lb2 * x - la2 * ly;
        }
        else
        {
            for (int r = numCab - 1; r >= 0; --r)
                if (runs (1 + r))
                    carry[1 + r] = cabLive ? cab[r].process (f.cab[r], carry[r]) : carry[r];
        }
        if (runs (0))
        {
            double x = samples[j];
            if (torn)
                x = s.cone.process (static_cast<float> (x));

            // Every speaker chain runs on every sample; the weights pick and blend them.
            f64x4 v = { x, x, x, x };
            for (int r = 0; r < 4; ++r)
            {
                const f64x4 y = b0[r] * v + s1[r];
                s1[r] = b1[r] * v - a1[r] * y + s2[r];
                s2[r] = b2[r] * v - a2[r] * y;
                v = y;
            }
            f64x4 w;
            load (w, speakerWeightAt[j]);
            const f64x4 part = (w * trim) * v;
            carry[0] = ((0.0 + part[0]) + part[1]) + part[2];
        }
    };
    // Filling, running with every stage, draining.
    const int full = std::min (n, lastStage);
    for (int j = 0; j < full; ++j)
        iteration (j, false, false);
    if (laned && n > lastStage)
    {
        for (int k = 0; k < numLanes; ++k)
        {
            const rkamp::BiquadCoeffs& c = laneCoeffs (k);
            lb0[k] = c.b0;
            lb1[k] = c.b1;
            lb2[k] = c.b2;
            la1[k] = c.a1;
            la2[k] = c.a2;
            ls1[k] = laneSection (k).s1;
            ls2[k] = laneSection (k).s2;
            ly[k] = k == dynLane ? dynCarry[0] : carry[k + 1];
        }
        for (int j = lastStage; j < n; ++j)
            iteration (j, true, true);
        for (int k = 0; k < numLanes; ++k)
        {
            if (k == dynLane)
            {
                if (dynamicPath)
                {
                    laneSection (k) = { ls1[k], ls2[k] };
                    dynCarry[0] = ly[k];
                }
                continue;
            }
            laneSection (k) = { ls1[k], ls2[k] };
            carry[k + 1] = ly[k];
        }
    }
    else
    {
        for (int j = lastStage; j < n; ++j)
            iteration (j, true, false);
    }
    for (int j = n; j < n + lastStage; ++j)
        iteration (j, false, false);

    for (int r = 0; r < 4; ++r)
    {
        store (s.speakerS1[r], s1[r]);
        store (s.speakerS2[r], s2[r]);
    }
    std::copy (cab, cab + 6, s.cab);
    std::copy (mic, mic + 3, s.mic);
    std::copy (dyn, dyn + 3, s.dyn);
    if (! placeLive)
        for (int k = 0; k < 3; ++k)
            s.placeX1[k] = s.placeY1[k] = placeIn;   // what identity sections would hold
    s.dcX1 = dcX1;
    s.dcY1 = dcY1;

    flushAll (s.speakerS1);
    flushAll (s.speakerS2);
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

RKAMP_ISA_MEMBER_VARIANTS (Engine, runCabinet, cabinet, (int channel, float* samples, int n, bool reference),
                           (channel, samples, n, reference))
} // namespace mk
