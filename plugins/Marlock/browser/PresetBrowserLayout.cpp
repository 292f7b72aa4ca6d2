// The panel's geometry in design pixels and the places, visibility and texts of the children.
#include "PresetBrowser.h"
#include "processor/PluginProcessor.h"
#include "rk_common/ArtImage.h"
#include "rk_common/Skin.h"
#include "rkamp/names/Names.h"

#include <cmath>
#include <limits>

namespace mk
{
namespace
{
    // Design-pixel place of the presets tab, used when the skin manifest has no "presetsTab" rect;
    // mouseDown repeats these numbers inline.
    const juce::Rectangle<float> tabFallback { 1122.0f, 96.0f, 30.0f, 150.0f };
    const juce::Colour focusRing (0xfffae2a4);

    // Clamps to the int range before the cast, because casting an out-of-range double to int is
    // undefined behaviour. A huge rectangle then gives INT_MAX instead of a garbage coordinate.
    int saturate (double v)
    {
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
    }

    // Gives a counted noun for labels: 1 gives "1 preset", while 0 and 2 give "0 presets" and "2
    // presets".
    juce::String presetCount (int n)
    {
        return juce::String (n) + (n == 1 ? " preset" : " presets");
    }
}

//==============================================================================
PresetBrowser::Button::Button (const juce::String& name) : juce::Button (name)
{
    setButtonText (name);
    setTitle (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A mouse click does not take keyboard focus, but arrow-key navigation through
    // grabKeyboardFocus and tabbing still can, so the focus ring shows only for keyboard use.
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
}

PresetBrowser::Button::~Button() = default;

void PresetBrowser::Button::setTexts (const juce::String& title, const juce::String& description, const juce::String& help)
{
    setTitle (title);
    setDescription (description);
    setHelpText (help);
}

void PresetBrowser::Button::focusGained (FocusChangeType)
{
    repaint();
    // Also repaints the parent over this button's area, so anything the parent draws under the
    // button is refreshed with the new focus state.
    if (auto* p = getParentComponent())
        p->repaint (getBounds());
}

void PresetBrowser::Button::focusLost (FocusChangeType)
{
    repaint();
}

// Draws the skin art stretched to the button's bounds, scaled by drawScale when one is set and by
// 1 otherwise, then adds the focus ring on top.
void PresetBrowser::Button::paintButton (juce::Graphics& g, bool, bool)
{
    if (art != nullptr)
        art->draw (g, getLocalBounds().toFloat(), drawScale ? drawScale (g) : 1.0f,
                   juce::RectanglePlacement::stretchToFit);
    if (hasKeyboardFocus (false))
    {
        const auto r = getLocalBounds().toFloat();
        g.setColour (focusRing.withAlpha (0.9f));
        // The ring is inset by 1 px so its 1.5 px stroke stays inside the bounds, and jmax keeps
        // the size from going negative on buttons narrower than 2 px.
        g.drawRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                                juce::jmax (0.0f, r.getHeight() - 2.0f), 3.0f, 1.5f);
    }
}

//==============================================================================
void PresetBrowser::setDesignArea (juce::Rectangle<float> area, float scale)
{
    designArea = area;
    uiScale = scale;
    layoutButtons();
    repaintPanel();
}

void PresetBrowser::resized()
{
    layoutButtons();
}

// Maps design pixels to component pixels: scale first, then offset by the design area's origin.
// For example, x = 100 at scale 2 with the area at x 10 gives 210.
juce::Rectangle<float> PresetBrowser::toScreen (juce::Rectangle<float> r) const
{
    return { r.getX() * uiScale + designArea.getX(), r.getY() * uiScale + designArea.getY(),
             r.getWidth() * uiScale, r.getHeight() * uiScale };
}

// Rounds outward, taking the floor of the left and top and the ceiling of the right and bottom, so
// the int rectangle always covers the float one. For example, x 10.3 and width 5.4 give left 10
// and right 16, so width 6.
juce::Rectangle<int> PresetBrowser::toScreenInt (juce::Rectangle<float> r) const
{
    const auto s = toScreen (r);
    const int x0 = saturate (std::floor ((double) s.getX()));
    const int y0 = saturate (std::floor ((double) s.getY()));
    const int x1 = saturate (std::ceil ((double) s.getRight()));
    const int y1 = saturate (std::ceil ((double) s.getBottom()));
    return juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1, y1);
}

