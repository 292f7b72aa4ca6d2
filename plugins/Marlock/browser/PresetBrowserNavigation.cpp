// Opening and closing, folders and loads, scrolling, keys, wheel and keyboard focus.
#include "PresetBrowser.h"
#include "processor/PluginProcessor.h"
#include "rk_common/Skin.h"

#include <cmath>

namespace mk
{
// Opening rereads the library, opens the loaded preset's folder if it still exists, scrolls it
// into view and then focuses. focusFirst runs last because it needs the rebuilt, visible rows.
void PresetBrowser::openBrowser()
{
    if (open)
        return;
    open = true;
    step = Step::none;
    // Each opening starts in the width the user last chose with switchWidth.
    width = preferredWidth;
    syncLoadedFromProcessor();

    // One read of the library serves both the choice of the open folder and the re-read.
    readFolders();
    if (loadedName.isNotEmpty() && findFolder (loadedKey()) >= 0)
        openKey = loadedKey();
    settleFolders();

    if (onOpen)
        onOpen();
    ensureLoadedVisible();
    rebuild();
    focusFirst();
}

void PresetBrowser::closeBrowser()
{
    if (! open)
        return;
    // Any step is dropped and the timer stopped before open turns false. The layoutButtons call
    // then hides the rows, keys and sheet controls, because open is false.
    step = Step::none;
    returnToSave = false;
    stopTimer();
    open = false;
    layoutButtons();
    repaintPanel();
    if (onClose)
        onClose();
}

// Returns whether Escape was used: the first press inside a step cancels the step, and the next
// press closes the browser.
bool PresetBrowser::escape()
{
    if (! open)
        return false;
    if (step != Step::none)
        cancelStep();
    else
        closeBrowser();
    return true;
}

void PresetBrowser::toggleFolder (int folderIndex)
{
    if (folderIndex < 0 || folderIndex >= (int) folders.size())
        return;
    const auto k = keyOf (folders[(size_t) folderIndex]);
    // Only narrow mode closes a folder by clicking it again; in wide mode a click always opens it,
    // since its presets fill the right column.
    if (width == Width::narrow && openKey == k)
        openKey.clear();
    else
    {
        openKey = k;
        lastOpenKey = k;
        scroll = 0;
        ensureLoadedVisible();
    }
    rebuild();
    // Rebuilding can move rows, so focus is found again by folder key rather than by index.
    focusEntry (RowKind::folder, k, -1);
}

void PresetBrowser::loadPreset (int folderIndex, int presetIndex)
{
    if (folderIndex < 0 || folderIndex >= (int) folders.size())
        return;
    const auto folder = folders[(size_t) folderIndex];
    if (presetIndex < 0 || presetIndex >= folder.presets.size())
        return;

    returnToSave = false;
    stopStep();

    const auto name = folder.presets[presetIndex];
    // User folders load by index and factory folders by name; a failed load leaves the loaded
    // identity untouched.
    const bool ok = folder.user ? PresetSource::loadUser (processor, folder, presetIndex)
                                : PresetSource::loadFactory (processor, folder.name, name);
    if (! ok)
    {
        // What made it fail (a file made unreadable, say) may leave its folder's stamp as it
        // was: everything is read again.
        listing = {};
        refreshData();
        return;
    }

    // Loose presets record an empty folder name.
    loadedFolder = folder.loose ? juce::String() : folder.diskName;
    loadedName = name;
    loadedUser = folder.user;
    loadedLoose = folder.loose;
    loadedFile = identityFile();
    readIdentity (seenName, seenFolder);
    rebuild();
    focusEntry (RowKind::preset, keyOf (folder), presetIndex);
}

// Works only while the open folder scrolls. Rebuilds only when clampScroll leaves a real change,
// so scrolling past either end costs nothing.
void PresetBrowser::scrollBy (int rows)
{
    if (! hasScroll)
        return;
    const int before = scroll;
    scroll += rows;
    clampScroll();
    if (scroll != before)
        rebuild (width == Width::wide ? 1 : 0);
}

// Moves scroll so the loaded preset in the open folder is inside the preset window; it returns at
// once if that folder holds no loaded preset. Geometry is computed first because the row count
// depends on width and on whether a user preset is loaded.
void PresetBrowser::ensureLoadedVisible()
{
    const int open = openFolderIndex();
    const int r = loadedPreset (open);
    if (r < 0)
        return;

    computeGeometry();
    const int R = geometry.rows;
    const int F = (int) folders.size();
    const int n = folders[(size_t) open].presets.size();
    int A = R;
    if (width == Width::narrow)
    {
        bool anyFactory = false, anyUser = false;
        for (const auto& f : folders)
            (f.user ? anyUser : anyFactory) = true;
        // In narrow mode the folder rows share the list, so each folder takes a row. One more row
        // goes when both factory and user folders exist.
        A = R - F - (anyFactory && anyUser ? 1 : 0);
    }

    // Two rows are kept for the scroll-up and scroll-down rows. For example, 24 rows, 5 folders
    // and both kinds give A = 18 and P = 16.
    const int P = A - 2;
    if (n > A && P >= 1)
    {
        int s0 = scroll;
        // The window is recentred only when the loaded row is outside it. With n = 40, r = 30 and
        // scroll 0, s0 becomes 30 - 8 = 22, inside the limit 40 - 16 = 24, so rows 22 to 37 show.
        if (r < s0 || r >= s0 + P)
            s0 = r - P / 2;
        scroll = juce::jlimit (0, n - P, s0);
        hasScroll = true;
        scrollPage = P;
        scrollTotal = n;
    }
    else
        scroll = 0;
}

bool PresetBrowser::isVisibleRow (int index) const
{
    return index >= 0 && index < (int) rowButtons.size() && index < (int) entries.size()
        && rowButtons[(size_t) index]->isVisible();
}

// Prefers the active preset row, then the active folder row, then the first visible row of any
// kind.
void PresetBrowser::focusFirst()
{
    if (! open)
        return;
    int found = -1;
    for (auto kind : { RowKind::preset, RowKind::folder })
    {
        for (int i = 0; i < (int) entries.size() && found < 0; ++i)
            if (isVisibleRow (i) && entries[(size_t) i].kind == kind && entries[(size_t) i].active)
                found = i;
        if (found >= 0)
            break;
    }
    for (int i = 0; i < (int) entries.size() && found < 0; ++i)
        if (isVisibleRow (i))
            found = i;
    if (found >= 0)
        setFocusIndex (found);
}

// Matches by folder key rather than folder index; a negative presetIndex takes the first row of
// that kind in the folder.
void PresetBrowser::focusEntry (RowKind kind, const juce::String& folderKey, int presetIndex)
{
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& e = entries[(size_t) i];
        if (isVisibleRow (i) && e.kind == kind && e.folder >= 0 && keyOf (folders[(size_t) e.folder]) == folderKey
            && (presetIndex < 0 || e.preset == presetIndex))
        {
            setFocusIndex (i);
            return;
        }
    }
}

