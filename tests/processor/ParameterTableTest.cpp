/*
 * Checks the processor's 39 parameters against a hand-written table in host order. The table
 * covers ID, display name, version hint, automatability, range, default, parameter class, step,
 * label and choice names. Further tests check value texts, clamping and snapping to the step,
 * rejection of non-finite values, and the rounding and clamping that readSettings applies to raw
 * values. A global JuceEnvironment is registered once at static initialisation, before any test
 * runs.
 */
#include "ProcessorFixture.h"

using namespace testing_support;

// GoogleTest takes ownership of the environment passed to AddGlobalTestEnvironment; the pointer is
// kept only so that registration happens during static initialisation.
static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

namespace
{
// The kind decides the expected class and step. knob, level and percent are AudioParameterFloat
// with steps of 0.01, 0.1 dB and 0.001. onOff and choice are AudioParameterChoice, with onOff
// fixed to "Off"/"On". integer is AudioParameterInt labelled "Hz".
enum class Kind { knob, level, percent, onOff, choice, integer };

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // lo and hi are the range ends and def is the default, all in parameter units, not normalised.
    float lo, hi, def;
    int hint;
    bool automatable;
    // Used only for Kind::choice rows, as the choice names in index order.
    std::vector<const char*> values {};
};

const std::vector<Row>& table()
{
    // Row i must be host parameter i, so moving a row breaks the index, ID and version-hint checks
    // together.
    static const std::vector<Row> rows {
        { "input", "Input", Kind::level, -24, 24, 0, 1, true },
        { "cleanVolume", "Clean Volume", Kind::knob, 0, 10, 5, 1, true },
        { "drive", "Drive", Kind::onOff, 0, 1, 1, 1, true },
        { "gain", "Gain", Kind::knob, 0, 10, 5, 1, true },
        { "driveVolume", "Drive Volume", Kind::knob, 0, 10, 5, 1, true },
        { "bass", "Bass", Kind::knob, 0, 10, 5, 1, true },
        { "mid", "Mid", Kind::knob, 0, 10, 5, 1, true },
        { "treble", "Treble", Kind::knob, 0, 10, 5, 1, true },
        { "presence", "Presence", Kind::knob, 0, 10, 5, 1, true },
        { "master", "Master", Kind::knob, 0, 10, 4, 1, true },
        { "output", "Output", Kind::level, -36, 12, 0, 1, true },
        { "cab", "Cab", Kind::choice, 0, 5, 1, 1, true, { "Direct", "1x12 Open", "2x12 Open", "4x12 Closed", "Torn", "IR" } },
        { "micType", "Mic", Kind::choice, 0, 2, 0, 2, true, { "Dynamic", "Condenser", "Ribbon" } },
        { "micPosition", "Mic Position", Kind::percent, 0, 1, 0, 1, true },
        { "micDistance", "Mic Distance", Kind::percent, 0, 1, 0, 1, true },
        { "speaker", "Speaker", Kind::choice, 0, 2, 0, 1, true, { "Green", "Cream", "Black" } },
        { "compOn", "Comp", Kind::onOff, 0, 1, 0, 1, true },
        { "compSustain", "Comp Sustain", Kind::knob, 0, 10, 5, 1, true },
        { "chorusOn", "Chorus", Kind::onOff, 0, 1, 0, 1, true },
        { "chorusSpeed", "Chorus Speed", Kind::knob, 0, 10, 3, 1, true },
        { "fuzzOn", "Fuzz", Kind::onOff, 0, 1, 0, 1, true },
        { "fuzz", "Fuzz Amount", Kind::knob, 0, 10, 7, 1, true },
        { "fuzzVolume", "Fuzz Volume", Kind::knob, 0, 10, 6, 1, true },
        { "reverbOn", "Reverb", Kind::onOff, 0, 1, 0, 1, true },
        { "reverbDecay", "Reverb Decay", Kind::knob, 0, 10, 5, 1, true },
        { "reverbMix", "Reverb Mix", Kind::knob, 0, 10, 3, 1, true },
        { "delayOn", "Delay", Kind::onOff, 0, 1, 0, 1, true },
        { "delayTime", "Delay Time", Kind::knob, 0, 10, 5, 1, true },
        { "delayRepeats", "Delay Repeats", Kind::knob, 0, 10, 4, 1, true },
        { "delayMix", "Delay Mix", Kind::knob, 0, 10, 3, 1, true },
        { "loopOrder", "Loop Order", Kind::choice, 0, 1, 0, 1, true, { "Reverb > Delay", "Delay > Reverb" } },
        { "tuneSilence", "Tuner Sound", Kind::choice, 0, 1, 1, 1, false, { "Sound through", "Silenced" } },
        { "tuneRef", "Tuner Pitch", Kind::integer, 430, 450, 440, 1, false },
        { "compRelease", "Comp Release", Kind::knob, 0, 10, 5, 2, true },
        { "rackOn", "Rack", Kind::onOff, 0, 1, 1, 2, true },
        { "rackInput", "Rack Input", Kind::level, -12, 12, 0, 2, true },
        { "rackOutput", "Rack Output", Kind::level, -12, 12, 0, 2, true },
        { "pedalOrder", "Pedal Order", Kind::choice, 0, 5, 0, 2, true,
          { "Plimm > Teffle > Fritch", "Teffle > Plimm > Fritch", "Plimm > Fritch > Teffle",
            "Teffle > Fritch > Plimm", "Fritch > Plimm > Teffle", "Fritch > Teffle > Plimm" } },
        { "ampPower", "Power", Kind::onOff, 0, 1, 1, 2, true },
    };
    return rows;
}

