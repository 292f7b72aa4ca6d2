// The panel's worked geometry for both widths, the children's places on screen, and the
// folder chips of the save step.
#include "BrowserRig.h"

#include <algorithm>

using namespace browsertest;

namespace
{
using R = juce::Rectangle<int>;

// These are the integer bounds the component was given, so they compare exactly with the R values
// in these tests.
R bounds (const juce::Component& c)
{
    return c.getBounds();
}

void loadFactory (Rig& rig)
{
    // Loads the first factory preset listed for MEEK. A fatal assert in this void helper returns
    // only from the helper, so the test goes on and its later checks fail instead.
    ASSERT_TRUE (rig.processor->loadFactoryPreset ("MEEK", MarlockProcessor::listFactoryPresets ("MEEK")[0]));
}

void loadUser (Rig& rig)
{
    // Loads the preset that the temporary home makes as Lead in folder Mine. A loaded user preset
    // makes the third and fourth action keys show.
    ASSERT_TRUE (rig.processor->loadUserPreset (rig.home.preset ("Mine", "Lead")));
}
} // namespace

// With a factory preset loaded, the narrow panel has one row of two action keys under a 540-tall
// column of 24 rows.
TEST (BrowserGeometry, NarrowWithAFactoryPresetLoaded)
{
    Rig rig;
    loadFactory (rig);
    auto& b = *rig.browser;

    // Closed, only the tab shows at the right edge, 150 tall from y 96 to 246, and the width
    // switch is hidden.
    EXPECT_EQ (bounds (*b.tabButton), R (1122, 96, 30, 150)) << "closed: the manifest's tab";
    EXPECT_FALSE (b.widthButton->isVisible());

    // Open, the panel spans x 896 to 1146 and y 72 to 690. The column is inset 20 on the left, top
    // and right, and it ends at y 632, which leaves 58 below it for the keys and the bottom
    // margin.
    b.openBrowser();
    EXPECT_EQ (b.geometry.panel, juce::Rectangle<float> (896, 72, 250, 618));
    EXPECT_EQ (b.geometry.columns[0], juce::Rectangle<float> (916, 92, 210, 540));
    EXPECT_EQ (b.geometry.rows, 24);
    // Row 0 sits 6 in from each side of the column and 8 below its top: 916+6 = 922 and 210-12 =
    // 198.
    EXPECT_EQ (bounds (rig.row (0)), R (922, 100, 198, 18));
    // The keys sit 8 below the column (632+8 = 640) and split its 210 width as 102, a 6 gap and
    // 102, ending at 1126.
    EXPECT_EQ (bounds (*b.actionKeys[0]), R (916, 640, 102, 30));
    EXPECT_EQ (bounds (*b.actionKeys[1]), R (1024, 640, 102, 30));
    EXPECT_TRUE (b.actionKeys[0]->isVisible() && b.actionKeys[1]->isVisible());
    EXPECT_FALSE (b.actionKeys[2]->isVisible() || b.actionKeys[3]->isVisible()) << "no user preset loaded";
    // Open, the tab hangs left of the panel (896-30 = 866). It shrinks to 112, so the tab, an 8
    // gap and the 30-tall width switch fill the same 96 to 246 span as the closed tab.
    EXPECT_EQ (bounds (*b.tabButton), R (866, 96, 30, 112));
    EXPECT_EQ (bounds (*b.widthButton), R (866, 216, 30, 30));
    EXPECT_TRUE (b.widthButton->isVisible());

    // The sheet's bottom meets the column's at 632 and the sheet is 148 tall, so it starts at 484.
    // The field is 8 in and 26 down, and OK and Cancel split the inner 194 as 94 + 6 + 94, ending
    // 8 above the sheet's bottom.
    b.startStep (Browser::Step::save);
    EXPECT_EQ (b.geometry.sheet, juce::Rectangle<float> (916, 484, 210, 148));
    EXPECT_EQ (bounds (*b.nameField), R (924, 510, 194, 24));
    EXPECT_EQ (bounds (*b.okButton), R (924, 598, 94, 26));
    EXPECT_EQ (bounds (*b.cancelButton), R (1024, 598, 94, 26));
    EXPECT_TRUE (b.actionKeys[0]->isVisible()) << "the keys stay below the sheet";

    // Rows under the sheet are hidden while it is open.
    for (size_t i = 0; i < b.entries.size(); ++i)
        if (b.entries[i].kind != Kind::spacer)
            EXPECT_EQ (rig.row ((int) i).isVisible(), rig.row ((int) i).designBounds.getBottom() <= 484.0f) << i;
}

