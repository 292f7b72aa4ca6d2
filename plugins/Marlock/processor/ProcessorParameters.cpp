/*
 * Builds the host parameter layout and the parameter types that keep non-finite values out of it.
 * The custom ranges pass a NaN through snapping unchanged instead of turning it into a valid
 * value. Each parameter subclass then sends every stored value through a FiniteGuard. The guard
 * puts back the last finite normalised value when a non-finite one is stored (valueChanged) and
 * when a listener notification carries one. The layout lambdas fix the range, default and text of
 * each kind of control, and the order of the add calls is the host order.
 */
#include "PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// A value that is not a number never stays in a parameter, and neither does a
// normalised value that is not finite: whoever sends one (a host, a restored state)
// leaves the parameter at its last good value. The ranges below keep NaN in
// parameter units NaN on its way in (the framework's own choice range would round
// it to the first choice); the value hook and the change message then undo it.
// An infinity in parameter units is clamped to the range's end, as the framework does.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Linear, snapping to the step from the start; the framework's default mapping.
juce::NormalisableRange<float> linearRange (float start, float end, float step)
{
    // The forward and inverse maps are plain linear with no clamping; only the snap clamps.
    juce::NormalisableRange<float> r (
        start, end,
        [] (float lo, float hi, float p) { return lo + (hi - lo) * p; },
        [] (float lo, float hi, float v) { return (v - lo) / (hi - lo); },
        [step] (float lo, float hi, float v)
        {
            if (std::isnan (v))
                return notANumber;
            // Rounds half up on the step grid counted from start: on 0..10 with step 0.01, 3.456
            // gives floor(345.6 + 0.5) = 346, so 3.46. An infinity passes the floor unchanged and
            // the comparisons clamp it to an end.
            v = lo + step * std::floor ((v - lo) / step + 0.5f);
            return v <= lo ? lo : (v >= hi ? hi : v);
        });
    r.interval = step;
    return r;
}

// Whole numbers from start to end, as the framework's choice and integer parameters map them.
juce::NormalisableRange<float> indexRange (float start, float end)
{
    // Unlike linearRange, both maps clamp, and the snap clamps before rounding: on a 0..5 choice
    // range, normalised 0.45 maps to 2.25 and snaps to 2.
    juce::NormalisableRange<float> r (
        start, end,
        [] (float lo, float hi, float p) { return juce::jlimit (lo, hi, lo + p * (hi - lo)); },
        [] (float lo, float hi, float v) { return juce::jlimit (0.0f, 1.0f, (v - lo) / (hi - lo)); },
        [] (float lo, float hi, float v)
        { return std::isnan (v) ? notANumber : (float) juce::roundToInt (juce::jlimit (lo, hi, v)); });
    r.interval = 1.0f;
    return r;
}

// good holds the parameter's last finite normalised value; it is atomic because parameter
// listeners can be called on any thread that sets the parameter.
class FiniteGuard final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit FiniteGuard (juce::AudioProcessorParameter& p) : param (p), good (p.getValue())
    {
        param.addListener (this);
    }

    ~FiniteGuard() override { param.removeListener (this); }

    // After every change of the stored value.
    void valueStored()
    {
        // setValue runs valueChanged again with the restored finite value, so this check repeats
        // only once.
        if (! std::isfinite (param.getValue()))
            param.setValue (good.load (std::memory_order_relaxed)); // stores again, with a finite value
    }

private:
    // A finite notification updates good; a non-finite one is answered by sending good back, which
    // notifies the host and listeners again with a finite value.
    void parameterValueChanged (int, float sent) override
    {
        if (std::isfinite (sent))
            good.store (param.getValue(), std::memory_order_relaxed);
        else
            param.setValueNotifyingHost (good.load (std::memory_order_relaxed));
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& param;
    std::atomic<float> good;
};

