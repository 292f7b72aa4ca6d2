// The application object in-process: window placement, devices opened only after the
// window is on screen, the quit retry, the settings written at shut-down, and the
// immediate exit while a MIDI probe thread is stuck.

#include "../browser/NoFileOverride.h"
#include "CraftedXml.h"
#include "FuzzedXml.h"
#include "GenuineState.h"
#include "PipeWait.h"
#include "RKStandaloneApp.h"
#include "SavedFiles.h"
#include "StandaloneSupport.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

juce::JUCEApplicationBase* juce_CreateApplication();

using namespace testing_support;
using rk::standalone::App;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

namespace
{
// An App whose settings file lies in a folder of its own.
struct AppFixture
{
    explicit AppFixture (juce::File given = {})
    {
        folder = given != juce::File() ? given : juce::File::createTempFile ("standalone-app");
        folder.createDirectory();
        app.reset (static_cast<App*> (juce_CreateApplication()));
        app->options.folderName = folder.getFullPathName();
    }
    ~AppFixture()
    {
        app = nullptr;
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("Marlock Amplifier.settings"); }

    void writeSettings (const std::map<juce::String, juce::String>& values)
    {
        juce::PropertiesFile file (settingsFile(), app->options);
        for (auto& [k, v] : values)
            file.setValue (k, v);
        ASSERT_TRUE (file.save());
    }

    std::unique_ptr<juce::PropertiesFile> readSettings() const
    {
        return std::make_unique<juce::PropertiesFile> (settingsFile(), app->options);
    }

    rk::standalone::PluginHolder& holder() { return *app->mainWindow->pluginHolder; }

    juce::File folder;
    std::unique_ptr<App> app;
};

// Names and values in order. Built in one buffer: the framework's own description grows its
// string by each piece, in time that grows with the square of the count.
std::string describe (const juce::StringPairArray& values)
{
    std::string s;
    for (int i = 0; i < values.size(); ++i)
        s += values.getAllKeys()[i].toStdString() + '=' + values.getAllValues()[i].toStdString() + '\n';
    return s;
}
} // namespace

TEST (StandaloneApp, Identity)
{
    AppFixture f;
    EXPECT_EQ (f.app->getApplicationName(), "Marlock Amplifier");
    EXPECT_EQ (f.app->getApplicationVersion(), "0.3.1");
    EXPECT_TRUE (f.app->moreThanOneInstanceAllowed());
    EXPECT_EQ (f.app->options.applicationName, "Marlock Amplifier");
    EXPECT_EQ (f.app->options.filenameSuffix, ".settings");
    App plain;
    EXPECT_EQ (plain.options.folderName, "~/.config");
    EXPECT_EQ (plain.options.getDefaultFile(),
               juce::File ("~/.config").getChildFile ("Marlock Amplifier.settings"));
}

TEST (StandaloneApp, WindowPositionKeepsTheWindowOnItsDisplay)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    ASSERT_NE (displays.getPrimaryDisplay(), nullptr) << "needs a display";
    const auto area = displays.getPrimaryDisplay()->userArea;
    const int w = 400, h = 300;
    const int cx = area.getX() + area.getWidth() / 2 - w / 2, cy = area.getY() + area.getHeight() / 2 - h / 2;

    const struct
    {
        int x, y, w, h, wantX, wantY;
    } cases[] = {
        { -100, -100, w, h, cx, cy },                                            // not set
        { -100, 200, w, h, cx, cy },                                             // either one unset
        { 200, -100, w, h, cx, cy },
        { area.getX() + 10, area.getY() + 20, w, h, area.getX() + 10, area.getY() + 20 },
        { area.getRight() + 500, area.getY() + 20, w, h, area.getRight() - w, area.getY() + 20 },
        { area.getX() + 10, area.getBottom() + 50, w, h, area.getX() + 10, area.getBottom() - h },
        { -5000, -5000, w, h, area.getX(), area.getY() },
        { 300, 300, area.getWidth() + 100, area.getHeight() + 100, area.getX(), area.getY() }, // larger than the area
        { 2000000000, -2000000000, w, h, area.getRight() - w, area.getY() },     // absurd values
    };
    for (auto& c : cases)
    {
        const auto p = rk::standalone::windowPosition (displays, c.x, c.y, c.w, c.h);
        EXPECT_EQ (p, juce::Point<int> (c.wantX, c.wantY)) << c.x << ", " << c.y;
    }
}