// A loaded user preset adds a second key row. The column gives up 22 pixels and one row, while the
// panel grows by 14, because the keys now take 30 + 6 + 30 = 66 against 30.
TEST (BrowserGeometry, NarrowWithAUserPresetLoaded)
{
    Rig rig;
    loadUser (rig);
    auto& b = *rig.browser;
    b.openBrowser();
    EXPECT_EQ (b.geometry.rows, 23);
    EXPECT_EQ (b.geometry.columns[0].getHeight(), 518.0f);
    EXPECT_EQ (b.geometry.panel.getHeight(), 632.0f);
    // The keys start 8 below the column's new bottom at 92+518 = 610, so at 618 and then 618+36 =
    // 654. The panel ends 20 below them, at 72+632 = 704.
    EXPECT_EQ (bounds (*b.actionKeys[0]), R (916, 618, 102, 30));
    EXPECT_EQ (bounds (*b.actionKeys[1]), R (1024, 618, 102, 30));
    EXPECT_EQ (bounds (*b.actionKeys[2]), R (916, 654, 102, 30));
    EXPECT_EQ (bounds (*b.actionKeys[3]), R (1024, 654, 102, 30));
    EXPECT_TRUE (b.actionKeys[2]->isVisible() && b.actionKeys[3]->isVisible());

    // The sheet keeps its 148 height and still meets the column's bottom: 610-148 = 462. The field
    // and buttons move up by the same 22.
    b.startStep (Browser::Step::rename);
    EXPECT_EQ (b.geometry.sheet.getY(), 462.0f);
    EXPECT_EQ (bounds (*b.nameField).getY(), 488);
    EXPECT_EQ (bounds (*b.okButton).getY(), 576);
    EXPECT_EQ (bounds (*b.cancelButton).getY(), 576);
}

// Wide keeps the panel's right edge at 1146 and widens the panel to 440. Column 0 (148 wide) and
// column 1 (244 wide), with an 8 gap, fill x 726 to 1126.
TEST (BrowserGeometry, WidePanel)
{
    Rig rig;
    loadUser (rig);
    auto& b = *rig.browser;
    b.preferredWidth = Browser::Width::wide;
    b.openBrowser();
    EXPECT_EQ (b.geometry.panel, juce::Rectangle<float> (706, 72, 440, 618));
    EXPECT_EQ (b.geometry.columns[0], juce::Rectangle<float> (726, 92, 148, 540));
    EXPECT_EQ (b.geometry.columns[1], juce::Rectangle<float> (882, 92, 244, 540));
    // The four keys are 95 wide at a pitch of 101, that is 95 plus a 6 gap.
    const int keyX[] = { 726, 827, 928, 1029 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (bounds (*b.actionKeys[(size_t) i]), R (keyX[i], 640, 95, 30)) << i;
        EXPECT_TRUE (b.actionKeys[(size_t) i]->isVisible());
    }
    EXPECT_EQ (bounds (*b.tabButton), R (676, 96, 30, 112));
    EXPECT_EQ (bounds (*b.widthButton), R (676, 216, 30, 30));

    // The wide sheet spans both columns at 400 wide, and OK and Cancel split its inner 384 as 189
    // + 6 + 189.
    b.startStep (Browser::Step::save);
    EXPECT_EQ (b.geometry.sheet, juce::Rectangle<float> (726, 484, 400, 148));
    EXPECT_EQ (bounds (*b.nameField), R (734, 510, 384, 24));
    EXPECT_EQ (bounds (*b.okButton), R (734, 598, 189, 26));
    EXPECT_EQ (bounds (*b.cancelButton), R (929, 598, 189, 26));
}