void PresetBrowser::setFocusIndex (int index)
{
    if (index < 0 || index >= (int) rowButtons.size())
        return;
    // Remembered so moveFocus can carry on from here when keyboard focus has left the rows.
    lastFocus = index;
    rowButtons[(size_t) index]->grabKeyboardFocus();
}

// Arrow-key movement. Up and Down step through the visible rows of the current column in row
// order, and Left and Right cross columns (wide) or open and close folders (narrow). It does
// nothing past the first or last row.
void PresetBrowser::moveFocus (int delta, bool horizontal)
{
    int c = -1;
    for (int i = 0; i < (int) rowButtons.size() && c < 0; ++i)
        if (rowButtons[(size_t) i]->hasKeyboardFocus (false))
            c = i;
    if (c < 0 && lastFocus >= 0 && lastFocus < (int) entries.size() && lastFocus < (int) rowButtons.size())
        c = lastFocus;
    if (c < 0 || c >= (int) entries.size())
    {
        focusFirst();
        return;
    }
    const auto current = entries[(size_t) c];

    auto firstVisible = [this] (int column, RowKind kind, bool mustBeActive)
    {
        for (int i = 0; i < (int) entries.size(); ++i)
        {
            const auto& e = entries[(size_t) i];
            if (isVisibleRow (i) && e.column == column && e.kind == kind && (e.active || ! mustBeActive))
                return i;
        }
        return -1;
    };

    if (horizontal)
    {
        if (width == Width::wide)
        {
            int target = -1;
            // Right from a folder goes to the active preset in the right column, or else to its
            // first visible preset; Left from a preset goes to the active folder.
            if (current.column == 0 && delta > 0)
            {
                target = firstVisible (1, RowKind::preset, true);
                if (target < 0)
                    target = firstVisible (1, RowKind::preset, false);
            }
            else if (current.column == 1 && delta < 0)
                target = firstVisible (0, RowKind::folder, true);
            if (target >= 0)
                setFocusIndex (target);
        }
        else if (current.kind == RowKind::folder && (delta > 0) != current.expanded)
            toggleFolder (current.folder);
        return;
    }

    std::vector<int> candidates;
    for (int i = 0; i < (int) entries.size(); ++i)
        if (isVisibleRow (i) && entries[(size_t) i].column == current.column && entries[(size_t) i].kind != RowKind::spacer)
            candidates.push_back (i);
    std::stable_sort (candidates.begin(), candidates.end(),
                      [this] (int a, int b) { return entries[(size_t) a].row < entries[(size_t) b].row; });

    const auto place = std::find (candidates.begin(), candidates.end(), c);
    if (place == candidates.end())
        return;
    const int t = (int) (place - candidates.begin()) + delta;
    if (t < 0 || t >= (int) candidates.size())
        return;
    const int target = candidates[(size_t) t];
    const auto targetKind = entries[(size_t) target].kind;

    // Stepping from a preset onto a scroll row scrolls by one row instead, while it can still
    // move. Focus stays on the same row slot, which now shows the next preset.
    if (hasScroll && current.kind == RowKind::preset)
    {
        const bool down = targetKind == RowKind::scrollDown && scroll < scrollTotal - scrollPage;
        const bool up = targetKind == RowKind::scrollUp && scroll > 0;
        if (down || up)
        {
            scroll += down ? 1 : -1;
            clampScroll();
            rebuild (width == Width::wide ? 1 : 0);
            setFocusIndex (c);
            return;
        }
    }
    setFocusIndex (target);
}

