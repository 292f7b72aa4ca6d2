// Migrations of older documents, one by one and in the order the host state runs them.
#include "TestSupport.h"
#include <ctime>

using namespace presettest;

namespace
{
    std::unique_ptr<juce::XmlElement> doc (const juce::String& params, const juce::String& rootAttributes = {})
    {
        return juce::parseXML ("<STATE " + rootAttributes + ">" + params + "</STATE>");
    }

    std::string paramList (const juce::XmlElement& d)
    {
        juce::StringArray s;
        for (auto* e : d.getChildIterator())
            s.add (e->getStringAttribute ("id") + "=" + e->getStringAttribute ("value"));
        return s.joinIntoString (" ").toStdString();
    }
}

TEST (Migrations, NearestChorusSpeed)
{
    struct Case { float rate, depth, speed; };
    for (auto c : { Case { 3, 5, 3.24f }, Case { 5, 5, 4.54f }, Case { 0, 10, 0 }, Case { 10, 0, 10 } })
        EXPECT_EQ (MarlockProcessor::nearestChorusSpeed (c.rate, c.depth), c.speed) << c.rate << " " << c.depth;
}

TEST (Migrations, Chorus)
{
    // The new speed is the single-precision result widened to double.
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { R"(<PARAM id="chorusRate" value="3"/><PARAM id="chorusDepth" value="5"/>)", "chorusRate=3 chorusDepth=5 chorusSpeed=3.240000009536743" },
        { R"(<PARAM id="chorusDepth" value="5"/>)", "chorusDepth=5 chorusSpeed=3.240000009536743" },
        { R"(<PARAM id="chorusRate" value="1"/><PARAM id="chorusRate" value="5"/><PARAM id="chorusDepth"/>)",
          "chorusRate=1 chorusRate=5 chorusDepth= chorusSpeed=4.539999961853027" },
        { R"(<PARAM id="chorusRate" value="3"/><PARAM id="chorusSpeed" value="8"/>)", "chorusRate=3 chorusSpeed=8" },
        { R"(<PARAM id="treble" value="3"/>)", "treble=3" },
    };
    for (auto& c : cases)
    {
        auto d = doc (c.in);
        MarlockProcessor::mapOldChorus (*d);
        EXPECT_EQ (paramList (*d), c.out) << c.in;
    }
}

TEST (Migrations, Microphone)
{
    struct Case { const char* in; const char* attrs; const char* out; };
    const Case cases[] = {
        { R"(<PARAM id="mic" value="1"/><PARAM id="micPosition" value="0.4"/>)", "", "micPosition=0.7 micType=0.0" },
        { R"(<PARAM id="mic" value="1"/>)", "", "micType=0.0 micPosition=0.5" },
        { R"(<PARAM id="mic" value="2"/><PARAM id="micPosition" value="0.4"/>)", "", "micPosition=0.4 micType=2.0" },
        { R"(<PARAM id="mic" value="0.5"/><PARAM id="micPosition" value="0.4"/>)", "", "micPosition=0.4 micType=0.0" },
        { R"(<PARAM id="mic" value="1.5"/>)", "", "micType=2.0" },
        { R"(<PARAM id="micType" value="1"/>)", "", "micType=2.0" },
        { R"(<PARAM id="micType" value="1"/>)", R"(micChoices="3")", "micType=1" },
        { R"(<PARAM id="micType" value="0"/><PARAM id="mic" value="2"/>)", "", "micType=0" },
        { R"(<PARAM id="treble" value="1"/>)", "", "treble=1" },
    };
    for (auto& c : cases)
    {
        auto d = doc (c.in, c.attrs);
        MarlockProcessor::mapOldMic (*d);
        EXPECT_EQ (paramList (*d), c.out) << c.in << c.attrs;
        EXPECT_EQ (d->getStringAttribute ("micChoices"), "3");
    }
}

