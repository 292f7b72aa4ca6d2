// The main window: notice strips above the editor, the window following the content's
// size, the options menu and its reset, the constrainer and the stored position.

#include "FilterWindow.h"
#include "StandaloneSupport.h"
#include "TestPaths.h"

using namespace testing_support;
using rk::standalone::FilterWindow;
using rk::standalone::PluginHolder;

// Registers the shared JUCE test environment with gtest during static initialisation, before any
// test runs; gtest takes ownership of the object.
static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

namespace
{
// Builds a holder over the given settings and hands it to a new window, keeping a raw pointer to
// the holder, which stays valid for as long as the window lives. With paced set, the test device
// type is added before the window is built and before any openDevices call, so the device manager
// knows no other type.
struct WindowFixture
{
    explicit WindowFixture (juce::PropertySet& settings, bool paced = false)
    {
        auto h = std::make_unique<PluginHolder> (&settings);
        holder = h.get();
        if (paced)
            type = &usePacedDevice (*holder);
        window = std::make_unique<FilterWindow> ("Marlock Amplifier", juce::Colours::darkgrey, std::move (h));
    }

    // There is no null check; it relies on the window still having its content component.
    FilterWindow::MainContentComponent& content() { return *window->content(); }

    PluginHolder* holder = nullptr;
    PacedDeviceType* type = nullptr;
    std::unique_ptr<FilterWindow> window;
};

// Writes a PNG of the component into the build folder's screenshots directory. The old file is
// deleted first, because a JUCE FileOutputStream writes at the end of a file that already exists.
void saveSnapshot (juce::Component& c, const char* name)
{
    const auto folder = testpaths::buildFolder().getChildFile ("screenshots");
    folder.createDirectory();
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

// The mute strip is 30 px high and the note strip 40 px. They stack from the top above the editor,
// which keeps its size, and the window grows by their sum.
TEST (FilterWindow, NoticeStripsStackAboveTheEditorAndTheWindowFollows)
{
    juce::PropertySet settings;
    WindowFixture f (settings);
    auto& c = f.content();
    ASSERT_NE (c.editor, nullptr);
    const auto editorSize = c.editor->getLocalBounds();
    const int width = c.getWidth();
    const int window0 = f.window->getHeight();
    EXPECT_EQ (c.getHeight(), editorSize.getHeight());
    EXPECT_FALSE (c.notificationArea.isVisible());
    EXPECT_FALSE (c.deviceNoteStrip.isVisible());

    // mute and note are the strips' heights, or 0 when hidden. For example, (30, 40) gives 70: the
    // editor sits at y 70 and the note strip at y 30.
    auto expectLayout = [&] (int mute, int note)
    {
        const int notices = mute + note;
        EXPECT_EQ (c.noticeHeight(), notices);
        EXPECT_EQ (c.getHeight(), editorSize.getHeight() + notices);
        EXPECT_EQ (f.window->getHeight(), window0 + notices);
        EXPECT_EQ (c.editor->getLocalBounds(), editorSize) << "the editor keeps its size";
        EXPECT_EQ (c.editor->getY(), notices);
        EXPECT_EQ (c.notificationArea.isVisible(), mute > 0);
        EXPECT_EQ (c.deviceNoteStrip.isVisible(), note > 0);
        if (mute > 0)
            EXPECT_EQ (c.notificationArea.getBounds(), juce::Rectangle<int> (0, 0, width, 30));
        if (note > 0)
            EXPECT_EQ (c.deviceNoteStrip.getBounds(), juce::Rectangle<int> (0, mute, width, 40));
    };

    // The holder's values reach the content asynchronously, so each change is followed by pumping
    // the message loop until the content reflects it.
    f.holder->shouldMuteInput = true;
    ASSERT_TRUE (pumpUntil ([&] { return c.showMute; }));
    expectLayout (30, 0);

    const juce::String noteA = "MIDI device \"Keys\" did not answer, so it was skipped (1 more waits behind). "
                               "Unplug it and plug back in, then restart the app.";
    f.holder->deviceNote = noteA;
    ASSERT_TRUE (pumpUntil ([&] { return c.showDeviceNote; }));
    expectLayout (30, 40);
    EXPECT_EQ (c.deviceNoteStrip.label.getText(), noteA);
    EXPECT_EQ (c.deviceNoteStrip.label.getDescription(), noteA);

    // "OK" hides the note for as long as its text stays the same.
    c.deviceNoteStrip.hideButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! c.showDeviceNote; }));
    // The hidden text is remembered. Calling noticesChanged again afterwards does not bring the
    // same note back.
    EXPECT_EQ (c.dismissedNote, noteA);
    expectLayout (30, 0);
    c.noticesChanged();
    EXPECT_FALSE (c.showDeviceNote);

    // noteB differs from noteA only in its count, which is enough to show it again.
    const juce::String noteB = noteA.replace ("(1 more waits behind)", "(2 more wait behind)");
    f.holder->deviceNote = noteB;
    ASSERT_TRUE (pumpUntil ([&] { return c.showDeviceNote; })) << "a different text shows again";
    EXPECT_TRUE (c.dismissedNote.isEmpty());

    c.deviceNoteStrip.hideButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! c.showDeviceNote; }));
    // An empty note clears the remembered text, so the same wording can show again afterwards.
    f.holder->deviceNote = juce::String();
    ASSERT_TRUE (pumpUntil ([&] { return c.dismissedNote.isEmpty(); })) << "the empty note forgets what was hidden";
    EXPECT_FALSE (c.showDeviceNote);
    f.holder->deviceNote = noteB;
    ASSERT_TRUE (pumpUntil ([&] { return c.showDeviceNote; })) << "so the same wording shows next time";

    // With the mute strip gone, the note strip moves up to y 0 while keeping its height.
    f.holder->shouldMuteInput = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! c.showMute; }));
    expectLayout (0, 40);
}