// Converts a value in parameter units to normalised form, then asks for text limited to 2
// characters. This shows whether a long name or number gets cut short.
juce::String textFor (juce::RangedAudioParameter& p, float v) { return p.getText (p.convertTo0to1 (v), 2); }
} // namespace

TEST (Parameters, TableOfAllThirtyNineInHostOrder)
{
    MarlockProcessor proc;
    const auto& params = proc.getParameters();
    ASSERT_EQ (params.size(), 39);
    ASSERT_EQ (table().size(), 39u);

    for (int i = 0; i < 39; ++i)
    {
        const auto& row = table()[(size_t) i];
        SCOPED_TRACE (row.id);
        // Every parameter must be ranged, or none of the range checks below could run.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), row.hint);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (proc.apvts.getParameter (row.id), p);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.lo);
        EXPECT_FLOAT_EQ (range.end, row.hi);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is compared in parameter units, after converting back from normalised form,
        // and again as the raw value a new processor holds.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.def);
        EXPECT_FLOAT_EQ (proc.apvts.getRawParameterValue (row.id)->load(), row.def);

        switch (row.kind)
        {
            case Kind::knob:
            case Kind::level:
            case Kind::percent:
            {
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                const float step = row.kind == Kind::knob ? 0.01f : row.kind == Kind::level ? 0.1f : 0.001f;
                EXPECT_FLOAT_EQ (range.interval, step);
                EXPECT_EQ (p->getLabel(), row.kind == Kind::level ? "dB" : "");
                break;
            }
            case Kind::onOff:
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                juce::StringArray expected;
                if (row.kind == Kind::onOff)
                    expected = { "Off", "On" };
                else
                    for (auto* v : row.values)
                        expected.add (v);
                EXPECT_EQ (c->choices, expected);
                EXPECT_EQ (p->getAllValueStrings(), expected);
                EXPECT_EQ (p->getLabel(), "");
                // Choice index k must display as the k-th name, e.g. a cab of 1 shows "1x12 Open".
                for (int k = 0; k < expected.size(); ++k)
                    EXPECT_EQ (textFor (*p, (float) k), expected[k]);
                break;
            }
            case Kind::integer:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr);
                EXPECT_EQ (p->getLabel(), "Hz");
                break;
        }
    }
}