// While the browser is open the tab moves to hug the panel's left edge, at the same y and width;
// when closed it stays where the manifest puts it.
juce::Rectangle<float> PresetBrowser::tabDesign() const
{
    auto t = skin.manifest.rect ("presetsTab", tabFallback);
    if (open)
        t.setX (geometry.panel.getX() - t.getWidth());
    return t;
}

// Counts how many 22 px rows fit once the key band is taken off. For keyBand 30 that is floor(548
// / 22) = 24 rows, and for keyBand 66 it is floor(512 / 22) = 23.
int PresetBrowser::rowsFor (float keyBand)
{
    return (int) std::floor ((590.0f - keyBand - 12.0f) / 22.0f);
}

void PresetBrowser::computeGeometry()
{
    const bool wide = width == Width::wide;
    // The x comes from the manifest rect with a fallback, but the width is fixed by the width
    // mode, and the panel's y is always 72.
    const auto r = skin.manifest.rect (wide ? "presetsBrowserWide" : "presetsBrowserNarrow",
                                       { wide ? 706.0f : 896.0f, 72.0f, wide ? 440.0f : 250.0f, 618.0f });
    const float x = r.getX();
    const float w = wide ? 440.0f : 250.0f;

    auto& g = geometry;
    // Only the narrow mode with a user preset loaded gets the taller band. Its 66 px fits the two
    // rows of keys that layoutButtons stacks 36 px apart, while 30 px fits a single row.
    g.keysBand = ! wide && userPresetLoaded() ? 66.0f : 30.0f;
    g.rows = rowsFor (g.keysBand);
    // Rows are rounded down to whole rows, so the panel height follows the key band. With 24 rows
    // the list is 540 high and the panel 540 + 48 + 30 = 618; with 23 rows it is 518 and 632.
    const float listHeight = (float) g.rows * 22.0f + 12.0f;
    g.panel = { x, 72.0f, w, listHeight + 48.0f + g.keysBand };
    g.columnCount = wide ? 2 : 1;
    if (wide)
    {
        g.columns[0] = { x + 20.0f, 92.0f, 148.0f, listHeight };
        g.columns[1] = { x + 176.0f, 92.0f, w - 196.0f, listHeight };
    }
    else
    {
        g.columns[0] = { x + 20.0f, 92.0f, w - 40.0f, listHeight };
        g.columns[1] = {};
    }
    // The keys start 8 px below the list.
    g.keysTop = 92.0f + listHeight + 8.0f;
    // The step sheet covers the bottom 148 px of the list area. With a 540 list it spans y 484 to
    // 632, and rows under it are hidden by layoutRows.
    g.sheet = { x + 20.0f, 92.0f + listHeight - 148.0f, w - 40.0f, 148.0f };
}