// Checks the strips' accessible titles, texts and layout, and samples pixels. Rows 2 and 29 fall
// inside the mute strip (0 to 30), and rows 32 and 69 inside the note strip (30 to 70).
TEST (FilterWindow, NoteStripIsAccessibleAndDrawnInTheKitPalette)
{
    juce::PropertySet settings;
    WindowFixture f (settings);
    auto& c = f.content();
    f.holder->shouldMuteInput = true;
    f.holder->deviceNote = "MIDI device \"Keys\" did not answer, so it was skipped. Unplug it and plug back in, then restart the app.";
    ASSERT_TRUE (pumpUntil ([&] { return c.showMute && c.showDeviceNote; }));

    auto& strip = c.deviceNoteStrip;
    EXPECT_EQ (strip.label.getTitle(), "MIDI device note");
    EXPECT_EQ (strip.hideButton.getButtonText(), "OK");
    EXPECT_EQ (strip.hideButton.getTitle(), "Hide note");
    EXPECT_EQ (strip.hideButton.getDescription(), "Hides this note about a MIDI device that did not answer.");
    EXPECT_EQ (strip.label.findColour (juce::Label::textColourId), juce::Colour (0xffffc857));
    EXPECT_FLOAT_EQ (strip.label.getMinimumHorizontalScale(), 0.7f);
    EXPECT_EQ (&strip.label.getLookAndFeel(), &strip.lookAndFeel);
    EXPECT_EQ (strip.hideButton.getBounds(), juce::Rectangle<int> (strip.getWidth() - 55, 5, 50, 30));
    EXPECT_EQ (c.notificationArea.notification.getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_EQ (c.notificationArea.settingsButton.getButtonText(), "Settings...");
    EXPECT_EQ (c.notificationArea.settingsButton.getBounds(), juce::Rectangle<int> (c.getWidth() - 75, 5, 70, 20));

    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), juce::Colours::lightgoldenrodyellow.getARGB());
    EXPECT_EQ (image.getPixelAt (2, 29).getARGB(), juce::Colours::darkgoldenrod.getARGB());
    EXPECT_EQ (image.getPixelAt (2, 32).getARGB(), 0xff2a2724u);
    EXPECT_EQ (image.getPixelAt (2, 69).getARGB(), 0xff4a453fu);
    // The window is shown and the loop pumped so that it has painted before the snapshot is saved.
    f.window->setVisible (true);
    pump (200);
    saveSnapshot (*f.window, "standalone-notices.png");
}

