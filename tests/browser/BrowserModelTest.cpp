// The browser's folders and rows on a real preset library in a temporary HOME: factory and
// user folders, LOOSE, the loaded preset, and the rows of the narrow and the wide panel.
#include "BrowserRig.h"
#include "DirReads.h"
#include "LongResponse.h"

using namespace browsertest;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
const juce::StringArray factory { "MEEK", "POLITE", "CHEEKY", "RUDE", "FERAL", "ELSEWHERE" };

juce::StringArray folderNames (const Browser& b)
{
    juce::StringArray s;
    for (const auto& f : b.folders)
        s.add (f.name);
    return s;
}

void fill (const TempHome& home, const juce::String& folder, int n)
{
    for (int i = 1; i <= n; ++i)
        home.preset (folder, "TONE " + juce::String (i));
}

// The folders opened while f runs and the messages it posts are handled.
long folderReads (const std::function<void()>& f)
{
    dirreads::Scope scope;
    f();
    pump();
    return scope.counts().opened;
}

// Changes made here as if made a while ago, each at a time of its own, so that no folder is
// read again only because it changed just before it was read.
struct Ageing
{
    juce::Time past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    void operator() (const juce::File& d)
    {
        past += juce::RelativeTime::seconds (1);
        ASSERT_TRUE (d.setLastModificationTime (past)) << d.getFullPathName();
    }
};
} // namespace

TEST (BrowserModel, FoldersSpacerAndLoose)
{
    {
        Rig rig;
        rig.browser->openBrowser();
        EXPECT_EQ (folderNames (*rig.browser), factory);
        EXPECT_EQ (rig.shown (Kind::spacer).size(), 0) << "no user folder: no spacer";
        EXPECT_EQ (rig.browser->userFolderNames(), juce::StringArray { "MY TONES" });
    }
    {
        Rig rig;
        rig.home.preset ({}, "Root One");
        rig.browser->openBrowser();
        auto names = factory;
        names.add ("LOOSE");
        EXPECT_EQ (folderNames (*rig.browser), names);
        ASSERT_EQ (rig.browser->entries[6].kind, Kind::spacer) << "the spacer comes before the first user folder";
        EXPECT_EQ (rig.browser->entries[7].kind, Kind::folder);
    }
    {
        // A user folder called LOOSE beside loose presets: two LOOSE rows with their own keys.
        Rig rig;
        rig.home.preset ("LOOSE", "In Folder");
        rig.home.preset ("Rock", "Riff 10");
        rig.home.preset ("Rock", "Riff 2");
        rig.home.preset ({}, "Root One");
        rig.home.folder (".hidden");
        rig.home.folder ("meek");
        rig.browser->openBrowser();
        auto names = factory;
        names.addArray ({ "LOOSE", "Rock", "LOOSE" });
        EXPECT_EQ (folderNames (*rig.browser), names) << "hidden and factory-named folders are not listed";

        const auto& f = rig.browser->folders;
        EXPECT_EQ (Browser::keyOf (f[6]), "u:LOOSE");
        EXPECT_EQ (Browser::keyOf (f[8]), "u:" + juce::String::charToString (1));
        EXPECT_EQ (Browser::keyOf (f[0]), "f:MEEK");
        EXPECT_TRUE (f[8].loose && f[8].user && ! f[6].loose);
        EXPECT_EQ (f[7].presets, (juce::StringArray { "Riff 2", "Riff 10" }));
        EXPECT_EQ (f[8].presets, juce::StringArray { "Root One" });
        EXPECT_EQ (rig.browser->userFolderNames(), (juce::StringArray { "LOOSE", "Rock" }));

        // Loading the loose preset marks the LOOSE folder of the root, not the user folder LOOSE.
        rig.browser->width = Browser::Width::wide;
        rig.browser->toggleFolder (8);
        rig.browser->loadPreset (8, 0);
        EXPECT_EQ (rig.browser->loadedKey(), Browser::keyOf (f[8]));
        EXPECT_TRUE (rig.browser->loadedLoose);
        EXPECT_EQ (rig.identity().folder, "");
    }
}