class FloatParameter final : public juce::AudioParameterFloat
{
public:
    template <typename... Args>
    explicit FloatParameter (Args&&... args) : juce::AudioParameterFloat (std::forward<Args> (args)...) {}

private:
    void valueChanged (float) override { guard.valueStored(); }
    FiniteGuard guard { *this };
};

class ChoiceParameter final : public juce::AudioParameterChoice
{
public:
    template <typename... Args>
    explicit ChoiceParameter (Args&&... args) : juce::AudioParameterChoice (std::forward<Args> (args)...) {}

    // Hands out the NaN-keeping index range in place of the base class's own range.
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return guardedRange; }

private:
    void valueChanged (int) override { guard.valueStored(); }
    // Members are initialised after the base, so choices is already filled: six choices give 0..5.
    const juce::NormalisableRange<float> guardedRange { indexRange (0.0f, (float) choices.size() - 1.0f) };
    FiniteGuard guard { *this };
};

class IntParameter final : public juce::AudioParameterInt
{
public:
    IntParameter (const juce::ParameterID& id, const juce::String& name, int lo, int hi, int def,
                  const juce::AudioParameterIntAttributes& attributes)
        : juce::AudioParameterInt (id, name, lo, hi, def, attributes), guardedRange (indexRange ((float) lo, (float) hi))
    {
    }

    // Same guarded index range, built from the integer bounds: tuneRef gets 430..450.
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return guardedRange; }

private:
    void valueChanged (int) override { guard.valueStored(); }
    const juce::NormalisableRange<float> guardedRange;
    FiniteGuard guard { *this };
};

