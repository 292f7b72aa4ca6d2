// The compiled-in factory library: resource table, contents, lookups and loading.
#include "TestSupport.h"
#include "MarlockPresetData.h"
#include "TestPaths.h"

using namespace presettest;

namespace
{
    // Folder | name | the parameters each preset lists, in file order.
    const char* const expectedPresets[] = {
        "MEEK|SORRY TO BOTHER|input 0,drive 0,cleanVolume 5,bass 5,mid 5,treble 5,presence 5,master 4,cab 1,speaker 0,micType 0,micPosition 0.15,micDistance 0.1,output -2",
        "MEEK|AFTER YOU|input 0,drive 0,cleanVolume 5.5,bass 4.5,mid 4,treble 6.5,presence 6,master 4,cab 2,speaker 1,micType 1,micPosition 0.3,micDistance 0.4,output -4",
        "MEEK|TIPTOE|input -3,drive 0,cleanVolume 5,bass 5,mid 5,treble 4,presence 3,master 3.5,cab 0,speaker 0,micType 0,micPosition 0,micDistance 0,output 4,compOn 1,compSustain 3,compRelease 6",
        "MEEK|WALLFLOWER|input 0,drive 0,cleanVolume 4.5,bass 5.5,mid 4.5,treble 5.5,presence 5,master 4,cab 1,speaker 1,micType 0,micPosition 0.4,micDistance 0.2,output -1,chorusOn 1,chorusSpeed 1.5",
        "MEEK|INDOOR VOICE|input 0,drive 0,cleanVolume 4,bass 6,mid 4,treble 3.5,presence 3,master 3.5,cab 3,speaker 0,micType 2,micPosition 0.2,micDistance 0.5,output 3,reverbOn 1,reverbDecay 2.5,reverbMix 2",
        "MEEK|HIDING IN THE COATS|input -2,drive 0,cleanVolume 4,bass 6.5,mid 3.5,treble 2,presence 1.5,master 3,cab 1,speaker 0,micType 2,micPosition 0.9,micDistance 1,output 8,compOn 1,compSustain 8,compRelease 8,reverbOn 1,reverbDecay 3,reverbMix 2.5",
        "POLITE|NICE WEATHER|input 0,drive 0,cleanVolume 6,bass 5,mid 5.5,treble 6,presence 5,master 5,cab 1,speaker 2,micType 0,micPosition 0.1,micDistance 0,output -7",
        "POLITE|MIND THE STEP|input 0,drive 1,cleanVolume 5,gain 1.5,driveVolume 6,bass 5,mid 5,treble 5.5,presence 5,master 4.5,cab 2,speaker 0,micType 0,micPosition 0.2,micDistance 0,output 5",
        "POLITE|WITH MILK|input 0,drive 0,cleanVolume 6,bass 6,mid 4,treble 4.5,presence 4,master 4.5,cab 2,speaker 1,micType 1,micPosition 0.25,micDistance 0.3,output -8,compOn 1,compSustain 4,compRelease 5",
        "POLITE|THANK YOU KINDLY|input 0,drive 1,cleanVolume 5,gain 2.5,driveVolume 5.5,bass 4.5,mid 6,treble 6,presence 6,master 4.5,cab 3,speaker 2,micType 0,micPosition 0.3,micDistance 0.1,output 1",
        "POLITE|SECOND HELPING|input 1,drive 0,cleanVolume 7,bass 5,mid 5,treble 5.5,presence 5.5,master 5,cab 1,speaker 0,micType 0,micPosition 0,micDistance 0,output -10",
        "POLITE|CARDIGAN|input 0,drive 1,cleanVolume 5,gain 3,driveVolume 5,bass 6,mid 6.5,treble 4,presence 3,master 4.5,cab 1,speaker 1,micType 1,micPosition 0.5,micDistance 0.5,output 0,chorusOn 1,chorusSpeed 2,reverbOn 1,reverbDecay 3.5,reverbMix 2",
        "POLITE|STIFF UPPER LIP|input 0,drive 0,cleanVolume 8,bass 4.5,mid 6,treble 6,presence 6.5,master 6.5,cab 2,speaker 2,micType 2,micPosition 0.15,micDistance 0.2,output -12",
        "CHEEKY|ELBOW NUDGE|input 0,drive 1,cleanVolume 5,gain 4,driveVolume 5,bass 5,mid 5.5,treble 6,presence 5.5,master 5,cab 1,speaker 1,micType 0,micPosition 0.25,micDistance 0,output -5",
        "CHEEKY|FINGERS CROSSED|input 0,drive 0,cleanVolume 5.5,bass 5,mid 5,treble 5.5,presence 5,master 5,cab 1,speaker 2,micType 0,micPosition 0.15,micDistance 0,output -3,fuzzOn 1,fuzz 2,fuzzVolume 5",
        "CHEEKY|RASPBERRY|input 0,drive 1,cleanVolume 5,gain 4.5,driveVolume 5,bass 5,mid 4.5,treble 6.5,presence 6,master 5,cab 2,speaker 0,micType 1,micPosition 0.2,micDistance 0.2,output -6,chorusOn 1,chorusSpeed 6",
        "CHEEKY|WINK|input 0,drive 1,cleanVolume 5,gain 4,driveVolume 5,bass 4,mid 5,treble 7.5,presence 7,master 5,cab 1,speaker 0,micType 0,micPosition 0,micDistance 0,output -4,compOn 1,compSustain 6,compRelease 3",
        "CHEEKY|PULLED PIGTAIL|input 0,drive 1,cleanVolume 5,gain 5.5,driveVolume 5,bass 5,mid 7,treble 5.5,presence 6,master 5,cab 2,speaker 2,micType 0,micPosition 0.35,micDistance 0,output -7,delayOn 1,delayTime 1.2,delayRepeats 1,delayMix 2.5",
        "CHEEKY|NOT ME GUV|input 0,drive 1,cleanVolume 5,gain 5,driveVolume 5,bass 5.5,mid 5,treble 6,presence 5,master 5.5,cab 3,speaker 1,micType 1,micPosition 0.4,micDistance 0.3,output -10,pedalOrder 1,chorusOn 1,chorusSpeed 3,compOn 1,compSustain 5,compRelease 5",
        "CHEEKY|TONGUE OUT|input 0,drive 1,cleanVolume 5,gain 3,driveVolume 5.5,bass 5,mid 5.5,treble 5.5,presence 5.5,master 5,cab 1,speaker 0,micType 2,micPosition 0.3,micDistance 0.2,output -3,pedalOrder 4,fuzzOn 1,fuzz 4.5,fuzzVolume 5,compOn 1,compSustain 4,compRelease 5",
        "RUDE|ELBOWS OUT|input 0,drive 1,cleanVolume 5,gain 6.5,driveVolume 5,bass 5.5,mid 6,treble 6,presence 6,master 6,cab 3,speaker 0,micType 0,micPosition 0.2,micDistance 0,output -12",
        "RUDE|MOUTH FULL|input 0,drive 1,cleanVolume 5,gain 7,driveVolume 5,bass 7,mid 7,treble 4.5,presence 4,master 5.5,cab 3,speaker 1,micType 2,micPosition 0.1,micDistance 0.3,output -11",
        "RUDE|FOOT ON THE TABLE|input 0,drive 1,cleanVolume 5,gain 7.5,driveVolume 5,bass 4.5,mid 5.5,treble 6.5,presence 7,master 6,cab 2,speaker 2,micType 0,micPosition 0.15,micDistance 0,output -12,compOn 1,compSustain 5,compRelease 4",
        "RUDE|SHOUTING AT PIGEONS|input 0,drive 1,cleanVolume 5,gain 5,driveVolume 5,bass 5,mid 6,treble 5.5,presence 5.5,master 5.5,cab 2,speaker 0,micType 1,micPosition 0.3,micDistance 0.2,output -10,fuzzOn 1,fuzz 6,fuzzVolume 5",
        "RUDE|BAD WORD|input 0,drive 1,cleanVolume 5,gain 7,driveVolume 5.5,bass 5,mid 6,treble 6,presence 6,master 7,cab 4,speaker 0,micType 0,micPosition 0.2,micDistance 0,output -13",
        "RUDE|TALKS OVER YOU|input 0,drive 1,cleanVolume 5,gain 8.5,driveVolume 5,bass 5,mid 7,treble 5.5,presence 5.5,master 5.5,cab 1,speaker 1,micType 0,micPosition 0.3,micDistance 0,output -11,delayOn 1,delayTime 5.5,delayRepeats 3,delayMix 2.5,reverbOn 1,reverbDecay 4,reverbMix 2,loopOrder 1",
        "RUDE|NO MANNERS AT ALL|input 3,drive 1,cleanVolume 5,gain 10,driveVolume 6,bass 6,mid 6,treble 6.5,presence 6.5,master 7,cab 3,speaker 2,micType 0,micPosition 0.1,micDistance 0,output -14",
        "FERAL|BIN RUMMAGE|input 0,drive 1,cleanVolume 5,gain 6,driveVolume 5,bass 5.5,mid 6,treble 5.5,presence 5,master 6,cab 3,speaker 0,micType 0,micPosition 0.25,micDistance 0,output -13,fuzzOn 1,fuzz 7,fuzzVolume 5",
        "FERAL|WET DOG|input 0,drive 1,cleanVolume 5,gain 7,driveVolume 5,bass 5.5,mid 5.5,treble 5,presence 5,master 6,cab 1,speaker 1,micType 2,micPosition 0.4,micDistance 0.3,output -12,pedalOrder 2,fuzzOn 1,fuzz 6,fuzzVolume 5,chorusOn 1,chorusSpeed 9",
        "FERAL|GNAWED CABLE|input 0,drive 1,cleanVolume 5,gain 8,driveVolume 5,bass 4,mid 7,treble 7,presence 7,master 6,cab 2,speaker 2,micType 1,micPosition 0.2,micDistance 0,output -12,pedalOrder 5,fuzzOn 1,fuzz 9,fuzzVolume 5,compOn 1,compSustain 8,compRelease 3",
        "FERAL|FOX IN THE BINS|input 2,drive 1,cleanVolume 5,gain 8,driveVolume 5,bass 5,mid 6,treble 6.5,presence 6,master 8,cab 4,speaker 0,micType 0,micPosition 0.1,micDistance 0,output -14,fuzzOn 1,fuzz 8,fuzzVolume 5",
        "FERAL|MANGE|input 0,drive 1,cleanVolume 5,gain 10,driveVolume 5,bass 8,mid 4,treble 3,presence 2,master 7,cab 3,speaker 0,micType 2,micPosition 0,micDistance 0.6,output -14,fuzzOn 1,fuzz 10,fuzzVolume 4",
        "FERAL|BITES THE POSTMAN|input 6,drive 1,cleanVolume 5,gain 10,driveVolume 6,bass 5.5,mid 7,treble 7,presence 8,master 10,cab 4,speaker 0,micType 0,micPosition 0,micDistance 0,output -13,fuzzOn 1,fuzz 10,fuzzVolume 6,compOn 1,compSustain 10,compRelease 2",
        "ELSEWHERE|NEXT DOOR|input 0,drive 0,cleanVolume 5,bass 5,mid 5,treble 5.5,presence 5,master 4,cab 1,speaker 0,micType 1,micPosition 0.2,micDistance 0.5,output -2,reverbOn 1,reverbDecay 4,reverbMix 4",
        "ELSEWHERE|BACK OF THE BUS|input 0,drive 0,cleanVolume 5.5,bass 5,mid 5,treble 5.5,presence 5,master 4.5,cab 2,speaker 1,micType 0,micPosition 0.4,micDistance 0,output -8,chorusOn 1,chorusSpeed 1,delayOn 1,delayTime 6,delayRepeats 4.5,delayMix 4,reverbOn 1,reverbDecay 4.5,reverbMix 3,loopOrder 1",
        "ELSEWHERE|POSTCARD HOME|input 0,drive 1,cleanVolume 5,gain 3,driveVolume 5,bass 5,mid 5.5,treble 5.5,presence 5,master 4.5,cab 1,speaker 2,micType 2,micPosition 0.2,micDistance 0,output 1,delayOn 1,delayTime 4.5,delayRepeats 5,delayMix 3.5,reverbOn 1,reverbDecay 5,reverbMix 3,loopOrder 0",
        "ELSEWHERE|UNDER THE PIER|input 0,drive 0,cleanVolume 4.5,bass 6,mid 5,treble 4,presence 4,master 4,cab 3,speaker 0,micType 2,micPosition 0.5,micDistance 0.7,output -3,chorusOn 1,chorusSpeed 7.5,reverbOn 1,reverbDecay 7,reverbMix 5",
        "ELSEWHERE|LIGHTHOUSE KEEPER|input 0,drive 1,cleanVolume 5,gain 7,driveVolume 5,bass 5,mid 6.5,treble 5.5,presence 5.5,master 5.5,cab 2,speaker 0,micType 0,micPosition 0.2,micDistance 0,output -11,delayOn 1,delayTime 8,delayRepeats 6,delayMix 4,reverbOn 1,reverbDecay 6,reverbMix 3,loopOrder 1,rackOutput 2",
        "ELSEWHERE|FOG HORN|input 0,drive 1,cleanVolume 5,gain 5,driveVolume 5,bass 6,mid 5,treble 4,presence 4.5,master 5,cab 3,speaker 1,micType 1,micPosition 0.4,micDistance 0.6,output -11,fuzzOn 1,fuzz 5,fuzzVolume 5,delayOn 1,delayTime 7,delayRepeats 7,delayMix 3.5,reverbOn 1,reverbDecay 9,reverbMix 6,loopOrder 1,rackInput 2",
        "ELSEWHERE|LOST AT SEA|input 0,drive 0,cleanVolume 5,bass 5,mid 5,treble 5,presence 5,master 4,cab 1,speaker 1,micType 1,micPosition 0.3,micDistance 1,output -10,pedalOrder 3,chorusOn 1,chorusSpeed 4,compOn 1,compSustain 6,compRelease 5,delayOn 1,delayTime 10,delayRepeats 8.5,delayMix 7,reverbOn 1,reverbDecay 10,reverbMix 8,loopOrder 1,rackInput 4,rackOutput 3",
    };

