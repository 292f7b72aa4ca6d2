// The browser's model: folders read from the preset library, the loaded preset, and the rows.
#include "PresetBrowser.h"
#include "processor/PluginProcessor.h"
#include "rk_common/Skin.h"
#include "rkamp/names/Names.h"

namespace mk
{
namespace
{
    // A one-character string of code point 1 that takes the place of a folder name in the key of a
    // loose folder, so keyOf and loadedKey build the same key for it whatever the folder is
    // called.
    const juce::String looseMark = juce::String::charToString ((juce::juce_wchar) 1);

    // The title, description and help of one action key, handed to Button::setTexts.
    struct ButtonTexts
    {
        const char* name;
        const char* description;
        const char* help;
    };

    // The order is the action keys' order: entry i becomes actionKeys[i], whose onClick is wired
    // by index below (save, new folder, rename, delete), the same order as labels.
    const ButtonTexts actionKeyTexts[] = {
        { "Save preset", "Saves the sound as a preset in one of your folders",
          "Opens the save step: type a name, pick one of your folders, then OK. A factory preset is saved as a copy. "
          "Asks once before it replaces a preset of the same name." },
        { "New folder", "Makes a new folder of your own", "Opens a step to name a new folder for your presets." },
        { "Rename preset", "Renames the selected preset of yours",
          "Opens a step to rename the selected preset. Only your own presets can be renamed." },
        { "Delete preset", "Deletes the selected preset of yours",
          "Asks once, then deletes the selected preset. Only your own presets can be deleted." },
    };
}

// Forty-one characters, as many as Glyphs::count.
const char* const PresetBrowser::glyphOrder = "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::array<const char*, 4> PresetBrowser::labels { "SAVE", "NEW FOLDER", "RENAME", "DELETE" };

// Every child but the tab starts hidden. The folders are not read here; only the processor's
// preset identity is taken, so the loaded preset is known before the panel first opens.
PresetBrowser::PresetBrowser (MarlockProcessor& p, const rk::Skin& s)
    : processor (p), skin (s)
{
    glyphs = std::make_unique<Glyphs>();
    slices = std::make_unique<Slices>();

    setTitle ("Preset browser");
    setDescription ("Presets: folders and the presets in them. Opens from the PRESETS tab on the right edge.");
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (false);

    // Shared by the tab and the width button, so both draw at the skin's pixel scale for the
    // graphics context they paint into.
    auto pixelScale = [this] (juce::Graphics& g) { return skin.pixelScale (g); };

    tabButton = std::make_unique<Button> ("Presets");
    tabButton->art = skin.art ("presetsTab");
    tabButton->drawScale = pixelScale;
    tabButton->onClick = [this] { if (open) closeBrowser(); else openBrowser(); };
    addAndMakeVisible (*tabButton);

    widthButton = std::make_unique<Button> ("Wider");
    widthButton->drawScale = pixelScale;
    widthButton->onClick = [this] { switchWidth(); };
    // Hidden until the panel shows it.
    addChildComponent (*widthButton);

    for (const auto& t : actionKeyTexts)
    {
        actionKeys.push_back (std::make_unique<Button> (t.name));
        addChildComponent (*actionKeys.back());
    }
    // Texts are set once every key exists, matched to actionKeyTexts by index.
    for (size_t i = 0; i < actionKeys.size(); ++i)
        actionKeys[i]->setTexts (actionKeyTexts[i].name, actionKeyTexts[i].description, actionKeyTexts[i].help);
    actionKeys[0]->onClick = [this] { pressSaveKey(); };
    actionKeys[1]->onClick = [this] { pressNewFolderKey(); };
    // Pressing RENAME while its own step is up confirms that step instead of starting it again;
    // DELETE below works the same way.
    actionKeys[2]->onClick = [this] { if (step == Step::rename) confirmStep(); else startStep (Step::rename); };
    actionKeys[3]->onClick = [this] { if (step == Step::remove) confirmStep(); else startStep (Step::remove); };

    nameField = std::make_unique<NameField>();
    nameField->setTitle ("Name");
    // Return in the field confirms the current step, just as OK does.
    nameField->onReturn = [this] { confirmStep(); };
    // Only the field's bounds are repainted, because the browser, not the field, draws its text.
    nameField->onChange = [this] { repaint (nameField->getBounds()); };
    addChildComponent (*nameField);

    okButton = std::make_unique<Button> ("OK");
    okButton->onClick = [this] { confirmStep(); };
    cancelButton = std::make_unique<Button> ("Cancel");
    cancelButton->setTexts ("Cancel", "Leaves this step without changing anything", "Closes the step; nothing is saved or changed.");
    cancelButton->onClick = [this] { cancelStep(); };
    addChildComponent (*okButton);
    addChildComponent (*cancelButton);

    // Removed first thing in the destructor, so no callback reaches a browser that is being taken
    // apart.
    processor.addChangeListener (this);

    juce::String name, folder;
    readIdentity (name, folder);
    takeIdentity (name, folder);
}

// The listener is removed and the timer stopped before any member goes, so neither can call into
// freed children; the children are then destroyed explicitly.
PresetBrowser::~PresetBrowser()
{
    processor.removeChangeListener (this);
    stopTimer();
    glyphs.reset();
    slices.reset();
    cancelButton.reset();
    okButton.reset();
    nameField.reset();
    while (! chipButtons.empty())
        chipButtons.pop_back();
    actionKeys.clear();
    rowButtons.clear();
    widthButton.reset();
    tabButton.reset();
}

//==============================================================================
juce::String PresetBrowser::keyOf (const PresetFolder& folder)
{
    // A prefix keeps factory and user folders apart: a user folder on disk as "Leads" gives
    // "u:Leads", and a factory folder of that name gives "f:Leads".
    return (folder.user ? "u:" : "f:") + (folder.loose ? looseMark : folder.diskName);
}

juce::String PresetBrowser::loadedKey() const
{
    // Built the same way as keyOf, from the loaded identity, so findFolder (loadedKey()) finds the
    // loaded preset's folder.
    return (loadedUser ? "u:" : "f:") + (loadedLoose ? looseMark : loadedFolder);
}

int PresetBrowser::findFolder (const juce::String& key) const
{
    // The first folder whose key matches; -1 when none does.
    for (size_t i = 0; i < folders.size(); ++i)
        if (keyOf (folders[i]) == key)
            return (int) i;
    return -1;
}

int PresetBrowser::openFolderIndex() const
{
    // An empty openKey means that no folder is open.
    return openKey.isNotEmpty() ? findFolder (openKey) : -1;
}

int PresetBrowser::loadedPreset (int folderIndex) const
{
    // Also covers the -1 from findFolder, so callers can pass its result straight in.
    if (loadedName.isEmpty() || folderIndex < 0 || folderIndex >= (int) folders.size())
        return -1;
    const auto& f = folders[(size_t) folderIndex];
    if (keyOf (f) != loadedKey())
        return -1;
    // With a known file the lookup is by file, since several files may be listed under one name;
    // otherwise it finds the first preset of that name.
    return loadedFile != juce::File() ? f.files.indexOf (loadedFile) : f.presets.indexOf (loadedName);
}

juce::StringArray PresetBrowser::userFolderNames() const
{
    juce::StringArray names;
    for (const auto& f : folders)
        if (f.user && ! f.loose)
            names.add (f.diskName);
    // With no user folder at all, SAVE still offers one folder name to write into.
    if (names.isEmpty())
        names.add ("MY TONES");
    return names;
}

int PresetBrowser::chosenFolder (const juce::StringArray& names) const
{
    // An exact match wins. Failing that, the case-insensitive indexOf gives the first match:
    // saveFolder "leads" with names {"Leads", "LEADS"} gives 0.
    const int exact = names.indexOf (saveFolder);
    return exact >= 0 ? exact : names.indexOf (saveFolder, true);
}

void PresetBrowser::clampScroll()
{
    // With scrollTotal 20 and scrollPage 11, scroll is held to 0..9; when everything fits, the
    // upper bound is 0.
    scroll = juce::jlimit (0, juce::jmax (0, scrollTotal - scrollPage), scroll);
}

// Each read holds processor.presetLock, the lock under which the processor's identity fields are
// read everywhere here.
void PresetBrowser::readIdentity (juce::String& name, juce::String& folder) const
{
    {
        const juce::ScopedLock sl (processor.presetLock);
        name = processor.presetName;
    }
    const juce::ScopedLock sl (processor.presetLock);
    folder = processor.presetFolder;
}

juce::File PresetBrowser::identityFile() const
{
    const juce::ScopedLock sl (processor.presetLock);
    return processor.presetFile;
}

// Retakes the identity only when the name or folder differs from the pair last taken, which
// seenName and seenFolder hold.
void PresetBrowser::syncLoadedFromProcessor()
{
    juce::String name, folder;
    readIdentity (name, folder);
    if (name != seenName || folder != seenFolder)
        takeIdentity (name, folder);
}

// Records the pair first, so syncLoadedFromProcessor sees no change until the processor's identity
// moves again.
void PresetBrowser::takeIdentity (const juce::String& name, const juce::String& folder)
{
    seenName = name;
    seenFolder = folder;
    if (name.isNotEmpty())
    {
        bool factory;
        {
            const juce::ScopedLock sl (processor.presetLock);
            factory = processor.presetFactory;
            // A factory preset carries no file, so loadedPreset then finds it by name.
            loadedFile = factory ? juce::File() : processor.presetFile;
        }
        // A user preset's file tells its folder by the name on disk; a restored session's
        // folder name is found among those listed when they are read (findLoadedByNames).
        loadedLoose = ! factory && folder.isEmpty();
        // For a user file such as ".../Leads/Crunch", the folder is its parent's name on disk,
        // "Leads"; otherwise it is the folder as the processor gave it.
        loadedFolder = loadedFile != juce::File() && ! loadedLoose ? loadedFile.getParentDirectory().getFileName() : folder;
        loadedName = name;
        loadedUser = ! factory;
    }
    else
    {
        // An empty name clears the whole loaded identity, so no row is marked.
        loadedFolder.clear();
        loadedName.clear();
        loadedUser = loadedLoose = false;
        loadedFile = juce::File();
    }
}

void PresetBrowser::readFolders()
{
    // Only the user folders that changed on disk since the last read are read again.
    folders = PresetSource::factoryFolders();
    // Factory folders come first and user folders after them; buildEntries relies on this order to
    // place the spacer before the first user folder.
    for (auto& f : PresetSource::userFolders (listing))
        folders.push_back (std::move (f));
    // Run after each read, because the names just listed may now match an identity that earlier
    // found nothing.
    findLoadedByNames();
}

void PresetBrowser::findLoadedByNames()
{
    // Only an identity that came without its file (a restored session) and is not listed under
    // its own names. A session keeps the names as shown, each byte that is no character as
    // U+FFFD: the folder is then the first listed that is shown by that name. The version
    // before the framework's UTF-8 mend read each sequence of bytes that is no character as
    // one U+FFFD, where each of its bytes now reads as one, and wrote its names so: the folder
    // and the preset are then the first listed that read the same with each run of U+FFFD as
    // one. A folder of the very key comes first.
    if (loadedName.isEmpty() || loadedFile != juce::File() || loadedPreset (findFolder (loadedKey())) >= 0)
        return;
    // Like keyOf, but uses the shown name instead of the name on disk.
    const auto shownKey = [] (const PresetFolder& folder)
    { return (folder.user ? "u:" : "f:") + (folder.loose ? looseMark : folder.name); };
    const auto same = [] (const juce::String& a, const juce::String& b)
    { return rkamp::sameWithReplacementRunsAsOne (a.toRawUTF8(), b.toRawUTF8()); };
    const auto key = loadedKey();
    // The search goes in order: the exact key first, then a shown name equal to the key, then one
    // that reads the same once runs of U+FFFD are taken as one.
    int f = findFolder (key);
    for (size_t i = 0; f < 0 && i < folders.size(); ++i)
        if (shownKey (folders[i]) == key)
            f = (int) i;
    for (size_t i = 0; f < 0 && i < folders.size(); ++i)
        if (same (shownKey (folders[i]), key))
            f = (int) i;
    if (f < 0)
        return;
    const auto& folder = folders[(size_t) f];
    // The exact name first, then the first that matches by the replacement-run rule.
    int p = folder.presets.indexOf (loadedName);
    for (int i = 0; p < 0 && i < folder.presets.size(); ++i)
        if (same (folder.presets[i], loadedName))
            p = i;
    if (p < 0)
        return;
    // A loose folder's loaded identity keeps its empty folder. Otherwise it takes the disk name,
    // so loadedKey now equals keyOf of this folder.
    if (! folder.loose)
        loadedFolder = folder.diskName;
    // Takes the listed spelling, so that loadedPreset's exact indexOf finds the preset from now
    // on.
    loadedName = folder.presets[p];
}

void PresetBrowser::refreshData()
{
    readFolders();
    settleFolders();
}

void PresetBrowser::settleFolders()
{
    // Keys of folders that are no longer listed are dropped, so no vanished folder stays open or
    // is reopened.
    if (openKey.isNotEmpty() && findFolder (openKey) < 0)
        openKey.clear();
    if (lastOpenKey.isNotEmpty() && findFolder (lastOpenKey) < 0)
        lastOpenKey.clear();

    // A loaded preset that is no longer listed is forgotten, so no row stays marked for it.
    if (loadedName.isNotEmpty() && loadedPreset (findFolder (loadedKey())) < 0)
    {
        loadedFolder.clear();
        loadedName.clear();
        loadedUser = loadedLoose = false;
        loadedFile = juce::File();
    }
    rebuild();
}

void PresetBrowser::rebuild (int scrolledColumn)
{
    computeGeometry();

    // The wide layout always has an open folder: the last one open, else the loaded preset's
    // folder, else the first, which jmax (i, 0) picks when i is -1.
    if (width == Width::wide && ! folders.empty() && openFolderIndex() < 0)
    {
        int i = lastOpenKey.isNotEmpty() ? findFolder (lastOpenKey) : -1;
        if (i < 0 && loadedName.isNotEmpty())
            i = findFolder (loadedKey());
        openKey = keyOf (folders[(size_t) juce::jmax (i, 0)]);
        scroll = 0;
    }

    buildEntries();
    layoutButtons();
    // Repaints only the column that scrolled, when a valid one is given; anything else repaints
    // the whole panel.
    if (scrolledColumn >= 0 && scrolledColumn < geometry.columnCount)
        repaint (toScreenInt (geometry.columns[(size_t) scrolledColumn]));
    else
        repaintPanel();
}

void PresetBrowser::buildEntries()
{
    entries.clear();
    hasScroll = false;
    scrollPage = 0;
    scrollTotal = 0;

    const int R = geometry.rows;
    const int F = (int) folders.size();
    if (F == 0)
        return;

    // U is the index of the first user folder, or F when there is none.
    int U = F;
    for (int i = 0; i < F; ++i)
        if (folders[(size_t) i].user)
        {
            U = i;
            break;
        }
    const int open = openFolderIndex();
    // Only the open folder's presets are listed.
    const int loaded = loadedPreset (open);

    auto isLoaded = [&] (int folder, int preset) { return folder == open && preset == loaded; };
    auto presetEntry = [&] (int folder, int preset, int column, int row)
    {
        Entry e;
        e.kind = RowKind::preset;
        e.column = column;
        e.row = row;
        e.folder = folder;
        e.preset = preset;
        e.active = isLoaded (folder, preset);
        return e;
    };
    auto scrollLabel = [this] (int n)
    {
        // With scroll 0, scrollPage 11 and n 20, this gives "1-11 OF 20".
        return juce::String (scroll + 1) + "-" + juce::String (juce::jmin (scroll + scrollPage, n)) + " OF " + juce::String (n);
    };
    auto startScrolling = [&] (int n, int page)
    {
        hasScroll = true;
        scrollPage = page;
        scrollTotal = n;
        // Keeps the old scroll position where it can, but no further than n - page.
        scroll = juce::jmax (0, juce::jmin (scroll, n - page));
    };
    // The rows of a list L shown through a window of R rows that starts at folderScroll.
    auto showWindow = [&] (std::vector<Entry>& list)
    {
        int start = 0;
        if ((int) list.size() > R)
        {
            // With 30 rows and R 20, the window may start no lower than row 10.
            folderScroll = juce::jmax (0, juce::jmin (folderScroll, (int) list.size() - R));
            start = folderScroll;
        }
        for (int i = start; i < (int) list.size() && i - start < R; ++i)
        {
            auto e = list[(size_t) i];
            e.column = 0;
            e.row = i - start;
            entries.push_back (std::move (e));
        }
    };

    std::vector<Entry> list;
    auto folderEntry = [&] (int i, bool expanded)
    {
        // A blank spacer row separates the factory folders from the user folders, but only when
        // factory folders come before them.
        if (i == U && U > 0)
            list.push_back (Entry {});
        Entry e;
        e.kind = RowKind::folder;
        e.folder = i;
        e.active = i == open;
        // Only the narrow layout passes true, and only the open folder's row shows as expanded.
        e.expanded = expanded && i == open;
        list.push_back (e);
    };

    if (width == Width::narrow)
    {
        for (int i = 0; i < F; ++i)
        {
            folderEntry (i, true);
            if (i != open)
                continue;

            const int n = folders[(size_t) i].presets.size();
            // The rows left for presets: R, less the rows listed so far, less one row for each
            // folder still to come, less the spacer still to come. For example, with R 20, 3 rows
            // listed, i 2, F 6 and U 4, A is 20 - 3 - 3 - 1 = 13.
            const int A = R - (int) list.size() - (F - 1 - i) - (open < U && U < F ? 1 : 0);
            int first = 0, last = 0;
            if (n <= A)
                last = n;
            else if (A >= 3)
            {
                // Two rows go to the up and down scroll rows, so with A 13 and n 30 a page holds
                // 11 presets. Below 3 rows there would be no room for even one preset between
                // them.
                startScrolling (n, A - 2);
                Entry up;
                up.kind = RowKind::scrollUp;
                up.label = scrollLabel (n);
                list.push_back (up);
                first = scroll;
                last = juce::jmin (scroll + scrollPage, n);
            }
            else if (A > 0)
                last = A;

            for (int j = first; j < last; ++j)
                list.push_back (presetEntry (i, j, 0, 0));
            if (hasScroll)
                list.push_back (Entry { RowKind::scrollDown });
        }
        // The whole list goes through the window, so the rows below it can still be reached
        // through folderScroll.
        showWindow (list);
        return;
    }

    // In the wide layout, column 0 lists every folder and column 1 lists the open folder's
    // presets.
    for (int i = 0; i < F; ++i)
        folderEntry (i, false);
    showWindow (list);

    if (open < 0)
        return;
    const int n = folders[(size_t) open].presets.size();
    // Row 0 is the up row and row R-1 the down row, leaving R-2 presets per page: with R 20 and n
    // 30, 18 presets show at a time.
    if (n > R)
    {
        startScrolling (n, R - 2);
        Entry up;
        up.kind = RowKind::scrollUp;
        up.column = 1;
        up.label = scrollLabel (n);
        entries.push_back (up);
        for (int j = scroll; j < juce::jmin (scroll + scrollPage, n); ++j)
            entries.push_back (presetEntry (open, j, 1, j - scroll + 1));
        Entry down;
        down.kind = RowKind::scrollDown;
        down.column = 1;
        down.row = R - 1;
        entries.push_back (down);
    }
    else
    {
        for (int j = 0; j < n; ++j)
            entries.push_back (presetEntry (open, j, 1, j));
    }
}

// The loaded preset is followed whether the panel is open or not; the folders are read again only
// while it is open.
void PresetBrowser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    syncLoadedFromProcessor();
    if (open)
        refreshData();
}
} // namespace mk