// One decimal place: 5 shows as 5.0, and levelText adds the unit, so 6 shows as 6.0 dB.
juce::String knobText (float v, int) { return juce::String (v, 1); }
juce::String levelText (float v, int) { return juce::String (v, 1) + " dB"; }
juce::String percentText (float v, int)
{
    // Whole percent of a 0..1 value: 0.4567 gives 45.67, shown as 46%; nearbyint follows the
    // current rounding mode, which by default sends an exact half to the even integer.
    const float product = 100.0f * v;
    return juce::String (static_cast<int> (std::nearbyint (product))) + "%";
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MarlockProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::StringArray offOn { "Off", "On" };

    // 0..10 knobs in 0.01 steps; the last argument is the ParameterID version hint, 1 or 2 below.
    auto knob = [&] (const char* id, const char* name, float def, int hint)
    {
        layout.add (std::make_unique<FloatParameter> (juce::ParameterID { id, hint }, name,
                                                      linearRange (0.0f, 10.0f, 0.01f), def,
                                                      juce::AudioParameterFloatAttributes().withStringFromValueFunction (knobText)));
    };
    // Decibel levels in 0.1 dB steps, each defaulting to 0 dB.
    auto level = [&] (const char* id, const char* name, float lo, float hi, int hint)
    {
        layout.add (std::make_unique<FloatParameter> (juce::ParameterID { id, hint }, name,
                                                      linearRange (lo, hi, 0.1f), 0.0f,
                                                      juce::AudioParameterFloatAttributes()
                                                          .withLabel ("dB")
                                                          .withStringFromValueFunction (levelText)));
    };
    // 0..1 in 0.001 steps, default 0, version hint 1 for each caller.
    auto percent = [&] (const char* id, const char* name)
    {
        layout.add (std::make_unique<FloatParameter> (juce::ParameterID { id, 1 }, name,
                                                      linearRange (0.0f, 1.0f, 0.001f), 0.0f,
                                                      juce::AudioParameterFloatAttributes().withStringFromValueFunction (percentText)));
    };
    // Choices are stored as their index; automatable is true unless the caller turns it off, as
    // the tuner sound choice does.
    auto choice = [&] (const char* id, const char* name, const juce::StringArray& values, int def, int hint,
                       bool automatable = true)
    {
        layout.add (std::make_unique<ChoiceParameter> (juce::ParameterID { id, hint }, name, values, def,
                                                       juce::AudioParameterChoiceAttributes().withAutomatable (automatable)));
    };
    auto pedalSwitch = [&] (const char* id, const char* name) { choice (id, name, offOn, 0, 1); };

    // These calls set the host order; the parameters with version hint 2 come last, except
    // micType.
    level ("input", "Input", -24.0f, 24.0f, 1);
    knob ("cleanVolume", "Clean Volume", 5.0f, 1);
    choice ("drive", "Drive", offOn, 1, 1);
    knob ("gain", "Gain", 5.0f, 1);
    knob ("driveVolume", "Drive Volume", 5.0f, 1);
    knob ("bass", "Bass", 5.0f, 1);
    knob ("mid", "Mid", 5.0f, 1);
    knob ("treble", "Treble", 5.0f, 1);
    knob ("presence", "Presence", 5.0f, 1);
    knob ("master", "Master", 4.0f, 1);
    level ("output", "Output", -36.0f, 12.0f, 1);
    // Default index 1 is "1x12 Open".
    choice ("cab", "Cab", { "Direct", "1x12 Open", "2x12 Open", "4x12 Closed", "Torn", "IR" }, 1, 1);
    choice ("micType", "Mic", { "Dynamic", "Condenser", "Ribbon" }, 0, 2);
    percent ("micPosition", "Mic Position");
    percent ("micDistance", "Mic Distance");
    choice ("speaker", "Speaker", { "Green", "Cream", "Black" }, 0, 1);
    pedalSwitch ("compOn", "Comp");
    knob ("compSustain", "Comp Sustain", 5.0f, 1);
    pedalSwitch ("chorusOn", "Chorus");
    knob ("chorusSpeed", "Chorus Speed", 3.0f, 1);
    pedalSwitch ("fuzzOn", "Fuzz");
    knob ("fuzz", "Fuzz Amount", 7.0f, 1);
    knob ("fuzzVolume", "Fuzz Volume", 6.0f, 1);
    pedalSwitch ("reverbOn", "Reverb");
    knob ("reverbDecay", "Reverb Decay", 5.0f, 1);
    knob ("reverbMix", "Reverb Mix", 3.0f, 1);
    pedalSwitch ("delayOn", "Delay");
    knob ("delayTime", "Delay Time", 5.0f, 1);
    knob ("delayRepeats", "Delay Repeats", 4.0f, 1);
    knob ("delayMix", "Delay Mix", 3.0f, 1);
    choice ("loopOrder", "Loop Order", { "Reverb > Delay", "Delay > Reverb" }, 0, 1);
    // Default index 1, "Silenced"; this choice and the tuner pitch are the only parameters hosts
    // cannot automate.
    choice ("tuneSilence", "Tuner Sound", { "Sound through", "Silenced" }, 1, 1, false);
    // Whole hertz from 430 to 450, default 440, through IntParameter so that a NaN is refused here
    // as well.
    layout.add (std::make_unique<IntParameter> (juce::ParameterID { "tuneRef", 1 }, "Tuner Pitch", 430, 450, 440,
                                                juce::AudioParameterIntAttributes().withLabel ("Hz").withAutomatable (false)));
    knob ("compRelease", "Comp Release", 5.0f, 2);
    choice ("rackOn", "Rack", offOn, 1, 2);
    for (auto [id, name] : { std::pair { "rackInput", "Rack Input" }, std::pair { "rackOutput", "Rack Output" } })
        level (id, name, -12.0f, 12.0f, 2);
    // Six orders, one for each arrangement of the three pedals; default index 0.
    choice ("pedalOrder", "Pedal Order",
            { "Plimm > Teffle > Fritch", "Teffle > Plimm > Fritch", "Plimm > Fritch > Teffle",
              "Teffle > Fritch > Plimm", "Fritch > Plimm > Teffle", "Fritch > Teffle > Plimm" },
            0, 2);
    choice ("ampPower", "Power", offOn, 1, 2);
    return layout;
}
