// The plug-in holder: processor creation and restore, the settings it keeps, device
// opening on a paced test device, input muting, and state files with their error boxes.

#include "CraftedTokens.h"
#include "CraftedXml.h"
#include "FuzzedXml.h"
#include "GenuineState.h"
#include "Locales.h"
#include "OutsideNames.h"
#include "PipeWait.h"
#include "RealZenity.h"
#include "SavedFiles.h"
#include "SettingsFile.h"
#include "StandInDialog.h"
#include "RtGuard.h"
#include "StandaloneSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using rk::standalone::PluginHolder;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

TEST (PluginHolder, MakesAStandaloneProcessorAndRestoresTheSavedState)
{
    juce::PropertySet settings;
    settings.setValue ("filterState", stateWithTreble (8.5f).toBase64Encoding());
    settings.setValue ("shouldMuteInput", true);

    PluginHolder h (&settings);
    ASSERT_NE (dynamic_cast<MarlockProcessor*> (h.processor.get()), nullptr);
    EXPECT_EQ (h.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (h.processor->getSampleRate(), 44100.0);
    EXPECT_EQ (h.processor->getBlockSize(), 512);
    EXPECT_EQ (h.numInputChannels(), 1);
    EXPECT_EQ (h.numOutputChannels(), 2);
    EXPECT_TRUE (h.feedbackLoop);
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 8.5f);
    EXPECT_TRUE ((bool) h.shouldMuteInput.getValue());
    EXPECT_FALSE (h.devicesOpened);
    EXPECT_EQ (h.deviceManager.getCurrentAudioDevice(), nullptr) << "no device before openDevices";

    pump();
    EXPECT_TRUE (h.muteInput.load()) << "follows the value once its notification arrives";

    MarlockProcessor later;
    EXPECT_EQ (later.wrapperType, juce::AudioProcessor::wrapperType_Undefined) << "the standalone type was only for ours";
}

TEST (PluginHolder, SavedStateTextReadsAsTheFrameworkWritesIt)
{
    // As written, with white space around it, and with a zero before the size.
    const auto text = stateWithTreble (8.5f).toBase64Encoding();
    for (const auto& form : { text, " " + text + "\n", "0" + text })
    {
        juce::PropertySet settings;
        settings.setValue ("filterState", form);
        PluginHolder h (&settings);
        EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 8.5f) << form.substring (0, 12);
    }
}

TEST (PluginHolder, BadSavedStateLeavesTheDefaults)
{
    juce::MemoryBlock truncated = stateWithTreble (9.0f);
    truncated.setSize (truncated.getSize() / 2);
    juce::MemoryBlock noise (3000);
    juce::Random rng (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) rng.nextInt (256);

    // Among them sizes the framework's own decoder would allocate without bound, ending the
    // program at every start, and a text it would read but that is not as it writes it.
    const juce::String cases[] = { "", "not base64 at all!", "12.", "999999999.abc", truncated.toBase64Encoding(),
                                   noise.toBase64Encoding(), "0.", "-1.AAAA", "4294967295.AAAA", "2147483648.AAAA",
                                   "-2147483648.", "99999999999999999999.AAAA", stateWithTreble (9.0f).toBase64Encoding() + "!!" };
    for (auto& text : cases)
    {
        juce::PropertySet settings;
        settings.setValue ("filterState", text);
        settings.setValue ("shouldMuteInput", "garbage");
        PluginHolder h (&settings);
        EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 5.0f) << text;
        EXPECT_FALSE ((bool) h.shouldMuteInput.getValue());
    }
}

TEST (PluginHolder, SavePluginStateStoresTheStateBlob)
{
    juce::PropertySet settings;
    PluginHolder h (&settings);
    setParamValue (*h.processor, "treble", 2.0f);
    h.savePluginState();

    juce::MemoryBlock stored, expected;
    ASSERT_TRUE (stored.fromBase64Encoding (settings.getValue ("filterState")));
    h.processor->getStateInformation (expected);
    EXPECT_EQ (stored, expected);

    PluginHolder again (&settings);
    EXPECT_FLOAT_EQ (paramValue (*again.processor, "treble"), 2.0f);
}

TEST (PluginHolder, OpensDevicesOnceAndKeepsSavedMidiDevicesForTheRestorer)
{
    juce::PropertySet settings;
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "Paced");
        setup.setAttribute ("audioOutputDeviceName", "Paced null");
        setup.setAttribute ("audioInputDeviceName", "Paced null");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 128);
        setup.setAttribute ("defaultMidiOutput", "Synth");
        setup.setAttribute ("defaultMidiOutputDevice", "synth-id");
        for (auto* name : { "Keys", "Pads" })
        {
            auto* in = setup.createNewChildElement ("MIDIINPUT");
            in->setAttribute ("name", name);
            in->setAttribute ("identifier", juce::String (name).toLowerCase() + "-id");
        }
        settings.setValue ("audioSetup", &setup);
    }

    {
        PluginHolder h (&settings);
        auto& type = usePacedDevice (h);
        h.openDevices();
        ASSERT_TRUE (h.devicesOpened);
        ASSERT_NE (type.last, nullptr);
        auto* device = type.last;
        EXPECT_EQ (h.deviceManager.getCurrentAudioDevice(), device);
        EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 1);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        ASSERT_NE (h.restorer, nullptr);
        EXPECT_TRUE (h.restorer->restorer.ready);

        // The manager itself was given no MIDI device to open.
        auto managerState = h.deviceManager.createStateXml();
        ASSERT_NE (managerState, nullptr);
        EXPECT_EQ (managerState->getChildByName ("MIDIINPUT"), nullptr);
        EXPECT_FALSE (managerState->hasAttribute ("defaultMidiOutputDevice"));

        ASSERT_TRUE (runBlocks (*device, 20));
        EXPECT_EQ (h.player.getCurrentProcessor(), h.processor.get());
        EXPECT_EQ (h.processor->getSampleRate(), 48000.0);
        EXPECT_GT (device->outputPeak.load(), 0.001f) << "the processor plays";

        auto* restorer = h.restorer.get();
        h.openDevices();
        EXPECT_EQ (h.restorer.get(), restorer) << "a second call does nothing";
        EXPECT_EQ (h.deviceManager.getCurrentAudioDevice(), device);
        h.shouldMuteInput = true;
    }

    // No MIDI device is present here, so both inputs and the output come back as saved,
    // after what the manager writes.
    auto saved = settings.getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "DEVICESETUP");
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Paced null");
    juce::StringArray names, ids;
    for (auto* in : saved->getChildWithTagNameIterator ("MIDIINPUT"))
    {
        names.add (in->getStringAttribute ("name"));
        ids.add (in->getStringAttribute ("identifier"));
    }
    EXPECT_EQ (names, juce::StringArray ({ "Keys", "Pads" }));
    EXPECT_EQ (ids, juce::StringArray ({ "keys-id", "pads-id" }));
    EXPECT_EQ (saved->getStringAttribute ("defaultMidiOutput"), "Synth");
    EXPECT_EQ (saved->getStringAttribute ("defaultMidiOutputDevice"), "synth-id");
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));
}

