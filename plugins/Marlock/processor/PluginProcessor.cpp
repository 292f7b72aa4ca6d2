/*
 * Runs the amplifier engine on each audio block, with a delayed dry path when the amplifier is
 * switched off. Parameter values come from atomic pointers cached in the constructor and read once
 * per block by readSettings. prepareToPlay resets the fade and gate counters and records the
 * applied cabinet, microphone, impulse response and state generation. processBlock then splits
 * each block into segments through segmentEnd, runs the engine on 64-sample chunks, and applies
 * the tuner mute and preset gate. The bypass ring inside the engine is written on both paths, so
 * switching power on or off picks up recent input.
 */
#include "PluginProcessor.h"
#include "editor/MarlockEditor.h"
#include "lv2/Lv2UiWindow.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Reported to the host as the latency; dryPath delays the dry signal by the same number of
// samples.
constexpr int latency = 5;
// runEngine feeds the engine at most this many samples per call: a 150-sample segment goes in as
// 64, 64 and 22.
constexpr int maxChunk = 64;

int roundHalfEven (float v) noexcept
{
    // NaN, infinities and magnitudes of a million or more give 0, so the cast to int never sees an
    // out-of-range value.
    if (! (std::abs (v) < 1.0e6f))
        return 0;
    return static_cast<int> (std::nearbyint (v));
}

// Toggles are stored as floats; anything above one half counts as on, and NaN counts as off.
bool isOn (float v) noexcept { return v > 0.5f; }
} // namespace

MarlockProcessor::MarlockProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::mono(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "STATE", createParameterLayout()),
      engine (std::make_unique<mk::Engine>())
{
    // Each pointer is looked up once here, so the audio thread reads plain atomics with no lookup
    // by name; jassert only flags an unknown ID in debug builds.
    auto fetch = [this] (const char* id)
    {
        auto* p = apvts.getRawParameterValue (id);
        jassert (p != nullptr);
        return p;
    };
    raw.input = fetch ("input");
    raw.cleanVolume = fetch ("cleanVolume");
    raw.drive = fetch ("drive");
    raw.gain = fetch ("gain");
    raw.driveVolume = fetch ("driveVolume");
    raw.bass = fetch ("bass");
    raw.mid = fetch ("mid");
    raw.treble = fetch ("treble");
    raw.presence = fetch ("presence");
    raw.master = fetch ("master");
    raw.output = fetch ("output");
    raw.cab = fetch ("cab");
    raw.micType = fetch ("micType");
    raw.micPosition = fetch ("micPosition");
    raw.micDistance = fetch ("micDistance");
    raw.speaker = fetch ("speaker");
    raw.compOn = fetch ("compOn");
    raw.compSustain = fetch ("compSustain");
    raw.chorusOn = fetch ("chorusOn");
    raw.chorusSpeed = fetch ("chorusSpeed");
    raw.fuzzOn = fetch ("fuzzOn");
    raw.fuzz = fetch ("fuzz");
    raw.fuzzVolume = fetch ("fuzzVolume");
    raw.reverbOn = fetch ("reverbOn");
    raw.reverbDecay = fetch ("reverbDecay");
    raw.reverbMix = fetch ("reverbMix");
    raw.delayOn = fetch ("delayOn");
    raw.delayTime = fetch ("delayTime");
    raw.delayRepeats = fetch ("delayRepeats");
    raw.delayMix = fetch ("delayMix");
    raw.loopOrder = fetch ("loopOrder");
    raw.tuneSilence = fetch ("tuneSilence");
    raw.compRelease = fetch ("compRelease");
    raw.rackOn = fetch ("rackOn");
    raw.rackInput = fetch ("rackInput");
    raw.rackOutput = fetch ("rackOutput");
    raw.pedalOrder = fetch ("pedalOrder");
    raw.ampPower = fetch ("ampPower");

    // Loader jobs reach finishLoad only through this link and under its lock; stopLoader clears it
    // again.
    loaderLink->processor = this;
    setLatencySamples (latency);
}

MarlockProcessor::~MarlockProcessor()
{
    // Stops or strands the loader job before any member is destroyed, and cuts its link to this
    // processor.
    stopLoader();
}

void MarlockProcessor::userChangedState()
{
    // Tells the host the saved state changed even though no parameter moved, as when an impulse
    // response is loaded.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

const juce::String MarlockProcessor::getName() const { return "Marlock Amplifier"; }

bool MarlockProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    auto monoOrStereo = [] (const juce::AudioChannelSet& s)
    { return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo(); };
    // Input and output are checked separately, so mono in with stereo out, the default layout,
    // passes, and so does stereo in with mono out.
    return monoOrStereo (in) && monoOrStereo (out);
}

