// Opening, closing, loading and scrolling by mouse, wheel and keys on a window, and where the
// keyboard focus goes after each.
#include "BrowserRig.h"

using namespace browsertest;

namespace
{
struct Calls
{
    int opened = 0, closed = 0;
    juce::Array<bool> widths;

    void attach (Browser& b)
    {
        b.onOpen = [this] { ++opened; };
        b.onClose = [this] { ++closed; };
        b.onWidthChange = [this] (bool wide) { widths.add (wide); };
    }
};

void fill (const TempHome& home, const juce::String& folder, int n)
{
    for (int i = 1; i <= n; ++i)
        home.preset (folder, "TONE " + juce::String (i), (double) i / 10.0);
}
} // namespace

TEST (BrowserNavigation, TabOpensAndClosesAndLoadsByClick)
{
    Rig rig;
    ASSERT_NE (rig.peer(), nullptr);
    Calls calls;
    calls.attach (*rig.browser);
    auto& b = *rig.browser;

    // Closed: a click left of the tab reaches the editor, not the browser.
    rig.click (rig.at (600, 300));
    EXPECT_FALSE (b.open);
    rig.click (*b.tabButton);
    ASSERT_TRUE (b.open);
    EXPECT_EQ (calls.opened, 1);
    EXPECT_EQ (b.tabButton->getTitle(), "Close presets");
    EXPECT_EQ (rig.focusedRow(), 0) << "nothing loaded, no folder open: the first row";

    // Open a factory folder, load its second preset.
    rig.click (rig.row (rig.find (Kind::folder, "RUDE")));
    EXPECT_EQ (b.openKey, "f:RUDE");
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "RUDE"));
    const auto name = MarlockProcessor::listFactoryPresets ("RUDE")[1];
    const float trebleBefore = rig.treble();
    rig.click (rig.row (rig.find (Kind::preset, name)));
    EXPECT_EQ (rig.identity().name, name);
    EXPECT_TRUE (rig.identity().factory);
    EXPECT_NE (rig.treble(), trebleBefore) << "the preset reached the parameters";
    const int loaded = rig.find (Kind::preset, name);
    EXPECT_TRUE (b.entries[(size_t) loaded].active);
    EXPECT_EQ (rig.focusedRow(), loaded);
    EXPECT_EQ (rig.row (loaded).getTitle(), name + ", preset, factory, loaded, in RUDE");
    EXPECT_EQ (rig.row (loaded).getDescription(), "Loads the preset " + name + " from RUDE");

    // Clicks on the strip between the open tab and the width button, and inside the panel, change nothing.
    rig.click (rig.at (880, 212));
    rig.click (rig.at (900, 600));
    EXPECT_TRUE (b.open);

    // A click on the face closes the panel; the editor is told.
    rig.click (rig.at (300, 300));
    EXPECT_FALSE (b.open);
    EXPECT_EQ (calls.closed, 1);
    EXPECT_FALSE (rig.row (0).isVisible());

    // Opening again opens the loaded preset's folder with the focus on it.
    rig.click (*b.tabButton);
    EXPECT_EQ (b.openKey, "f:RUDE");
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::preset, name));
    rig.click (*b.tabButton);
    EXPECT_FALSE (b.open);
    EXPECT_EQ (calls.closed, 2);
}

TEST (BrowserNavigation, OpeningOnAUserPresetInAClosedFolder)
{
    Rig rig;
    fill (rig.home, "Alpha", 40);
    fill (rig.home, "Beta", 3);
    ASSERT_TRUE (rig.processor->loadUserPreset (rig.home.root().getChildFile ("Alpha/TONE 30.marlock")));
    rig.browser->openBrowser();

    // Narrow, user preset loaded: R = 23, A = 23 - 8 - 1 = 14, P = 12; centred: 30 - 1 - 6.
    EXPECT_EQ (rig.browser->openKey, "u:Alpha");
    EXPECT_EQ (rig.browser->scroll, 23);
    const int row = rig.find (Kind::preset, "TONE 30");
    ASSERT_GE (row, 0);
    EXPECT_EQ (rig.focusedRow(), row);

    // Closing keeps the open folder; with nothing loaded it opens again.
    rig.browser->closeBrowser();
    ASSERT_TRUE (rig.processor->deleteUserPreset ("TONE 30", "Alpha"));
    pump();
    rig.browser->openBrowser();
    EXPECT_EQ (rig.browser->openKey, "u:Alpha");
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));
}

