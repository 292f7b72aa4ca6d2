// Writing and applying preset documents.
#include "TestSupport.h"

using namespace presettest;

namespace
{
    // Parses the text into an element tree; the tests dereference the result without checking it,
    // so every text passed here must be well-formed XML.
    std::unique_ptr<juce::XmlElement> doc (const juce::String& text)
    {
        return juce::parseXML (text);
    }
}

// presetToXml must give a STATE root with micChoices "3" and presetVersion "1", and one PARAM
// child per host parameter, in getParameters order, skipping the three excluded ids.
TEST (PresetXml, WritesThirtySixParamsInHostOrder)
{
    MarlockProcessor proc;
    set (proc, "treble", 7.25f);
    set (proc, "output", -3.5f);
    set (proc, "cab", 4);
    const auto d = proc.presetToXml();
    ASSERT_TRUE (d->hasTagName ("STATE"));
    EXPECT_EQ (d->getStringAttribute ("micChoices"), "3");
    EXPECT_EQ (d->getStringAttribute ("presetVersion"), "1");

    juce::StringArray expectedIds;
    for (auto* p : proc.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        // The excluded ids are named here rather than taken from isPresetExcluded, so the expected
        // list does not depend on the function being tested.
        if (id != "ampPower" && id != "tuneSilence" && id != "tuneRef")
            expectedIds.add (id);
    }
    ASSERT_EQ (expectedIds.size(), 36);
    juce::StringArray ids;
    for (auto* e : d->getChildIterator())
    {
        EXPECT_TRUE (e->hasTagName ("PARAM"));
        ids.add (e->getStringAttribute ("id"));
        // ids.strings.getLast() is the id just added, so each written value is checked against the
        // live value of its own parameter.
        EXPECT_FLOAT_EQ ((float) e->getDoubleAttribute ("value"), value (proc, ids.strings.getLast()));
    }
    EXPECT_EQ (ids, expectedIds);
    EXPECT_EQ (d->getChildByAttribute ("id", "treble")->getStringAttribute ("value"), "7.25");
    // The numbers are checked as text: the integer 4 is written as "4.0" and 7.25 as "7.25".
    EXPECT_EQ (d->getChildByAttribute ("id", "cab")->getStringAttribute ("value"), "4.0");

    EXPECT_TRUE (MarlockProcessor::isPresetExcluded ("ampPower"));
    EXPECT_TRUE (MarlockProcessor::isPresetExcluded ("tuneSilence"));
    EXPECT_TRUE (MarlockProcessor::isPresetExcluded ("tuneRef"));
    // Exclusion matches ids by exact case, so "AMPPOWER" is not excluded.
    EXPECT_FALSE (MarlockProcessor::isPresetExcluded ("AMPPOWER"));
    EXPECT_FALSE (MarlockProcessor::isPresetExcluded ("treble"));
}

TEST (PresetXml, RoundTripsThroughAnotherProcessor)
{
    MarlockProcessor a, b;
    // Every parameter, including the excluded ones, is set to the same normalised 0.37. Only the
    // ids that are not excluded are compared, because b keeps its own values for the excluded
    // ones.
    for (auto* p : a.getParameters())
        p->setValueNotifyingHost (0.37f);
    ASSERT_TRUE (b.applyPresetXml (*a.presetToXml()));
    for (auto* p : a.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (! MarlockProcessor::isPresetExcluded (id))
            EXPECT_EQ (value (a, id), value (b, id)) << id;
    }
}

TEST (PresetXml, RefusedDocumentsChangeNothing)
{
    // Each document is refused because it has no PARAM that the preset may set. The causes are a
    // wrong root tag, no children, only excluded ids, or only unknown ids, wrongly cased ids or a
    // wrong child tag.
    const char* refused[] = {
        R"(<PRESET><PARAM id="treble" value="7"/></PRESET>)",
        R"(<STATE/>)",
        R"(<STATE><PARAM id="ampPower" value="0"/><PARAM id="tuneSilence" value="0"/><PARAM id="tuneRef" value="445"/></STATE>)",
        R"(<STATE><PARAM id="nosuch" value="1"/><PARAM id="Treble" value="1"/><X id="treble" value="2"/></STATE>)",
    };
    for (auto* text : refused)
    {
        MarlockProcessor proc;
        set (proc, "treble", 9.0f);
        set (proc, "ampPower", 0.0f);
        // An unchanged stateGeneration shows that a refused document leaves no trace beyond the
        // parameter values checked below.
        const auto before = proc.stateGeneration.load();
        EXPECT_FALSE (proc.applyPresetXml (*doc (text))) << text;
        EXPECT_EQ (proc.stateGeneration.load(), before);
        EXPECT_EQ (value (proc, "treble"), 9.0f);
        EXPECT_EQ (value (proc, "ampPower"), 0.0f);
        EXPECT_EQ (value (proc, "tuneRef"), 440.0f);
    }
}

