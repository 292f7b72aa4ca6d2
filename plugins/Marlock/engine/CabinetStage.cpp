/*
 * Renders the cabinet end of the signal at the host rate, one channel at a time and in place.
 * prepare designs the speaker filters and clears every channel's state; buildSpeaker designs the
 * cabinet and microphone sections for a cabinet and microphone pair; designMicPlace computes three
 * first-order placement sections and a loudness-matching gain. For each chunk, glide (or snap, for
 * a jump) and stepWeights must run before process, because process reads the blend, the placement
 * fade and the per-sample speaker weights they leave. A sample then passes the optional cone,
 * three weighted speaker chains, six cabinet sections, the microphone sections with an optional
 * dynamic blend, the placement sections, a DC blocker and the output gain.
 */
#include "engine/CabinetStage.h"

#include <algorithm>
#include <cmath>

namespace mk
{
namespace
{
constexpr double twoPi = 2.0 * M_PI;

const rkamp::FilterRow* micRows (int micType) noexcept
{
    // micType below 1 selects rows 0-2, micType 1 selects rows 9-11, and anything above 1 selects
    // rows 6-8 of micFilters.
    if (micType < 1)
        return CabinetStage::micFilters + 0;
    if (micType == 1)
        return CabinetStage::micFilters + 9;
    return CabinetStage::micFilters + 6;
}

double blendFor (bool dynamicPath, double position) noexcept
{
    // The dynamic blend reaches 1 at position 0.5: position 0.25 gives 0.5, and 0.8 is clamped to
    // 1. It is always 0 off the dynamic path.
    return dynamicPath ? std::clamp (2.0 * position, 0.0, 1.0) : 0.0;
}

double power (const MicPlaceSet::Section& s, double c) noexcept
{
    // This is the squared magnitude of (b0 + b1 z^-1) / (1 + a1 z^-1) at a frequency whose cosine
    // is c.
    return (s.b0 * s.b0 + s.b1 * s.b1 + 2.0 * s.b0 * s.b1 * c) / (1.0 + s.a1 * s.a1 + 2.0 * s.a1 * c);
}

// Bilinear image of (s + now) / (s + ref): unity at high frequencies, now / ref at DC.
MicPlaceSet::Section shelf (double ref, double now, double w) noexcept
{
    return { (now + w) / (ref + w), (now - w) / (ref + w), (ref - w) / (ref + w) };
}
} // namespace

MicPlaceSet CabinetStage::designMicPlace (int cab, int micType, double position, double distance, double sampleRate) noexcept
{
    MicPlaceSet set;
    // w is 2·fs, the bilinear constant. warp pre-warps an angular frequency with w·tan(omega / w).
    // Past the threshold, a fixed value replaces the tangent, so a frequency near or beyond
    // Nyquist stays finite.
    const double w = 2.0 * sampleRate;
    auto warp = [w] (double omega)
    {
        const double r = omega / w;
        return w * (r > 1.5704821675295375 ? 3183.098757116829 : std::tan (r));
    };

    // Lateral offset and axial distance in centimetres (non-finite counts as 0).
    const double b = position > 1.0 ? 20.0 : (position >= 0.0 ? 20.0 * position : 0.0);
    // The distance is clamped to 0..1, so m, the axial distance, runs from 5 cm at distance 0 to
    // 35 cm at distance 1.
    const double e = distance > 1.0 ? 1.0 : (distance >= 0.0 ? distance : 0.0);
    const double m = 5.0 + 30.0 * e;
    const bool dynamic = micType < 1;
    // Only the dynamic microphone gets a nonzero n: the lateral offset capped at 10 cm.
    const double n = dynamic ? std::min (b, 10.0) : 0.0;

    // With no cabinet, or at distance 0 when n equals b, the default set is returned: every
    // section is b0 = 1, b1 = 0, a1 = 0, with gain 1. For example, a dynamic microphone at
    // position 0.3 (b = n = 6) and distance 0 takes this path.
    if (cab <= 0 || (e == 0.0 && n == b))
        return set;

    const double p = m * m + b * b;
    const double o = b * b / p;
    const double g = std::sqrt (25.0 + n * n);
    const double f = (g + 11.3) * 0.01;
    const double s = n * n / (25.0 + n * n);

    // Section 0 only exists with a lateral offset. It has unity gain at DC and o1/o2 at Nyquist.
    // With s = 0, l stays 0 and the section becomes a plain one-pole lowpass at o1.
    if (o > 0.0)
    {
        const double o1 = warp (10034.2469355658 / o);
        double l = 0.0;
        if (s > 0.0)
        {
            const double o2 = warp (10034.2469355658 / s);
            l = o2 > 0.0 ? w * o1 / o2 : 0.0;
        }
        set.sections[0] = { (o1 + l) / (o1 + w), (o1 - l) / (o1 + w), (o1 - w) / (o1 + w) };
    }

    // Section 1 goes from DC gain now/ref to unity at high frequencies. For example, micType 2 at
    // position 0 and distance 1 gives f = 0.163 and sqrt(p) = 35, so the corners are about 2104
    // and 741 rad/s, and the DC gain is about 0.35.
    const double q = dynamic ? 2.0 : (micType == 1 ? 2.5 : 1.0);
    set.sections[1] = shelf (warp (343.0 / (q * f)), warp (343.0 / (q * (11.3 + std::sqrt (p)) * 0.01)), w);

    // Cabinet 3 keeps the default section 2, which passes the signal unchanged.
    if (cab != 3)
    {
        const double gm = g * 0.01, rm = std::sqrt (p) * 0.01;
        set.sections[2] = shelf (warp ((1.0 - gm / (gm + 0.45)) * 343.0 / 0.45),
                                 warp ((1.0 - rm / (rm + 0.45)) * 343.0 / 0.45), w);
    }

    // The combined power response is averaged over the 16 weighted reference frequencies. The gain
    // sqrt(sum / total) makes the weighted power after all three sections equal the plain sum of
    // the weights, so the weighted loudness is unchanged. A zero total leaves the gain at 1.
    double total = 0.0, sum = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        const double c = std::cos (twoPi * micRefHz[i] / sampleRate);
        double h2 = 1.0;
        for (const auto& sec : set.sections)
            h2 *= power (sec, c);
        total += micRefPower[i] * h2;
        sum += micRefPower[i];
    }
    set.gain = total > 0.0 ? std::sqrt (sum / total) : 1.0;
    return set;
}