TEST (StandaloneApp, OpensTheDevicesOnlyAfterTheWindowIsShown)
{
    AppFixture f;
    f.app->initialise ({});
    ASSERT_NE (f.app->mainWindow, nullptr);
    EXPECT_EQ (f.app->pluginHolder, nullptr) << "the window owns the holder";
    auto& window = *f.app->mainWindow;
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getName(), "Marlock Amplifier");
    EXPECT_FALSE (f.holder().devicesOpened) << "not before the window is on screen";
    EXPECT_EQ (window.isResizable(), f.holder().processor->getActiveEditor()->isResizable());

    // First start: centred on the primary display.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window.getX(), area.getX() + area.getWidth() / 2 - window.getWidth() / 2);
    EXPECT_EQ (window.getY(), area.getY() + area.getHeight() / 2 - window.getHeight() / 2);

    auto& type = usePacedDevice (f.holder());
    ASSERT_TRUE (pumpUntil ([&] { return f.holder().devicesOpened; }));
    ASSERT_NE (type.last, nullptr);
    EXPECT_TRUE (type.last->isPlaying());
    EXPECT_TRUE (runBlocks (*type.last, 5));

    const auto x = window.getX(), y = window.getY();
    f.app->shutdown();
    EXPECT_EQ (f.app->mainWindow, nullptr);

    auto saved = f.readSettings();
    EXPECT_EQ (saved->getIntValue ("windowX"), x);
    EXPECT_EQ (saved->getIntValue ("windowY"), y);
    ASSERT_NE (saved->getXmlValue ("audioSetup"), nullptr);
    EXPECT_TRUE (saved->containsKey ("shouldMuteInput"));
    EXPECT_FALSE (saved->containsKey ("filterState")) << "only a quit request or the close button stores the state";
}

TEST (StandaloneApp, TheSettingsAreOnDiskBeforeTheAudioDeviceCloses)
{
    // Closing a device that has stopped answering takes a while (its thread is given time to
    // leave it): whatever ends the program meanwhile finds every setting saved.
    AppFixture f;
    f.app->initialise ({});
    auto& type = usePacedDevice (f.holder());
    ASSERT_TRUE (pumpUntil ([&] { return f.holder().devicesOpened; }));
    ASSERT_TRUE (runBlocks (*type.last, 5));
    f.holder().shouldMuteInput = true;
    f.holder().savePluginState(); // as the quit request does

    std::optional<juce::StringPairArray> onDisk;
    type.last->onClose = [&]
    {
        if (! onDisk)
            onDisk = f.readSettings()->getAllProperties();
    };
    const auto x = f.app->mainWindow->getX(), y = f.app->mainWindow->getY();
    f.app->shutdown();

    ASSERT_TRUE (onDisk.has_value()) << "the device was closed";
    EXPECT_TRUE (onDisk->containsKey ("filterState"));
    EXPECT_EQ ((*onDisk)["windowX"], juce::String (x));
    EXPECT_EQ ((*onDisk)["windowY"], juce::String (y));
    EXPECT_EQ ((*onDisk)["shouldMuteInput"], "1");
    const auto setup = rk::standalone::SettingsFile::xmlValue ((*onDisk)["audioSetup"]);
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getTagName(), "DEVICESETUP");
    EXPECT_EQ (f.readSettings()->getAllProperties(), *onDisk) << "nothing changed after the device closed";
}

TEST (StandaloneApp, RestoresThePlaceClampedToTheScreenAndTheMuteSetting)
{
    AppFixture f;
    f.writeSettings ({ { "windowX", "100000" }, { "windowY", "100000" }, { "shouldMuteInput", "1" },
                       { "filterState", stateWithTreble (3.0f).toBase64Encoding() } });
    f.app->initialise ({});
    auto& window = *f.app->mainWindow;
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window.getRight(), area.getRight());
    EXPECT_EQ (window.getBottom(), area.getBottom());
    EXPECT_TRUE ((bool) f.holder().shouldMuteInput.getValue());
    EXPECT_TRUE (window.content()->showMute);
    EXPECT_FLOAT_EQ (paramValue (*f.holder().processor, "treble"), 3.0f);
    f.app->shutdown();
}

TEST (StandaloneApp, WindowGoneBeforeTheDelayedOpenOpensNothing)
{
    AppFixture f;
    f.app->initialise ({});
    f.app->shutdown();
    pump (100);
    auto saved = f.readSettings();
    EXPECT_TRUE (saved->containsKey ("windowX"));
    EXPECT_FALSE (saved->containsKey ("audioSetup"));
    EXPECT_FALSE (saved->containsKey ("shouldMuteInput"));
}

