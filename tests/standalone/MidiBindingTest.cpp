// The restorer bound to the framework, with no MIDI device present (as here): saved
// devices stay saved and are added back to the setup that is stored at exit.

#include "MidiRestorer.h"
#include "OutsideNames.h"
#include "StandaloneSupport.h"

using namespace testing_support;
using rk::standalone::MidiRestorer;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

TEST (MidiRestorerBinding, AddsBackWhatWasNotReopened)
{
    juce::AudioDeviceManager manager;
    juce::Value note;
    MidiRestorer r (manager, note);
    r.restorer.start (rk::standalone::midi::Choice::chosen, { { "Keys", "keys-id" }, { "Pads", "pads-id" } },
                      { "Synth", "synth-id" });
    EXPECT_FALSE (r.restorer.probing()) << "nothing present, nothing probed";
    EXPECT_FALSE (r.isTimerRunning());

    juce::XmlElement setup ("DEVICESETUP");
    auto* listed = setup.createNewChildElement ("MIDIINPUT");
    listed->setAttribute ("name", "Pads (renamed)");
    listed->setAttribute ("identifier", "pads-id");
    r.addUnopenedTo (setup);

    juce::StringArray entries;
    for (auto* in : setup.getChildWithTagNameIterator ("MIDIINPUT"))
        entries.add (in->getStringAttribute ("name") + "|" + in->getStringAttribute ("identifier"));
    EXPECT_EQ (entries, juce::StringArray ({ "Pads (renamed)|pads-id", "Keys|keys-id" }))
        << "listed entries stay; missing ones follow them";
    EXPECT_EQ (setup.getStringAttribute ("defaultMidiOutput"), "Synth");
    EXPECT_EQ (setup.getStringAttribute ("defaultMidiOutputDevice"), "synth-id");

    // A default output chosen in this run keeps its place.
    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("defaultMidiOutputDevice", "other");
    r.addUnopenedTo (chosen);
    EXPECT_EQ (chosen.getStringAttribute ("defaultMidiOutputDevice"), "other");
    EXPECT_FALSE (chosen.hasAttribute ("defaultMidiOutput"));
    EXPECT_TRUE (note.toString().isEmpty());
}

TEST (MidiRestorerBinding, ConvertsDeviceListsInOrder)
{
    juce::Array<juce::MidiDeviceInfo> infos;
    infos.add ({ juce::CharPointer_UTF8 ("K\xc3\xa9ys"), "a" });
    infos.add ({ "Pads", "b" });
    const char odd[] = "Pads \xed\xa0\x80\xf4\x90\x80\x80\x01";
    infos.add ({ juce::String (juce::CharPointer_UTF8 (odd), juce::CharPointer_UTF8 (odd + sizeof (odd) - 1)), "c" });
    const auto devices = rk::standalone::toDevices (infos);
    ASSERT_EQ (devices.size(), 3u);
    EXPECT_EQ (devices[0].name, "K\xc3\xa9ys") << "names as UTF-8";
    EXPECT_EQ (devices[1].identifier, "b");
    EXPECT_EQ (devices[2].name, "Pads \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\x01")
        << "each byte that is no character as U+FFFD";
    EXPECT_EQ (devices[2].identifier, "c");
}

// Saved devices as the version before the framework's UTF-8 reading was mended wrote their
// names (each sequence of bytes that is no character as one U+FFFD, where each byte now reads
// as one), under identifiers that have changed since: the inputs and the output the framework
// lists under those names are switched on under their present identifiers. A device whose
// name reads exactly as the saved one is found first, whatever is listed before it.
TEST (MidiRestorerBinding, NamesTheVersionBeforeSavedFindTheirDevices)
{
    using namespace outside_names;
    using namespace rk::standalone::midi;
    for (const auto& e : endings())
    {
        if (e.before == nullptr)
            continue;
        SCOPED_TRACE (e.what);
        const auto before = [&e] (const char* prefix) { return prefix + endingBefore (e) + "\x01z"; };
        const struct
        {
            const char* what;
            std::vector<std::pair<std::string, const char*>> inputs, outputs; // bytes as listed, identifier
        } cases[] = {
            { "listed as read now", { { "Pads", "pads-now" }, { name ("Keys ", e.bytes), "keys-now" } },
              { { name ("Synth ", e.bytes), "synth-now" } } },
            { "devices of the very names listed after them",
              { { name ("Keys ", e.bytes), "keys-other" }, { before ("Keys "), "keys-now" } },
              { { name ("Synth ", e.bytes), "synth-other" }, { before ("Synth "), "synth-now" } } },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto listed = [] (const std::vector<std::pair<std::string, const char*>>& devices)
            {
                juce::Array<juce::MidiDeviceInfo> infos;
                for (const auto& [bytes, id] : devices)
                    infos.add ({ asGiven (bytes), id });
                return rk::standalone::toDevices (infos);
            };
            std::vector<std::string> switched;
            Host host;
            host.listInputs = [&] { return listed (c.inputs); };
            host.listOutputs = [&] { return listed (c.outputs); };
            host.open = [] (const Item&) { return Handle (std::make_shared<int> (0)); };
            host.run = [] (std::function<void()> job) { job(); };
            host.switchOn = [&switched] (const Item& item, Handle&)
            {
                switched.push_back (item.id);
                return true;
            };
            host.now = [] { return 0.0; };
            Restorer r (host);
            r.ready = true;
            r.start (Choice::chosen, { { before ("Keys "), "keys-then" } }, { before ("Synth "), "synth-then" });
            while (r.poll())
                ;
            EXPECT_EQ (switched, (std::vector<std::string> { "keys-now", "synth-now" }));
            EXPECT_TRUE (r.unopenedInputs().empty());
            EXPECT_TRUE (r.unopenedOutput().name.empty() && r.unopenedOutput().identifier.empty());
        }
    }
}