CabinetStage::CabinetStage() noexcept
{
    // Designing for 48 kHz up front leaves a default-constructed stage with valid coefficients
    // before any prepare call.
    prepare (48000.0);
}

void CabinetStage::prepare (double hostRate) noexcept
{
    // A non-finite or non-positive rate falls back to 48 kHz. dcR is the pole of an 8 Hz one-pole
    // highpass.
    fs = (std::isfinite (hostRate) && hostRate > 0.0) ? hostRate : 48000.0;
    dcR = std::exp (-twoPi * 8.0 / fs);
    // The speaker weights cross from 0 to 1 in 30 ms, for example 1440 samples at 48 kHz.
    weightStep = 1.0 / (0.03 * fs);
    for (int k = 0; k < 3; ++k)
    {
        for (int r = 0; r < 4; ++r)
            speakerSections[k][r] = rkamp::designBiquad (speakerFilters[k][r], fs);
        speakerTrim[k] = std::pow (10.0, speakerTrimDb[k] / 20.0);
    }
    // Every channel's filter and DC states are cleared and its cone is prepared. The cabinet,
    // microphone and placement designs are not touched here.
    for (auto& c : channels)
    {
        c = Channel {};
        c.cone.prepare (fs);
    }
}

void CabinetStage::buildSpeaker (int cab, int micType) noexcept
{
    // Cabinet 4 reuses row 1, and a negative cabinet uses row 0.
    const int row = cab > 3 ? 1 : std::max (cab, 0);
    for (int r = 0; r < 6; ++r)
        cabSections[r] = rkamp::designBiquad (cabFilters[row][r], fs);
    // The dynamic second path is always designed from rows 3-5, whichever microphone is chosen.
    for (int r = 0; r < 3; ++r)
        dynSections[r] = rkamp::designBiquad (micFilters[3 + r], fs);

    if (cab > 0)
    {
        const rkamp::FilterRow* rows = micRows (micType);
        for (int r = 0; r < 3; ++r)
            micSections[r] = rkamp::designBiquad (rows[r], fs);
        const bool wasDynamic = dynamicPath;
        dynamicPath = micType < 1;
        // The dynamic states are cleared only when the dynamic path switches on, so output left
        // from an earlier use doesn't enter the blend.
        if (dynamicPath && ! wasDynamic)
            for (auto& c : channels)
                for (auto& st : c.dyn)
                    st = {};
    }
    else
    {
        for (auto& s : micSections)
            s = {};
        dynamicPath = false;
    }
    // The recorded pair lets glide rebuild only when the cabinet or microphone actually changes.
    builtPair[0] = cab;
    builtPair[1] = micType;
}