// Settings the framework's XML parser or writer mishandled (found by fuzzing): a file that is
// such text is set aside whole; such text as values in a good file, and an element after
// text, are kept and saved again.
TEST (StandaloneApp, SettingsTheFrameworkMishandledAreSetAsideOrKept)
{
    for (const auto& text : { fuzzed::loopingXml, fuzzed::overreadingXml })
    {
        AppFixture f;
        ASSERT_TRUE (f.settingsFile().replaceWithData (text.data(), text.size()));
        f.app->initialise ({});
        f.app->shutdown();
        f.app->settings = nullptr;
        juce::MemoryBlock aside;
        ASSERT_TRUE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unreadable").loadFileAsData (aside));
        EXPECT_EQ (aside.toString().toStdString(), text);
        rk::standalone::SettingsFile saved (f.settingsFile(), f.app->options);
        EXPECT_TRUE (saved.load());
        EXPECT_TRUE (saved.containsKey ("windowX"));
    }

    AppFixture f;
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& [name, value] : { std::pair ("audioSetup", fuzzed::loopingXml), std::pair ("note", fuzzed::overreadingXml) })
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", name);
        e->setAttribute ("val", value);
    }
    // An element after text, with children: the framework's single-line writer crashed on it.
    auto* mixed = doc.createNewChildElement ("VALUE");
    mixed->setAttribute ("name", "mixed");
    auto* setup = mixed->createNewChildElement ("DEVICESETUP");
    setup->addTextElement ("text");
    setup->createNewChildElement ("MIDIINPUT")->createNewChildElement ("MIDIINPUT");
    ASSERT_TRUE (doc.writeTo (f.settingsFile()));
    f.app->initialise ({});
    EXPECT_EQ (f.app->settings->getValue ("note").toStdString(), fuzzed::overreadingXml);
    f.app->shutdown();
    f.app->settings = nullptr;
    EXPECT_FALSE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unreadable").exists());
    rk::standalone::SettingsFile saved (f.settingsFile(), f.app->options);
    ASSERT_TRUE (saved.load());
    EXPECT_EQ (saved.getValue ("note").toStdString(), fuzzed::overreadingXml);
    EXPECT_TRUE (saved.containsKey ("windowX"));
    const auto kept = rk::standalone::SettingsFile::xmlValue (saved.getValue ("mixed"));
    ASSERT_NE (kept, nullptr);
    EXPECT_TRUE (kept->isEquivalentTo (setup, false));
}

// The writer escapes '>' as "&gt;" and other than ASCII as references: a file that holds them
// plainly takes up to four times the room once saved. Settings that save within the size read
// load, and load again as they were; a file whose settings would save past it is set aside at
// once, not lost at the start after next.
TEST (StandaloneApp, SettingsLoadOnlyWhenTheySaveToAFileThatLoadsAgain)
{
    const auto fileWith = [] (const std::string& value)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"note\" val=\"" + value
               + "\"/></PROPERTIES>\n";
    };
    std::string escapes;
    for (int i = 0; i < 200'000; ++i)
        escapes += ">\xc3\xa9"; // '>' then e acute: 3 bytes read, 4 + 6 saved

    {
        // 0.6 MB read, 2 MB saved.
        AppFixture f;
        const auto text = fileWith (escapes);
        ASSERT_TRUE (f.settingsFile().replaceWithData (text.data(), text.size()));
        f.app->initialise ({});
        EXPECT_EQ (f.app->settings->getValue ("note").toStdString(), escapes);
        f.app->shutdown();
        f.app->settings = nullptr;
        EXPECT_FALSE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unreadable").exists());
        EXPECT_GT (f.settingsFile().getSize(), (juce::int64) (3 * escapes.size()));
        rk::standalone::SettingsFile saved (f.settingsFile(), f.app->options);
        ASSERT_TRUE (saved.load());
        EXPECT_EQ (saved.getValue ("note").toStdString(), escapes);
    }

    // 3.6 MB read, 12 MB saved: past the 8 MB a settings file may hold.
    std::string many;
    for (int i = 0; i < 6; ++i)
        many += escapes;
    AppFixture f;
    const auto text = fileWith (many);
    ASSERT_LT (text.size(), (size_t) rk::standalone::SettingsFile::maxBytes);
    ASSERT_TRUE (f.settingsFile().replaceWithData (text.data(), text.size()));
    f.app->initialise ({});
    EXPECT_FALSE (f.app->settings->containsKey ("note"));
    f.app->shutdown();
    f.app->settings = nullptr;
    juce::MemoryBlock aside;
    ASSERT_TRUE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unreadable").loadFileAsData (aside));
    EXPECT_EQ (aside.getSize(), text.size());
    rk::standalone::SettingsFile saved (f.settingsFile(), f.app->options);
    EXPECT_TRUE (saved.load());
    EXPECT_FALSE (saved.containsKey ("note"));
}