// A channel choice the device manager reads a digit at a time, in time that grows with the
// square of its length, or a device name, longer than any device has: left out of what the
// manager is given, so that it takes its default for that value; real ones are kept.
TEST (PluginHolder, DeviceSetupValuesLongerThanAnyDevicesAreLeftToTheirDefaults)
{
    const juce::String huge = juce::String::repeatedString ("1", 1 << 20);
    const struct { const char* attribute; juce::String value; bool kept; } cases[] = {
        { "audioDeviceInChans", huge, false },
        { "audioDeviceOutChans", huge, false },
        { "audioDeviceOutChans", "10", true },
        { "audioDeviceOutChans", juce::String::repeatedString ("0", 255) + "1", true }, // 256 channels
        { "audioDeviceInChans", juce::String::repeatedString ("0", 256) + "1", false },
        { "deviceType", juce::String::repeatedString ("Paced", 1 << 18), false },
        { "audioInputDeviceName", juce::String::repeatedString ("x", 1025), false },
        { "audioInputDeviceName", juce::String::repeatedString ("x", 1024), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + " of " + juce::String (c.value.length()));
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "Paced");
        setup.setAttribute ("audioOutputDeviceName", "Paced null");
        setup.setAttribute (c.attribute, c.value);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", &setup);
        const auto given = rk::standalone::audioSetupToOpen (&settings);
        ASSERT_NE (given, nullptr);
        EXPECT_EQ (given->hasAttribute (c.attribute), c.kept);
        if (c.kept)
            EXPECT_EQ (given->getStringAttribute (c.attribute), c.value);
        EXPECT_EQ (given->getStringAttribute ("audioOutputDeviceName"), "Paced null") << "the rest is kept";
    }

    // Names alone too long: the setup names no device, and the default devices open.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("audioOutputDeviceName", huge);
    setup.setAttribute ("audioInputDeviceName", huge);
    juce::PropertySet settings;
    settings.setValue ("audioSetup", &setup);
    EXPECT_EQ (rk::standalone::audioSetupToOpen (&settings), nullptr);

    // Through the holder: the device opens on the saved device with the default channels.
    setup.setAttribute ("deviceType", "Paced");
    setup.setAttribute ("audioOutputDeviceName", "Paced null");
    setup.setAttribute ("audioInputDeviceName", "Paced null");
    setup.setAttribute ("audioDeviceInChans", huge);
    setup.setAttribute ("audioDeviceOutChans", huge);
    settings.setValue ("audioSetup", &setup);
    PluginHolder h (&settings);
    auto& type = usePacedDevice (h);
    h.openDevices();
    ASSERT_NE (type.last, nullptr);
    EXPECT_EQ (h.deviceManager.getCurrentAudioDevice(), type.last);
    EXPECT_EQ (type.last->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (type.last->getActiveOutputChannels().countNumberOfSetBits(), 2);
    auto managerState = h.deviceManager.createStateXml();
    ASSERT_NE (managerState, nullptr);
    EXPECT_LE (managerState->getStringAttribute ("audioDeviceInChans").length(), 256);
    EXPECT_LE (managerState->getStringAttribute ("audioDeviceOutChans").length(), 256);
}

TEST (PluginHolder, DeviceSetupOnlyWrittenWhenDevicesWereOpened)
{
    juce::PropertySet settings;
    settings.setValue ("audioSetup", "<KEEP/>");
    settings.setValue ("shouldMuteInput", true);
    {
        PluginHolder h (&settings);
        h.shouldMuteInput = false;
    }
    EXPECT_EQ (settings.getValue ("audioSetup"), "<KEEP/>");
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));

    // A first run without a setup, the setup such a run leaves, and saved setups naming
    // what is not there: the default device opens, and a "DEVICESETUP" element is written.
    const juce::String setups[] = { "", "<DEVICESETUP deviceType=\"Nope\" audioOutputDeviceName=\"Gone\" "
                                        "audioDeviceRate=\"-5\" audioDeviceBufferSize=\"999999999\" audioDeviceInChans=\"zz\"/>",
                                    "<DEVICESETUP deviceType=\"Paced\" audioOutputDeviceName=\"Gone\"/>",
                                    "<OTHER/>", "<DEVICESETUP", "<DEVICESETUP/>" };
    for (auto& text : setups)
    {
        juce::PropertySet s;
        s.setValue ("audioSetup", text);
        {
            PluginHolder h (&s);
            auto& type = usePacedDevice (h);
            h.openDevices();
            ASSERT_NE (type.last, nullptr) << text;
            EXPECT_EQ (h.deviceManager.getCurrentAudioDevice(), type.last) << text;
            EXPECT_EQ (type.last->getName(), "Paced null");
            EXPECT_GT (type.last->getCurrentSampleRate(), 0.0);
        }
        auto saved = s.getXmlValue ("audioSetup");
        ASSERT_NE (saved, nullptr) << text;
        EXPECT_EQ (saved->getTagName(), "DEVICESETUP") << text;
        EXPECT_FALSE (s.getBoolValue ("shouldMuteInput", true)) << text;
    }
}

// The processor's tuner feed shows what reaches its input.
static float tunerInputPeak (MarlockProcessor& p)
{
    float peak = 0.0f;
    for (auto v : p.tunerRing)
        peak = juce::jmax (peak, std::abs (v));
    return peak;
}