TEST (BrowserGeometry, FractionalScaleCoversTheDrawnShapes)
{
    // Every child covers its design rectangle: left and top rounded down, right and bottom up.
    Rig rig (1.3f);
    rig.browser->openBrowser();
    // At scale 1.3, row 0's design x 922..1120 becomes 1198.6..1456 and y 100..118 becomes
    // 130..153.4. Rounding outward gives 1198..1456 by 130..154.
    EXPECT_EQ (bounds (rig.row (0)), R::leftTopRightBottom (1198, 130, 1456, 154)); // 922..1120 x 100..118
    EXPECT_EQ (bounds (*rig.browser->tabButton), R::leftTopRightBottom (1125, 124, 1165, 271)); // 866..896 x 96..208
    EXPECT_TRUE (rig.browser->hitTest (1130, 130));

    rig.browser->closeBrowser();
    // Closed, the tab's design 1122..1152 by 96..246 scales to 1458.6..1497.6 by 124.8..319.8,
    // which rounds outward to 1458..1498 by 124..320.
    EXPECT_EQ (bounds (*rig.browser->tabButton), R::leftTopRightBottom (1458, 124, 1498, 320));
    EXPECT_TRUE (rig.browser->hitTest (1460, 200));
    EXPECT_FALSE (rig.browser->hitTest (1400, 200)) << "closed: clicks outside the tab reach the editor";
}

// Chip buttons 0 to 7 are folder chips, 8 and 9 page earlier and later, and 10 is + NEW. The cases
// check how many of them fit in each sheet width.
TEST (BrowserGeometry, FolderChips)
{
    struct Case
    {
        bool wide;
        int folders;
        int chips;          // folder chips shown
        bool plusNew, later;
        float laterX;
    };
    // Chips are 70 wide at a pitch of 76. In the 210-wide narrow sheet, two chips end at 8+2*76-6
    // = 154, and a 52-wide + NEW after them would reach 212, so it hides. With LATER, the chips
    // start 24 further right, at 32, so narrow LATER sits at 916+32+2*76 = 1100 and wide LATER at
    // 726+32+4*76 = 1062.
    const Case cases[] = {
        { false, 0, 1, true, false, 0 },    // "MY TONES" and + NEW
        { false, 1, 1, true, false, 0 },
        { false, 2, 2, false, false, 0 },
        { false, 3, 2, false, true, 1100 },
        { true, 4, 4, true, false, 0 },
        { true, 5, 5, false, false, 0 },
        { true, 6, 4, false, true, 1062 },
    };
    for (const auto& c : cases)
    {
        Rig rig (1.0f, false);
        for (int i = 0; i < c.folders; ++i)
            rig.home.folder ("Folder " + juce::String (i + 1));
        auto& b = *rig.browser;
        b.preferredWidth = c.wide ? Browser::Width::wide : Browser::Width::narrow;
        b.openBrowser();
        b.startStep (Browser::Step::save);
        const auto& S = b.geometry.sheet;

        int shown = 0;
        for (int j = 0; j < 8; ++j)
            if (b.chipButtons[(size_t) j]->isVisible())
            {
                const auto r = b.chipButtons[(size_t) j]->designBounds;
                // Each visible chip j must sit in slot j of the row 70 below the sheet's top.
                EXPECT_EQ (r, juce::Rectangle<float> (S.getX() + (c.later ? 32.0f : 8.0f) + (float) j * 76.0f, S.getY() + 70.0f, 70, 18));
                ++shown;
            }
        SCOPED_TRACE (juce::String (c.wide ? "wide " : "narrow ") + juce::String (c.folders) + " folders");
        EXPECT_EQ (shown, c.chips);
        EXPECT_EQ (b.chipButtons[10]->isVisible(), c.plusNew);
        if (c.plusNew)
            EXPECT_EQ (b.chipButtons[10]->designBounds,
                       juce::Rectangle<float> (S.getX() + 8.0f + (float) shown * 76.0f, S.getY() + 70.0f, 52, 18));
        EXPECT_EQ (b.chipButtons[9]->isVisible(), c.later);
        if (c.later)
            EXPECT_EQ (b.chipButtons[9]->designBounds.getX(), c.laterX);
        EXPECT_FALSE (b.chipButtons[8]->isVisible()) << "the first page has nothing earlier";
        // Chip 0 holds the chosen destination: Folder 1, or MY TONES when there are no folders.
        EXPECT_EQ (b.chipButtons[0]->getTitle(),
                   (c.folders == 0 ? juce::String ("MY TONES") : juce::String ("Folder 1")) + ", destination folder, chosen");
    }
}