// Each settings file that holds no settings is set aside under a name of its own, never over
// one kept before nor over anything else in the way, and the start says where it went.
TEST (StandaloneApp, EachSetAsideSettingsFileIsKept)
{
    AppFixture f;
    const auto aside = [&] (const char* suffix) { return f.settingsFile().getSiblingFile ("Marlock Amplifier.settings" + juce::String (suffix)); };
    ASSERT_TRUE (aside (".unreadable-3").createDirectory()); // something else in the way

    const struct
    {
        std::string text;
        const char* keptAs;
    } starts[] = {
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"windowX\" val=\"1", ".unreadable" },
        { "not settings at all", ".unreadable-2" },
        { std::string ("\0\1\2 binary", 9), ".unreadable-4" },
    };
    for (auto& start : starts)
    {
        SCOPED_TRACE (start.keptAs);
        f.app.reset (static_cast<App*> (juce_CreateApplication()));
        f.app->options.folderName = f.folder.getFullPathName();
        ASSERT_TRUE (f.settingsFile().replaceWithData (start.text.data(), start.text.size()));
        f.app->initialise ({});
        EXPECT_TRUE (f.app->settingsNotice.contains (aside (start.keptAs).getFullPathName())) << f.app->settingsNotice;
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        EXPECT_NE (box, nullptr) << "the notice is shown";
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        f.app->shutdown();
        f.app->settings = nullptr;
        EXPECT_TRUE (f.readSettings()->containsKey ("windowX")) << "the new settings are saved in the file's place";
    }
    for (auto& start : starts)
    {
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside (start.keptAs).loadFileAsData (kept)) << start.keptAs;
        EXPECT_EQ (std::string ((const char*) kept.getData(), kept.getSize()), start.text) << start.keptAs;
    }
    EXPECT_TRUE (aside (".unreadable-3").isDirectory());
    EXPECT_EQ (aside (".unreadable-3").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Quitting ends the framework's message posting for the rest of the process, so this
// runs in a child process that reports what it saw. The child ends without running the
// process's exit handlers: its audio thread still plays, and the framework's statics would be
// torn down under the test environment that still holds them.
static void quitWithTheSettingsDialogOpen (App& app)
{
    auto check = [] (bool ok, const char* what)
    {
        if (! ok)
        {
            std::fprintf (stderr, "failed: %s\n", what);
            std::fflush (stderr);
            std::_Exit (1);
        }
    };
    app.initialise ({});
    auto& holder = *app.mainWindow->pluginHolder;
    usePacedDevice (holder);
    check (pumpUntil ([&] { return holder.devicesOpened; }), "devices opened");
    auto* modal = juce::ModalComponentManager::getInstance();
    holder.showAudioSettingsDialog();
    check (pumpUntil ([&] { return modal->getNumModalComponents() == 1; }), "dialog shown");

    setParamValue (*holder.processor, "treble", 6.5f);
    auto* settings = app.settings.get();
    app.systemRequestedQuit();
    check (settings->containsKey ("filterState"), "stored at the first attempt");
    settings->removeValue ("filterState");
    check (pumpUntil ([&] { return settings->containsKey ("filterState"); }), "stored again by the retry");
    check (modal->getNumModalComponents() == 0, "dialog cancelled");

    juce::MemoryBlock stored;
    check (stored.fromBase64Encoding (settings->getValue ("filterState")), "decodes");
    MarlockProcessor state;
    state.setStateInformation (stored.getData(), (int) stored.getSize());
    check (paramValue (state, "treble") == 6.5f, "the current state");
    std::fprintf (stderr, "quit retried\n");
    std::fflush (stderr);
    std::_Exit (0);
}

TEST (StandaloneAppDeathTest, QuitRequestCancelsDialogsAndRetriesStoringTheStateEachTime)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    AppFixture f;
    EXPECT_EXIT (quitWithTheSettingsDialogOpen (*f.app), ::testing::ExitedWithCode (0), "quit retried");
}