TEST (PluginHolder, MutedInputFeedsSilenceWithoutAllocating)
{
    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", true);
    PluginHolder h (&settings);
    pump();
    ASSERT_TRUE (h.muteInput.load());

    PacedDevice device ("Paced null");
    device.open (1, 3, 48000.0, 256);
    h.audioDeviceAboutToStart (&device);
    EXPECT_EQ (h.emptyBuffer.getNumChannels(), 1);
    EXPECT_EQ (h.emptyBuffer.getNumSamples(), 256);
    h.player.setProcessor (h.processor.get());
    auto& p = marlock (h);
    p.tunerOpen = true;

    juce::AudioBuffer<float> in (1, 256), out (2, 256);
    for (int i = 0; i < 256; ++i)
        in.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0));
    juce::AudioIODeviceCallbackContext context;
    auto block = [&]
    {
        h.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 1, out.getArrayOfWritePointers(), 2, 256, context);
    };

    for (int i = 0; i < 8; ++i)
        block(); // warm up
    std::fill (p.tunerRing.begin(), p.tunerRing.end(), 0.0f);
    {
        rtguard::Scope guard;
        for (int i = 0; i < 50; ++i)
            block();
        EXPECT_EQ (guard.counts().allocations, 0u);
        EXPECT_EQ (guard.counts().frees, 0u);
    }
    EXPECT_GT (p.tunerWritten.load(), 0u);
    EXPECT_EQ (tunerInputPeak (p), 0.0f) << "the processor hears silence";

    h.shouldMuteInput = false;
    block();
    EXPECT_EQ (tunerInputPeak (p), 0.0f) << "until the notification arrives";
    pump();
    EXPECT_FALSE (h.muteInput.load());
    for (int i = 0; i < 100; ++i)
        block();
    EXPECT_GT (tunerInputPeak (p), 0.05f) << "then the input passes";
    p.tunerOpen = false; // the open tuner may mute the output
    for (int i = 0; i < 20; ++i)
        block();
    EXPECT_GT (out.getMagnitude (0, 256), 0.001f);

    h.player.setProcessor (nullptr);
    h.audioDeviceStopped();
    EXPECT_EQ (h.emptyBuffer.getNumChannels(), 0);
}

TEST (PluginHolder, StateFilesHoldExactlyTheStateBlob)
{
    const auto dir = juce::File::createTempFile ("statefiles");
    ASSERT_TRUE (dir.createDirectory());
    juce::PropertySet settings;
    PluginHolder h (&settings);
    std::vector<std::pair<juce::String, juce::String>> boxes;
    h.errorBoxHook = [&] (const juce::String& t, const juce::String& m) { boxes.push_back ({ t, m }); };

    const auto firstStart = h.getLastFile();
    EXPECT_TRUE (firstStart.isDirectory()) << "nothing chosen yet: a folder, so no name is typed in";

    setParamValue (*h.processor, "treble", 1.5f);
    const auto file = dir.getChildFile ("my tone.state");
    h.saveStateTo (file);
    juce::MemoryBlock written, expected;
    ASSERT_TRUE (file.loadFileAsData (written));
    h.processor->getStateInformation (expected);
    EXPECT_EQ (written, expected);
    EXPECT_EQ (settings.getValue ("lastStateFile"), file.getFullPathName());
    EXPECT_EQ (h.getLastFile(), file);

    setParamValue (*h.processor, "treble", 7.0f);
    h.loadStateFrom (file);
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 1.5f);

    // Bytes that hold no state: ignored without a word. The last two were found by fuzzing:
    // the framework's parser never returned, or read past the end.
    const auto junk = dir.getChildFile ("junk.bin");
    setParamValue (*h.processor, "treble", 7.0f);
    for (const auto& text : { std::string ("this is not a state"), fuzzed::framed (fuzzed::loopingXml),
                              fuzzed::framed (fuzzed::overreadingXml) })
    {
        junk.replaceWithData (text.data(), text.size());
        h.loadStateFrom (junk);
        EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 7.0f);
    }
    EXPECT_TRUE (boxes.empty());

    h.saveStateTo ({});
    h.loadStateFrom ({});
    EXPECT_TRUE (boxes.empty()) << "a cancelled chooser changes nothing";
    EXPECT_EQ (settings.getValue ("lastStateFile"), junk.getFullPathName());

    const auto unwritable = junk.getChildFile ("inside a file.state");
    h.saveStateTo (unwritable);
    h.loadStateFrom (dir.getChildFile ("missing.state"));
    ASSERT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[0].first, "Error whilst saving");
    EXPECT_EQ (boxes[0].second, "Couldn't write to the specified file!\nA file stands where a folder should be.");
    EXPECT_EQ (boxes[1].first, "Error whilst loading");
    EXPECT_EQ (boxes[1].second, "Couldn't read from the specified file!");
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 7.0f);
    EXPECT_EQ (settings.getValue ("lastStateFile"), dir.getChildFile ("missing.state").getFullPathName());

    settings.setValue ("lastStateFile", "relative/garbage");
    EXPECT_EQ (h.getLastFile(), firstStart);
    dir.deleteRecursively();
}

namespace
{
// HOME pointed at a fresh empty folder while alive.
struct FreshHome
{
    FreshHome() : old (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        home = juce::File::createTempFile ("home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~FreshHome()
    {
        setenv ("HOME", old.toRawUTF8(), 1);
        home.deleteRecursively();
    }
    juce::String old;
    juce::File home;
};

template <typename T>
T* findIn (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child))
            return found;
        if (auto* found = findIn<T> (*child))
            return found;
    }
    return nullptr;
}

// The folder and the typed name of the chooser dialog on screen, which `open` launched.
template <typename Open>
std::pair<juce::String, juce::String> chooserStart (Open&& open)
{
    open();
    pumpUntil ([] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()) != nullptr; });
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    if (dialog == nullptr)
    {
        ADD_FAILURE() << "no chooser dialog";
        return {};
    }
    auto* browser = findIn<juce::FileBrowserComponent> (*dialog);
    juce::TextEditor* nameBox = nullptr;
    for (auto* child : browser->getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            nameBox = box;
    std::pair<juce::String, juce::String> start { browser->getRoot().getFullPathName(),
                                                  nameBox != nullptr ? nameBox->getText() : "?" };
    dialog->exitModalState (0);
    pump (50);
    return start;
}

// A holder on settings of its own whose error boxes are collected, and a folder for its files.
struct HolderWithFiles
{
    explicit HolderWithFiles (const char* folder) : dir (juce::File::createTempFile (folder))
    {
        EXPECT_TRUE (dir.createDirectory());
        h.errorBoxHook = [this] (const juce::String&, const juce::String& m) { boxes.push_back (m); };
    }
    ~HolderWithFiles() { dir.deleteRecursively(); }

    const juce::File dir;
    juce::PropertySet settings;
    PluginHolder h { &settings };
    std::vector<juce::String> boxes;
};
} // namespace

