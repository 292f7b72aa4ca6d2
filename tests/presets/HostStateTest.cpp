// Host state: save and restore, preset identity, migrations of old states and bad data.
#include "TestSupport.h"
#include "CraftedTokens.h"
#include "FuzzedXml.h"

using namespace presettest;

namespace
{
    // Writes the processor's whole host state into a fresh block.
    juce::MemoryBlock save (MarlockProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    void restore (MarlockProcessor& p, const juce::MemoryBlock& b)
    {
        p.setStateInformation (b.getData(), (int) b.getSize());
    }

    // Only for well-formed text: the framework's writer frames the parsed element, so texts that
    // must stay malformed go through wrapRaw instead.
    juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);
        EXPECT_NE (xml, nullptr) << xmlText;
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (*xml, b);
        return b;
    }

    // Returns null when the blob is not a readable framed document, so callers assert before using
    // it.
    std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& b)
    {
        return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
    }

    // Framework blob framing around raw text, for texts the XML writer would never make.
    juce::MemoryBlock wrapRaw (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        // The framing is a leading marker int, then the UTF-8 byte count without the terminator,
        // then the text, then one zero byte.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    void setIdentity (MarlockProcessor& p, const juce::String& name, const juce::String& folder, bool factory)
    {
        // The identity fields are written directly under presetLock, so a test can give a
        // processor an identity without loading any preset.
        const juce::ScopedLock sl (p.presetLock);
        p.presetName = name;
        p.presetFolder = folder;
        p.presetFactory = factory;
    }
}

// A default processor's saved document: a STATE root whose micChoices is always "3", editor view
// kept as root attributes, no identity attributes when no preset is loaded, and no IR element.
TEST (HostState, SavedDocument)
{
    MarlockProcessor proc;
    proc.apvts.state.setProperty ("editorPage", 2, nullptr);
    proc.apvts.state.setProperty ("editorAmpDown", true, nullptr);
    set (proc, "gain", 8.5f);
    const auto xml = unwrap (save (proc));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    EXPECT_EQ (xml->getStringAttribute ("micChoices"), "3");
    EXPECT_EQ (xml->getIntAttribute ("editorPage"), 2);
    EXPECT_TRUE (xml->getBoolAttribute ("editorAmpDown"));
    EXPECT_FALSE (xml->hasAttribute ("presetName"));
    EXPECT_FALSE (xml->hasAttribute ("presetFolder"));
    EXPECT_FALSE (xml->hasAttribute ("presetFactory"));
    // 39 children, each a PARAM for one parameter, because no IR is loaded.
    EXPECT_EQ (xml->getNumChildElements(), 39);
    EXPECT_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 8.5);
    EXPECT_NE (xml->getChildByAttribute ("id", "ampPower"), nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "tuneRef"), nullptr);
    EXPECT_EQ (xml->getChildByName ("IR"), nullptr);
}

TEST (HostState, SaveRestoreSaveGivesTheSameBytes)
{
    MarlockProcessor a;
    // A normalised 0.3 for every parameter moves each one away from its default, so the comparison
    // below catches any parameter that does not travel.
    for (auto* p : a.getParameters())
        p->setValueNotifyingHost (0.3f);
    a.apvts.state.setProperty ("editorPage", 3, nullptr);
    a.apvts.state.setProperty ("editorBrowserWide", true, nullptr);
    setIdentity (a, "Riff", "Rock", false);
    const auto first = save (a);

    MarlockProcessor b;
    const int generation = b.stateGeneration.load();
    // The tuner is opened first to show that a restore closes it.
    b.tunerOpen = true;
    restore (b, first);
    EXPECT_FALSE (b.tunerOpen);
    // A successful restore raises the generation by exactly one.
    EXPECT_EQ (b.stateGeneration.load(), generation + 1);
    EXPECT_EQ (identity (b), (Identity { "Riff", "Rock", false }));
    EXPECT_EQ ((int) b.apvts.state.getProperty ("editorPage"), 3);
    for (auto* p : a.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (value (a, id), value (b, id)) << id;
    }
    EXPECT_EQ (save (b), first);

    // And once more through a processor that had other values and another identity.
    MarlockProcessor c;
    set (c, "treble", 1.0f);
    setIdentity (c, "X", "Y", true);
    c.apvts.state.setProperty ("editorPage", 1, nullptr);
    // c starts with other values, another identity and another page, so equal bytes show that a
    // restore replaces everything rather than merging.
    restore (c, save (b));
    EXPECT_EQ (save (c), first);
}