void CabinetStage::glide (int cab, int micType, double position, double distance) noexcept
{
    if (cab != builtPair[0] || micType != builtPair[1])
        buildSpeaker (cab, micType);

    // The previous target becomes the start of this chunk's blend ramp; process interpolates the
    // blend across the chunk only when blendMoved is set.
    blendPrev = blendTarget;
    blendTarget = blendFor (dynamicPath, position);
    blendMoved = blendTarget != blendPrev;

    // The placement is redesigned only when one of its four inputs differs exactly from the stored
    // key. Otherwise placeFade is cleared, and process uses placeNow unchanged.
    if (cab == placeKeyCab && micType == placeKeyMic && position == placeKeyPosition && distance == placeKeyDistance)
    {
        placeFade = false;
        return;
    }
    // The outgoing design is kept as placeOld, so process can fade the coefficients and gain
    // linearly from it to the new one over this chunk.
    placeOld = placeNow;
    placeNow = designMicPlace (cab, micType, position, distance, fs);
    placeFade = true;
    placeKeyCab = cab;
    placeKeyMic = micType;
    placeKeyPosition = position;
    placeKeyDistance = distance;
}

void CabinetStage::snap (int cab, int micType, int speaker, double position, double distance) noexcept
{
    buildSpeaker (cab, micType);
    blendPrev = blendTarget = blendFor (dynamicPath, position);
    blendMoved = false;
    placeNow = placeOld = designMicPlace (cab, micType, position, distance, fs);
    placeFade = false;
    placeKeyCab = cab;
    placeKeyMic = micType;
    placeKeyPosition = position;
    placeKeyDistance = distance;

    // Cabinets 0 and 4 always use speaker 0. Cabinets 1-3 use the speaker clamped to 0..2. The
    // weights jump straight to their final values.
    const int chosen = (cab == 0 || cab == 4) ? 0 : std::clamp (speaker, 0, 2);
    for (int k = 0; k < 3; ++k)
        weight[k] = k == chosen ? 1.0 : 0.0;
}

void CabinetStage::stepWeights (int cab, int speaker, int n) noexcept
{
    // Each weight moves linearly by weightStep per sample toward 1 for the chosen speaker and
    // toward 0 for the others. The per-sample values are stored in weightAt for process to read. n
    // must not exceed maxChunk. For example, at 48 kHz one 64-sample chunk moves a weight by about
    // 0.044.
    const int chosen = (cab >= 1 && cab <= 3) ? std::clamp (speaker, 0, 2) : 0;
    for (int k = 0; k < 3; ++k)
    {
        const double goal = k == chosen ? 1.0 : 0.0;
        double v = weight[k];
        for (int i = 0; i < n; ++i)
        {
            if (v < goal)
                v = std::min (v + weightStep, goal);
            else if (v > goal)
                v = std::max (v - weightStep, goal);
            weightAt[k][i] = v;
        }
        weight[k] = v;
    }
}