TEST (BrowserNavigation, ArrowKeysNarrow)
{
    Rig rig;
    fill (rig.home, "Alpha", 20);
    fill (rig.home, "Beta", 2);
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    ASSERT_EQ (rig.focusedRow(), 0);

    EXPECT_TRUE (rig.key (juce::KeyPress::leftKey)) << "Left on a closed folder: taken, nothing";
    EXPECT_EQ (b.openKey, "");
    rig.key (juce::KeyPress::downKey);
    EXPECT_EQ (rig.focusedRow(), 1);
    rig.key (juce::KeyPress::upKey);
    rig.key (juce::KeyPress::upKey);
    EXPECT_EQ (rig.focusedRow(), 0) << "no row above the first";

    // Down past the factory folders skips the spacer; Right opens Alpha.
    for (int i = 0; i < 6; ++i)
        rig.key (juce::KeyPress::downKey);
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));
    rig.key (juce::KeyPress::rightKey);
    EXPECT_EQ (b.openKey, "u:Alpha");
    EXPECT_TRUE (b.hasScroll);
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));
    rig.key (juce::KeyPress::rightKey);
    EXPECT_EQ (b.openKey, "u:Alpha") << "Right on an open folder: nothing";

    // Down through the scroll-up row onto the presets; at the last shown preset the list moves.
    rig.key (juce::KeyPress::downKey);
    EXPECT_EQ (b.entries[(size_t) rig.focusedRow()].kind, Kind::scrollUp);
    EXPECT_EQ (rig.focusedTitle(), "Scroll up, showing 1-13 OF 20");
    for (int i = 0; i < 13; ++i)
        rig.key (juce::KeyPress::downKey);
    const int lastShown = rig.focusedRow();
    EXPECT_EQ (b.entries[(size_t) lastShown].kind, Kind::preset);
    EXPECT_EQ (b.folders[(size_t) b.entries[(size_t) lastShown].folder].presets[b.entries[(size_t) lastShown].preset], "TONE 13");
    rig.key (juce::KeyPress::downKey);
    EXPECT_EQ (b.scroll, 1);
    EXPECT_EQ (rig.focusedRow(), lastShown) << "the row keeps the focus, showing the next preset";
    EXPECT_EQ (rig.row (lastShown).getTitle(), "TONE 14, preset, in Alpha");
    for (int i = 0; i < 7; ++i)
        rig.key (juce::KeyPress::downKey);
    EXPECT_EQ (b.scroll, 7);
    EXPECT_EQ (b.entries[(size_t) rig.focusedRow()].kind, Kind::scrollDown) << "at the end: onto the scroll row";
    EXPECT_EQ (rig.focusedTitle(), "Scroll down");

    // Return on the scroll-down row at the end of the list changes nothing (the click is async).
    rig.key (juce::KeyPress::returnKey);
    pump();
    EXPECT_EQ (b.scroll, 7);

    // Page Up moves by scrollPage - 1; Left on a preset row does nothing; Left on the open folder closes it.
    rig.key (juce::KeyPress::pageUpKey);
    EXPECT_EQ (b.scroll, 0);
    rig.key (juce::KeyPress::upKey);
    rig.key (juce::KeyPress::upKey);
    EXPECT_EQ (b.entries[(size_t) rig.focusedRow()].kind, Kind::preset);
    rig.key (juce::KeyPress::leftKey);
    EXPECT_EQ (b.openKey, "u:Alpha");
    for (int i = 0; i < 13; ++i)
        rig.key (juce::KeyPress::upKey);
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));
    rig.key (juce::KeyPress::leftKey);
    EXPECT_EQ (b.openKey, "");
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));

    // Return on a folder row opens it; Return on a preset row loads it.
    rig.key (juce::KeyPress::returnKey);
    pump();
    EXPECT_EQ (b.openKey, "u:Alpha");
    rig.key (juce::KeyPress::downKey);
    rig.key (juce::KeyPress::downKey);
    rig.key (juce::KeyPress::returnKey);
    pump();
    EXPECT_EQ (rig.identity().name, "TONE 1");
    EXPECT_NEAR (rig.treble(), 0.1f, 1e-4);
    EXPECT_EQ (rig.focusedTitle(), "TONE 1, preset, loaded, in Alpha");

    // Keys that are not the browser's are not taken; Escape closes it.
    EXPECT_FALSE (rig.key ('x'));
    EXPECT_TRUE (rig.key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (b.open);
    EXPECT_FALSE (b.escape()) << "closed: the editor handles its Escape itself";
}