TEST (HostState, PresetIdentityAttributes)
{
    struct Case { juce::String name, folder; bool factory; const char* attributes; };
    // Each case gives the identity and the exact identity attributes the save must write, in this
    // order; a folder or factory flag without a name writes nothing.
    const Case cases[] = {
        { "", "", false, "" },
        { "", "Rock", true, "" },
        { "Root Tone", "", false, R"(presetName="Root Tone")" },
        { "Riff", "Rock", false, R"(presetName="Riff" presetFolder="Rock")" },
        { "WALLFLOWER", "MEEK", true, R"(presetName="WALLFLOWER" presetFolder="MEEK" presetFactory="1")" },
    };
    for (auto& c : cases)
    {
        MarlockProcessor p;
        setIdentity (p, c.name, c.folder, c.factory);
        const auto xml = unwrap (save (p));
        juce::StringArray attrs;
        for (auto* a : { "presetName", "presetFolder", "presetFactory" })
            if (xml->hasAttribute (a))
                attrs.add (juce::String (a) + "=\"" + xml->getStringAttribute (a) + "\"");
        EXPECT_EQ (attrs.joinIntoString (" "), c.attributes);

        MarlockProcessor q;
        setIdentity (q, "Old", "Older", true);
        restore (q, save (p));
        // Because a nameless identity saves no attributes, restoring clears q's old folder and
        // factory flag, e.g. { "", "Rock", true } restores as { "", "", false }.
        EXPECT_EQ (identity (q), (Identity { c.name, c.name.isEmpty() ? juce::String() : c.folder, c.factory && c.name.isNotEmpty() }));
    }

    // A factory flag without a name restores as no preset loaded.
    MarlockProcessor p;
    // A folder present in the document is kept even without a name, but the factory flag is
    // dropped.
    restore (p, wrap (R"(<STATE presetFactory="1" presetFolder="MEEK"/>)"));
    EXPECT_EQ (identity (p), (Identity { "", "MEEK", false }));
}

TEST (HostState, UnreadableDataChangesNothingButTheTuner)
{
    // Empty data, unframed bytes, a wrong root tag, malformed XML, 300000 nested levels, a 9 MiB
    // attribute, a repeated attribute, fuzzer findings and an entity that would expand into a
    // parameter.
    std::vector<juce::MemoryBlock> bad {
        juce::MemoryBlock(),
        juce::MemoryBlock ("garbage that is not a state", 27),
        wrap (R"(<OTHER><PARAM id="treble" value="1"/></OTHER>)"),
        wrapRaw ("<STATE><PARAM id=\"treble\" value=\"1\"/>"),           // not well-formed
        wrapRaw (juce::String::repeatedString ("<STATE>", 300000)),      // deeply nested
        wrapRaw ("<STATE a=\"" + juce::String::repeatedString ("x", 9 * 1024 * 1024) + "\"/>"),
        wrapRaw (R"(<STATE><PARAM id="chorusOn" value="1" value="0"/></STATE>)"), // a repeated attribute
        // found by fuzzing: the framework's parser never returned, or read past the end
        wrapRaw (fuzzed::loopingXml),
        wrapRaw (fuzzed::overreadingXml),
        wrapRaw ("<!DOCTYPE STATE [<!ENTITY e \"<PARAM id='treble' value='1'/>\">]><STATE>&e;</STATE>"),
    };
    {
        // Malformed UTF-8 never reaches the parser.
        const char text[] = "<STATE x=\"\x80\"><PARAM id=\"treble\" value=\"1\"/></STATE>\xf0";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The count excludes the trailing zero byte that write copies with the text; the lone 0x80
        // and the final 0xf0 make the UTF-8 invalid.
        out.writeInt ((int) sizeof (text) - 1);
        out.write (text, sizeof (text));
        bad.push_back (out.getMemoryBlock());
    }
    auto truncated = save (*std::make_unique<MarlockProcessor>());
    // Cut to 40 bytes, the framing of a real state announces more text than the block holds.
    truncated.setSize (40);
    bad.push_back (truncated);

    for (auto& b : bad)
    {
        MarlockProcessor p;
        // Every visible part of the state is set away from its default so that any partial restore
        // changes the saved bytes.
        set (p, "treble", 9.0f);
        setIdentity (p, "Keep", "Me", false);
        p.apvts.state.setProperty ("editorPage", 2, nullptr);
        p.tunerOpen = true;
        const auto before = save (p);
        const int generation = p.stateGeneration.load();
        restore (p, b);
        EXPECT_FALSE (p.tunerOpen);
        // A refused state leaves the generation and every saved byte as they were; only the tuner
        // closes.
        EXPECT_EQ (p.stateGeneration.load(), generation) << b.getSize();
        EXPECT_EQ (save (p), before) << b.getSize();
    }
    MarlockProcessor p;
    p.tunerOpen = true;
    // Null data with zero size still closes the tuner.
    p.setStateInformation (nullptr, 0);
    EXPECT_FALSE (p.tunerOpen);
}