TEST (FilterWindow, ResetGivesANewDefaultProcessorAndKeepsTheAudioRunning)
{
    juce::PropertySet settings;
    // Stores the saved state with the treble at 8.5 under the key the holder reads. A paced device
    // and an active mute are set up as well, so the reset can be checked against both.
    settings.setValue ("filterState", stateWithTreble (8.5f).toBase64Encoding());
    settings.setValue ("shouldMuteInput", true);
    WindowFixture f (settings, true);
    f.holder->openDevices();
    auto* device = f.type->last;
    ASSERT_NE (device, nullptr);
    // Ten blocks show that the device is running with the old processor before the reset.
    ASSERT_TRUE (runBlocks (*device, 10));
    const auto setup = settings.getValue ("audioSetup");

    auto* oldProcessor = f.holder->processor.get();
    auto* oldEditor = f.content().editor.get();
    EXPECT_FLOAT_EQ (paramValue (*oldProcessor, "treble"), 8.5f);

    // Item 4 is "Reset to default state", the fourth entry in the options menu.
    FilterWindow::menuCallback (4, f.window.get());

    EXPECT_FALSE (settings.containsKey ("filterState"));
    auto* p = f.holder->processor.get();
    ASSERT_NE (p, nullptr);
    // A freshly built processor has its treble at 5.0, so this shows the saved state was not
    // loaded again.
    EXPECT_FLOAT_EQ (paramValue (*p, "treble"), 5.0f);
    ASSERT_NE (f.window->content(), nullptr);
    EXPECT_EQ (p->getActiveEditor(), f.content().editor.get());
    EXPECT_NE (f.content().editor.get(), nullptr);
    juce::ignoreUnused (oldEditor);
    EXPECT_EQ (f.holder->player.getCurrentProcessor(), p);
    EXPECT_TRUE ((bool) f.holder->shouldMuteInput.getValue()) << "the mute setting stays";
    EXPECT_EQ (settings.getValue ("audioSetup"), setup) << "and so does the device setup";
    // It is the same device object, so the reset did not reopen the device.
    EXPECT_EQ (f.holder->deviceManager.getCurrentAudioDevice(), device);
    ASSERT_TRUE (runBlocks (*device, 10));
    // The new processor was prepared at the rate of the running device.
    EXPECT_EQ (p->getSampleRate(), device->getCurrentSampleRate()) << "the new processor plays on the open device";
}

// Reset runs before openDevices here: the holder gets a new processor, but the player is given
// none.
TEST (FilterWindow, ResetBeforeTheDevicesOpenLeavesThePlayerEmpty)
{
    juce::PropertySet settings;
    WindowFixture f (settings);
    FilterWindow::menuCallback (4, f.window.get());
    EXPECT_EQ (f.holder->player.getCurrentProcessor(), nullptr);
    EXPECT_NE (f.holder->processor, nullptr);
}

// With no window every item is ignored, and item 0 does nothing even with a window. The saved
// state still being there shows the reset did not run. Item 1 does open the settings dialog, as a
// modal component.
TEST (FilterWindow, MenuChoicesForAGoneWindowOrNoItemDoNothing)
{
    juce::PropertySet settings;
    settings.setValue ("filterState", stateWithTreble (8.5f).toBase64Encoding());
    WindowFixture f (settings);
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int item = 0; item <= 4; ++item)
        FilterWindow::menuCallback (item, nullptr);
    FilterWindow::menuCallback (0, f.window.get());
    pump();
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    EXPECT_TRUE (settings.containsKey ("filterState"));

    FilterWindow::menuCallback (1, f.window.get());
    ASSERT_TRUE (pumpUntil ([&] { return modal->getNumModalComponents() == 1; }));
    EXPECT_EQ (modal->getModalComponent (0)->getName(), "Audio/MIDI Settings");
    modal->cancelAllModalComponents();
    pumpUntil ([&] { return modal->getNumModalComponents() == 0; });
}