TEST (Migrations, AddedAndDroppedParameters)
{
    auto d = doc (R"(<PARAM id="compLevel" value="3"/><PARAM id="speaker" value="2"/><PARAM id="rackInput" value="4"/><PARAM id="compLevel" value="1"/>)");
    MarlockProcessor::mapOldSpeaker (*d);
    MarlockProcessor::dropOldCompLevel (*d);
    MarlockProcessor::mapOldCompRelease (*d);
    MarlockProcessor::mapOldRack (*d);
    MarlockProcessor::mapOldPedalOrder (*d);
    MarlockProcessor::mapOldPower (*d);
    EXPECT_EQ (paramList (*d), "speaker=2 rackInput=4 micPosition=0.0 micDistance=0.0 compRelease=5.0 rackOn=1.0 "
                               "rackOutput=0.0 pedalOrder=0.0 ampPower=1.0");
    // Added children carry "id" first, then "value".
    EXPECT_EQ (d->getChildElement (2)->getAttributeName (0), "id");
    EXPECT_EQ (d->getChildElement (2)->getAttributeName (1), "value");

    // Nothing is added twice.
    const auto once = d->toString();
    MarlockProcessor::mapOldSpeaker (*d);
    MarlockProcessor::mapOldRack (*d);
    MarlockProcessor::mapOldPower (*d);
    EXPECT_EQ (d->toString(), once);
}

// What reads a document behind the reader takes time in proportion to its size, at sizes past
// the reader's node bound where growth with the square would be unmistakable: 16 times the
// elements, at most 16 times the work, with 4 times that as slack for a loaded or instrumented
// machine and for the larger tree no longer fitting the caches; the square would take 256 times.
// The time is the thread's own processor time, the least of rounds taken in turns.
TEST (Migrations, LargeDocumentsAreReadInProportionToTheirSize)
{
    // The document element with `units` copies of the children in unit, built front to back.
    const auto build = [] (const juce::String& unit, int units)
    {
        auto d = doc ({});
        const auto parsed = doc (unit);
        std::vector<const juce::XmlElement*> children;
        for (auto* c : parsed->getChildIterator())
            children.insert (children.begin(), c);
        for (int i = 0; i < units; ++i)
            for (auto* c : children)
                d->prependChildElement (new juce::XmlElement (*c));
        return d;
    };

    MarlockProcessor p;
    struct Case
    {
        const char* name;
        const char* unit;
        std::function<void (juce::XmlElement&)> read;
    };
    const Case cases[] = {
        { "impulse responses removed", R"(<a/><IR/>)", [&] (juce::XmlElement& d) { p.restoreIrState (d); } },
        { "old compressor levels removed", R"(<a/><PARAM id="compLevel"/>)", [&] (juce::XmlElement& d) { p.dropOldCompLevel (d); } },
        { "every migration", R"(<a/><PARAM id="mic" value="1"/><PARAM id="chorusRate" value="1"/>)",
          [&] (juce::XmlElement& d)
          {
              p.mapOldChorus (d);
              p.mapOldMic (d);
              p.mapOldSpeaker (d);
              p.dropOldCompLevel (d);
              p.mapOldCompRelease (d);
              p.mapOldRack (d);
              p.mapOldPedalOrder (d);
              p.mapOldPower (d);
          } },
        { "a preset applied", R"(<a/><PARAM id="compLevel"/><PARAM id="gain" value="7"/>)",
          [&] (juce::XmlElement& d) { EXPECT_TRUE (p.applyPresetXml (d)); } },
    };
    const auto threadSeconds = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    };
    constexpr int units = 3000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto small = build (c.unit, units), large = build (c.unit, 16 * units);
        double t[2] = { 1e30, 1e30 };
        for (int round = 0; round < 7; ++round)
        {
            int i = 0;
            for (const auto* d : { small.get(), large.get() })
            {
                juce::XmlElement copy (*d);
                const double start = threadSeconds();
                c.read (copy);
                t[i] = std::min (t[i], threadSeconds() - start);
                ++i;
            }
        }
        // Reading in proportion takes 16 times as long; reading in the square of the size 256
        // times. The bound leaves a busy machine's caches room, and still catches the square.
        EXPECT_LT (t[1], 16.0 * 8.0 * t[0]) << t[0] << " s, 16 times the elements " << t[1] << " s";
    }
}
