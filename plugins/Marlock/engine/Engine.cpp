/*
 * Runs the whole amplifier engine in chunks of at most 64 host samples. Settings are sanitised
 * into their allowed ranges, glided toward the target once per chunk, and turned into gains, poles
 * and delay times by deriveMappings. processChunk sums the input to mono, runs the pedal lanes
 * into a buffer four times the chunk length (crossfading two lanes when the pedal order changes),
 * then runs the preamp, the rack, the power amp and the cabinet per channel, and routes the result
 * to at most two outputs. prepare must run first; until it has, processChunk writes silence. The
 * chain stays mono until the rack becomes active, and then the second channel is seeded from the
 * first.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace mk
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A NaN fails the first comparison, so it maps to 0.
double clamp01 (double v) noexcept { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }
// Knob values 0..10 map to 0..1; for example, 5 gives 0.5.
double knob (double x) noexcept { return clamp01 (x / 10.0); }
// The taper maps 0 to 0 and 1 to 1, and the midpoint 0.5 to (9 − 1) / 80 = 0.1.
double audioTaper (double a) noexcept { return (std::pow (81.0, a) - 1.0) / 80.0; }
double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }
// lround rounds halves away from zero, so 2.5 gives 3.
int roundHalfAway (double x) noexcept { return (int) std::lround (x); }

// Fields that glide, in one list.
using DoubleField = double Engine::Settings::*;
// Each chunk, glide moves these fields exponentially toward the target. delayTime, rackInput and
// rackOutput are absent: glide copies or ramps them separately.
constexpr DoubleField glidedFields[] = {
    &Engine::Settings::input,       &Engine::Settings::cleanVolume, &Engine::Settings::gain,
    &Engine::Settings::driveTrim,   &Engine::Settings::driveVolume, &Engine::Settings::treble,
    &Engine::Settings::mid,         &Engine::Settings::bass,        &Engine::Settings::master,
    &Engine::Settings::presence,    &Engine::Settings::output,      &Engine::Settings::micPosition,
    &Engine::Settings::micDistance, &Engine::Settings::fuzz,        &Engine::Settings::fuzzVolume,
    &Engine::Settings::compSustain, &Engine::Settings::compRelease, &Engine::Settings::chorusSpeed,
    &Engine::Settings::reverbDecay, &Engine::Settings::reverbMix,   &Engine::Settings::delayRepeats,
    &Engine::Settings::delayMix
};

// Fields the engine-level derived values depend on.
constexpr DoubleField derivedFields[] = {
    &Engine::Settings::input,    &Engine::Settings::driveTrim,   &Engine::Settings::gain,
    &Engine::Settings::driveVolume, &Engine::Settings::master,   &Engine::Settings::presence,
    &Engine::Settings::output,   &Engine::Settings::fuzz,        &Engine::Settings::fuzzVolume,
    &Engine::Settings::reverbDecay, &Engine::Settings::delayTime, &Engine::Settings::delayRepeats,
    &Engine::Settings::reverbMix, &Engine::Settings::delayMix
};

// Every double field with its allowed range.
struct Range
{
    DoubleField field;
    double lo, hi;
};
// Each listed field is replaced by its default when it is not finite, and then clamped to its
// range.
constexpr Range ranges[] = {
    { &Engine::Settings::input, -24.0, 24.0 },        { &Engine::Settings::cleanVolume, 0.0, 10.0 },
    { &Engine::Settings::gain, 0.0, 10.0 },           { &Engine::Settings::driveTrim, 0.0, 10.0 },
    { &Engine::Settings::driveVolume, 0.0, 10.0 },    { &Engine::Settings::treble, 0.0, 10.0 },
    { &Engine::Settings::mid, 0.0, 10.0 },            { &Engine::Settings::bass, 0.0, 10.0 },
    { &Engine::Settings::master, 0.0, 10.0 },         { &Engine::Settings::presence, 0.0, 10.0 },
    { &Engine::Settings::micPosition, 0.0, 1.0 },     { &Engine::Settings::micDistance, 0.0, 1.0 },
    { &Engine::Settings::output, -36.0, 12.0 },       { &Engine::Settings::compSustain, 0.0, 10.0 },
    { &Engine::Settings::compRelease, 0.0, 10.0 },    { &Engine::Settings::chorusSpeed, 0.0, 10.0 },
    { &Engine::Settings::fuzz, 0.0, 10.0 },           { &Engine::Settings::fuzzVolume, 0.0, 10.0 },
    { &Engine::Settings::reverbDecay, 0.0, 10.0 },    { &Engine::Settings::reverbMix, 0.0, 10.0 },
    { &Engine::Settings::delayTime, 0.0, 10.0 },      { &Engine::Settings::delayRepeats, 0.0, 10.0 },
    { &Engine::Settings::delayMix, 0.0, 10.0 },       { &Engine::Settings::rackInput, -12.0, 12.0 },
    { &Engine::Settings::rackOutput, -12.0, 12.0 }
};

int clampInt (int v, int lo, int hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

// Construction allocates nothing beyond the object: the lines are sized by prepare, which a
// host calls when it activates the plug-in, not when it creates or scans it.
Engine::Engine() = default;

Engine::~Engine() = default;

Engine::Settings Engine::sanitised (const Settings& in) noexcept
{
    // The defaults come from the Settings member initialisers.
    static constexpr Settings defaults {};
    Settings s = in;
    for (const Range& r : ranges)
    {
        double& v = s.*(r.field);
        if (! std::isfinite (v))
            v = defaults.*(r.field);
        v = std::clamp (v, r.lo, r.hi);
    }
    // Any drive or loopOrder of 1 or more becomes 1; anything else, negative values included,
    // becomes 0.
    s.drive = s.drive >= 1 ? 1 : 0;
    s.loopOrder = s.loopOrder >= 1 ? 1 : 0;
    s.cab = (s.cab < 0 || s.cab > 4) ? 0 : s.cab;   // as the processor does: anything else runs Direct
    s.micType = clampInt (s.micType, 0, 2);
    s.speaker = clampInt (s.speaker, 0, 2);
    s.pedalOrder = clampInt (s.pedalOrder, 0, 5);
    return s;
}

// For example, at 48 kHz rate4 is 192 kHz, a 64-sample chunk becomes 256 samples at rate4, and a
// rate of 500 Hz is raised to 1000 Hz.
void Engine::prepare (double hostSampleRate)
{
    // Rates the filters and buffers are designed for stay within 1 kHz .. 768 kHz.
    const double fs = (std::isfinite (hostSampleRate) && hostSampleRate > 0.0)
                          ? std::clamp (hostSampleRate, 1000.0, 768000.0)
                          : 48000.0;
    sampleRate = fs;
    derivedValid = false;
    chooseKernelLevels();   // once per process, here off the audio thread
    rate4 = 4.0 * fs;
    period4 = 1.0 / rate4;
    const double t = 1.0 / fs, t4 = period4;

    // The glide coefficient is computed for a 64-sample step with a 20 ms time constant; at 48 kHz
    // it is 1 − exp(−0.0667), about 0.0645.
    glideCoefficient = 1.0 - std::exp (-64.0 / (0.02 * fs));
    blendStep = 1.0 / (0.01 * rate4);
    fuzzStep = 1.0 / (0.01 * rate4);
    pedalStep = 1.0 / (0.01 * fs);
    rackRampStep = 1.0 / (0.01 * fs);
    loopRampStep = 1.0 / (0.02 * fs);
    // At 48 kHz the rack ramp lasts 960 host samples, the lane pre-roll 2880 samples at rate4, and
    // the crossfade 3840 samples at rate4. Both lengths are floored so neither can go negative,
    // and the ramp and crossfade are at least 1.
    rackRampLength = std::max (1, roundHalfAway (0.02 * fs));
    preRollLength = std::max (0, roundHalfAway (0.015 * rate4));
    crossfadeLength = std::max (1, roundHalfAway (0.02 * rate4));
    speakerStep = 1.0 / (0.03 * fs);
    rackNeedle = {};
    rackNeedle.step = t;

    // Each pole is exp(−T / τ) for a time constant τ, or exp(−2π·f·T) for a corner f, taken at the
    // four-times period, except the DC pole, which uses the host period.
    inputPole = std::exp (-t4 / 6.8e-6);
    dividerPole = std::exp (-t4 / 3e-6);
    gridPole = std::exp (-t4 / 1e-5);
    couplingPole = std::exp (-t4 / 0.022);
    driveLowPole = std::exp (-twoPi * 6500.0 * t4);
    dcPole = std::exp (-twoPi * 8.0 * t);
    envAttack = 1.0 - std::exp (-t4 / 0.03);
    envRelease = 1.0 - std::exp (-t4 / 0.2);
    powerHpPole = std::exp (-twoPi * 30.0 * t4);
    powerLpPole = std::exp (-twoPi * 12000.0 * t4);

    // Both lanes start empty, with a compressor gain of 1.
    for (Lane& lane : lanes)
    {
        lane.up = {};
        std::fill (std::begin (lane.host), std::end (lane.host), 0.0f);
        std::fill (std::begin (lane.in4), std::end (lane.in4), 0.0f);
        std::fill (std::begin (lane.out4), std::end (lane.out4), 0.0);
        lane.prevCompGain = 1.0;
        preparePedals (lane);
    }
    prepareCab();
    prepareRack();

    // Clear the signal state, then snap every setting.
    clearAmpState();
    stack.clear();
    rackDown = {};
    for (Channel& ch : chans)
    {
        ch.wetUp = {};
        ch.outDown = {};
    }
    clearCab();
    target = sanitised (target);
    current = target;
    snapState();
    clearRack();
    rackActive = false;
    channelOneSeeded = false;
    bypassRing = {};
    prepared = true;
}

// This jumps every setting to its end value without gliding. Unlike prepare, it leaves the signal
// state untouched.
void Engine::snapTo (const Settings& s)
{
    target = sanitised (s);
    current = target;
    snapState();
}

void Engine::snapState() noexcept
{
    buildStack (current);
    // Recording the built settings lets glide rebuild the tone stack only when a tone field drifts
    // away from them.
    built = current;
    buildSpeaker (current.cab, current.micType);
    // The dynamic blend reaches 1 at micPosition 0.5 and is 0 off the dynamic path.
    dynamicBlend = dynamicBlendPrev = dynamicPath ? clamp01 (2.0 * current.micPosition) : 0.0;
    dynamicBlendMoved = false;
    placeNew = designMicPlace (current.cab, current.micType, current.micPosition, current.micDistance, sampleRate);
    placeOld = placeNew;
    placeFade = false;
    placeCab = current.cab;
    placeMic = current.micType;
    placePos = current.micPosition;
    placeDist = current.micDistance;
    derive();

    lanes[activeLane].order = clampInt (current.pedalOrder, 0, 5);
    laneFade = laneIdle;
    channelBlend = current.drive == 1 ? 1.0 : 0.0;
    for (Lane& lane : lanes)
    {
        lane.compMix = current.compOn ? 1.0 : 0.0;
        lane.chorusMix = current.chorusOn ? 1.0 : 0.0;
        lane.fuzzMix = current.fuzzOn ? 1.0 : 0.0;
    }
    reverbRamp = current.reverbOn ? 1.0 : 0.0;
    delayRamp = current.delayOn ? 1.0 : 0.0;
    loopRamp = current.loopOrder == 1 ? 1.0 : 0.0;
    rackRamp = current.rackOn ? 1.0 : 0.0;
    rackInGain = {};
    rackInGain.gain = rackInGain.target = dbToGain (current.rackInput);
    rackOutGain = {};
    rackOutGain.gain = rackOutGain.target = dbToGain (current.rackOutput);

    // Cabinets 0 and 4 always use speaker 0.
    const int sel = (current.cab == 0 || current.cab == 4) ? 0 : current.speaker;
    for (int k = 0; k < 3; ++k)
        speakerWeight[k] = k == sel ? 1.0 : 0.0;
    snapRack();
}

void Engine::buildStack (const Settings& s) noexcept
{
    stack.design (s.treble, s.mid, s.bass, s.cleanVolume, rate4);
}

void Engine::glide() noexcept
{
    // The target is sanitised again on every chunk, because it can be written at any time between
    // chunks.
    const Settings t = sanitised (target);

    for (DoubleField f : glidedFields)
    {
        const double goal = t.*f;
        double& v = current.*f;
        // A field within 1e-5 of its goal snaps to it, so the approach ends. Otherwise it moves a
        // fixed fraction of the gap; for example, treble going from 0 to 10 moves about 0.645 in
        // the first chunk at 48 kHz.
        if (std::abs (goal - v) < 1e-5)
            v = goal;
        else
            v += (goal - v) * glideCoefficient;
    }
    // Switches, choices and delayTime take their new values at once.
    current.drive = t.drive;
    current.compOn = t.compOn;
    current.chorusOn = t.chorusOn;
    current.fuzzOn = t.fuzzOn;
    current.reverbOn = t.reverbOn;
    current.delayOn = t.delayOn;
    current.delayTime = t.delayTime;
    current.loopOrder = t.loopOrder;
    current.rackOn = t.rackOn;
    current.cab = t.cab;
    current.micType = t.micType;
    current.speaker = t.speaker;

    // The rack gains ramp linearly over rackRampLength samples instead of gliding. For example,
    // going from 0 to 6 dB moves the gain from 1 to about 1.995, in steps of about 0.00104 over
    // 960 samples at 48 kHz.
    auto startRamp = [this] (GainRamp& g, double db)
    {
        g.target = dbToGain (db);
        g.step = (g.target - g.gain) / rackRampLength;
        g.remaining = rackRampLength;
    };
    if (t.rackInput != current.rackInput)
    {
        current.rackInput = t.rackInput;
        startRamp (rackInGain, current.rackInput);
    }
    if (t.rackOutput != current.rackOutput)
    {
        current.rackOutput = t.rackOutput;
        startRamp (rackOutGain, current.rackOutput);
    }

    // The stack is redesigned only once a tone field has moved more than 1e-4 away from the design
    // it was built from, so a slow glide doesn't rebuild it on every chunk.
    if (std::abs (current.treble - built.treble) > 1e-4 || std::abs (current.mid - built.mid) > 1e-4
        || std::abs (current.bass - built.bass) > 1e-4 || std::abs (current.cleanVolume - built.cleanVolume) > 1e-4)
    {
        buildStack (current);
        built = current;
    }

    if (current.cab != builtCab || current.micType != builtMic)
        buildSpeaker (current.cab, current.micType);

    dynamicBlendPrev = dynamicBlend;
    dynamicBlend = dynamicPath ? clamp01 (2.0 * current.micPosition) : 0.0;
    dynamicBlendMoved = dynamicBlend != dynamicBlendPrev;

    // Exact equality keeps the current placement; any change keeps the old design as placeOld and
    // fades from it to the new one during this chunk.
    if (current.cab == placeCab && current.micType == placeMic && current.micPosition == placePos
        && current.micDistance == placeDist)
    {
        placeFade = false;
    }
    else
    {
        placeOld = placeNew;
        placeNew = designMicPlace (current.cab, current.micType, current.micPosition, current.micDistance, sampleRate);
        placeFade = true;
        placeCab = current.cab;
        placeMic = current.micType;
        placePos = current.micPosition;
        placeDist = current.micDistance;
    }

    derive();
}

void Engine::derive() noexcept
{
    // The mappings only change when one of their fields moved. The pedal lanes come
    // after them, so the fuzz runs with the gains of this chunk.
    bool same = derivedValid;
    for (DoubleField f : derivedFields)
        same = same && current.*f == derivedFrom.*f;
    if (! same)
        deriveMappings();
    for (Lane& lane : lanes)
        derivePedals (lane);
}

void Engine::deriveMappings() noexcept
{
    derivedFrom = current;
    derivedValid = true;

    const double trim = knob (current.driveTrim);
    inputGain = dbToGain (current.input);
    // The divider runs from 4700/474700, about 0.0099, at trim 0 to 29700/499700, about 0.059, at
    // trim 10.
    driveDivider = (4700.0 + 25000.0 * trim) / (474700.0 + 25000.0 * trim);
    gainTaper = audioTaper (knob (current.gain));
    driveVolumeTaper = audioTaper (knob (current.driveVolume));
    masterTaper = audioTaper (knob (current.master));
    // The presence corner falls from 20 kHz at knob 0 to 1.5 kHz at knob 10, as 20000·0.075^k.
    presencePole = std::exp (-twoPi * 20000.0 * std::pow (0.075, knob (current.presence)) * period4);
    // An output of 9 dB gives unity gain; 0 dB gives about 0.355.
    outputGain = std::pow (10.0, (current.output - 9.0) / 20.0);
    // The fuzz gain runs from 14 dB to 50 dB, and its level tops out at 1/1.1, about 0.91.
    fuzzGain = std::pow (10.0, (36.0 * knob (current.fuzz) + 14.0) / 20.0);
    fuzzLevel = audioTaper (knob (current.fuzzVolume)) / 1.1;

    plateDecay = 0.25 + 0.58 * knob (current.reverbDecay);
    // The delay runs from 60 ms at knob 0 to 1 s at knob 10, less 4 samples and at least 1; for
    // example, 2876 samples at 48 kHz with the knob at 0.
    delayTargetSamples = std::max (1.0, 0.06 * std::pow (50.0 / 3.0, knob (current.delayTime)) * sampleRate - 4.0);
    delayFeedback = 0.85 * knob (current.delayRepeats);
    reverbMixGain = knob (current.reverbMix);
    delayMixGain = knob (current.delayMix);
}

void Engine::processChunk (float* const* channels, int numIn, int numOut, int offset, int n) noexcept
{
    // A null buffer, an empty length or a negative offset returns without writing anything.
    if (channels == nullptr || n <= 0 || offset < 0)
        return;
    // For example, 150 samples run as chunks of 64, 64 and 22, each with its own glide step.
    if (n > 64)
    {
        // Longer pieces than the buffers hold run as consecutive chunks.
        for (int done = 0; done < n; done += 64)
            processChunk (channels, numIn, numOut, offset + done, std::min (64, n - done));
        return;
    }
    numIn = std::max (0, numIn);
    numOut = std::clamp (numOut, 0, 2);
    if (! prepared)
    {
        // Nothing is sized yet: silence.
        for (int c = 0; c < numOut; ++c)
            std::fill (channels[c] + offset, channels[c] + offset + n, 0.0f);
        return;
    }

    // 1-2: controls and the delay request
    glide();
    // The pending request is consumed once. It starts a delay reset when the rack is active and
    // jumps the delay time when it isn't.
    if (delayResetRequest)
    {
        delayResetRequest = false;
        if (rackActive)
            startDelayReset();
        else
            jumpDelayTime();
    }

    // 3: speaker weights per sample
    {
        // This steps the same 30 ms linear speaker ramp as CabinetStage::stepWeights, storing n
        // values per speaker for the cabinet to read.
        const int sel = (current.cab == 0 || current.cab == 4) ? 0 : current.speaker;
        for (int k = 0; k < 3; ++k)
        {
            const double goal = k == sel ? 1.0 : 0.0;
            double w = speakerWeight[k];
            for (int i = 0; i < n; ++i)
            {
                if (w < goal)
                    w = std::min (goal, w + speakerStep);
                else if (w > goal)
                    w = std::max (goal, w - speakerStep);
                speakerWeightAt[i][k] = w;
            }
            speakerWeight[k] = w;
        }
    }

    // 4: cabinet-only render
    if (renderMode == 5)
    {
        const int count = std::min (numIn, numOut);
        for (int c = 0; c < count; ++c)
        {
            float* p = channels[c] + offset;
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (p[i]))
                    p[i] = 0.0f;
            runCabinet (c, p, n, true);
        }
        return;
    }

    // 5: a new pedal order starts a lane crossfade
    const int startLane = activeLane;
    {
        const int order = clampInt (target.pedalOrder, 0, 5);
        // A new order is taken only while no crossfade runs. The other lane copies the whole
        // active lane, state included, then changes its order. The negative start gives a pre-roll
        // in which both lanes run but only the old one is heard.
        if (laneFade == laneIdle && order != lanes[activeLane].order)
        {
            Lane& other = lanes[1 - activeLane];
            other = lanes[activeLane];
            other.order = order;
            laneFade = -preRollLength;
        }
    }
    // The lane is chosen before a finished fade can flip activeLane, so this chunk stays with the
    // lane it began on.
    Lane& lane = lanes[startLane];
    Lane& otherLane = lanes[1 - startLane];
    const bool fading = laneFade != laneIdle;

    // 6: mono input sum
    {
        // The input is the mean of the input channels times the input gain. A non-finite sample
        // adds nothing but still counts in the divisor, and no input channels give silence.
        const double scale = numIn > 0 ? inputGain / numIn : 0.0;
        for (int i = 0; i < n; ++i)
        {
            double s = 0.0;
            for (int c = 0; c < numIn; ++c)
            {
                const float v = channels[c][offset + i];
                if (std::isfinite (v))
                    s += v;
            }
            lane.host[i] = (float) (s * scale);
        }
        if (fading)
            std::copy (lane.host, lane.host + n, otherLane.host);
    }

    // The rack runs this chunk when it is active or its units come alive.
    const bool unitsLive = (current.rackOn || rackRamp > 0.0)
                           && (current.reverbOn || current.delayOn || reverbRamp > 0.0 || delayRamp > 0.0);
    const bool rackRuns = rackActive || unitsLive;
    if (rackRuns)
        followRackControls();   // before the pedal loop, which may take the plate and delay reads ahead
    plateAheadWanted = rackRuns && n <= rack.plate.aheadLimit();

    // 7-8: pedals, with the lane crossfade
    const int n4 = 4 * n;
    // Compressor deferral is allowed only for the active lane's host-rate pedals, and only while
    // no crossfade runs.
    mayDeferComp = ! fading;
    runHostPedals (lane, n);
    mayDeferComp = false;
    if (! fading)
    {
        runFourTimes (lane, n);
    }
    else
    {
        runHostPedals (otherLane, n);
        runFourTimes (lane, n);
        runFourTimes (otherLane, n);
        for (int j = 0; j < n4; ++j)
        {
            // p is the crossfade position at rate4. Negative positions are still pre-roll and keep
            // the old lane's output. Within the crossfade, the mix follows a smoothstep, so at y =
            // 0.25 the new lane weighs 0.15625. Past its end, the new lane's output is used alone.
            const int p = laneFade + j;
            if (p < 0)
                continue;
            const double a = lane.out4[j], b = otherLane.out4[j];
            if (p < crossfadeLength)
            {
                const double y = (p + 0.5) / crossfadeLength;
                lane.out4[j] = a + y * y * (3.0 - 2.0 * y) * (b - a);
            }
            else
            {
                lane.out4[j] = b;
            }
        }
        laneFade += n4;
        if (laneFade >= crossfadeLength)
        {
            laneFade = laneIdle;
            activeLane = 1 - activeLane;
        }
    }

    // 9-10: preamp and rack. While the rack idles the chain is mono and the
    // power amp runs inside the preamp's loop (same arithmetic, better overlap).
    plateAheadWanted = false;
    if (unitsLive)
        rackActive = true;
    bool ampDone = false;
    if (rackActive)
    {
        runPreamp (lane.out4, n4);
        // The rack stays active until its units are off and the peak of this chunk falls below
        // 1e-6, so reverb and delay tails ring out first.
        const double peak = runRack (unitsLive, n);
        if (! unitsLive && peak < 1e-6)
        {
            rackActive = false;
            channelOneSeeded = false;
        }
    }
    else
    {
        runRackIdle (n);
        runPreampAndPowerAmp (lane.out4, n);
        ampDone = true;
    }

    runIdleComp (n);

    // 11: channels
    const bool stereo = rackActive;
    // When stereo begins, the second channel copies the first channel's whole state, so both
    // continue from the mono chain without a jump.
    if (stereo && ! channelOneSeeded)
    {
        chans[1] = chans[0];
        channelOneSeeded = true;
    }
    if (! stereo)
        channelOneSeeded = false;

    // 12: power amp with decimation, and cabinet, per channel
    const int numChannels = stereo ? 2 : 1;
    if (stereo)
    {
        rkamp::processBlockPair (chans[0].wetUp, chans[1].wetUp, wet[0], wet[1], wet4[0], wet4[1], n);
        // The two channels' feedback loops are independent: run side by side, each fills the other's wait.
        if (! ampDone)
            runPowerAmpStereo (dry, wet4[0], wet4[1], n);
    }
    else if (! ampDone)
    {
        runPowerAmp (dry, n);
    }
    for (int c = 0; c < numChannels; ++c)
        runCabinet (c, chans[c].out, n, false);

    // 13: output routing
    if (numOut < 1)
        return;
    float* out0 = channels[0] + offset;
    if (stereo)
    {
        // A stereo result sent to a single output is averaged, and a mono result is copied to both
        // outputs when there are two.
        if (numOut == 1)
        {
            for (int i = 0; i < n; ++i)
                out0[i] = (chans[0].out[i] + chans[1].out[i]) * 0.5f;
        }
        else
        {
            std::copy (chans[0].out, chans[0].out + n, out0);
            std::copy (chans[1].out, chans[1].out + n, channels[1] + offset);
        }
    }
    else
    {
        std::copy (chans[0].out, chans[0].out + n, out0);
        if (numOut > 1)
            std::copy (chans[0].out, chans[0].out + n, channels[1] + offset);
    }
}
} // namespace mk