// The narrow sheet shows two of the five folders per page. LATER and EARLIER move chipFirst only
// while the chosen folder stays on the page.
TEST (BrowserGeometry, ChipPagesKeepTheChosenFolderInView)
{
    Rig rig;
    for (int i = 1; i <= 5; ++i)
        rig.home.folder ("F" + juce::String (i));
    auto& b = *rig.browser;
    b.openBrowser();
    b.startStep (Browser::Step::save);
    EXPECT_EQ (b.saveFolder, "F1");

    // Later while the chosen folder is the first shown: the page stays.
    rig.click (*b.chipButtons[9]);
    // A page starting at F2 would drop the chosen F1, so chipFirst stays 0.
    EXPECT_EQ (b.chipFirst, 0);

    rig.click (*b.chipButtons[1]);
    EXPECT_EQ (b.saveFolder, "F2");
    EXPECT_EQ (b.chipButtons[1]->getTitle(), "F2, destination folder, chosen");
    rig.click (*b.chipButtons[9]);
    // With F2 chosen, the page moves to F2 and F3, so chip 0 now holds F2 and EARLIER shows.
    EXPECT_EQ (b.chipFirst, 1);
    EXPECT_TRUE (b.chipButtons[8]->isVisible());
    EXPECT_EQ (b.chipButtons[0]->getTitle(), "F2, destination folder, chosen");
    rig.click (*b.chipButtons[1]);
    EXPECT_EQ (b.saveFolder, "F3");
    rig.click (*b.chipButtons[9]);
    // The first click moves the page to F3 and F4. The second would drop F3, so chipFirst stays 2.
    rig.click (*b.chipButtons[9]);
    EXPECT_EQ (b.chipFirst, 2) << "F3 stays on the page";
    rig.click (*b.chipButtons[8]);
    EXPECT_EQ (b.chipFirst, 1);
    rig.click (*b.chipButtons[8]);
    EXPECT_EQ (b.chipFirst, 1) << "F3 would leave the page";
}