TEST (HostState, NonFiniteValuesAreDropped)
{
    MarlockProcessor p;
    set (p, "treble", 9.0f);
    set (p, "gain", 9.0f);
    set (p, "bass", 9.0f);
    // 1e39 is past the largest float, so like nan and -inf it is not finite; such values are
    // dropped and the parameter takes its default of 5, not the 9 set before, while mid reads
    // normally.
    restore (p, wrap (R"(<STATE><PARAM id="treble" value="nan"/><PARAM id="gain" value="-inf"/>
                         <PARAM id="bass" value="1e39"/><PARAM id="mid" value="2.5"/></STATE>)"));
    EXPECT_EQ (value (p, "treble"), 5.0f);
    EXPECT_EQ (value (p, "gain"), 5.0f);
    EXPECT_EQ (value (p, "bass"), 5.0f);
    EXPECT_EQ (value (p, "mid"), 2.5f);
    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue()));
}

TEST (HostState, NumbersIgnoreTheProcessLocale)
{
    // The process locale writes commas as decimal separators; the saved value must still read
    // "6.5", and both values must come back.
    CommaLocale comma;
    ASSERT_TRUE (comma.ok) << comma.failure;
    MarlockProcessor a;
    set (a, "treble", 6.5f);
    set (a, "micPosition", 0.25f);
    const auto blob = save (a);
    EXPECT_EQ (unwrap (blob)->getChildByAttribute ("id", "treble")->getStringAttribute ("value"), "6.5");
    MarlockProcessor b;
    restore (b, blob);
    EXPECT_EQ (value (b, "treble"), 6.5f);
    EXPECT_EQ (value (b, "micPosition"), 0.25f);
}

// States as older versions wrote them.
TEST (HostStateMigrations, FirstVersionState)
{
    // Two microphones, rate and depth on the chorus, a compressor level, no release,
    // no rack, no pedal order and no power switch.
    const auto old = wrap (R"(<STATE editorPage="1" presetName="Old One">
        <PARAM id="treble" value="6"/>
        <PARAM id="mic" value="1"/>
        <PARAM id="micPosition" value="0.4"/>
        <PARAM id="chorusOn" value="1"/>
        <PARAM id="chorusRate" value="5"/>
        <PARAM id="chorusDepth" value="5"/>
        <PARAM id="compOn" value="1"/>
        <PARAM id="compLevel" value="7"/>
        <PARAM id="compSustain" value="8"/>
      </STATE>)");
    MarlockProcessor p;
    // Each parameter goes to the opposite end of its range from its default, so any value the
    // migrations fail to set shows up as wrong.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    restore (p, old);
    EXPECT_EQ (value (p, "treble"), 6.0f);
    EXPECT_EQ (value (p, "micType"), 0.0f);
    // The old mic 1 becomes micType 0 and its position 0.4 becomes 0.7; the chorus rate and depth
    // of 5 become a speed of 4.54.
    EXPECT_FLOAT_EQ (value (p, "micPosition"), 0.7f);
    EXPECT_EQ (value (p, "micDistance"), 0.0f);
    EXPECT_EQ (value (p, "speaker"), 0.0f);
    EXPECT_NEAR (value (p, "chorusSpeed"), 4.54f, 1e-6);
    EXPECT_EQ (value (p, "compSustain"), 8.0f);
    EXPECT_EQ (value (p, "compRelease"), 5.0f);
    EXPECT_EQ (value (p, "rackOn"), 1.0f);
    EXPECT_EQ (value (p, "rackInput"), 0.0f);
    EXPECT_EQ (value (p, "rackOutput"), 0.0f);
    EXPECT_EQ (value (p, "pedalOrder"), 0.0f);
    EXPECT_EQ (value (p, "ampPower"), 1.0f);
    EXPECT_EQ (identity (p), (Identity { "Old One", "", false }));

    const auto saved = unwrap (save (p));
    EXPECT_EQ (saved->getStringAttribute ("micChoices"), "3");
    // The migrated save carries micChoices and no longer carries the dropped compLevel or mic
    // parameters.
    EXPECT_EQ (saved->getChildByAttribute ("id", "compLevel"), nullptr);
    EXPECT_EQ (saved->getChildByAttribute ("id", "mic"), nullptr);
}