TEST (BrowserNavigation, ArrowKeysWideAndWidthButton)
{
    Rig rig;
    fill (rig.home, "Alpha", 30);
    rig.home.folder ("Empty");
    Calls calls;
    calls.attach (*rig.browser);
    auto& b = *rig.browser;
    rig.click (*b.tabButton);

    // Narrow, Alpha open; the width button makes the panel wide on the same folder.
    b.toggleFolder (6);
    rig.click (*b.widthButton);
    EXPECT_EQ (b.width, Browser::Width::wide);
    EXPECT_EQ (b.preferredWidth, Browser::Width::wide);
    EXPECT_EQ (calls.widths, juce::Array<bool> { true });
    EXPECT_EQ (b.openKey, "u:Alpha");
    EXPECT_EQ (b.widthButton->getTitle(), "Narrower");
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));
    EXPECT_EQ (rig.row (rig.focusedRow()).getTitle(), "Alpha, folder, 30 presets") << "wide rows carry no \", open\"";

    // Right goes to the first preset shown (none loaded), Left back to the open folder.
    rig.key (juce::KeyPress::rightKey);
    EXPECT_EQ (rig.focusedTitle(), "TONE 1, preset, in Alpha");
    rig.key (juce::KeyPress::rightKey);
    EXPECT_EQ (rig.focusedTitle(), "TONE 1, preset, in Alpha");
    rig.key (juce::KeyPress::leftKey);
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Alpha"));

    // Page Down with a page of 22: 21 rows; the wheel over the presets column scrolls them.
    rig.key (juce::KeyPress::pageDownKey);
    EXPECT_EQ (b.scroll, 8) << "held at n - P";
    rig.wheel (rig.at (1000, 300), 0.5f);
    EXPECT_EQ (b.scroll, 6) << "deltaY 0.5: 2 rows up";
    rig.wheel (rig.at (1000, 300), -0.1f);
    EXPECT_EQ (b.scroll, 7) << "deltaY -0.1: 1 row down";
    rig.wheel (rig.at (1000, 300), 0.0f);
    EXPECT_EQ (b.scroll, 8) << "deltaY 0: 1 row down";
    rig.wheel (rig.at (300, 300), 1.0f);
    EXPECT_EQ (b.scroll, 8) << "outside the panel: nothing";

    // Right from a folder without presets: nothing.
    rig.click (rig.row (rig.find (Kind::folder, "Empty")));
    EXPECT_EQ (b.openKey, "u:Empty");
    rig.key (juce::KeyPress::rightKey);
    EXPECT_EQ (rig.focusedRow(), rig.find (Kind::folder, "Empty"));
    rig.wheel (rig.at (1000, 300), -1.0f);
    EXPECT_EQ (b.scroll, 0) << "a folder that fits does not scroll";

    // Back to narrow: the preferred width follows and is told.
    rig.click (*b.widthButton);
    EXPECT_EQ (b.width, Browser::Width::narrow);
    EXPECT_EQ (calls.widths, (juce::Array<bool> { true, false }));
    rig.key (juce::KeyPress::escapeKey);
    b.preferredWidth = Browser::Width::wide;
    rig.click (*b.tabButton);
    EXPECT_EQ (b.width, Browser::Width::wide);
}