TEST (BrowserModel, NarrowRowsOfTheWorkedExamples)
{
    Rig rig;
    fill (rig.home, "Alpha", 20);
    fill (rig.home, "Beta", 15);
    rig.browser->openBrowser();
    rig.browser->toggleFolder (6);

    // Six factory folders and two user folders: 9 folder and spacer rows, A = 15.
    const auto& e = rig.browser->entries;
    ASSERT_EQ ((int) e.size(), 24);
    EXPECT_EQ (e[7].kind, Kind::folder);
    EXPECT_TRUE (e[7].expanded && e[7].active);
    EXPECT_EQ (e[8].kind, Kind::scrollUp);
    EXPECT_EQ (e[8].label, "1-13 OF 20");
    EXPECT_EQ (rig.shown (Kind::preset).size(), 13);
    EXPECT_EQ (e[22].kind, Kind::scrollDown);
    EXPECT_EQ (e[23].kind, Kind::folder);
    EXPECT_TRUE (rig.browser->hasScroll);
    EXPECT_EQ (rig.browser->scrollPage, 13);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (e[(size_t) i].row, i);

    // At the end of the list the label reads n - P + 1 to n.
    rig.browser->scrollBy (100);
    EXPECT_EQ (rig.browser->scroll, 7);
    EXPECT_EQ (rig.browser->entries[8].label, "8-20 OF 20");
    EXPECT_EQ (rig.shown (Kind::preset)[12], "TONE 20");

    // A folder that fits its A rows exactly shows no scroll rows.
    rig.browser->toggleFolder (7);
    EXPECT_FALSE (rig.browser->hasScroll);
    EXPECT_EQ (rig.shown (Kind::preset).size(), 15);
    EXPECT_EQ ((int) rig.browser->entries.size(), 24);
}

TEST (BrowserModel, NarrowListWithManyFolders)
{
    // 6 factory + 15 user folders + spacer = 22 rows: A is 2, then 1, then the list overflows.
    Rig rig;
    for (int i = 0; i < 15; ++i)
        fill (rig.home, "F" + juce::String (i).paddedLeft ('0', 2), 5);
    rig.browser->openBrowser();
    rig.browser->toggleFolder (6);
    EXPECT_EQ (rig.shown (Kind::preset), (juce::StringArray { "TONE 1", "TONE 2" })) << "A = 2: no scroll rows";
    EXPECT_FALSE (rig.browser->hasScroll);

    fill (rig.home, "F15", 5);
    rig.browser->refreshData();
    EXPECT_EQ (rig.shown (Kind::preset), juce::StringArray { "TONE 1" });

    fill (rig.home, "F16", 5);
    fill (rig.home, "F17", 5);
    fill (rig.home, "F18", 5);
    rig.browser->refreshData();
    EXPECT_EQ (rig.shown (Kind::preset).size(), 0) << "A <= 0";
    EXPECT_EQ ((int) rig.browser->entries.size(), 24);
    EXPECT_EQ (rig.shown (Kind::folder)[0], "MEEK");

    // The whole list scrolls by folderScroll: 6 + 1 + 19 = 26 rows through a window of 24.
    rig.browser->folderScroll = 50;
    rig.browser->rebuild();
    EXPECT_EQ (rig.browser->folderScroll, 2);
    EXPECT_EQ (rig.shown (Kind::folder)[0], "CHEEKY");
    EXPECT_EQ (rig.shown (Kind::folder)[rig.shown (Kind::folder).size() - 1], "F18");
}