TEST (FilterWindow, OptionsButtonOpensTheMenu)
{
    juce::PropertySet settings;
    WindowFixture f (settings);
    f.window->setVisible (true);
    auto& button = f.window->optionsButton;
    EXPECT_EQ (button.getParentComponent(), f.window.get());
    // The button sits in the title bar, 8 px from the left and 6 px down, and is 8 px shorter than
    // the bar. It fires on mouse down.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (8, 6, 60, f.window->getTitleBarHeight() - 8));
    EXPECT_TRUE (button.getTriggeredOnMouseDown());

    auto* modal = juce::ModalComponentManager::getInstance();
    f.window->buttonClicked (&button);
    ASSERT_TRUE (pumpUntil ([&] { return modal->getNumModalComponents() == 1; }));

    juce::StringArray items;
    // Walks the whole component tree under the menu and collects the titles of the components
    // whose accessible role is menu item.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* handler = c.getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
            items.add (handler->getTitle());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*modal->getModalComponent (0));
    EXPECT_EQ (items, juce::StringArray ({ "Audio/MIDI Settings...", "Save current state...", "Load a saved state...",
                                           "Reset to default state" }));
    saveSnapshot (*modal->getModalComponent (0), "standalone-options-menu.png");

    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([&] { return modal->getNumModalComponents() == 0; });
}

// The window's constrainer wraps the editor's own one. It adds the window frame plus the 30 px
// mute strip to the top border, so the limits apply to the editor alone.
TEST (FilterWindow, ConstrainerAppliesTheEditorLimitsInsideFrameAndNotices)
{
    juce::PropertySet settings;
    juce::ComponentBoundsConstrainer limits; // the editor's, whichever editor it is
    limits.setSizeLimits (300, 200, 800, 600);
    WindowFixture f (settings);
    auto& c = f.content();
    f.holder->shouldMuteInput = true;
    ASSERT_TRUE (pumpUntil ([&] { return c.showMute; }));

    c.editor->setResizable (true, false);
    c.editor->setConstrainer (&limits);
    f.window->setResizable (true, false);
    const auto border = f.window->getContentComponentBorder();
    const auto extra = f.window->decoratorConstrainer.getAdditionalBorder();
    EXPECT_EQ (extra.getTop(), border.getTop() + 30);
    EXPECT_EQ (extra.getBottom(), border.getBottom());
    EXPECT_EQ (f.window->decoratorConstrainer.getWrappedConstrainer(), c.editor->getConstrainer());

    // An oversized request clamps the editor to 800 × 600. The window adds the frame, plus the 30
    // px strip on its height.
    f.window->setBoundsConstrained ({ 40, 40, 5000, 5000 });
    pump();
    EXPECT_EQ (c.editor->getWidth(), 800);
    EXPECT_EQ (c.editor->getHeight(), 600);
    EXPECT_EQ (f.window->getHeight(), 600 + 30 + border.getTopAndBottom());
    EXPECT_EQ (f.window->getWidth(), 800 + border.getLeftAndRight());

    // A request that is too small clamps the editor to its minimum of 300 × 200.
    f.window->setBoundsConstrained ({ 40, 40, 10, 10 });
    pump();
    EXPECT_EQ (c.editor->getWidth(), 300);
    EXPECT_EQ (c.editor->getHeight(), 200);
}

// Destroying the window stores its top-left corner. It leaves the stored device setup untouched
// and writes no mute setting.
TEST (FilterWindow, StoresItsPositionWhenDestroyedWithoutTouchingTheDeviceSetup)
{
    juce::PropertySet settings;
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Paced\"/>");
    {
        WindowFixture f (settings);
        f.window->setTopLeftPosition (123, 234);
    }
    EXPECT_EQ (settings.getIntValue ("windowX"), 123);
    EXPECT_EQ (settings.getIntValue ("windowY"), 234);
    EXPECT_EQ (settings.getValue ("audioSetup"), "<DEVICESETUP deviceType=\"Paced\"/>");
    EXPECT_FALSE (settings.containsKey ("shouldMuteInput"));
}