// A probe thread stuck in a MIDI device's open: shut-down saves the settings, then
// ends the process at once with status 0 instead of waiting for the thread.
static void shutDownWhileAProbeIsStuck (App& app)
{
    app.initialise ({});
    rk::standalone::midi::Host hooks;
    hooks.listInputs = [] { return std::vector<rk::standalone::midi::Device> { { "Stuck", "s" } }; };
    hooks.open = [] (const rk::standalone::midi::Item&) -> rk::standalone::midi::Handle
    {
        for (;;) // never answers
            std::this_thread::sleep_for (std::chrono::hours (1));
    };
    hooks.now = [] { return 0.0; };
    static rk::standalone::midi::Restorer stuck (hooks);
    stuck.start (rk::standalone::midi::Choice::chosen, { { "Stuck", "s" } }, {});
    app.shutdown();
    std::exit (3); // not reached
}

TEST (StandaloneAppDeathTest, ShutdownEndsAtOnceWhileAProbeIsStuck)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child runs this test again from the start: it finds the folder through the environment.
    const auto inherited = juce::SystemStats::getEnvironmentVariable ("MARLOCK_STUCK_PROBE_FOLDER", {});
    AppFixture f (inherited.isNotEmpty() ? juce::File (inherited) : juce::File());
    ::setenv ("MARLOCK_STUCK_PROBE_FOLDER", f.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_EXIT (shutDownWhileAProbeIsStuck (*f.app), ::testing::ExitedWithCode (0), "");
    juce::PropertiesFile saved (f.settingsFile(), f.app->options);
    EXPECT_TRUE (saved.containsKey ("windowX")) << "the settings were saved before the exit";
}

// Crafted settings files of many cheap elements: refused past the node bound (nothing read),
// read in time proportional to their size below it, distinct names among them.
// A saved state whose size the framework's own decoder would allocate without bound (which
// ended the program at every start), with channel choices it would read in time that grows with
// the square of their length: the program starts on the default state, opens the saved device
// on the default channels, keeps the other settings and sets nothing aside.
TEST (StandaloneApp, StartsOnTheDefaultsForAStateOrChannelsNoSessionHas)
{
    const auto huge = juce::String::repeatedString ("1", 1 << 20);
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "Paced");
    setup.setAttribute ("audioOutputDeviceName", "Paced null");
    setup.setAttribute ("audioInputDeviceName", "Paced null");
    setup.setAttribute ("audioDeviceInChans", huge);
    setup.setAttribute ("audioDeviceOutChans", huge);
    const auto setupText = setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    for (const char* text : { "-1.AAAA", "4294967295.AAAA", "2147483648.AAAA", "-2147483648.", "99999999999999999999.AAAA" })
    {
        SCOPED_TRACE (text);
        AppFixture f;
        f.writeSettings ({ { "filterState", text }, { "lastStateFile", "/music/tone.state" }, { "audioSetup", setupText } });
        f.app->initialise ({});
        ASSERT_NE (f.app->mainWindow, nullptr);
        EXPECT_FLOAT_EQ (paramValue (*f.holder().processor, "treble"), 5.0f);
        EXPECT_EQ (f.app->settings->getValue ("lastStateFile"), "/music/tone.state");

        auto& type = usePacedDevice (f.holder());
        ASSERT_TRUE (pumpUntil ([&] { return f.holder().devicesOpened; }));
        ASSERT_NE (type.last, nullptr);
        EXPECT_EQ (type.last->getActiveInputChannels().countNumberOfSetBits(), 1);
        EXPECT_EQ (type.last->getActiveOutputChannels().countNumberOfSetBits(), 2);
        f.app->shutdown();

        EXPECT_FALSE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unreadable").exists());
        const auto saved = f.readSettings();
        EXPECT_EQ (saved->getValue ("lastStateFile"), "/music/tone.state");
        const auto savedSetup = saved->getXmlValue ("audioSetup");
        ASSERT_NE (savedSetup, nullptr);
        EXPECT_EQ (savedSetup->getStringAttribute ("audioOutputDeviceName"), "Paced null");
        EXPECT_LE (savedSetup->getStringAttribute ("audioDeviceInChans").length(), 256);
        EXPECT_LE (savedSetup->getStringAttribute ("audioDeviceOutChans").length(), 256);
    }
}