//==============================================================================
void PresetBrowser::layoutButtons()
{
    const auto T = skin.manifest.rect ("presetsTab", tabFallback);
    const auto& panel = geometry.panel;

    if (! open)
    {
        tabButton->setBounds (toScreenInt (T));
        tabButton->art = skin.art ("presetsTab");
        tabButton->setTexts ("Presets", "Opens the preset browser",
                             "Opens the preset browser over the face. While it is open the tab shows an X that closes it.");
        widthButton->setVisible (false);
    }
    else
    {
        // Open: the tab becomes a 112-high close button left of the panel, and the square width
        // toggle sits 120 below the tab's top in the same strip.
        tabButton->setBounds (toScreenInt ({ panel.getX() - T.getWidth(), T.getY(), T.getWidth(), 112.0f }));
        tabButton->art = skin.art ("presetsTabX");
        tabButton->setTexts ("Close presets", "Closes the preset browser",
                             "Closes the preset browser. Escape or a click outside the panel does the same.");
        widthButton->designBounds = { panel.getX() - T.getWidth(), T.getY() + 120.0f, T.getWidth(), T.getWidth() };
        widthButton->setBounds (toScreenInt (widthButton->designBounds));
        const bool wide = width == Width::wide;
        widthButton->art = skin.art (wide ? "presetsChevronR" : "presetsChevronL");
        if (wide)
            widthButton->setTexts ("Narrower", "Makes the preset browser narrow: one column of folders",
                                   "Switches to the narrow list, one column with the open folder under its name. "
                                   "The width is remembered for the next time it opens.");
        else
            widthButton->setTexts ("Wider", "Makes the preset browser wide: folders on the left, their presets on the right",
                                   "Switches to the wide browser, folders on the left and the open folder's presets on the right. "
                                   "The width is remembered for the next time it opens.");
        widthButton->setVisible (true);
    }
    tabButton->repaint();

    // Each child is shown or hidden once: hiding a focused child would take its focus away.
    const bool sheet = open && step != Step::none;
    okButton->setVisible (sheet);
    cancelButton->setVisible (sheet);
    nameField->setVisible (sheet && (step == Step::save || step == Step::newFolder || step == Step::rename));
    // During the save step layoutChips decides per chip, so the chips are only blanket-hidden
    // outside it.
    if (! (sheet && step == Step::save))
        for (auto& c : chipButtons)
            c->setVisible (false);

    if (! open)
    {
        for (auto& k : actionKeys)
            k->setVisible (false);
        for (auto& b : rowButtons)
            b->setVisible (false);
        // When closed, the row and key buttons are hidden and nothing else is placed.
        return;
    }

    layoutRows();

    const bool wide = width == Width::wide;
    // Key width splits the panel after margins and 6 px gaps. Wide 440 gives floor(382 / 4) = 95
    // for four keys in a row; narrow 250 gives floor(204 / 2) = 102 for a 2 by 2 grid.
    const float kw = wide ? std::floor ((panel.getWidth() - 58.0f) / 4.0f) : std::floor ((panel.getWidth() - 46.0f) / 2.0f);
    for (int i = 0; i < 4; ++i)
    {
        auto& key = *actionKeys[(size_t) i];
        key.designBounds = wide ? juce::Rectangle<float> { panel.getX() + 20.0f + (float) i * (kw + 6.0f), geometry.keysTop, kw, 30.0f }
                                : juce::Rectangle<float> { panel.getX() + 20.0f + (float) (i % 2) * (kw + 6.0f),
                                                           geometry.keysTop + (float) (i / 2) * 36.0f, kw, 30.0f };
        key.setBounds (toScreenInt (key.designBounds));
        // The third and fourth keys appear only when a user preset is loaded, which in narrow mode
        // matches the second key row that the taller keysBand makes room for.
        key.setVisible (i < 2 || userPresetLoaded());
    }

    if (step != Step::none)
        layoutSheet();
}