TEST (BrowserModel, WideRowsAndTheAlwaysOpenFolder)
{
    Rig rig;
    fill (rig.home, "Big", 30);
    fill (rig.home, "Small", 3);
    rig.browser->preferredWidth = Browser::Width::wide;
    rig.browser->openBrowser();
    EXPECT_EQ (rig.browser->openKey, "f:MEEK") << "nothing loaded, nothing opened: the first folder";

    rig.browser->toggleFolder (6);
    const auto& e = rig.browser->entries;
    int column1 = 0;
    for (const auto& r : e)
    {
        if (r.column != 1)
            continue;
        ++column1;
        if (r.row == 0)
        {
            EXPECT_EQ (r.kind, Kind::scrollUp);
            EXPECT_EQ (r.label, "1-22 OF 30");
        }
        else if (r.row == 23)
            EXPECT_EQ (r.kind, Kind::scrollDown);
        else
        {
            EXPECT_EQ (r.kind, Kind::preset);
            EXPECT_EQ (r.preset, r.row - 1);
        }
    }
    EXPECT_EQ (column1, 24);
    for (const auto& r : e)
        if (r.kind == Kind::folder)
            EXPECT_FALSE (r.expanded) << "only the narrow panel expands";

    // The open folder vanishes on disk: the next re-read opens the loaded preset's folder.
    rig.browser->toggleFolder (7);
    rig.browser->loadPreset (7, 1);
    rig.browser->toggleFolder (0);
    EXPECT_EQ (rig.browser->openKey, "f:MEEK");
    EXPECT_EQ (rig.browser->lastOpenKey, "f:MEEK");
    rig.browser->toggleFolder (6);
    rig.home.root().getChildFile ("Big").deleteRecursively();
    rig.browser->refreshData();
    EXPECT_EQ (rig.browser->openKey, "u:Small");
    EXPECT_EQ (rig.browser->lastOpenKey, "");
    EXPECT_EQ (rig.shown (Kind::preset), (juce::StringArray { "TONE 1", "TONE 2", "TONE 3" }));
}

TEST (BrowserModel, LoadedPresetFollowsTheProcessor)
{
    Rig rig;
    rig.home.preset ("Rock", "Crunch");
    rig.home.preset ("Rock", "Lead");

    // The constructor takes the processor's identity.
    ASSERT_TRUE (rig.processor->loadUserPreset (rig.home.root().getChildFile ("Rock/Lead.marlock")));
    Browser second (*rig.processor, rig.skin);
    EXPECT_EQ (second.loadedName, "Lead");
    EXPECT_EQ (second.loadedFolder, "Rock");
    EXPECT_TRUE (second.loadedUser && ! second.loadedLoose);

    // Change messages update the loaded preset while closed; while open, the folders are read
    // again when the library changed.
    ASSERT_TRUE (rig.processor->loadFactoryPreset ("RUDE", MarlockProcessor::listFactoryPresets ("RUDE")[0]));
    pump();
    EXPECT_FALSE (rig.browser->open);
    EXPECT_EQ (rig.browser->loadedFolder, "RUDE");
    EXPECT_FALSE (rig.browser->loadedUser);
    EXPECT_TRUE (rig.browser->folders.empty()) << "no re-read while closed";

    ASSERT_TRUE (rig.processor->loadUserPreset (rig.home.root().getChildFile ("Rock/Crunch.marlock")));
    rig.browser->openBrowser();
    const int row = rig.find (Kind::preset, "Crunch");
    ASSERT_GE (row, 0);
    EXPECT_TRUE (rig.browser->entries[(size_t) row].active);
    EXPECT_FALSE (rig.browser->entries[(size_t) rig.find (Kind::preset, "Lead")].active);

    // Presets another program deletes or adds show at the next change message: a loaded preset
    // deleted on disk is no longer marked, and stays unmarked until the processor's identity
    // changes.
    rig.home.root().getChildFile ("Rock/Crunch.marlock").deleteFile();
    rig.home.preset ("Rock", "Other");
    rig.processor->sendChangeMessage();
    pump();
    EXPECT_EQ (rig.browser->folders[(size_t) rig.browser->findFolder ("u:Rock")].presets,
               (juce::StringArray { "Lead", "Other" }));
    EXPECT_EQ (rig.browser->loadedName, "");
    for (const auto& e : rig.browser->entries)
        EXPECT_FALSE (e.kind == Kind::preset && e.active);
    MarlockProcessor other;
    ASSERT_TRUE (other.saveUserPreset ("Saved", "Jazz"));
    rig.processor->sendChangeMessage();
    pump();
    EXPECT_GE (rig.browser->findFolder ("u:Jazz"), 0);
    EXPECT_EQ (rig.identity().name, "Crunch") << "another processor saved";
    rig.home.preset ("Rock", "Crunch");
    rig.browser->refreshData();
    EXPECT_EQ (rig.browser->loadedName, "") << "the identity has not changed since";
}

