// The restorer bound to the framework, with no MIDI device present (as here): saved
// devices stay saved and are added back to the setup that is stored at exit.

#include "MidiRestorer.h"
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