void CabinetStage::process (int ch, float* samples, int n, bool reference, double outputGain) noexcept
{
    Channel& c = channels[ch];
    // Cabinet 4 runs the cone before the speaker chains.
    const bool torn = builtPair[0] == 4;
    const double invN = 1.0 / n;

    for (int i = 0; i < n; ++i)
    {
        // t runs from 1/n to exactly 1, so the last sample of a chunk reaches the target of every
        // ramp. For example, with n = 64, sample 63 gives t = 1.
        const double t = (i + 1) * invN;
        double x = samples[i];
        if (torn)
            x = c.cone.process (static_cast<float> (x));

        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            double v = x;
            // Each speaker chain is filtered even when its weight is 0; only its contribution to
            // the sum is skipped. Its state therefore follows the signal when the speaker fades
            // back in.
            for (int r = 0; r < 4; ++r)
                v = c.speaker[k][r].process (speakerSections[k][r], v);
            const double wk = weightAt[k][i];
            if (wk != 0.0)
                sum += wk * speakerTrim[k] * v;
        }

        double cabOut = sum;
        for (int r = 0; r < 6; ++r)
            cabOut = c.cab[r].process (cabSections[r], cabOut);

        double m = cabOut;
        for (int r = 0; r < 3; ++r)
            m = c.mic[r].process (micSections[r], m);

        // The dynamic second path branches from the cabinet output, not from the microphone
        // output, and is mixed with the microphone output by the blend.
        if (dynamicPath)
        {
            double d = cabOut;
            for (int r = 0; r < 3; ++r)
                d = c.dyn[r].process (dynSections[r], d);
            const double blend = blendMoved ? blendPrev + (blendTarget - blendPrev) * t : blendTarget;
            m = (1.0 - blend) * m + blend * d;
        }

        double p = m;
        for (int s = 0; s < 3; ++s)
        {
            const auto& now = placeNow.sections[s];
            double b0 = now.b0, b1 = now.b1, a1 = now.a1;
            if (placeFade)
            {
                const auto& old = placeOld.sections[s];
                b0 = old.b0 + (b0 - old.b0) * t;
                b1 = old.b1 + (b1 - old.b1) * t;
                a1 = old.a1 + (a1 - old.a1) * t;
            }
            // Each placement section is a first-order recursion whose coefficients are
            // interpolated per sample while a fade runs; its input and output states carry over to
            // the next chunk.
            const double y = b0 * p + b1 * c.placeX1[s] - a1 * c.placeY1[s];
            c.placeX1[s] = p;
            c.placeY1[s] = y;
            p = y;
        }
        p *= placeFade ? placeOld.gain + (placeNow.gain - placeOld.gain) * t : placeNow.gain;

        // The reference render skips the DC blocker and the output gain and leaves the DC state
        // untouched.
        if (reference)
        {
            samples[i] = static_cast<float> (p);
            continue;
        }

        // This is a one-pole DC blocker, y = R·(y1 + x − x1). Results below 1e-20 are set to zero
        // so they don't stay denormal.
        double y = dcR * (c.dcOut + p - c.dcIn);
        c.dcIn = p;
        if (std::abs (y) < 1e-20)
            y = 0.0;
        c.dcOut = y;
        samples[i] = static_cast<float> (y * outputGain);
    }
    // Flushing after every chunk keeps the recursive states out of the denormal range.
    flush (c);
}

void CabinetStage::flush (Channel& c) noexcept
{
    for (auto& chain : c.speaker)
        for (auto& s : chain)
            s.flushDenormals();
    for (auto& s : c.cab)
        s.flushDenormals();
    for (auto& s : c.mic)
        s.flushDenormals();
    for (auto& s : c.dyn)
        s.flushDenormals();
    for (int s = 0; s < 3; ++s)
    {
        // dcOut isn't flushed here, because process already zeroes it per sample.
        if (std::abs (c.placeX1[s]) < 1e-20) c.placeX1[s] = 0.0;
        if (std::abs (c.placeY1[s]) < 1e-20) c.placeY1[s] = 0.0;
    }
    if (std::abs (c.dcIn) < 1e-20) c.dcIn = 0.0;
    c.cone.flushDenormals();
}
} // namespace mk