    // One expected preset, parsed from a string in the table above.
    struct Row
    {
        juce::String folder, name;
        std::vector<std::pair<juce::String, double>> params;
    };

    // Splits each string at "|" into folder, name and parameter list, then splits the list at ","
    // and each item at its first space. "micPosition 0.15" becomes ("micPosition", 0.15). File
    // order is kept.
    std::vector<Row> expectedRows()
    {
        std::vector<Row> rows;
        for (auto* line : expectedPresets)
        {
            // Passing "" as the quote characters means no token is treated as quoted.
            auto parts = juce::StringArray::fromTokens (line, "|", "");
            // The parameter list starts empty and is filled from the third part.
            Row r { parts[0], parts[1], {} };
            for (auto& item : juce::StringArray::fromTokens (parts[2], ",", ""))
                r.params.push_back ({ item.upToFirstOccurrenceOf (" ", false, false),
                                      item.fromFirstOccurrenceOf (" ", false, false).getDoubleValue() });
            rows.push_back (r);
        }
        return rows;
    }
}

// Each of the six resources must be found by its name, and its bytes and size must equal the
// matching file under plugins/Marlock/presets. Its original file name must be reported too.
TEST (FactoryResources, TableNamesSizesAndOriginalFiles)
{
    const char* names[] = { "_01meek_presets", "_02polite_presets", "_03cheeky_presets",
                            "_04rude_presets", "_05feral_presets", "_06elsewhere_presets" };
    const char* files[] = { "01-meek.presets", "02-polite.presets", "03-cheeky.presets",
                            "04-rude.presets", "05-feral.presets", "06-elsewhere.presets" };
    ASSERT_EQ (MarlockPresetData::namedResourceListSize, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (MarlockPresetData::namedResourceList[i], names[i]);
        // The size starts at -1, so the check below shows that getNamedResource wrote it.
        int size = -1;
        const auto* data = MarlockPresetData::getNamedResource (names[i], size);
        ASSERT_NE (data, nullptr);
        const auto source = testpaths::sourceFile ("plugins/Marlock/presets").getChildFile (files[i]);
        EXPECT_EQ ((juce::int64) size, source.getSize()) << files[i];
        // Compared as UTF-8 text against the file read as a string.
        EXPECT_EQ (juce::String::fromUTF8 (data, size), source.loadFileAsString());
        EXPECT_STREQ (MarlockPresetData::getNamedResourceOriginalFilename (names[i]), files[i]);
    }

    // Lookups are exact and case-sensitive: an empty name, a name one letter short, the file name
    // instead of the resource name and the wrong case all fail. Each failure returns null, sets
    // the size to 0 and gives no original file name.
    for (const char* bad : { "", "_01meek_present", "01-meek.presets", "_01MEEK_presets" })
    {
        // Starting at 99 shows that a failed lookup writes 0 rather than leaving the size alone.
        int size = 99;
        EXPECT_EQ (MarlockPresetData::getNamedResource (bad, size), nullptr) << bad;
        EXPECT_EQ (size, 0);
        EXPECT_EQ (MarlockPresetData::getNamedResourceOriginalFilename (bad), nullptr);
    }
    int size = 99;
    // A null name fails in the same way and also zeroes the size.
    EXPECT_EQ (MarlockPresetData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// The library must equal the expected table entry by entry: folder, name, a STATE root with
// micChoices "3" and presetVersion "1", and one PARAM child per listed parameter.
TEST (FactoryLibrary, HoldsExactlyTheFortyPresetsInOrder)
{
    const auto rows = expectedRows();
    const auto& lib = MarlockProcessor::factoryLibrary();
    ASSERT_EQ (lib.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name.toStdString());
        EXPECT_EQ (lib[i].folder, rows[i].folder);
        EXPECT_EQ (lib[i].name, rows[i].name);
        ASSERT_NE (lib[i].state, nullptr);
        EXPECT_TRUE (lib[i].state->hasTagName ("STATE"));
        EXPECT_EQ (lib[i].state->getStringAttribute ("micChoices"), "3");
        EXPECT_EQ (lib[i].state->getStringAttribute ("presetVersion"), "1");
        ASSERT_EQ (lib[i].state->getNumChildElements(), (int) rows[i].params.size());
        int k = 0;
        // k walks the expected parameters in step with the child elements, so both order and
        // values must match the file.
        for (auto* e : lib[i].state->getChildIterator())
        {
            EXPECT_TRUE (e->hasTagName ("PARAM"));
            EXPECT_EQ (e->getStringAttribute ("id"), rows[i].params[(size_t) k].first);
            // Exact equality on the double value.
            EXPECT_EQ (e->getDoubleAttribute ("value"), rows[i].params[(size_t) k].second);
            ++k;
        }
    }
}

// Rules every factory file keeps: a name of at most 19 characters drawn from digits, ".-+%", the
// space and capital letters; only real, non-excluded parameters, none listed twice; and the 14
// parameters in always listed every time.
TEST (FactoryLibrary, FilesKeepTheirRules)
{
    const juce::String glyphs ("0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const juce::StringArray always { "input", "drive", "cleanVolume", "bass", "mid", "treble", "presence", "master",
                                     "cab", "speaker", "micType", "micPosition", "micDistance", "output" };
    // A pedal parameter may appear only when its switch is also listed and set to 1.
    const std::map<juce::String, juce::StringArray> pedalParams {
        { "compOn", { "compSustain", "compRelease" } },
        { "chorusOn", { "chorusSpeed" } },
        { "fuzzOn", { "fuzz", "fuzzVolume" } },
        { "reverbOn", { "reverbDecay", "reverbMix" } },
        { "delayOn", { "delayTime", "delayRepeats", "delayMix" } } };

    MarlockProcessor proc;
    for (const auto& p : MarlockProcessor::factoryLibrary())
    {
        SCOPED_TRACE (p.name.toStdString());
        EXPECT_LE (p.name.length(), 19);
        EXPECT_TRUE (p.name.containsOnly (glyphs));
        std::map<juce::String, double> v;
        for (auto* e : p.state->getChildIterator())
        {
            const auto id = e->getStringAttribute ("id");
            EXPECT_FALSE (MarlockProcessor::isPresetExcluded (id));
            // Every listed id must name a parameter that exists in the processor's state.
            EXPECT_NE (proc.apvts.getParameter (id), nullptr) << id;
            // A second entry with the same id would be caught here before v is overwritten.
            EXPECT_EQ (v.count (id), 0u) << id;
            v[id] = e->getDoubleAttribute ("value");
        }
        for (auto& id : always)
            EXPECT_EQ (v.count (id), 1u) << id;
        // cab is never 5.
        EXPECT_NE (v["cab"], 5.0);
        // gain and driveVolume appear exactly when drive is 1. SORRY TO BOTHER has drive 0 and
        // lists neither; MIND THE STEP has drive 1 and lists both.
        const bool drive = v["drive"] == 1.0;
        EXPECT_EQ (v.count ("gain") == 1, drive);
        EXPECT_EQ (v.count ("driveVolume") == 1, drive);
        for (auto& [sw, ids] : pedalParams)
            for (auto& id : ids)
                if (v.count (id) != 0)
                    EXPECT_EQ (v.count (sw) == 1 ? v[sw] : 0.0, 1.0) << id;
    }
}

TEST (FactoryLibrary, FoldersAndLookups)
{
    // The six folders in library order; their preset counts add up to 40.
    EXPECT_EQ (MarlockProcessor::listFactoryFolders(),
               juce::StringArray ({ "MEEK", "POLITE", "CHEEKY", "RUDE", "FERAL", "ELSEWHERE" }));
    const int counts[] = { 6, 7, 7, 7, 6, 7 };
    int i = 0;
    for (auto& f : MarlockProcessor::listFactoryFolders())
        EXPECT_EQ (MarlockProcessor::listFactoryPresets (f).size(), counts[i++]) << f;

    // The folder name is trimmed and matched without regard to case. WALLFLOWER is the fourth MEEK
    // preset.
    EXPECT_EQ (MarlockProcessor::listFactoryPresets (" meek ")[3], "WALLFLOWER");
    EXPECT_TRUE (MarlockProcessor::listFactoryPresets ("USER").isEmpty());
    EXPECT_TRUE (MarlockProcessor::listFactoryPresets ("").isEmpty());

    EXPECT_TRUE (MarlockProcessor::isFactoryFolder (" Rude "));
    EXPECT_TRUE (MarlockProcessor::isFactoryFolder ("elsewhere"));
    EXPECT_FALSE (MarlockProcessor::isFactoryFolder (""));
    EXPECT_FALSE (MarlockProcessor::isFactoryFolder ("USER"));

    // Folder and name are both trimmed and matched without regard to case, and the stored
    // capitalised name comes back. A preset is found only under its own folder, and spaces inside
    // the name still count.
    const auto* p = MarlockProcessor::findFactoryPreset ("  feral", "bites the postman  ");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->name, "BITES THE POSTMAN");
    EXPECT_EQ (MarlockProcessor::findFactoryPreset ("RUDE", "BITES THE POSTMAN"), nullptr);
    EXPECT_EQ (MarlockProcessor::findFactoryPreset ("FERAL", "BITESTHE POSTMAN"), nullptr);
}