TEST (BrowserNavigation, WheelOverTheFolderColumnAndTheNarrowList)
{
    Rig rig;
    for (int i = 0; i < 20; ++i)
        fill (rig.home, "F" + juce::String (i).paddedLeft ('0', 2), 2);
    auto& b = *rig.browser;
    b.preferredWidth = Browser::Width::wide;
    rig.click (*b.tabButton);

    // 6 + 1 + 20 folder rows in a window of 24: the folder column scrolls by at most 3.
    rig.wheel (rig.at (800, 300), -1.0f);
    EXPECT_EQ (b.folderScroll, 3);
    EXPECT_EQ (rig.shown (Kind::folder)[0], "RUDE");
    rig.wheel (rig.at (800, 300), -1.0f);
    EXPECT_EQ (b.folderScroll, 3);
    rig.wheel (rig.at (800, 300), 1.0f);
    EXPECT_EQ (b.folderScroll, 0);

    // Narrow, nothing open: the whole list scrolls.
    rig.click (*b.widthButton);
    b.toggleFolder (b.openFolderIndex());
    ASSERT_EQ (b.openKey, "");
    rig.wheel (rig.at (1000, 300), -0.4f);
    EXPECT_EQ (b.folderScroll, 1);
    EXPECT_EQ (rig.shown (Kind::folder)[0], "POLITE");
    rig.wheel (rig.at (1000, 300), 2.0f);
    EXPECT_EQ (b.folderScroll, 0);
}

TEST (BrowserNavigation, FailedLoadRereadsTheFolders)
{
    Rig rig;
    rig.home.preset ("Rock", "Gone");
    rig.home.preset ("Rock", "Kept", 8.0);
    rig.browser->openBrowser();
    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    const float treble = rig.treble();
    rig.home.root().getChildFile ("Rock/Gone.marlock").deleteFile();
    rig.click (rig.row (rig.find (Kind::preset, "Gone")));
    EXPECT_EQ (rig.treble(), treble);
    EXPECT_EQ (rig.identity().name, "");
    EXPECT_EQ (rig.shown (Kind::preset), juce::StringArray { "Kept" });
}

TEST (BrowserNavigation, LoadsGoThroughThePresetGate)
{
    Rig rig;
    auto& proc = *rig.processor;
    presettest::PlayingAudio audio (proc);
    audio.waitBlocks (50);
    rig.click (*rig.browser->tabButton);
    rig.click (rig.row (rig.find (Kind::folder, "MEEK")));
    const auto names = MarlockProcessor::listFactoryPresets ("MEEK");

    // By a click and by the Return key.
    for (int i = 0; i < 2; ++i)
    {
        const int generation = proc.stateGeneration;
        audio.silentBlocks = 0;
        audio.counting = true;
        const auto& name = names[i];
        if (i == 0)
            rig.click (rig.row (rig.find (Kind::preset, name)));
        else
        {
            rig.browser->setFocusIndex (rig.find (Kind::preset, name));
            rig.key (juce::KeyPress::returnKey);
            pump();
        }
        EXPECT_EQ (proc.stateGeneration, generation + 1) << "one gated change per load";
        EXPECT_EQ (rig.identity().name, name);
        audio.waitBlocks (40);
        audio.counting = false;
        EXPECT_GE (audio.silentBlocks.load(), 5) << "the 30 ms hold after the change: at least five whole silent blocks";
    }
}