// Without a documents folder the choosers open in the home folder with no name typed in, so
// pressing Save cannot write a file named after a folder that does not exist.
TEST (PluginHolder, StateChoosersStartInAFolderWithNoNameOrOnTheLastFile)
{
    WithoutDesktopDialogs ownChooser;
    FreshHome fresh;
    const auto& home = fresh.home;
    juce::PropertySet settings;
    PluginHolder h (&settings);
    const auto save = [&] { h.askUserToSaveState(); };
    const auto load = [&] { h.askUserToLoadState(); };

    EXPECT_EQ (chooserStart (save), std::make_pair (home.getFullPathName(), juce::String()));
    EXPECT_EQ (chooserStart (load), std::make_pair (home.getFullPathName(), juce::String()));

    const auto documents = home.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (chooserStart (save), std::make_pair (documents.getFullPathName(), juce::String()));

    const auto folder = home.getChildFile ("tones");
    ASSERT_TRUE (folder.createDirectory());
    settings.setValue ("lastStateFile", folder.getChildFile ("clean.state").getFullPathName());
    EXPECT_EQ (chooserStart (save), std::make_pair (folder.getFullPathName(), juce::String ("clean.state")));
    EXPECT_EQ (chooserStart (load), std::make_pair (folder.getFullPathName(), juce::String ("clean.state")));

    // The last file's folder gone: the documents folder again, no name.
    folder.deleteRecursively();
    EXPECT_EQ (chooserStart (save), std::make_pair (documents.getFullPathName(), juce::String()));
}

// "Save current state" and "Load a saved state" through the desktop's dialog, stood in for by
// zenity and by kdialog, started on the last state file (its folder and name, as an absolute
// path). Each answer saves to and loads from exactly the file it names, byte for byte with
// only the line end removed, while the files a trim or another decoding would name (each
// holding another state) are left alone; an answer that names no file saves, loads and keeps
// nothing, and says why, offering the framework's own chooser on the last file; a cancel says
// nothing. Where the last file's folder holds a name that is not UTF-8, which the dialogs do not
// show, both choosers open the framework's own chooser at once. The host's working folder,
// environment and descriptors stay as they were, the dialog inherits none of its descriptors,
// and no child is left.
TEST (PluginHolder, StateChoosersThroughTheDesktopDialogTakeExactlyTheFilePicked)
{
    HolderWithFiles f ("desktopstates");
    auto& [dir, settings, h, boxes] = f;
    const auto d = dir.getFullPathName().toStdString();
    const auto at = [&d] (const std::string& name) { return juce::File (outside_names::asGiven (d + "/" + name)); };
    const auto decoy = stateWithTreble (9.0f);
    // The last file's folder holds names in UTF-8 only (beyond ASCII too); one that is not is
    // saved in the archive beside them.
    ASSERT_TRUE (at ("archive").createDirectory());
    const std::vector<std::string> decoys { "last.state", "tone.state", "to", "ne.state", "T\xc3\xb6n.state", "(null)",
                                            "archive/T\xc3\xb6n.state" };
    for (const auto& name : decoys)
        ASSERT_TRUE (at (name).replaceWithData (decoy.getData(), decoy.getSize()));

    struct Case
    {
        const char* what;
        std::string picked; // the file's name in the folder, or none
        std::string answer;
        int code;
        bool told;
    };
    const Case cases[] = {
        { "a trailing space", "tone.state ", d + "/tone.state \n", 0, false },
        { "a leading space", " tone.state", d + "/ tone.state\n", 0, false },
        { "a newline inside", "to\nne.state", d + "/to\nne.state\n", 0, false },
        { "Latin-1 bytes", "archive/T\xf6n.state", d + "/archive/T\xf6n.state\n", 0, false },
        { "(null)", "", "(null)\n", 0, true },
        { "a relative path", "", "tone.state\n", 0, true },
        { "an empty line", "", "\n", 0, true },
        { "cancel", "", "", 1, false },
    };
    const auto last = at ("last.state").getFullPathName();
    juce::Desktop::getInstance().getDisplays(); // the connection to the X server, made once for the process
    float treble = 1.0f; // each save a state of its own

    for (const char* program : { "zenity", "kdialog" })
    {
        SCOPED_TRACE (program);
        StandInDialog dialog (program);
        ScopedPath path (dialog.onPath);
        const auto host = HostState::now();
        const bool zenity = std::string (program) == "zenity";
        int runs = 0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            dialog.answer (c.answer, c.code);
            for (const bool save : { true, false })
            {
                SCOPED_TRACE (save ? "save" : "load");
                settings.setValue ("lastStateFile", last);
                const auto entries = entriesOf (dir);
                juce::MemoryBlock saved;
                if (save)
                {
                    setParamValue (*h.processor, "treble", treble += 0.5f);
                    h.processor->getStateInformation (saved);
                    h.askUserToSaveState();
                }
                else
                {
                    setParamValue (*h.processor, "treble", 0.0f);
                    h.askUserToLoadState();
                }
                ASSERT_TRUE (pumpUntil ([&] { return dialog.runs() == runs + 1; }));
                const auto run = dialog.run (++runs);
                // The chooser reaps the dialog and acts on its answer in one go: once the dialog
                // is reaped, the state is saved or loaded, the box is up, or nothing was done.
                ASSERT_GT (run.pid, 0);
                ASSERT_TRUE (pumpUntil ([&] { return ! isUnreapedChild (run.pid); }));

                if (! c.picked.empty())
                {
                    if (save)
                        EXPECT_TRUE (pumpUntil ([&] { return contentsOf (at (c.picked)) == std::string (static_cast<const char*> (saved.getData()), saved.getSize()); }))
                            << "the state is written to the very file picked";
                    else
                        EXPECT_TRUE (pumpUntil ([&] { return std::abs (paramValue (*h.processor, "treble") - treble) < 1e-4f; }))
                            << "the state of the very file picked is loaded: " << paramValue (*h.processor, "treble");
                }
                else
                {
                    if (c.told)
                    {
                        const auto seen = whenTheDialogNamesNoFile ([] (auto&& done) { return pumpUntil (done, 10000); });
                        EXPECT_TRUE (seen.message.contains ("could not give the name of the file you picked")) << seen.message;
                        EXPECT_TRUE (seen.message.contains (save ? "Nothing was saved." : "Nothing was opened.")) << seen.message;
                        EXPECT_EQ (seen.own.folder, dir);
                        EXPECT_EQ (seen.own.name, "last.state");
                    }
                    else
                    {
                        pump (300);
                        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a cancel says nothing";
                    }
                    pump (100);
                    EXPECT_EQ (entriesOf (dir), entries) << "nothing is saved";
                    EXPECT_EQ (settings.getValue ("lastStateFile"), last) << "nothing is kept";
                    EXPECT_NEAR (paramValue (*h.processor, "treble"), save ? treble : 0.0f, 1e-4f) << "nothing is loaded";
                }
                EXPECT_TRUE (boxes.empty());

                EXPECT_EQ (run.cwd, host.cwd) << "the host's own working folder";
                EXPECT_EQ (run.inheritedFds, std::vector<std::string>()) << "the dialog inherits no descriptor beyond 0, 1, 2";
                EXPECT_EQ (run.charset, "UTF-8") << "the dialog takes its text as UTF-8";
                if (zenity)
                {
                    EXPECT_TRUE (run.has ("--filename=" + d + "/last.state")) << "starts on the last file";
                    EXPECT_EQ (run.has ("--save"), save);
                    EXPECT_EQ (run.has ("--confirm-overwrite"), save);
                }
                else
                {
                    ASSERT_GE (run.args.size(), 3u);
                    EXPECT_EQ (run.args[run.args.size() - 3], save ? "--getsavefilename" : "--getopenfilename");
                    EXPECT_EQ (run.args[run.args.size() - 2], d + "/last.state") << "starts on the last file";
                }
            }
        }
        for (const auto& name : decoys)
            EXPECT_EQ (contentsOf (at (name)), std::string (static_cast<const char*> (decoy.getData()), decoy.getSize())) << name;

        // Started on a file in the archive, which holds a name that is not UTF-8 (the state
        // saved above): both choosers open the framework's own chooser there at once, on that
        // file, and no dialog starts.
        settings.setValue ("lastStateFile", at ("archive/T\xc3\xb6n.state").getFullPathName());
        const std::pair own { at ("archive").getFullPathName(), juce::String::fromUTF8 ("T\xc3\xb6n.state") };
        EXPECT_EQ (chooserStart ([&] { h.askUserToSaveState(); }), own);
        EXPECT_EQ (chooserStart ([&] { h.askUserToLoadState(); }), own);
        EXPECT_EQ (dialog.runs(), runs);
        EXPECT_TRUE (boxes.empty());

        pump (200);
        EXPECT_EQ (HostState::now(), host);
        EXPECT_EQ (childrenOfThisProcess(), std::vector<pid_t>()) << "no child is left";
    }
}