TEST (Parameters, ValueTexts)
{
    MarlockProcessor proc;
    auto& a = proc.apvts;
    struct Case { const char* id; float value; const char* text; };
    // Knobs show one decimal (7.26 gives "7.3"), levels add " dB", and percents round to a whole
    // percent (0.006 gives "1%", while 0.125 shows as "12%").
    const Case cases[] {
        { "gain", 5.0f, "5.0" }, { "gain", 7.26f, "7.3" }, { "gain", 0.0f, "0.0" }, { "gain", 10.0f, "10.0" },
        { "input", -3.5f, "-3.5 dB" }, { "input", 0.0f, "0.0 dB" }, { "input", -24.0f, "-24.0 dB" },
        { "output", 12.0f, "12.0 dB" }, { "rackInput", -12.0f, "-12.0 dB" },
        { "micPosition", 0.5f, "50%" }, { "micPosition", 0.125f, "12%" }, { "micPosition", 1.0f, "100%" },
        { "micPosition", 0.004f, "0%" }, { "micPosition", 0.006f, "1%" }, { "micDistance", 0.37f, "37%" },
        { "tuneRef", 440.0f, "440" }, { "tuneRef", 430.0f, "430" },
        { "cab", 1.0f, "1x12 Open" }, { "tuneSilence", 1.0f, "Silenced" }, { "ampPower", 1.0f, "On" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* p = a.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // A host asking for two characters still gets the whole text.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 2), c.text);
    }
    // The current values of a new processor show as their defaults.
    EXPECT_EQ (a.getParameter ("cab")->getCurrentValueAsText(), "1x12 Open");
    EXPECT_EQ (a.getParameter ("tuneSilence")->getCurrentValueAsText(), "Silenced");
    EXPECT_EQ (a.getParameter ("ampPower")->getCurrentValueAsText(), "On");
}

TEST (Parameters, TuneRefStaysInRangeAndValuesSnapToTheStep)
{
    MarlockProcessor proc;
    // 429 and 451 lie outside the 430–450 range and clamp to its ends.
    setParam (proc, "tuneRef", 429.0f);
    EXPECT_EQ (proc.apvts.getRawParameterValue ("tuneRef")->load(), 430.0f);
    setParam (proc, "tuneRef", 451.0f);
    EXPECT_EQ (proc.apvts.getRawParameterValue ("tuneRef")->load(), 450.0f);
    // Values snap to the range interval: 3.14159 becomes 3.14 on the 0.01 grid and -3.46 becomes
    // -3.5 on the 0.1 grid.
    setParam (proc, "gain", 3.14159f);
    EXPECT_NEAR (proc.apvts.getRawParameterValue ("gain")->load(), 3.14f, 1e-5f);
    setParam (proc, "input", -3.46f);
    EXPECT_NEAR (proc.apvts.getRawParameterValue ("input")->load(), -3.5f, 1e-5f);
}

// A host (or a state) that sends NaN, or a normalised value that is not finite, is
// ignored; an infinity in parameter units is clamped to the range's end.
TEST (Parameters, NonFiniteValuesAreDropped)
{
    MarlockProcessor proc;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const char* id : { "gain", "input", "micPosition", "cab", "ampPower", "tuneRef" })
    {
        SCOPED_TRACE (id);
        auto* p = proc.apvts.getParameter (id);
        auto* rawValue = proc.apvts.getRawParameterValue (id);
        // 0.4 is set first, so that any change caused by the non-finite writes below would show.
        p->setValueNotifyingHost (0.4f);
        const float before = p->getValue();
        const float rawBefore = rawValue->load();

        p->setValueNotifyingHost (nan);
        EXPECT_EQ (p->getValue(), before);
        EXPECT_EQ (rawValue->load(), rawBefore);

        // The same through the state tree, as a restored state would set it.
        proc.apvts.state.getChildWithProperty ("id", id).setProperty ("value", nan, nullptr);
        EXPECT_EQ (p->getValue(), before);
        EXPECT_EQ (rawValue->load(), rawBefore);

        for (float v : { inf, -inf })
        {
            p->setValueNotifyingHost (v);
            EXPECT_EQ (p->getValue(), before);
            EXPECT_EQ (rawValue->load(), rawBefore);
        }

        // In parameter units, as the LV2 client converts a host's value.
        p->setValueNotifyingHost (p->convertTo0to1 (nan));
        EXPECT_EQ (p->getValue(), before);
        // An infinity in parameter units is clamped to the range's end rather than dropped.
        EXPECT_EQ (p->convertTo0to1 (inf), 1.0f);
        EXPECT_EQ (p->convertTo0to1 (-inf), 0.0f);

        // Finite values still go through, also after a dropped one.
        p->setValueNotifyingHost (0.9f);
        EXPECT_NE (p->getValue(), before);
        p->setValueNotifyingHost (nan);
        // After 0.9 is accepted, a NaN leaves the value as 0.9 snapped to the step, which is why
        // the expected value is a round trip through parameter units.
        EXPECT_EQ (p->getValue(), p->convertTo0to1 (p->convertFrom0to1 (0.9f)));
    }
}

// readSettings turns raw floats into settings. Index values round half to even and are clamped: a
// pedalOrder of 7 gives 5, a micType of -1 gives 0, a drive of 0.5 gives 0, and a loopOrder of
// 0.51 gives 1. A NaN on/off value reads as off, and knobs pass through unchanged as doubles.
TEST (Parameters, ReadSettingsRules)
{
    MarlockProcessor proc;
    auto s = proc.readSettings();
    EXPECT_EQ (s.cab, 1);
    EXPECT_EQ (s.drive, 1);
    EXPECT_TRUE (s.rackOn);
    EXPECT_DOUBLE_EQ (s.master, 4.0);
    EXPECT_DOUBLE_EQ (s.driveTrim, 5.0);
    EXPECT_DOUBLE_EQ (s.chorusSpeed, 3.0);

    // A raw cab of 5 reads back as 0, not as 5.
    proc.raw.cab->store (5.0f);
    proc.raw.pedalOrder->store (7.0f);
    proc.raw.micType->store (-1.0f);
    proc.raw.drive->store (0.5f);
    proc.raw.speaker->store (2.5f);   // ties to even: 2
    proc.raw.loopOrder->store (0.51f);
    proc.raw.compOn->store (std::numeric_limits<float>::quiet_NaN());
    proc.raw.gain->store (7.25f);
    s = proc.readSettings();
    EXPECT_EQ (s.cab, 0);
    EXPECT_EQ (s.pedalOrder, 5);
    EXPECT_EQ (s.micType, 0);
    EXPECT_EQ (s.drive, 0);
    EXPECT_EQ (s.speaker, 2);
    EXPECT_EQ (s.loopOrder, 1);
    EXPECT_FALSE (s.compOn);
    EXPECT_DOUBLE_EQ (s.gain, 7.25);
    proc.raw.cab->store (4.5f); // ties to even: 4
    EXPECT_EQ (proc.readSettings().cab, 4);
    proc.raw.cab->store (2.5f);
    EXPECT_EQ (proc.readSettings().cab, 2);
}