TEST (StandaloneApp, CraftedSettingsAreRefusedOrReadInProportionToTheirSize)
{
    AppFixture f;
    // The genuine settings file is the one the program writes for a session whose state carries
    // the long impulse response. Reading a file costs its bytes: a crafted one may take twice the
    // genuine one's time per byte (checkCrafted's allowance).
    const auto genuineFile = f.folder.getChildFile ("genuine.settings");
    {
        rk::standalone::SettingsFile settings (genuineFile, f.app->options);
        settings.setValue ("filterState", genuine::stateWithLongIr().toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }
    int made = 0;
    juce::StringPairArray read;
    auto patterns = crafted::patterns ("PROPERTIES");
    patterns.push_back ({ "distinct values", "<PROPERTIES>", "<VALUE name=\"k#\" val=\"1\"/>", "</PROPERTIES>", 1, 3 });
    patterns.push_back ({ "MIDI inputs", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>",
                         "<MIDIINPUT name=\"m#\" identifier=\"i#\"/>", "</DEVICESETUP></VALUE></PROPERTIES>", 4, 3 });
    crafted::checkCrafted ({ "PROPERTIES", (size_t) rk::standalone::SettingsFile::maxBytes,
                             [&] (const std::string& text)
                             {
                                 const auto file = f.folder.getChildFile ("crafted" + juce::String (made++) + ".settings");
                                 EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
                                 return file.getFullPathName().toStdString();
                             },
                             [&] (const std::string& path)
                             {
                                 rk::standalone::SettingsFile settings (juce::File (path), f.app->options);
                                 if (! settings.load())
                                     return false;
                                 read = settings.getAllProperties();
                                 return true;
                             },
                             [&] { return describe (read); },
                             [&]
                             {
                                 rk::standalone::SettingsFile settings (genuineFile, f.app->options);
                                 EXPECT_TRUE (settings.load());
                             },
                             (size_t) genuineFile.getSize() },
                           patterns);
}

// A settings file that is not a regular file (a pipe that could block the start for ever, a
// device, a folder) is neither read nor written: the program starts on the defaults and says why.
TEST (StandaloneApp, SettingsThatAreNoRegularFileAreNeitherReadNorWritten)
{
    for (const char* kind : { "pipe", "folder" })
    {
        SCOPED_TRACE (kind);
        AppFixture f;
        const auto path = f.settingsFile().getFullPathName();
        if (std::string (kind) == "pipe")
            ASSERT_EQ (mkfifo (path.toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (f.settingsFile().createDirectory());

        // Should the start wait on the pipe, a writer lets it go after a minute.
        EXPECT_FALSE (waitedOnPipe (path.toStdString(), [&] { f.app->initialise ({}); }, 60))
            << "the start waited on the pipe until a writer came";

        EXPECT_TRUE (f.app->settingsNotice.contains (path)) << f.app->settingsNotice;
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->getName().isNotEmpty());
        EXPECT_EQ (f.app->settings->getAllProperties().size(), 0);

        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        f.app->shutdown();
        f.app->settings = nullptr;
        struct stat st {};
        ASSERT_EQ (::stat (path.toRawUTF8(), &st), 0);
        EXPECT_EQ (std::string (kind) == "pipe" ? S_ISFIFO (st.st_mode) : S_ISDIR (st.st_mode), true);
        EXPECT_FALSE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unreadable").exists());
        if (std::string (kind) == "folder")
            EXPECT_EQ (f.settingsFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

namespace
{
// Text of `size` letters that differs from any made with another seed.
juce::String letters (int size, int seed)
{
    juce::String s;
    juce::Random rng (seed);
    for (int i = 0; i < size; ++i)
        s << juce::String::charToString ((juce::juce_wchar) ('a' + rng.nextInt (26)));
    return s;
}

// One run of the program on the fixture's settings: started, `note` set (settings holding an
// impulse response are as large), ended; with a `budget`, the disk is full after that many
// bytes while the settings are saved.
void runSetting (AppFixture& f, const juce::String& note, std::optional<size_t> budget = {})
{
    f.app.reset (static_cast<App*> (juce_CreateApplication()));
    f.app->options.folderName = f.folder.getFullPathName();
    f.app->initialise ({});
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    f.app->settings->setValue ("note", note);
    std::optional<ShortWrites> full;
    if (budget)
        full.emplace (*budget);
    f.app->shutdown();
    f.app->settings = nullptr; // which saves what is still unsaved
}
} // namespace

// Settings that cannot be saved at the end (the disk full after any number of bytes) leave the
// earlier file as it was, never cut short: the program ends with a failure status, and the next
// start says that the settings are those of an earlier save.
TEST (StandaloneApp, SettingsUnsavedAtTheEndKeepTheEarlierFileAndTheNextStartSaysSo)
{
    AppFixture f;
    const auto mark = f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unsaved");
    runSetting (f, letters (30000, 1));
    const auto earlier = contentsOf (f.settingsFile());
    ASSERT_GT (earlier.size(), 30000u);
    EXPECT_EQ (f.app->getApplicationReturnValue(), 0);

    for (const size_t free : { 0, 20480, 24576 })
    {
        SCOPED_TRACE (std::to_string (free) + " bytes free");
        runSetting (f, letters (30000, 2), free);
        EXPECT_EQ (contentsOf (f.settingsFile()), earlier);
        EXPECT_EQ (f.app->getApplicationReturnValue(), 1);
        EXPECT_TRUE (mark.existsAsFile());
        EXPECT_EQ (entriesOf (f.folder), (std::vector<std::string> { "Marlock Amplifier.settings", "Marlock Amplifier.settings.unsaved" }));
    }

    f.app.reset (static_cast<App*> (juce_CreateApplication()));
    f.app->options.folderName = f.folder.getFullPathName();
    f.app->initialise ({});
    EXPECT_TRUE (f.app->settingsNotice.contains ("could not be saved")) << f.app->settingsNotice;
    EXPECT_TRUE (f.app->settingsNotice.contains (f.settingsFile().getFullPathName()));
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr) << "the notice is shown";
    EXPECT_EQ (box->getName(), "Settings not saved");
    EXPECT_FALSE (mark.exists()) << "said once";
    EXPECT_EQ (f.app->settings->getValue ("note"), letters (30000, 1));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    f.app->shutdown();
    f.app->settings = nullptr;
    EXPECT_EQ (f.app->getApplicationReturnValue(), 0);
}

// The notice at start says truthfully what is kept of the settings, once, at its end: the file
// saved before, or, where there is none, nothing (the default settings); a notice of settings
// not read has said so already. Each start condition, alone and with settings unsaved at the
// last end, gives its notice in full.
TEST (StandaloneApp, TheNoticesAtStartSayWhatIsKeptOnce)
{
    enum class Settings { saved, none, unreadable, linkToAMissingFolder, readOnly };
    const juce::String unsavedAtTheEnd = "The settings could not be saved when the program last ended:\n";
    const juce::String cannotBeSaved
        = "The settings cannot be saved in this file, so what is changed now is lost when the program ends:\n";
    const juce::String keeps = "The settings file keeps those saved before.";
    const juce::String defaults = "There is no settings file, so the default settings are used.";
    const struct
    {
        const char* what;
        Settings settings;
        bool unsaved; // at the last end
        const char* title;
        std::function<juce::String (const juce::String& file, const juce::String& folder)> notice;
    } cases[] = {
        { "unsaved, the file kept", Settings::saved, true, "Settings not saved",
          [&] (auto& file, auto&) { return unsavedAtTheEnd + file + "\n" + keeps; } },
        { "unsaved, no file", Settings::none, true, "Settings not saved",
          [&] (auto& file, auto&) { return unsavedAtTheEnd + file + "\n" + defaults; } },
        { "a link to a missing folder", Settings::linkToAMissingFolder, false, "Settings cannot be saved",
          [&] (auto& file, auto& folder)
          { return cannotBeSaved + file + "\n\nWhy: no such folder (" + folder + "/gone).\n" + defaults; } },
        { "a link to a missing folder, unsaved", Settings::linkToAMissingFolder, true, "Settings not saved",
          [&] (auto& file, auto& folder)
          {
              return unsavedAtTheEnd + file + "\n\n" + cannotBeSaved + file + "\n\nWhy: no such folder (" + folder
                     + "/gone).\n" + defaults;
          } },
        { "a read-only file, unsaved", Settings::readOnly, true, "Settings not saved",
          [&] (auto& file, auto&)
          {
              return unsavedAtTheEnd + file + "\n\n" + cannotBeSaved + file + "\n\nWhy: no permission to write there (" + file
                     + ").\n" + keeps;
          } },
        { "unreadable, unsaved", Settings::unreadable, true, "Settings not read",
          [&] (auto& file, auto&)
          {
              return "The settings file could not be read, so it was kept as this file and the default settings are used:\n"
                     + file + ".unreadable\n\n" + unsavedAtTheEnd + file;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AppFixture f;
        const auto file = f.settingsFile().getFullPathName();
        switch (c.settings)
        {
            case Settings::saved:
            case Settings::readOnly:
                f.writeSettings ({ { "note", "kept" } });
                break;
            case Settings::unreadable:
                ASSERT_TRUE (f.settingsFile().replaceWithText ("not settings"));
                break;
            case Settings::linkToAMissingFolder:
                ASSERT_EQ (::symlink ((f.folder.getFullPathName() + "/gone/marlock.settings").toRawUTF8(), file.toRawUTF8()), 0);
                break;
            case Settings::none:
                break;
        }
        if (c.settings == Settings::readOnly)
            ASSERT_EQ (::chmod (file.toRawUTF8(), 0444), 0);
        if (c.unsaved)
            ASSERT_TRUE (f.settingsFile().getSiblingFile ("Marlock Amplifier.settings.unsaved").create());
        {
            std::optional<browsertest::NoFileOverride> asUser; // root on this machine could write anyway
            if (c.settings == Settings::readOnly)
                asUser.emplace();
            f.app->initialise ({});
        }
        EXPECT_EQ (f.app->settingsNotice, c.notice (file, f.folder.getFullPathName()));
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr) << "the notice is shown";
        EXPECT_EQ (box->getName(), c.title);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        f.app->shutdown();
    }
}

// The settings on a real 256 KB disk filled to every level from full to room enough: each end
// saves the settings whole or keeps those saved before, and says which.
TEST (StandaloneApp, SettingsOnASmallDiskAtEveryLevelAreSavedWholeOrKept)
{
    SmallDisk disk (256 * 1024);
    if (! disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    AppFixture f (disk.folder.getChildFile ("config"));
    runSetting (f, letters (30000, 0));
    auto saved = letters (30000, 0);
    int kept = 0, replaced = 0;
    for (int pages = 0; pages <= 10; ++pages)
    {
        const auto left = disk.leaveFree ((size_t) pages * 4096);
        SCOPED_TRACE (std::to_string (left) + " bytes free");
        const auto note = letters (30000, pages + 1);
        runSetting (f, note);
        const bool wasSaved = f.app->getApplicationReturnValue() == 0;
        ++(wasSaved ? replaced : kept);
        if (wasSaved)
            saved = note;
        rk::standalone::SettingsFile read (f.settingsFile(), f.app->options);
        ASSERT_TRUE (read.load()) << "never cut short";
        EXPECT_EQ (read.getValue ("note"), saved);
    }
    EXPECT_GT (kept, 0);
    EXPECT_GT (replaced, 0);
}

// Where the file system has neither a rename that refuses to replace nor hard links (FUSE,
// network disks, vfat), unreadable settings are still set aside, each under a name of its own.
TEST (StandaloneApp, UnreadableSettingsAreSetAsideWithoutNoReplaceRenameOrHardLinks)
{
    const auto setAsideTwice = [] (AppFixture& f)
    {
        for (const auto* keptAs : { ".unreadable", ".unreadable-2" })
        {
            SCOPED_TRACE (keptAs);
            f.app.reset (static_cast<App*> (juce_CreateApplication()));
            f.app->options.folderName = f.folder.getFullPathName();
            const std::string text = "not settings: " + std::string (keptAs);
            ASSERT_TRUE (f.settingsFile().replaceWithData (text.data(), text.size()));
            f.app->initialise ({});
            const auto aside = f.settingsFile().getSiblingFile ("Marlock Amplifier.settings" + juce::String (keptAs));
            EXPECT_TRUE (f.app->settingsNotice.contains (aside.getFullPathName())) << f.app->settingsNotice;
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            f.app->shutdown();
            f.app->settings = nullptr;
            EXPECT_EQ (contentsOf (aside), text);
            EXPECT_TRUE (f.readSettings()->containsKey ("windowX")) << "the new settings are saved in the file's place";
        }
        EXPECT_EQ (entriesOf (f.folder), (std::vector<std::string> { "Marlock Amplifier.settings", "Marlock Amplifier.settings.unreadable",
                                                                     "Marlock Amplifier.settings.unreadable-2" }));
    };
    {
        AppFixture f;
        const NoRenameNoReplaceNorLinks refused;
        setAsideTwice (f);
    }

    FatDisk disk;
    if (! disk.mounted())
        GTEST_SKIP() << "no vfat disk can be mounted here (needs root, /dev/fuse, mkfs.vfat and fusefat)";
    AppFixture f (disk.folder.getChildFile ("config"));
    setAsideTwice (f);
}