// A session restored on a preset that another program added while the browser was open keeps
// its mark, in the narrow and the wide panel.
TEST (BrowserModel, RestoredSessionOnAPresetAddedMeanwhileKeepsItsMark)
{
    for (const auto width : { Browser::Width::narrow, Browser::Width::wide })
    {
        Rig rig;
        rig.home.preset ("Rock", "Lead");
        rig.browser->preferredWidth = width;
        rig.browser->openBrowser();
        ASSERT_EQ (rig.browser->folders[(size_t) rig.browser->findFolder ("u:Rock")].presets, juce::StringArray { "Lead" });
        rig.browser->toggleFolder (rig.browser->findFolder ("u:Rock"));
        ASSERT_EQ (rig.browser->openKey, "u:Rock");

        // Another program (a host with a session on it) adds a preset.
        MarlockProcessor elsewhere;
        ASSERT_TRUE (elsewhere.loadUserPreset (rig.home.preset ("Rock", "Fresh")));
        juce::MemoryBlock session;
        elsewhere.getStateInformation (session);

        rig.processor->setStateInformation (session.getData(), (int) session.getSize());
        pump();
        EXPECT_EQ (rig.browser->loadedName, "Fresh");
        EXPECT_EQ (rig.browser->loadedFolder, "Rock");
        const int row = rig.find (Kind::preset, "Fresh");
        ASSERT_GE (row, 0) << "listed";
        EXPECT_TRUE (rig.browser->entries[(size_t) row].active);
    }
}

// With many folders, the open browser reads the whole library once, when it first opens; then,
// at each change message and each opening, only the folders that changed on disk since, by
// whichever program. What else the processor tells of (loads, impulse responses) reads nothing.
TEST (BrowserModel, OpenBrowserReadsOnlyWhatChangedOnDisk)
{
    constexpr int count = 500;
    Rig rig;
    for (int i = 0; i < count; ++i)
        rig.home.preset ("Folder " + juce::String (i), "Tone");

    const auto reads = folderReads;
    Ageing age;
    const auto folder = [&] (int i) { return rig.home.root().getChildFile ("Folder " + juce::String (i)); };
    const auto presetsOf = [&] (const juce::String& name)
    {
        const int i = rig.browser->findFolder ("u:" + name);
        return i >= 0 ? rig.browser->folders[(size_t) i].presets : juce::StringArray { "(not listed)" };
    };

    // Closed, a save reads only what the store reads to find the folder.
    const auto storeReads = reads ([&] { ASSERT_TRUE (rig.processor->saveUserPreset ("First", "Folder 9")); });
    EXPECT_LE (storeReads, 8);
    age (rig.home.root());
    for (int i = 0; i < count; ++i)
        age (folder (i));

    // The root, each folder, and the root again for its own presets.
    EXPECT_EQ (reads ([&] { rig.browser->openBrowser(); }), count + 2);
    EXPECT_EQ (rig.browser->folders.size(), (size_t) (6 + count));

    EXPECT_EQ (reads ([&] { rig.processor->setIr (testing_support::noiseResponse (48000, 3, 2000.0f), {}); }), 0);
    EXPECT_EQ (reads ([&] { ASSERT_TRUE (rig.processor->loadFactoryPreset ("RUDE", MarlockProcessor::listFactoryPresets ("RUDE")[0])); }), 0);
    EXPECT_EQ (rig.browser->loadedFolder, "RUDE");
    EXPECT_EQ (reads ([&] { ASSERT_TRUE (rig.processor->loadUserPreset (folder (7).getChildFile ("Tone.marlock"))); }), 0);
    EXPECT_EQ (rig.browser->loadedFolder, "Folder 7");

    // Another program adds a preset: its folder, once, at the next change message.
    rig.home.preset ("Folder 7", "Added");
    age (folder (7));
    EXPECT_EQ (reads ([&] { rig.processor->sendChangeMessage(); }), 1);
    EXPECT_EQ (presetsOf ("Folder 7"), (juce::StringArray { "Added", "Tone" }));
    EXPECT_EQ (rig.browser->loadedName, "Tone");

    // A folder made and one deleted: the root, twice, and the new folder.
    rig.home.preset ("Folder new", "Made");
    ASSERT_TRUE (folder (3).deleteRecursively());
    age (rig.home.root());
    age (rig.home.root().getChildFile ("Folder new"));
    EXPECT_EQ (reads ([&] { rig.processor->sendChangeMessage(); }), 3);
    EXPECT_EQ (presetsOf ("Folder new"), juce::StringArray { "Made" });
    EXPECT_EQ (rig.browser->findFolder ("u:Folder 3"), -1);
    EXPECT_EQ (rig.browser->folders.size(), (size_t) (6 + count));

    // A preset deleted while the panel is closed shows when it opens again.
    rig.browser->closeBrowser();
    ASSERT_TRUE (folder (7).getChildFile ("Added.marlock").deleteFile());
    age (folder (7));
    EXPECT_EQ (reads ([&] { rig.browser->openBrowser(); }), 1);
    EXPECT_EQ (presetsOf ("Folder 7"), juce::StringArray { "Tone" });
    EXPECT_EQ (reads ([&] { rig.browser->closeBrowser(); rig.browser->openBrowser(); }), 0);

    // A save through the processor: the store's reads, and its folder's when the change message
    // arrives.
    EXPECT_EQ (reads ([&] { ASSERT_TRUE (rig.processor->saveUserPreset ("New", "Folder 9")); }), storeReads + 1);
    EXPECT_EQ (presetsOf ("Folder 9"), (juce::StringArray { "First", "New", "Tone" }));
}