// "Save current state" through the real zenity, where it is installed, in each locale a host may
// run in whose character set is not UTF-8, with GTK's own input and through an X input method.
// zenity printed the path given in the locale's character set: a name typed as "Café.state" came
// out as "Caf?.state" in the C locale and as "Caf\xe9.state" in a Latin-1 one, and the save
// overwrote that other file without a question; typed through an X input method, it arrived as
// "Caf.state" in both, and in GB18030 as text the dialog would not take. The name typed (a full
// path, into a folder beside the start, which holds those decoys) writes exactly that file, and
// the decoys keep every byte.
TEST (PluginHolder, TheRealZenitySavesTheNameTypedInEveryLocale)
{
    if (! RealZenity::installed())
        GTEST_SKIP() << "zenity or xdotool is not installed";
    RealZenity zenity ([] { pump (10); });
    HolderWithFiles f ("zenitystates");
    auto& [dir, settings, h, boxes] = f;
    const auto start = dir.getChildFile ("start"), picks = dir.getChildFile ("picks");
    ASSERT_TRUE (start.createDirectory());
    ASSERT_TRUE (picks.createDirectory());
    const auto decoy = stateWithTreble (9.0f);
    const auto d = picks.getFullPathName().toStdString();
    const std::vector<std::string> decoys { "Caf?.state", "Caf\xe9.state", "Caf.state" };
    for (const auto& name : decoys)
        ASSERT_TRUE (juce::File (outside_names::asGiven (d + "/" + name)).replaceWithData (decoy.getData(), decoy.getSize()));
    const auto typed = juce::File (juce::String::fromUTF8 ((d + "/Caf\xc3\xa9.state").c_str()));
    float treble = 1.0f; // each save a state of its own

    for (const auto& locale : withXInputMethod (hostLocalesNotUtf8()))
    {
        SCOPED_TRACE (locale.what);
        const ScopedLocale scoped (locale.variables);
        settings.setValue ("lastStateFile", start.getChildFile ("last.state").getFullPathName());
        setParamValue (*h.processor, "treble", treble += 0.5f);
        juce::MemoryBlock saved;
        h.processor->getStateInformation (saved);
        h.askUserToSaveState();
        ASSERT_TRUE (zenity.focus ("Save current state")) << "zenity's dialog never showed";
        ASSERT_TRUE (zenity.enter (typed.getFullPathName().toStdString())) << "the name is in its name field";
        ASSERT_TRUE (zenity.keys ({ "Return" }));
        EXPECT_TRUE (pumpUntil ([&] { return contentsOf (typed) == std::string (static_cast<const char*> (saved.getData()), saved.getSize()); }, 60000))
            << "the state is written to the very name typed" << (zenity.showing ("Save current state") ? "; zenity still open" : "");
        for (const auto& name : decoys)
            EXPECT_TRUE (contentsOf (juce::File (outside_names::asGiven (d + "/" + name)))
                         == std::string (static_cast<const char*> (decoy.getData()), decoy.getSize())) << name << " keeps its bytes";
        EXPECT_EQ (entriesOf (picks).size(), 4u) << ::testing::PrintToString (entriesOf (picks));
        EXPECT_TRUE (boxes.empty());
        ASSERT_TRUE (typed.deleteFile()); // the next save asks nothing
    }
}

// Where ~/.config/user-dirs.dirs is a pipe, the choosers' start folder is found at once.
TEST (PluginHolder, StateChoosersFindTheirStartAtOnceWhateverUserDirsIs)
{
    FreshHome fresh;
    const auto userDirs = fresh.home.getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (userDirs.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (userDirs.getFullPathName().toRawUTF8(), 0600), 0);
    juce::PropertySet settings;
    PluginHolder h (&settings);
    juce::File start;
    EXPECT_FALSE (waitedOnPipe (userDirs.getFullPathName().toStdString(), [&] { start = h.getLastFile(); }));
    EXPECT_EQ (start, fresh.home);
}

// A state save that fails (a disk full after any number of bytes) says so and keeps the
// earlier file byte for byte; a state file that is a link stays one, and its file takes the state.
TEST (PluginHolder, AStateSaveThatFailsSaysSoAndKeepsTheEarlierFile)
{
    HolderWithFiles f ("statesaves");
    const auto file = f.dir.getChildFile ("my tone.state");
    setParamValue (*f.h.processor, "treble", 1.5f);
    f.h.saveStateTo (file);
    const auto earlier = contentsOf (file);
    ASSERT_GT (earlier.size(), 1000u);

    setParamValue (*f.h.processor, "treble", 8.0f);
    for (const size_t budget : { (size_t) 0, (size_t) 1, (size_t) 700, earlier.size() - 1 })
    {
        SCOPED_TRACE (budget);
        const ShortWrites full (budget);
        f.boxes.clear();
        f.h.saveStateTo (file);
        EXPECT_EQ (f.boxes, std::vector<juce::String> { "Couldn't write to the specified file!\nNo space left on the disk." });
        EXPECT_EQ (contentsOf (file), earlier);
        EXPECT_EQ (entriesOf (f.dir), std::vector<std::string> { "my tone.state" });
    }

    const auto synced = f.dir.getChildFile ("synced/tone.state"), linked = f.dir.getChildFile ("linked.state");
    ASSERT_TRUE (synced.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.copyFileTo (synced));
    ASSERT_EQ (::symlink ("synced/tone.state", linked.getFullPathName().toRawUTF8()), 0);
    f.boxes.clear();
    f.h.saveStateTo (linked);
    EXPECT_TRUE (f.boxes.empty());
    EXPECT_TRUE (linked.isSymbolicLink());
    juce::MemoryBlock expected;
    f.h.processor->getStateInformation (expected);
    EXPECT_EQ (contentsOf (synced), std::string (static_cast<const char*> (expected.getData()), expected.getSize()));
    EXPECT_EQ (entriesOf (synced.getParentDirectory()), std::vector<std::string> { "tone.state" });
}