// Grows rowButtons to at least one per entry and never shrinks it; surplus buttons and spacer
// entries stay hidden. It then places each row in its entry's column and labels it by kind.
void PresetBrowser::layoutRows()
{
    while (rowButtons.size() < entries.size())
    {
        const int index = (int) rowButtons.size();
        rowButtons.push_back (std::make_unique<Button> ("row"));
        auto& b = *rowButtons.back();
        // The lambda captures the index, not the entry, so a click reads whatever entry holds that
        // slot now. The bounds check covers entries having shrunk since the button was made.
        b.onClick = [this, index]
        {
            if (index >= (int) entries.size())
                return;
            const auto e = entries[(size_t) index];
            if (e.kind == RowKind::folder)
                toggleFolder (e.folder);
            else if (e.kind == RowKind::preset)
                loadPreset (e.folder, e.preset);
            else if ((e.kind == RowKind::scrollUp || e.kind == RowKind::scrollDown) && hasScroll)
                scrollBy (juce::jmax (1, scrollPage - 1) * (e.kind == RowKind::scrollUp ? -1 : 1));
        };
        addChildComponent (b);
    }

    const bool narrow = width == Width::narrow;
    for (size_t i = 0; i < rowButtons.size(); ++i)
    {
        auto& b = *rowButtons[i];
        if (i >= entries.size() || entries[i].kind == RowKind::spacer)
        {
            b.setVisible (false);
            continue;
        }
        const auto& e = entries[i];
        const auto& c = geometry.columns[(size_t) e.column];
        // Rows sit 22 apart starting 8 below the column top, 18 high with 6 px side insets,
        // leaving a 4 px gap between rows.
        b.designBounds = { c.getX() + 6.0f, c.getY() + 8.0f + (float) e.row * 22.0f, c.getWidth() - 12.0f, 18.0f };
        b.setBounds (toScreenInt (b.designBounds));
        // While a step sheet is open, rows it overlaps are hidden so they can neither be clicked
        // nor focused under it.
        b.setVisible (step == Step::none || ! b.designBounds.intersects (geometry.sheet));

        if (e.kind == RowKind::folder)
        {
            const auto& f = folders[(size_t) e.folder];
            const int n = f.presets.size();
            b.setTexts (f.name + ", folder, " + presetCount (n) + (e.expanded ? ", open" : ""),
                        (f.user ? "Your folder " : "Factory folder ") + f.name + ": " + presetCount (n)
                            + (narrow ? ". Opens or closes it." : ". Shows its presets on the right."),
                        narrow ? "Opens this folder and closes the one that was open. Press again to close it. "
                                 "Arrow keys move; Enter opens."
                               : "Shows this folder's presets on the right. Arrow keys move; Right goes to its presets.");
        }
        else if (e.kind == RowKind::preset)
        {
            const auto& f = folders[(size_t) e.folder];
            const auto name = f.presets[e.preset];
            b.setTexts (name + ", preset" + (f.user ? "" : ", factory") + (e.active ? ", loaded" : "") + ", in " + f.name,
                        "Loads the preset " + name + " from " + f.name,
                        "Loads this preset at once (the sound dips for a moment). Arrow keys move; Enter loads.");
        }
        else if (e.kind == RowKind::scrollUp)
            b.setTexts ("Scroll up, showing " + e.label, "Scrolls the list up",
                        "Shows earlier presets in this folder. The Up arrow key and the mouse wheel do the same.");
        else
            b.setTexts ("Scroll down", "Scrolls the list down",
                        "Shows later presets in this folder. The Down arrow key and the mouse wheel do the same.");
    }
}

// Places the name field, OK and Cancel inside the sheet, and chooses the OK label by step. Only
// the save step adds the folder chips.
void PresetBrowser::layoutSheet()
{
    const auto& S = geometry.sheet;
    nameField->setBounds (toScreenInt ({ S.getX() + 8.0f, S.getY() + 26.0f, S.getWidth() - 16.0f, 24.0f }));

    // Two buttons with 8 px margins and a 6 px gap. For a sheet 210 wide, bw = floor(188 / 2) =
    // 94, with Cancel at +108 and its right edge 8 px from the sheet's edge.
    const float bw = std::floor ((S.getWidth() - 22.0f) / 2.0f);
    okButton->designBounds = { S.getX() + 8.0f, S.getY() + 114.0f, bw, 26.0f };
    cancelButton->designBounds = { S.getX() + 8.0f + bw + 6.0f, S.getY() + 114.0f, bw, 26.0f };
    okButton->setBounds (toScreenInt (okButton->designBounds));
    cancelButton->setBounds (toScreenInt (cancelButton->designBounds));

    if (step == Step::remove)
        okButton->setTexts ("Delete", "Deletes " + loadedName, "Deletes the selected preset for good.");
    else if (step == Step::replace)
        okButton->setTexts ("Replace", "Replaces the preset of that name",
                            "A preset of that name is in that folder already. This replaces it.");
    else
        okButton->setTexts ("OK", juce::String ("Confirms: ") + (step == Step::save ? "Save" : step == Step::newFolder ? "New folder" : "Rename"),
                            "Confirms this step. Enter does the same.");

    if (step == Step::save)
        layoutChips();
}