juce::AudioProcessorEditor* MarlockProcessor::createEditor()
{
    auto* editor = new MarlockEditor (*this);
    if (wrapperType == wrapperType_LV2)
        lv2ui::keepSizeHints (*editor);
    return editor;
}

// getStateInformation and setStateInformation: HostState.cpp.

//==============================================================================
int MarlockProcessor::fadeSamples (double seconds, double rate) noexcept
{
    // The sample count is rounded: 0.005 s at 48000 Hz gives 240, 0.03 s gives 1440.
    const double n = std::nearbyint (seconds * rate);
    // Zero, negative and NaN results all become 1, so every fade lasts at least one sample.
    if (! (n >= 1.0))
        return 1;
    // Capped at half the int range, which leaves room for later sums of two counts.
    return n < static_cast<double> (std::numeric_limits<int>::max() / 2) ? static_cast<int> (n)
                                                                          : std::numeric_limits<int>::max() / 2;
}

mk::Engine::Settings MarlockProcessor::readSettings() const
{
    mk::Engine::Settings s;
    // Relaxed loads: each value is read on its own, so a block can mix old and new values of
    // parameters changed at the same moment.
    auto value = [] (const std::atomic<float>* p) { return static_cast<double> (p->load (std::memory_order_relaxed)); };
    auto on = [] (const std::atomic<float>* p) { return isOn (p->load (std::memory_order_relaxed)); };
    auto index = [] (const std::atomic<float>* p, int lo, int hi)
    { return juce::jlimit (lo, hi, roundHalfEven (p->load (std::memory_order_relaxed))); };

    s.input = value (raw.input);
    s.cleanVolume = value (raw.cleanVolume);
    s.gain = value (raw.gain);
    s.driveVolume = value (raw.driveVolume);
    s.treble = value (raw.treble);
    s.mid = value (raw.mid);
    s.bass = value (raw.bass);
    s.master = value (raw.master);
    s.presence = value (raw.presence);
    s.micPosition = value (raw.micPosition);
    s.micDistance = value (raw.micDistance);
    s.output = value (raw.output);
    s.compSustain = value (raw.compSustain);
    s.compRelease = value (raw.compRelease);
    s.chorusSpeed = value (raw.chorusSpeed);
    s.fuzz = value (raw.fuzz);
    s.fuzzVolume = value (raw.fuzzVolume);
    s.reverbDecay = value (raw.reverbDecay);
    s.reverbMix = value (raw.reverbMix);
    s.delayTime = value (raw.delayTime);
    s.delayRepeats = value (raw.delayRepeats);
    s.delayMix = value (raw.delayMix);
    s.rackInput = value (raw.rackInput);
    s.rackOutput = value (raw.rackOutput);

    s.drive = on (raw.drive) ? 1 : 0;
    s.loopOrder = on (raw.loopOrder) ? 1 : 0;
    s.compOn = on (raw.compOn);
    s.chorusOn = on (raw.chorusOn);
    s.fuzzOn = on (raw.fuzzOn);
    s.reverbOn = on (raw.reverbOn);
    s.delayOn = on (raw.delayOn);
    s.rackOn = on (raw.rackOn);

    // An out-of-range cabinet falls back to 0 instead of being clamped: 5 gives 0, whereas a
    // micType of 5 gives 2.
    const int cab = roundHalfEven (raw.cab->load (std::memory_order_relaxed));
    s.cab = (cab >= 0 && cab <= 4) ? cab : 0;
    s.micType = index (raw.micType, 0, 2);
    s.speaker = index (raw.speaker, 0, 2);
    s.pedalOrder = index (raw.pedalOrder, 0, 5);
    // Not taken from any parameter; every read sets the same value.
    s.driveTrim = 5.0;
    return s;
}