// A folder of the library may be a symbolic link to one elsewhere (on a removable drive), and a
// preset in the root a link to a file elsewhere. When what they point at appears or goes while
// the browser is open, the next change message shows it, as a fresh listing does, reading the
// root again and the folder that appeared; when nothing changed, nothing is read.
TEST (BrowserModel, LinksFollowWhatTheyPointAt)
{
    Rig rig;
    rig.home.preset ("Real", "Tone");
    const auto drive = rig.home.dir.getChildFile ("drive");
    const auto gig = drive.getChildFile ("Gig");
    const auto far = drive.getChildFile ("Far.marlock");
    ASSERT_EQ (::symlink (gig.getFullPathName().toRawUTF8(), rig.home.root().getChildFile ("Gig").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (far.getFullPathName().toRawUTF8(), rig.home.root().getChildFile ("Far.marlock").getFullPathName().toRawUTF8()), 0);

    Ageing age;
    const auto listing = [] (const std::vector<mk::PresetFolder>& folders)
    {
        juce::StringArray s;
        for (const auto& f : folders)
            if (f.user)
                s.add (f.name + ": " + f.presets.joinIntoString (", "));
        return s.joinIntoString (" | ");
    };
    const auto shows = [&] (const juce::String& expected)
    {
        EXPECT_EQ (listing (rig.browser->folders), expected);
        EXPECT_EQ (listing (mk::PresetSource::userFolders()), expected) << "a fresh listing";
    };
    const auto changed = [&] { return folderReads ([&] { rig.processor->sendChangeMessage(); }); };
    age (rig.home.root());
    age (rig.home.root().getChildFile ("Real"));

    rig.browser->openBrowser();
    shows ("Real: Tone");
    changed(); // links first seen are looked at again once
    EXPECT_EQ (changed(), 0) << "nothing changed";

    // The drive mounted: its folder and the file appear.
    ASSERT_TRUE (gig.createDirectory());
    for (const auto& f : { gig.getChildFile ("Song.marlock"), far })
        ASSERT_TRUE (f.replaceWithText ("<STATE><PARAM id=\"treble\" value=\"5\"/></STATE>"));
    age (gig);
    EXPECT_EQ (changed(), 3) << "the root twice, and the folder that appeared";
    shows ("Gig: Song | Real: Tone | LOOSE: Far");
    EXPECT_EQ (changed(), 0);

    // Unmounted: both go, and the root is read again, the folder that went not.
    ASSERT_TRUE (drive.deleteRecursively());
    EXPECT_EQ (changed(), 2);
    shows ("Real: Tone");
    EXPECT_EQ (changed(), 0);

    // Mounted again while the panel is closed: shown when it opens.
    rig.browser->closeBrowser();
    ASSERT_TRUE (gig.createDirectory());
    age (gig);
    EXPECT_EQ (folderReads ([&] { rig.browser->openBrowser(); }), 3);
    shows ("Gig:  | Real: Tone");
}