// Chip slots are fixed: 0 to 7 are folder chips, 8 and 9 page earlier and later, and 10 is the
// new-folder chip. All 11 are made on first use.
void PresetBrowser::layoutChips()
{
    while (chipButtons.size() < 11)
    {
        const int index = (int) chipButtons.size();
        const char* name = index == 8 ? "Earlier folders" : index == 9 ? "Later folders" : index == 10 ? "+ NEW" : "chip";
        chipButtons.push_back (std::make_unique<Button> (name));
        auto& b = *chipButtons.back();
        if (index < 8)
            b.onClick = [this, index]
            {
                const auto names = userFolderNames();
                // The chip's visible position plus chipFirst gives the folder, capped at the last
                // name in case the list shrank since layout.
                saveFolder = names[juce::jmin (index + chipFirst, names.size() - 1)];
                setHint ({});
                layoutButtons();
                repaintPanel();
            };
        else if (index < 10)
            b.onClick = [this, index]
            {
                // Pages by one folder, never below 0; layoutChips clamps the upper end on the
                // relayout that follows.
                chipFirst = juce::jmax (0, chipFirst + (index == 8 ? -1 : 1));
                layoutButtons();
                repaintPanel();
            };
        else
            b.onClick = [this] { openNewFolderFromSave(); };
        addChildComponent (b);
    }

    const auto& S = geometry.sheet;
    const auto names = userFolderNames();
    const int n = names.size();
    const float avail = S.getWidth() - 16.0f;
    // Chips take 76 px each, 70 wide plus a 6 gap, with no gap after the last. For avail 194,
    // three folders need 222 and are paged, while two need 146 and are not.
    const bool paged = (float) n * 76.0f - 6.0f > avail;
    // When paged, 42 px go to the arrow chips. For avail 194 that leaves floor(152 / 76) = 2
    // folders per page, and never fewer than 1.
    const int perPage = paged ? juce::jmax (1, (int) std::floor ((avail - 42.0f) / 76.0f)) : n;

    const int into = chosenFolder (names);
    const int chosen = juce::jmax (0, into);
    // The window start is clamped to the valid range, then slid so the chosen folder is on the
    // page. With 6 folders, 2 per page and chosen 4, first becomes 4 - 2 + 1 = 3, showing folders
    // 3 and 4. A negative chosenFolder result counts as folder 0.
    int first = juce::jlimit (0, juce::jmax (0, n - perPage), chipFirst);
    if (first > chosen)
        first = chosen;
    if (first + perPage <= chosen)
        first = chosen - perPage + 1;
    chipFirst = first;

    const float y = S.getY() + 70.0f;
    // Visibility is collected here and applied once at the end, so a focused chip is not hidden
    // and shown again within one layout.
    std::array<bool, 11> shownChips {};
    auto place = [this, &shownChips] (size_t index, juce::Rectangle<float> r)
    {
        auto& b = *chipButtons[index];
        b.designBounds = r;
        b.setBounds (toScreenInt (r));
        shownChips[index] = true;
    };

    if (paged && chipFirst > 0)
    {
        place (8, { S.getX() + 8.0f, y, 18.0f, 18.0f });
        chipButtons[8]->setTexts ("Earlier folders", "Shows the folders before these", "Moves the folder chips left.");
    }
    // When paged, the folder chips start after the 18 px earlier-arrow plus a gap.
    const float x0 = S.getX() + (paged ? 32.0f : 8.0f);
    int shown = 0;
    // Shows at most 8 folder chips, however large perPage is, because only 8 slots exist.
    for (int j = 0; j < 8 && first + j < juce::jmin (first + perPage, n); ++j, ++shown)
    {
        const auto name = rkamp::keptFileName (names[first + j]);
        place ((size_t) j, { x0 + (float) j * 76.0f, y, 70.0f, 18.0f });
        chipButtons[(size_t) j]->setTexts (name + ", destination folder" + (first + j == into ? ", chosen" : ""),
                                           "Saves into the folder " + name, "Chooses the folder this preset is saved into.");
    }
    const float after = x0 + (float) shown * 76.0f;
    if (paged)
    {
        if (chipFirst + perPage < n)
        {
            place (9, { after, y, 18.0f, 18.0f });
            chipButtons[9]->setTexts ("Later folders", "Shows the folders after these", "Moves the folder chips right.");
        }
    }
    else if (after + 52.0f <= S.getX() + 8.0f + avail + 0.01f)
    {
        place (10, { after, y, 52.0f, 18.0f });
        chipButtons[10]->setTexts ("New folder, destination", "Makes a new folder and saves into it",
                                   "Opens the new folder step, then comes back here with the name you typed kept.");
    }
    for (size_t i = 0; i < chipButtons.size(); ++i)
        chipButtons[i]->setVisible (shownChips[i]);
}
} // namespace mk