// A state save that fails says why, from what the writing met.
TEST (PluginHolder, AStateSaveThatFailsSaysWhy)
{
    HolderWithFiles f ("statereasons");
    const auto file = f.dir.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (f.dir.getChildFile ("folder").createDirectory());
    ASSERT_EQ (::symlink ("loop.state", f.dir.getChildFile ("loop.state").getFullPathName().toRawUTF8()), 0);
    const struct
    {
        const char* what;
        juce::File target;
        const char* reason;
    } cases[] = {
        { "a file on the way", file.getChildFile ("tone.state"), "A file stands where a folder should be." },
        { "a folder that is not there", f.dir.getChildFile ("missing/tone.state"), "No such folder." },
        { "a folder in the file's place", f.dir.getChildFile ("folder"), "A folder stands where the file should be." },
        { "a link to itself", f.dir.getChildFile ("loop.state"), "Its links lead round in a circle." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f.boxes.clear();
        f.h.saveStateTo (c.target);
        EXPECT_EQ (f.boxes, std::vector<juce::String> { juce::String ("Couldn't write to the specified file!\n") + c.reason });
    }
}

// The last state file is kept byte for byte, whatever its name's bytes, in settings whose text
// stays valid UTF-8: the choosers of the next start begin on that very file. A path that is
// UTF-8 is kept as the plain path it is (as every version kept it); a name an earlier version
// kept with U+FFFD in place of a byte still starts the choosers on the file of that name.
TEST (PluginHolder, TheChoosersStartOnTheVeryLastStateFile)
{
    using namespace outside_names;
    HolderWithFiles f ("laststate");
    const auto dir = f.dir.getFullPathName().toStdString() + "/";
    const auto settingsFile = f.dir.getChildFile ("Marlock Amplifier.settings");
    const juce::PropertiesFile::Options options;
    const struct
    {
        const char* what;
        std::string folder, name;
        const char* keptAs; // the value in the settings after dir, where the test knows it
    } cases[] = {
        { "plain UTF-8", "", "Zust\xc3\xa4nde.state", "Zust\xc3\xa4nde.state" },
        { "a Latin-1 file name", "", "Zust\xe4nd.state", nullptr },
        { "a Latin-1 folder", "Gr\xfcn/", "tone.state", nullptr },
        { "a stray continuation byte", "", "Amp\x80 Cab.state", nullptr },
        { "'%' and spaces", "", "100% my tone.state", "100% my tone.state" },
        { "'%' and spaces beside a Latin-1 letter", "100% Caf\xe9/", "my %41 tone.state", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = dir + c.folder + c.name;
        if (! c.folder.empty())
            ASSERT_TRUE (std::filesystem::create_directory (dir + c.folder));
        const auto state = juce::File (asGiven (path));
        for (const bool loaded : { false, true })
        {
            {
                rk::standalone::SettingsFile settings (settingsFile, options);
                PluginHolder h (&settings);
                h.errorBoxHook = [] (const juce::String& t, const juce::String& m) { ADD_FAILURE() << t << ": " << m; };
                if (loaded)
                    h.loadStateFrom (state);
                else
                    h.saveStateTo (state);
                ASSERT_TRUE (std::filesystem::is_regular_file (path));
                if (c.keptAs != nullptr)
                    EXPECT_EQ (settings.getValue ("lastStateFile").toStdString(), dir + c.keptAs);
                ASSERT_TRUE (settings.save());
            }
            const auto text = contentsOf (settingsFile);
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())) << text;

            rk::standalone::SettingsFile settings (settingsFile, options);
            ASSERT_TRUE (settings.load());
            PluginHolder h (&settings);
            EXPECT_EQ (h.getLastFile().getFullPathName().toStdString(), path);
            EXPECT_EQ (h.getLastFile(), state);
        }
    }

    // As the version before kept "Zust\xe4nd.state": the file of that name, in its folder.
    juce::PropertySet settings;
    const auto before = utf8 (dir + "Zust\xef\xbf\xbdnd.state");
    settings.setValue ("lastStateFile", before);
    PluginHolder h (&settings);
    EXPECT_EQ (h.getLastFile(), juce::File (before));
}

// A state file is refused before it is read when it is not a regular file (a device that never
// ends, a pipe) or larger than any state; a file up to that size is read and taken.
TEST (PluginHolder, LoadsOnlyRegularFilesUpToTheStateLimit)
{
    HolderWithFiles f ("bigstates");
    auto& [dir, settings, h, boxes] = f;
    const auto state = stateWithTreble (2.5f);

    // The state and then zeros up to `size` bytes (sparse: no disk is used for the zeros).
    const auto padded = [&] (const char* name, juce::int64 size)
    {
        const auto file = dir.getChildFile (name);
        file.replaceWithData (state.getData(), state.getSize());
        std::error_code error;
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size, error);
        EXPECT_FALSE (error) << name;
        return file;
    };
    const juce::int64 limit = 8 * 1024 * 1024;

    setParamValue (*h.processor, "treble", 7.0f);
    h.loadStateFrom (padded ("over.state", limit + 1));
    h.loadStateFrom (padded ("huge.state", (juce::int64) 1536 * 1024 * 1024));
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 7.0f) << "one byte over the limit is not read";
    EXPECT_TRUE (boxes.empty()) << "too large to hold a state, like any file that holds none";

    h.loadStateFrom (padded ("full.state", limit));
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 2.5f) << "a file of exactly the limit is read";

    // A pipe with a writer holding a state: refused, not waited on.
    setParamValue (*h.processor, "treble", 7.0f);
    const auto fifo = dir.getChildFile ("pipe.state");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    std::thread writer ([&]
    {
        const int fd = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        if (fd >= 0)
        {
            [[maybe_unused]] auto n = write (fd, state.getData(), state.getSize());
            close (fd);
        }
    });
    h.loadStateFrom (fifo);
    // Lets the writer go when no one read the pipe.
    const int reader = open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0)
        close (reader);
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 7.0f);

    // Devices: one that never ends and one that is always empty.
    h.loadStateFrom (juce::File ("/dev/zero"));
    h.loadStateFrom (juce::File ("/dev/null"));
    EXPECT_EQ (boxes, (std::vector<juce::String> (3, "Couldn't read from the specified file!")));
    EXPECT_FLOAT_EQ (paramValue (*h.processor, "treble"), 7.0f);
    EXPECT_EQ (settings.getValue ("lastStateFile"), "/dev/null");
}