// Thirty Rock presets overflow the narrow list, which gives the scroll rows tested below. Solo
// checks the singular "1 preset".
TEST (BrowserGeometry, AccessibilityTexts)
{
    Rig rig;
    for (int i = 1; i <= 30; ++i)
        rig.home.preset ("Rock", "Riff " + juce::String (i));
    rig.home.preset ("Solo", "Only");
    auto& b = *rig.browser;
    EXPECT_EQ (b.getTitle(), "Preset browser");
    EXPECT_EQ (b.getDescription(), "Presets: folders and the presets in them. Opens from the PRESETS tab on the right edge.");
    EXPECT_EQ (b.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (b.tabButton->getDescription(), "Opens the preset browser");
    EXPECT_EQ (b.tabButton->getHelpText(),
               "Opens the preset browser over the face. While it is open the tab shows an X that closes it.");

    b.openBrowser();
    EXPECT_EQ (b.tabButton->getHelpText(), "Closes the preset browser. Escape or a click outside the panel does the same.");
    EXPECT_EQ (b.widthButton->getTitle(), "Wider");
    EXPECT_EQ (b.widthButton->getDescription(), "Makes the preset browser wide: folders on the left, their presets on the right");
    // Opens Rock, so its row reads "open" and its presets and scroll rows are listed.
    b.toggleFolder (b.findFolder ("u:Rock"));

    struct Row
    {
        Kind kind;
        const char* name;
        const char* title;
        const char* description;
        const char* help;
    };
    const Row narrow[] = {
        { Kind::folder, "Rock", "Rock, folder, 30 presets, open", "Your folder Rock: 30 presets. Opens or closes it.",
          "Opens this folder and closes the one that was open. Press again to close it. Arrow keys move; Enter opens." },
        { Kind::folder, "Solo", "Solo, folder, 1 preset", "Your folder Solo: 1 preset. Opens or closes it.", nullptr },
        { Kind::folder, "MEEK", "MEEK, folder, 6 presets", "Factory folder MEEK: 6 presets. Opens or closes it.", nullptr },
        { Kind::preset, "Riff 2", "Riff 2, preset, in Rock", "Loads the preset Riff 2 from Rock",
          "Loads this preset at once (the sound dips for a moment). Arrow keys move; Enter loads." },
    };
    for (const auto& r : narrow)
    {
        const int i = rig.find (r.kind, r.name);
        ASSERT_GE (i, 0) << r.name;
        EXPECT_EQ (rig.row (i).getTitle(), r.title);
        EXPECT_EQ (rig.row (i).getDescription(), r.description);
        if (r.help != nullptr)
            EXPECT_EQ (rig.row (i).getHelpText(), r.help);
    }
    // This is the position of the first scroll-up entry, passed to rig.row as its index. Its title
    // repeats that entry's range label.
    const int up = (int) (std::find_if (b.entries.begin(), b.entries.end(), [] (auto& e) { return e.kind == Kind::scrollUp; }) - b.entries.begin());
    const int down = (int) (std::find_if (b.entries.begin(), b.entries.end(), [] (auto& e) { return e.kind == Kind::scrollDown; }) - b.entries.begin());
    EXPECT_EQ (rig.row (up).getTitle(), "Scroll up, showing " + b.entries[(size_t) up].label);
    EXPECT_EQ (rig.row (up).getHelpText(), "Shows earlier presets in this folder. The Up arrow key and the mouse wheel do the same.");
    EXPECT_EQ (rig.row (down).getTitle(), "Scroll down");
    EXPECT_EQ (rig.row (down).getDescription(), "Scrolls the list down");

    // In the wide panel a folder row shows its presets in the right column instead of opening
    // under its name, so its title loses "open".
    b.switchWidth();
    const int rock = rig.find (Kind::folder, "Rock");
    EXPECT_EQ (rig.row (rock).getTitle(), "Rock, folder, 30 presets");
    EXPECT_EQ (rig.row (rock).getDescription(), "Your folder Rock: 30 presets. Shows its presets on the right.");
    EXPECT_EQ (rig.row (rock).getHelpText(), "Shows this folder's presets on the right. Arrow keys move; Right goes to its presets.");
    EXPECT_EQ (b.widthButton->getHelpText(), "Switches to the narrow list, one column with the open folder under its name. "
                                              "The width is remembered for the next time it opens.");

    // Keys and the sheet's controls.
    EXPECT_EQ (b.actionKeys[0]->getDescription(), "Saves the sound as a preset in one of your folders");
    EXPECT_EQ (b.actionKeys[1]->getHelpText(), "Opens a step to name a new folder for your presets.");
    EXPECT_EQ (b.actionKeys[2]->getDescription(), "Renames the selected preset of yours");
    EXPECT_EQ (b.actionKeys[3]->getHelpText(), "Asks once, then deletes the selected preset. Only your own presets can be deleted.");
    b.startStep (Browser::Step::newFolder);
    EXPECT_EQ (b.nameField->getDescription(), "Type a name, then press Enter or OK");
    EXPECT_EQ (b.nameField->getHelpText(), "Type the name. Enter confirms; Escape leaves this step without changing anything. "
                                           "Names are shown in capitals.");
    // The OK button's description names the current step, here New folder.
    EXPECT_EQ (b.okButton->getDescription(), "Confirms: New folder");
    EXPECT_EQ (b.okButton->getHelpText(), "Confirms this step. Enter does the same.");
    EXPECT_EQ (b.cancelButton->getDescription(), "Leaves this step without changing anything");
    EXPECT_EQ (b.cancelButton->getHelpText(), "Closes the step; nothing is saved or changed.");
    b.cancelStep();
    b.startStep (Browser::Step::save);
    // In the save step, chip 0 reads Rock, the first user folder listed, and chip 10 opens the new
    // folder step.
    EXPECT_EQ (b.chipButtons[0]->getDescription(), "Saves into the folder Rock");
    EXPECT_EQ (b.chipButtons[10]->getTitle(), "New folder, destination");
    EXPECT_EQ (b.chipButtons[10]->getHelpText(), "Opens the new folder step, then comes back here with the name you typed kept.");
}