TEST (PresetXml, ValuesAreReadStrictlyAndTheRestDefaults)
{
    struct Case { const char* body; const char* id; float expected; };
    // Case by case: a later readable value for the same id wins (7 then 8 gives 8), while an
    // unreadable later value is skipped and keeps the earlier one (7 then "x" gives 7).
    // Surrounding spaces are accepted. Units, nan, inf, empty, missing and comma decimals all
    // leave treble at its default of 5. Values out of range clamp to -36 and 12.
    const Case cases[] = {
        { R"(<PARAM id="treble" value="7"/><PARAM id="treble" value="x"/>)", "treble", 7.0f },
        { R"(<PARAM id="treble" value="7"/><PARAM id="treble" value="8"/>)", "treble", 8.0f },
        { R"(<PARAM id="treble" value="  6.5 "/>)", "treble", 6.5f },
        { R"(<PARAM id="treble" value="6.5dB"/>)", "treble", 5.0f },
        { R"(<PARAM id="treble" value="nan"/>)", "treble", 5.0f },
        { R"(<PARAM id="treble" value="inf"/>)", "treble", 5.0f },
        { R"(<PARAM id="treble" value=""/>)", "treble", 5.0f },
        { R"(<PARAM id="treble"/>)", "treble", 5.0f },
        { R"(<PARAM id="treble" value="6,5"/>)", "treble", 5.0f },
        { R"(<PARAM id="output" value="99"/>)", "output", 12.0f },
        { R"(<PARAM id="output" value="-1e300"/>)", "output", -36.0f },
        { R"(<PARAM id="output" value="1e300"/>)", "output", 12.0f },
        { R"(<PARAM id="cab" value="3"/>)", "cab", 3.0f },
    };
    for (auto& c : cases)
    {
        MarlockProcessor proc;
        set (proc, "treble", 9.0f);
        set (proc, "output", 3.0f);
        set (proc, "bass", 1.0f);
        // Every body is followed by a valid mid PARAM, so each document is accepted. Bass was set
        // to 1 but is not listed, so it must go back to its default of 5.
        const auto text = juce::String ("<STATE>") + c.body + R"(<PARAM id="mid" value="2"/></STATE>)";
        ASSERT_TRUE (proc.applyPresetXml (*doc (text))) << text;
        EXPECT_FLOAT_EQ (value (proc, c.id), c.expected) << c.body;
        EXPECT_EQ (value (proc, "bass"), 5.0f) << "unlisted returns to its default";
        EXPECT_EQ (value (proc, "mid"), 2.0f);
    }
}

TEST (PresetXml, ExcludedParametersNeverChange)
{
    MarlockProcessor proc;
    set (proc, "ampPower", 0.0f);
    set (proc, "tuneSilence", 0.0f);
    set (proc, "tuneRef", 445.0f);
    const auto before = proc.stateGeneration.load();
    ASSERT_TRUE (proc.applyPresetXml (*doc (R"(<STATE><PARAM id="ampPower" value="1"/><PARAM id="tuneSilence" value="1"/>
                                               <PARAM id="tuneRef" value="430"/><PARAM id="gain" value="8"/></STATE>)")));
    // An accepted document raises stateGeneration by exactly one, even when it also names excluded
    // ids.
    EXPECT_EQ (proc.stateGeneration.load(), before + 1);
    EXPECT_EQ (value (proc, "ampPower"), 0.0f);
    EXPECT_EQ (value (proc, "tuneSilence"), 0.0f);
    EXPECT_EQ (value (proc, "tuneRef"), 445.0f);
    EXPECT_EQ (value (proc, "gain"), 8.0f);
}

TEST (PresetXml, OldDocumentsAreMigratedOnACopy)
{
    MarlockProcessor proc;
    set (proc, "micType", 1.0f);
    // The old id "mic" is carried over to micType. The document's text is unchanged afterwards, so
    // any migration works on a copy of it.
    const auto d = doc (R"(<STATE><PARAM id="mic" value="2"/></STATE>)");
    const auto before = d->toString();
    ASSERT_TRUE (proc.applyPresetXml (*d));
    EXPECT_EQ (d->toString(), before);
    EXPECT_EQ (value (proc, "micType"), 2.0f);
    EXPECT_EQ (value (proc, "compRelease"), 5.0f);
    EXPECT_EQ (value (proc, "rackOn"), 1.0f);

    // An old chorus alone is enough to be accepted.
    ASSERT_TRUE (proc.applyPresetXml (*doc (R"(<STATE><PARAM id="chorusRate" value="5"/><PARAM id="chorusDepth" value="5"/></STATE>)")));
    // The old pair chorusRate 5 and chorusDepth 5 must end up as a chorusSpeed of about 4.54.
    EXPECT_NEAR (value (proc, "chorusSpeed"), 4.54f, 1e-5);
}

TEST (PresetXml, NumbersIgnoreTheProcessLocale)
{
    // With a comma decimal locale active for the process, reading and writing still use a dot. So
    // "6,5" is refused and bass stays at 5, and 7.25 is still written as "7.25".
    CommaLocale comma;
    ASSERT_TRUE (comma.ok) << comma.failure;
    MarlockProcessor proc;
    ASSERT_TRUE (proc.applyPresetXml (*doc (R"(<STATE><PARAM id="treble" value="6.5"/><PARAM id="bass" value="6,5"/></STATE>)")));
    EXPECT_EQ (value (proc, "treble"), 6.5f);
    EXPECT_EQ (value (proc, "bass"), 5.0f);
    set (proc, "mid", 7.25f);
    EXPECT_EQ (proc.presetToXml()->getChildByAttribute ("id", "mid")->getStringAttribute ("value"), "7.25");
}