// Without the seam the warning box is a real modal window; a newer one replaces it.
TEST (PluginHolder, ErrorBoxIsAModalWarningThatANewOneReplaces)
{
    juce::PropertySet settings;
    PluginHolder h (&settings);
    auto* modal = juce::ModalComponentManager::getInstance();
    const auto blocker = juce::File::createTempFile ("blocker");
    blocker.replaceWithText ("x");

    h.saveStateTo (blocker.getChildFile ("a.state"));
    auto* first = h.messageBox.current();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isCurrentlyModal());
    EXPECT_EQ (first->getName(), "Error whilst saving");
    EXPECT_TRUE (first->isShowing());

    h.loadStateFrom (blocker.getChildFile ("b.state"));
    auto* second = h.messageBox.current();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getName(), "Error whilst loading");
    EXPECT_EQ (modal->getNumModalComponents(), 1) << "the earlier box was closed";

    h.messageBox.close();
    pump();
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    blocker.deleteFile();
}

TEST (PluginHolder, AudioSettingsDialogOffersTheDeviceAndTheMuteToggle)
{
    juce::PropertySet settings;
    auto holder = std::make_unique<PluginHolder> (&settings);
    auto& h = *holder;
    usePacedDevice (h);
    h.openDevices();
    h.showAudioSettingsDialog();

    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (pumpUntil ([&] { return modal->getNumModalComponents() == 1; }));
    auto* dialog = dynamic_cast<juce::DialogWindow*> (modal->getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    EXPECT_FALSE (dialog->isResizable());
    auto* content = dynamic_cast<PluginHolder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->shouldMuteButton.getButtonText(), "Mute audio input");
    EXPECT_EQ (content->shouldMuteLabel.getText(), "Feedback Loop:");
    EXPECT_TRUE (content->shouldMuteButton.isVisible());

    content->shouldMuteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return h.muteInput.load(); })) << "the toggle drives the holder's mute";
    EXPECT_TRUE ((bool) h.shouldMuteInput.getValue());

    // The holder going (the program quitting from the window manager's close, say) takes
    // the dialog with it: it works on the holder's device manager.
    holder = nullptr;
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    pump (100);
}

TEST (PluginHolder, SettingsComponentSizesToTheSelectorAndTheToggleRow)
{
    juce::PropertySet settings;
    PluginHolder h (&settings);
    for (const bool loop : { true, false })
    {
        h.feedbackLoop = loop;
        PluginHolder::SettingsComponent c (h, 1, 2);
        c.setSize (500, 550);
        c.setToRecommendedSize();
        const int item = c.deviceSelector.getItemHeight();
        EXPECT_EQ (c.getWidth(), 500);
        EXPECT_EQ (c.getHeight(), c.deviceSelector.getHeight() + (loop ? item + item / 2 : 0));
        EXPECT_EQ (c.shouldMuteButton.isVisible(), loop);
        if (loop)
        {
            EXPECT_EQ (c.shouldMuteButton.getBounds(), juce::Rectangle<int> (175, item / 2, 300, item));
            EXPECT_EQ (c.deviceSelector.getY(), item + item / 2);
        }
    }
}

// Crafted state files of many cheap elements: refused past the node bound with the state
// kept, read in time proportional to their size below it.
TEST (PluginHolder, CraftedStateFilesAreRefusedOrReadInProportionToTheirSize)
{
    HolderWithFiles f ("craftedstates");
    auto& [dir, settings, h, boxes] = f;
    setParamValue (*h.processor, "treble", 7.0f);

    const auto state = [&]
    {
        juce::MemoryBlock b;
        h.processor->getStateInformation (b);
        return std::string (static_cast<const char*> (b.getData()), b.getSize());
    };
    const auto write = [&] (const juce::String& name, const void* data, size_t size)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data, size));
        return file.getFullPathName().toStdString();
    };
    const auto longIr = genuine::stateWithLongIr();
    const auto genuinePath = write ("genuine.state", longIr.getData(), longIr.getSize());
    int made = 0;
    // The program learns nothing of a refusal: a file counts as taken when it changed the state.
    crafted::checkCrafted ({ "STATE", 8 << 20,
                             [&] (const std::string& text)
                             {
                                 const auto blob = fuzzed::framed (text);
                                 return write ("crafted" + juce::String (made++) + ".state", blob.data(), blob.size());
                             },
                             [&] (const std::string& path)
                             {
                                 const auto before = state();
                                 h.loadStateFrom (juce::File (path));
                                 return state() != before;
                             },
                             state,
                             [&] { h.loadStateFrom (juce::File (genuinePath)); }, longIr.getSize() },
                           crafted::patterns ("STATE"));
    EXPECT_TRUE (boxes.empty());
}

// Crafted state files that load keep only what was read: saved into the settings and into a
// state file they are far below the limit, and load again to the same state. One that is
// refused leaves the state as it was, without a box, as any file that holds no state.
TEST (PluginHolder, CraftedStatesThatLoadSaveAgainToStatesThatLoadTheSame)
{
    HolderWithFiles f ("craftedsaves");
    auto& [dir, settings, h, boxes] = f;
    const auto state = [] (PluginHolder& holder)
    {
        juce::MemoryBlock b;
        holder.processor->getStateInformation (b);
        return b;
    };
    for (const auto& p : crafted::filledPatterns())
    {
        SCOPED_TRACE (p.name);
        setParamValue (*h.processor, "gain", 2.0f);
        const auto before = state (h);
        const auto blob = fuzzed::framed (crafted::filled (p, (8 << 20) - 64));
        const auto file = dir.getChildFile ("crafted.state");
        ASSERT_TRUE (file.replaceWithData (blob.data(), blob.size()));
        h.loadStateFrom (file);
        const auto first = state (h);
        if (! p.loads)
        {
            EXPECT_EQ (first, before);
            continue;
        }
        EXPECT_FLOAT_EQ (paramValue (*h.processor, "gain"), 7.0f);
        EXPECT_LT (first.getSize(), 64u * 1024u);

        h.savePluginState();
        PluginHolder again (&settings);
        again.errorBoxHook = [&boxes = boxes] (const juce::String&, const juce::String& m) { boxes.push_back (m); };
        EXPECT_EQ (state (again), first);
        const auto saved = dir.getChildFile ("saved.state");
        h.saveStateTo (saved);
        setParamValue (*again.processor, "gain", 2.0f);
        again.loadStateFrom (saved);
        EXPECT_EQ (state (again), first);
    }
    EXPECT_TRUE (boxes.empty());
}