TEST (FactoryLoad, WallflowerSetsWhatItListsAndDefaultsTheRest)
{
    MarlockProcessor proc;
    ChangeCounter changes (proc);
    // Move everything off its default first, the three excluded ones included.
    for (auto* param : proc.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    // ampPower, tuneSilence and tuneRef are preset-excluded; their values from before the load
    // must survive it unchanged.
    const float power = value (proc, "ampPower"), silence = value (proc, "tuneSilence"), ref = value (proc, "tuneRef");
    const int generation = proc.stateGeneration.load();

    ASSERT_TRUE (proc.loadFactoryPreset ("MEEK", "WALLFLOWER"));
    // One load gives exactly one change notification, raises stateGeneration by one and marks the
    // identity as the factory WALLFLOWER in MEEK.
    EXPECT_EQ (changes.take(), 1);
    EXPECT_EQ (proc.stateGeneration.load(), generation + 1);
    EXPECT_EQ (identity (proc), (Identity { "WALLFLOWER", "MEEK", true }));

    // The WALLFLOWER values from the table, in plain parameter units.
    const std::map<juce::String, float> listed {
        { "input", 0 }, { "drive", 0 }, { "cleanVolume", 4.5f }, { "bass", 5.5f }, { "mid", 4.5f },
        { "treble", 5.5f }, { "presence", 5 }, { "master", 4 }, { "cab", 1 }, { "speaker", 1 },
        { "micType", 0 }, { "micPosition", 0.4f }, { "micDistance", 0.2f }, { "output", -1 },
        { "chorusOn", 1 }, { "chorusSpeed", 1.5f } };
    for (auto* param : proc.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        // Excluded parameters are checked separately below; every other parameter must take its
        // listed value, or its default when the preset does not list it.
        if (MarlockProcessor::isPresetExcluded (id))
            continue;
        const auto it = listed.find (id);
        EXPECT_NEAR (value (proc, id), it != listed.end() ? it->second : defaultValue (proc, id), 1e-5) << id;
    }
    EXPECT_EQ (value (proc, "ampPower"), power);
    EXPECT_EQ (value (proc, "tuneSilence"), silence);
    EXPECT_EQ (value (proc, "tuneRef"), ref);
    // reverbOn and rackOn are not listed, so they return to their defaults, pinned here as 0 and
    // 1.
    EXPECT_EQ (value (proc, "reverbOn"), 0.0f);
    EXPECT_EQ (value (proc, "rackOn"), 1.0f);
}

TEST (FactoryLoad, NamesIgnoreCaseAndSpaceAndUnknownChangesNothing)
{
    MarlockProcessor proc;
    ChangeCounter changes (proc);
    // Case and surrounding spaces are ignored, and the stored capitalised names become the
    // identity.
    ASSERT_TRUE (proc.loadFactoryPreset (" meek ", "sorry to bother"));
    EXPECT_EQ (identity (proc), (Identity { "SORRY TO BOTHER", "MEEK", true }));
    EXPECT_EQ (changes.take(), 1);

    set (proc, "treble", 9.0f);
    const int generation = proc.stateGeneration.load();
    // An unknown name or a folder that is not a factory folder returns false and changes nothing:
    // no notification, the same generation, the edited treble and the identity from before.
    EXPECT_FALSE (proc.loadFactoryPreset ("MEEK", "NOT THERE"));
    EXPECT_FALSE (proc.loadFactoryPreset ("USER", "WALLFLOWER"));
    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (proc.stateGeneration.load(), generation);
    EXPECT_EQ (value (proc, "treble"), 9.0f);
    EXPECT_EQ (identity (proc), (Identity { "SORRY TO BOTHER", "MEEK", true }));
}

// One processor loads all forty presets in a row, and after each load every value the preset lists
// must be in place within 1e-5.
TEST (FactoryLoad, EveryPresetLoadsItsOwnValues)
{
    MarlockProcessor proc;
    for (const auto& row : expectedRows())
    {
        SCOPED_TRACE (row.name.toStdString());
        ASSERT_TRUE (proc.loadFactoryPreset (row.folder, row.name));
        for (auto& [id, v] : row.params)
            EXPECT_NEAR (value (proc, id), v, 1e-5) << id;
    }
}