void PresetBrowser::switchWidth()
{
    if (! open)
        return;
    if (width == Width::wide)
    {
        // The new width also becomes the preferred width for the next opening, and the owner is
        // told through onWidthChange.
        width = preferredWidth = Width::narrow;
        if (onWidthChange)
            onWidthChange (false);
    }
    else
    {
        width = preferredWidth = Width::wide;
        if (onWidthChange)
            onWidthChange (true);
        // Going wide keeps the open folder as lastOpenKey.
        if (openFolderIndex() >= 0)
            lastOpenKey = openKey;
    }
    // A new folder step opened from the save step ends here too: nothing to return to.
    returnToSave = false;
    stopStep();
    rebuild();
    focusFirst();
}

// Inverse of toScreen: removes the design area's offset, then divides by the scale.
juce::Point<float> PresetBrowser::toDesign (juce::Point<float> p) const
{
    return { (p.x - designArea.getX()) / uiScale, (p.y - designArea.getY()) / uiScale };
}

// While closed only the tab's screen area takes the mouse, so clicks elsewhere reach the
// components underneath.
bool PresetBrowser::hitTest (int x, int y)
{
    return open || toScreenInt (tabDesign()).contains (x, y);
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    if (! open)
        return;
    const auto p = toDesign (e.position);
    const auto& panel = geometry.panel;
    // Clicks inside the panel, or in the strip to its left where the tab and width buttons sit,
    // keep it open; any other click closes it.
    if (panel.contains (p))
        return;
    const auto T = skin.manifest.rect ("presetsTab", { 1122.0f, 96.0f, 30.0f, 150.0f });
    if (p.x >= panel.getX() - T.getWidth() && p.x < panel.getX() && p.y >= T.getY() && p.y < T.getBottom())
        return;
    closeBrowser();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! open)
        return;
    const auto p = toDesign (e.getEventRelativeTo (this).position);
    if (! geometry.panel.contains (p))
        return;

    // Wheel steps become whole rows, at least one, and wheel up (positive deltaY) scrolls up.
    // deltaY 1.0 gives -3, and 0.1 rounds to 0 and so becomes -1.
    const int d = juce::jmax (1, (int) std::nearbyint (3.0f * std::abs (wheel.deltaY))) * (wheel.deltaY > 0 ? -1 : 1);

    if (width == Width::wide)
    {
        if (geometry.columns[0].contains (p))
        {
            const int before = folderScroll;
            folderScroll += d;
            // buildEntries runs before the comparison, so the panel is rebuilt only if
            // folderScroll still differs after it.
            buildEntries();
            if (folderScroll != before)
                rebuild (0);
        }
        else
            scrollBy (d);
        return;
    }

    // In narrow mode the wheel scrolls the presets when the open folder scrolls, otherwise the
    // folder list, never below 0.
    if (hasScroll)
        scrollBy (d);
    else
    {
        folderScroll = juce::jmax (0, folderScroll + d);
        rebuild (0);
    }
}

// Keys other than Escape, the arrows and Page Up and Page Down return false so they pass on to
// other components. Page keys are used even when there is nothing to scroll.
bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (! open)
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
        return escape();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        moveFocus (code == juce::KeyPress::leftKey ? -1 : 1, true);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        moveFocus (code == juce::KeyPress::upKey ? -1 : 1, false);
    else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        if (hasScroll)
            scrollBy (juce::jmax (1, scrollPage - 1) * (code == juce::KeyPress::pageUpKey ? -1 : 1));
    }
    else
        return false;
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PresetBrowser::createAccessibilityHandler()
{
    // The browser reports itself as a group role, so assistive tools present the rows and buttons
    // as its children.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
} // namespace mk