TEST (HostStateMigrations, MicrophoneChoicesAndPower)
{
    struct Case { const char* state; float micType, micPosition, power; };
    const Case cases[] = {
        { R"(<STATE><PARAM id="micType" value="1"/></STATE>)", 2, 0, 1 },
        { R"(<STATE micChoices="3"><PARAM id="micType" value="1"/><PARAM id="ampPower" value="0"/></STATE>)", 1, 0, 0 },
        { R"(<STATE><PARAM id="mic" value="2"/><PARAM id="micPosition" value="0.4"/></STATE>)", 2, 0.4f, 1 },
        { R"(<STATE><PARAM id="mic" value="0.5"/><PARAM id="micPosition" value="0.4"/></STATE>)", 0, 0.4f, 1 },
    };
    for (auto& c : cases)
    {
        MarlockProcessor p;
        set (p, "ampPower", 0.0f);
        restore (p, wrap (c.state));
        EXPECT_EQ (value (p, "micType"), c.micType) << c.state;
        EXPECT_FLOAT_EQ (value (p, "micPosition"), c.micPosition) << c.state;
        EXPECT_EQ (value (p, "ampPower"), c.power) << c.state;
    }
}

TEST (HostState, WhatIsRestoredIsWhatIsSavedAgain)
{
    // A state that leaves parameters out, repeats an id, or holds characters XML forbids.
    const auto odd = wrap (R"(<STATE><PARAM id="treble" value="2"/><PARAM id="treble" value="3"/></STATE>)");
    // wrapRaw keeps the character reference to code 1, a character XML forbids, in the preset
    // name.
    const auto control = wrapRaw (R"(<STATE presetName="a&#1;b"><PARAM id="chorusOn" value="1"/><PARAM id="mid" value="8"/></STATE>)");
    for (auto& blob : { odd, control })
    {
        MarlockProcessor p;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (0.3f);
        restore (p, blob);
        std::vector<float> restored;
        for (auto* param : p.getParameters())
            restored.push_back (param->getValue());
        EXPECT_EQ (value (p, "bass"), 5.0f) << "a parameter the state leaves out takes its default";

        MarlockProcessor q;
        // A save of the restored state, restored again, must give each parameter the same value,
        // compared in parameter order.
        restore (q, save (p));
        size_t i = 0;
        for (auto* param : q.getParameters())
            EXPECT_EQ (param->getValue(), restored[i++]) << param->getName (40);
    }
    MarlockProcessor p;
    restore (p, control);
    EXPECT_EQ (value (p, "chorusOn"), 1.0f);
    // The control character reaches the preset name as it stands.
    EXPECT_EQ (identity (p).name, juce::String ("a") + juce::String::charToString (1) + "b");
    restore (p, odd);
    // With a repeated id the later value wins.
    EXPECT_EQ (value (p, "treble"), 3.0f);
}

// A restored state keeps what the processor and the editor read, as they read it: each
// parameter once, its value as a number; the editor's view; the preset's name and folder no
// longer than a file's name. Nothing else is saved again.
TEST (HostState, OnlyWhatIsReadIsSavedAgain)
{
    const auto longName = juce::String::repeatedString (">", 300);
    MarlockProcessor p;
    // Unknown attributes, an unknown parameter, an OTHER element, extra attributes and children
    // inside a PARAM, numbers with trailing text and a 300-character name are all fed in at once.
    restore (p, wrapRaw ("<STATE extra=\"x\" micChoices=\"3\" editorPage=\"2.5x\" editorAmpDown=\"yes\" editorBrowserWide=\"no\" "
                         "presetName=\"" + juce::String::repeatedString ("&gt;", 300) + "\" presetFolder=\"F\">"
                         "<PARAM id=\"gain\" value=\"7>>\" more=\"1\"><X/>text</PARAM><PARAM id=\"future\" value=\"1\"/>"
                         "<PARAM id=\"treble\" value=\"2\"/><PARAM id=\"treble\" value=\"0003\"/><OTHER id=\"bass\" value=\"1\"/></STATE>"));
    // "7>>" reads as its leading number 7, and "0003" after "2" gives treble 3; bass stays at its
    // default because only PARAM elements are read.
    EXPECT_EQ (value (p, "gain"), 7.0f);
    EXPECT_EQ (value (p, "treble"), 3.0f);
    EXPECT_EQ (value (p, "bass"), 5.0f);
    // The name is cut to 255 characters; the folder is kept.
    EXPECT_EQ (identity (p), (Identity { longName.substring (0, 255), "F", false }));

    const auto saved = unwrap (save (p));
    ASSERT_NE (saved, nullptr);
    std::vector<std::string> attributes;
    for (int i = 0; i < saved->getNumAttributes(); ++i)
        attributes.push_back ((saved->getAttributeName (i) + "=" + saved->getAttributeValue (i).substring (0, 3)).toStdString());
    // Values are cut to three characters for comparison; the order is fixed, "2.5x" saves as 2,
    // "yes" as 1, and the editorBrowserWide "no" and the unknown "extra" are not saved.
    EXPECT_EQ (attributes, (std::vector<std::string> { "micChoices=3", "editorPage=2", "editorAmpDown=1", "presetName=>>>", "presetFolder=F" }));
    EXPECT_EQ (saved->getStringAttribute ("presetName").length(), 255);

    int params = 0;
    for (auto* e : saved->getChildIterator())
    {
        EXPECT_TRUE (e->hasTagName ("PARAM")) << e->getTagName();
        for (int i = 0; i < e->getNumAttributes(); ++i)
            EXPECT_TRUE (e->getAttributeName (i) == "id" || e->getAttributeName (i) == "value") << e->getAttributeName (i);
        EXPECT_EQ (e->getNumChildElements(), 0) << e->getStringAttribute ("id");
        EXPECT_NE (e->getStringAttribute ("id"), "future");
        ++params;
    }
    // Exactly one PARAM per parameter, so the unknown "future" and the repeated treble are not
    // saved again.
    EXPECT_EQ (params, (int) p.getParameters().size());
    // Numbers are saved again in their own form, e.g. "7>>" as "7.0".
    EXPECT_EQ (saved->getChildByAttribute ("id", "gain")->getStringAttribute ("value"), "7.0");
    EXPECT_EQ (saved->getChildByAttribute ("id", "treble")->getStringAttribute ("value"), "3.0");
}

// Every crafted state that loads saves again to a state far below the limit, which loads to
// the same state; one that is refused leaves the state as it was.
TEST (HostState, CraftedStatesThatLoadSaveAgainToStatesThatLoadTheSame)
{
    for (const auto& f : crafted::filledPatterns())
    {
        SCOPED_TRACE (f.name);
        MarlockProcessor p;
        set (p, "gain", 2.0f);
        const auto before = save (p);
        // Each crafted pattern fills (8 << 20) - 64 = 8388544 bytes before framing.
        const auto blob = fuzzed::framed (crafted::filled (f, (8 << 20) - 64));
        p.setStateInformation (blob.data(), (int) blob.size());
        const auto first = save (p);
        if (! f.loads)
        {
            // A refused pattern leaves the bytes of the earlier state unchanged.
            EXPECT_EQ (first, before);
            continue;
        }
        EXPECT_EQ (value (p, "gain"), 7.0f);
        // A state that loads comes back under 64 KiB, and restoring that gives the same bytes
        // again.
        EXPECT_LT (first.getSize(), 64u * 1024u);
        MarlockProcessor q;
        restore (q, first);
        EXPECT_EQ (save (q), first);
    }
}