//==============================================================================
void MarlockProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that passes no usable rate gets the engine's own fallback everywhere.
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;

    engine->prepare (rate);
    designTunerFeed (rate);
    muteGain = 1.0f;
    // The mute ramps over 0.02 s: at 48000 Hz the step is 1/960, so a full fade takes 960 samples.
    muteStep = static_cast<float> (1.0 / (0.02 * rate));
    prepareCabinetStage (rate, maximumExpectedSamplesPerBlock);

    switchPhase = switchCounter = 0;
    gatePhase = gateCounter = 0;
    switchFade = gateFadeOut = fadeSamples (0.005, rate);
    gateHold = fadeSamples (0.03, rate);
    gateFadeIn = fadeSamples (0.01, rate);
    presetGate.exchange (0);
    lastBlockMs.exchange (0);

    const auto s = readSettings();
    // Records the state as already applied, so the first block sees no cabinet, microphone,
    // impulse-response or generation change to react to.
    irActiveApplied = irNow();
    convResetRequest = false;
    appliedCab = s.cab;
    appliedMic = s.micType;
    lastGeneration = stateGeneration.load();
    engine->snapTo (s);

    setLatencySamples (latency);
}

void MarlockProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Output channels with no matching input are cleared first, so nothing left in the buffer
    // reaches them.
    for (int c = ins; c < outs; ++c)
        buffer.clear (c, 0, n);

    if (raw.ampPower->load (std::memory_order_relaxed) < 0.5f)
    {
        // Amplifier off: the tuner still listens, the rest is the bypass path.
        if (ins > 0 && tunerOpen.load (std::memory_order_relaxed))
            feedTuner (buffer, ins, n);
        processBlockBypassed (buffer, midi);
        return;
    }

    // Kept filled while the engine runs, so switching power off gives the dry path recent input
    // straight away instead of stale samples.
    if (ins > 0 && n > 0)
        writeBypassRing (buffer, ins, n);
    if (ins > 0 && tunerOpen.load (std::memory_order_relaxed))
        feedTuner (buffer, ins, n);

    // Picks up a queued impulse response before processing, so it is heard in this block.
    takePendingIr();
    // Set by the bypass path: the first powered block afterwards resets the convolution once.
    if (convResetRequest)
    {
        resetConvolution();
        convResetRequest = false;
    }

    const int generation = stateGeneration.load();
    // A changed generation asks the engine for one delay reset, on the first block that sees the
    // new value.
    if (generation != lastGeneration)
    {
        lastGeneration = generation;
        engine->delayResetRequest = true;
    }

    const auto s = readSettings();
    // Decides the cabinet and microphone actually used; runEngine takes those applied values
    // instead of s.cab and s.micType.
    decideCabinetSwitch (s);

    const int nIn = juce::jmin (ins, 2);
    const int nOut = juce::jmin (outs, 2);
    int start = 0;
    // A do-while, so even an empty block goes once through runEngine, which updates the engine's
    // target settings.
    do
    {
        const int end = segmentEnd (start, n);
        runEngine (buffer, s, start, end, nIn, nOut, outs);
        finishSegment (buffer, start, end, outs);
        start = end;
    } while (start < n);

    // Tuner mute.
    const bool muteAsked = tunerOpen.load (std::memory_order_relaxed)
                           && raw.tuneSilence->load (std::memory_order_relaxed) > 0.5f;
    // The mute runs per sample and also while muteGain is climbing back, so a mute released
    // mid-ramp fades back up instead of jumping.
    if (muteAsked || muteGain < 1.0f)
    {
        float* l = outs > 0 ? buffer.getWritePointer (0) : nullptr;
        float* r = outs > 1 ? buffer.getWritePointer (1) : nullptr;
        for (int j = 0; j < n; ++j)
        {
            if (muteAsked)
            {
                muteGain -= muteStep;
                // Also catches NaN, so the gain never goes below zero or stays undefined.
                if (! (muteGain > 0.0f))
                    muteGain = 0.0f;
            }
            else if (muteGain < 1.0f)
            {
                muteGain = juce::jmin (muteGain + muteStep, 1.0f);
            }
            if (l != nullptr)
                l[j] *= muteGain;
            if (r != nullptr)
                r[j] *= muteGain;
        }
    }

    lastBlockMs.store (gateClock(), std::memory_order_relaxed);

    // Per-sample gain only while a gate fade is running or a preset change has flagged one;
    // otherwise the loop is skipped.
    if (gatePhase != 0 || presetGate.load() != 0)
    {
        float* l = outs > 0 ? buffer.getWritePointer (0) : nullptr;
        float* r = outs > 1 ? buffer.getWritePointer (1) : nullptr;
        for (int j = 0; j < n; ++j)
        {
            const float g = presetNextGain();
            if (l != nullptr)
                l[j] *= g;
            if (r != nullptr)
                r[j] *= g;
        }
    }

    float peak = 0.0f;
    // A buffer marked as cleared holds only zeros, so its peak is left at zero without scanning.
    if (outs > 0 && ! buffer.hasBeenCleared())
    {
        peak = buffer.getMagnitude (0, 0, n);
        if (outs > 1)
            peak = juce::jmax (peak, buffer.getMagnitude (1, 0, n));
    }
    // The audio thread only ever raises the stored peak; a lower block peak leaves it as it is.
    if (peak > outputPeak.load (std::memory_order_relaxed))
        outputPeak.store (peak, std::memory_order_relaxed);

    const double needle = engine->rackNeedle.position;
    // A needle at or below zero shows as 0.
    rackLevel.store (needle > 0.0 ? static_cast<float> (needle * 1.1107207345) : 0.0f, std::memory_order_relaxed);
}

void MarlockProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int c = ins; c < outs; ++c)
        buffer.clear (c, 0, n);
    if (ins > 0 && outs > 0 && n > 0)
        dryPath (buffer, ins, outs, n);
    // Marks the convolution for reset, so powering up again does not play a tail left over from
    // earlier audio.
    convResetRequest = true;
    rackLevel.store (0.0f, std::memory_order_relaxed);
}

void MarlockProcessor::runEngine (juce::AudioBuffer<float>& buffer, const mk::Engine::Settings& s,
                                  int start, int end, int nIn, int nOut, int outs) noexcept
{
    auto& target = engine->target;
    // The target takes every new setting except the cabinet and microphone, which change only
    // through the applied values.
    target = s;
    target.cab = appliedCab;
    target.micType = appliedMic;

    // With no output or no input the target is still updated, but no audio is processed.
    if (outs <= 0 || nIn == 0)
        return;

    // The pointers start at the segment; the second is null for a one-channel buffer, with nOut
    // and nIn limiting what the engine touches.
    float* channels[2] = { buffer.getWritePointer (0) + start,
                           buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) + start : nullptr };
    const int length = end - start;
    for (int offset = 0; offset < length; offset += maxChunk)
        engine->processChunk (channels, nIn, nOut, offset, juce::jmin (maxChunk, length - offset));
}

// The output is the input five samples late; a mono input feeds both outputs.
void MarlockProcessor::dryPath (juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept
{
    auto& ring = engine->bypassRing;
    const float* inL = buffer.getReadPointer (0);
    const float* inR = ins > 1 ? buffer.getReadPointer (1) : nullptr;
    float* outL = buffer.getWritePointer (0);
    float* outR = outs > 1 ? buffer.getWritePointer (1) : nullptr;
    int w = ring.write;
    for (int j = 0; j < n; ++j)
    {
        // The ring has latency + 1 = 6 slots; the slot after the write position holds the oldest
        // sample, written five samples earlier, which becomes the output.
        const int next = (w + 1) % (latency + 1);
        ring.left[w] = inL[j];
        if (inR != nullptr)
            ring.right[w] = inR[j];
        outL[j] = ring.left[next];
        if (outR != nullptr)
            outR[j] = inR != nullptr ? ring.right[next] : ring.left[next];
        w = next;
    }
    ring.write = w;
}

void MarlockProcessor::writeBypassRing (const juce::AudioBuffer<float>& buffer, int ins, int n) noexcept
{
    auto& ring = engine->bypassRing;
    const float* inL = buffer.getReadPointer (0);
    const float* inR = ins > 1 ? buffer.getReadPointer (1) : nullptr;
    int w = ring.write;
    for (int j = 0; j < n; ++j)
    {
        ring.left[w] = inL[j];
        if (inR != nullptr)
            ring.right[w] = inR[j];
        // Advances the same write position as dryPath, so either path can take over the ring where
        // the other left it.
        w = (w + 1) % (latency + 1);
    }
    ring.write = w;
}

// Cabinet switch fade and convolution: SwitchFade.cpp; impulse-response slot: IrSlot.cpp.

//==============================================================================
namespace
{
// One slot per thread, so processors created at the same time on different threads do not
// overwrite each other's record.
thread_local juce::AudioProcessor* lastFilterCreated = nullptr;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    lastFilterCreated = new MarlockProcessor();
    return lastFilterCreated;
}

juce::AudioProcessor* takeFilterCreatedOnThisThread() noexcept
{
    // Returns the record and clears it, so a second call on the same thread returns null.
    return std::exchange (lastFilterCreated, nullptr);
}