// Names from outside of every class of code point in the settings: the session an earlier
// version saved with such names, a state file's path, an audio device's and a MIDI device's
// name. Settings such an earlier version saved load whole; what is saved of them keeps the
// names as valid Unicode, loads again whole, and reopens the device of that name.
TEST (PluginHolder, SettingsWithNamesFromOutsideLoadWholeAndSaveToWhatLoads)
{
    using namespace outside_names;
    const auto dir = juce::File::createTempFile ("outsidenames");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("Marlock Amplifier.settings");
    const auto folder = dir.getFullPathName() + "/";
    const juce::PropertiesFile::Options options;
    for (const auto& e : endings())
    {
        SCOPED_TRACE (e.what);
        const auto device = asGiven (name ("Paced ", e.bytes));
        const auto statePath = folder.toStdString() + name ("State ", e.bytes);
        // Opens the devices on a paced type that also lists the device of that name: the name
        // of the device opened.
        const auto openDevices = [&device] (PluginHolder& h)
        {
            auto& type = usePacedDevice (h);
            type.names.add (device);
            h.openDevices();
            return type.last != nullptr ? type.last->getName() : juce::String();
        };

        // As an earlier version saved them: its writer spelled what its strings decoded of
        // the names as character references.
        {
            juce::PropertiesFile earlier (file, options);
            earlier.setValue ("filterState", earlierState (e).toBase64Encoding());
            earlier.setValue ("lastStateFile", folder + givenName ("State ", e));
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "Paced");
            setup.setAttribute ("audioOutputDeviceName", givenName ("Paced ", e));
            setup.setAttribute ("audioInputDeviceName", givenName ("Paced ", e));
            auto* midi = setup.createNewChildElement ("MIDIINPUT");
            midi->setAttribute ("name", givenName ("Keys ", e));
            midi->setAttribute ("identifier", "keys-id");
            earlier.setValue ("audioSetup", &setup);
            ASSERT_TRUE (earlier.save());
            const auto text = asEarlierWrote (file.loadFileAsString().toStdString(), e);
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        }
        {
            rk::standalone::SettingsFile settings (file, options);
            ASSERT_TRUE (settings.load());
            EXPECT_EQ (settings.getValue ("lastStateFile"), folder + keptName ("State ", e, true));
            PluginHolder h (&settings);
            expectSessionOf (dynamic_cast<MarlockProcessor&> (*h.processor), e);

            // The device of that name opens (where the earlier version wrote its name as this
            // one does), and the state file of that path is written.
            const auto opened = openDevices (h);
            if (e.written == nullptr)
                EXPECT_EQ (opened, device);
            h.deviceManager.closeAudioDevice();
            auto chosen = h.deviceManager.getAudioDeviceSetup();
            chosen.outputDeviceName = chosen.inputDeviceName = device;
            EXPECT_TRUE (h.deviceManager.setAudioDeviceSetup (chosen, true).isEmpty());
            std::vector<juce::String> boxes;
            h.errorBoxHook = [&boxes] (const juce::String&, const juce::String& message) { boxes.push_back (message); };
            h.saveStateTo (juce::File (asGiven (statePath)));
            EXPECT_TRUE (boxes.empty());
            EXPECT_TRUE (std::filesystem::is_regular_file (statePath));
            EXPECT_EQ (h.getLastFile(), juce::File (asGiven (statePath)));
            h.savePluginState();
        }

        // What was saved keeps the names as valid Unicode, loads whole, and reopens the device.
        rk::standalone::SettingsFile settings (file, options);
        ASSERT_TRUE (settings.load());
        const auto setup = rk::standalone::SettingsFile::xmlValue (settings.getValue ("audioSetup"));
        ASSERT_NE (setup, nullptr);
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), keptName ("Paced ", e));
        ASSERT_NE (setup->getChildByName ("MIDIINPUT"), nullptr);
        EXPECT_EQ (setup->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), keptName ("Keys ", e, true));
        PluginHolder h (&settings);
        expectSessionOf (dynamic_cast<MarlockProcessor&> (*h.processor), e);
        EXPECT_EQ (openDevices (h), device);

        // The state file written at that path loads the session again.
        setParamValue (*h.processor, "treble", 2.0f);
        h.loadStateFrom (juce::File (asGiven (statePath)));
        expectSessionOf (dynamic_cast<MarlockProcessor&> (*h.processor), e);
    }
    removeAll (dir);
}

// Device names as the version before the framework's UTF-8 reading was mended saved them: it
// read each sequence of bytes that is no character as one U+FFFD, where each of its bytes now
// reads as one. The device it named opens again, and is saved as named now; a device whose
// name reads exactly as the saved one is found first, whatever is listed before it.
TEST (PluginHolder, DeviceNamesTheVersionBeforeSavedOpenTheirDevice)
{
    using namespace outside_names;
    for (const auto& e : endings())
    {
        if (e.before == nullptr)
            continue;
        SCOPED_TRACE (e.what);
        const auto device = asGiven ("Paced " + e.bytes);
        const auto before = utf8 ("Paced " + endingBefore (e));
        const auto now = utf8 ("Paced " + e.kept);
        const struct
        {
            const char* what;
            juce::String saved;
            juce::StringArray present;
            juce::String opens, kept;
        } cases[] = {
            { "saved before", before, { "Paced null", device }, device, now },
            { "a device of the very name beside it", before, { "Paced null", device, before }, before, before },
            { "saved as now, beside a device named as before", now, { "Paced null", before, device }, device, now },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            juce::PropertySet settings;
            {
                juce::XmlElement setup ("DEVICESETUP");
                setup.setAttribute ("deviceType", "Paced");
                setup.setAttribute ("audioOutputDeviceName", c.saved);
                setup.setAttribute ("audioInputDeviceName", c.saved);
                settings.setValue ("audioSetup", &setup);
            }
            {
                PluginHolder h (&settings);
                auto& type = usePacedDevice (h);
                type.names = c.present;
                h.openDevices();
                ASSERT_NE (type.last, nullptr);
                EXPECT_EQ (h.deviceManager.getCurrentAudioDevice(), type.last);
                EXPECT_EQ (type.last->getName(), c.opens);
            }
            const auto saved = settings.getXmlValue ("audioSetup");
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), c.kept);
            EXPECT_EQ (saved->getStringAttribute ("audioInputDeviceName"), c.kept);
        }
    }
}