// The window with the real editor stays on the screen: borders dragged change only their own
// side, a drag far off the screen keeps the title bar and a strip of the window on it, and a
// note strip that appears under a window standing on the screen's bottom moves the window up.
TEST (FilterWindow, StaysOnTheScreenWhenResizedMovedOrGrownByANote)
{
    juce::PropertySet settings;
    WindowFixture f (settings);
    auto& w = *f.window;
    auto& c = f.content();
    ASSERT_NE (c.editor, nullptr);
    w.setResizable (true, false);
    w.setVisible (true);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto room = display->userArea;
    auto& limits = w.decoratorConstrainer;

    // Places the window well inside the screen's user area before any resize is tried.
    w.setBounds (200, 100, w.getWidth(), w.getHeight());
    pump();
    const auto start = w.getBounds();

    // The left border 150 px further left: the window widens to the left, nothing else moves.
    limits.setBoundsForComponent (&w, start.withLeft (start.getX() - 150), false, true, false, false);
    EXPECT_EQ (w.getBounds(), start.withLeft (start.getX() - 150));
    // The bottom border up by 100 px: only the bottom moves.
    const auto wide = w.getBounds();
    // The flags are the stretching top, left, bottom and right sides, so this one drags only the
    // bottom.
    limits.setBoundsForComponent (&w, wide.withBottom (wide.getBottom() - 100), false, false, true, false);
    EXPECT_EQ (w.getBounds(), wide.withBottom (wide.getBottom() - 100));
    // No notice strip is showing, so the editor's height is the window's height less the frame.
    EXPECT_EQ (c.editor->getHeight(), wide.getHeight() - 100 - w.getContentComponentBorder().getTopAndBottom());

    // Moved far off each edge: the top stays on the screen, 16 px at the sides and 24 at the bottom.
    struct Move
    {
        int x, y;
    };
    for (const auto& m : { Move { -5000, -5000 }, Move { 5000, 5000 } })
    {
        // With every flag false this is a move rather than a resize. The constrainer keeps the
        // window inside the user area's margins.
        limits.setBoundsForComponent (&w, w.getBounds().withPosition (m.x, m.y), false, false, false, false);
        EXPECT_GE (w.getY(), room.getY()) << m.x << ", " << m.y;
        EXPECT_LE (w.getY(), room.getBottom() - 24);
        EXPECT_GE (w.getRight(), room.getX() + 16);
        EXPECT_LE (w.getX(), room.getRight() - 16);
    }

    // Standing on the bottom of the screen when the note strip appears: it grows upwards.
    w.setBounds (start.withBottomY (room.getBottom()));
    pump();
    const auto before = w.getBounds();
    // With the window's bottom on the screen's bottom, the 40 px strip grows the window upwards.
    // Its bottom stays where it was and its x is unchanged.
    f.holder->deviceNote = "MIDI device \"Keys\" did not answer, so it was skipped.";
    ASSERT_TRUE (pumpUntil ([&] { return c.showDeviceNote; }));
    pump();
    EXPECT_EQ (w.getHeight(), before.getHeight() + 40);
    EXPECT_EQ (w.getBottom(), room.getBottom());
    EXPECT_EQ (w.getX(), before.getX());

    // A window already hanging off the bottom is left where the user put it.
    f.holder->deviceNote = juce::String();
    ASSERT_TRUE (pumpUntil ([&] { return ! c.showDeviceNote; }));
    // Here the window starts 200 px above the screen's bottom; when the strip appears, its top
    // does not move.
    w.setBounds (before.withY (room.getBottom() - 200));
    pump();
    f.holder->deviceNote = "MIDI device \"Pads\" did not answer, so it was skipped.";
    ASSERT_TRUE (pumpUntil ([&] { return c.showDeviceNote; }));
    EXPECT_EQ (w.getY(), room.getBottom() - 200);
}
