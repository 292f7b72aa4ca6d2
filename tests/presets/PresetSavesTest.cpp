// Saving a user preset over an earlier one: on a disk that fills up at any byte, on a real
// small disk at every level, and when the preset is a link into another folder or out of the
// presets.

#include "TestSupport.h"
#include "SavedFiles.h"

#include <filesystem>
#include <map>

using namespace presettest;
using namespace testing_support;
using P = MarlockProcessor;

namespace
{
struct Saves : ::testing::Test
{
    TempHome home;
    MarlockProcessor proc;
    ChangeCounter changes { proc };

    juce::File root() const { return home.dir.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets"); }

    // Saves "Tone" in Rock with the given treble; the earlier preset stays loaded.
    void saveEarlier (float treble)
    {
        set (proc, "treble", treble);
        ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
        changes.take();
        set (proc, "treble", treble + 5.0f);
    }

    float trebleIn (const juce::File& f)
    {
        MarlockProcessor other;
        return other.loadUserPreset (f) ? value (other, "treble") : -1.0f;
    }
};
} // namespace

// However few bytes the disk takes, the earlier preset stays byte for byte, the save fails
// with no change message and no temporary file is left in the folder; on a real small disk,
// full or nearly, the earlier preset stays until the new one fits whole.
TEST_F (Saves, ASaveOnAFullDiskKeepsTheEarlierPreset)
{
    saveEarlier (2.0f);
    const auto file = root().getChildFile ("Rock/Tone.marlock");
    const auto earlier = contentsOf (file);
    for (size_t budget = 0; budget < earlier.size(); budget += 97)
    {
        SCOPED_TRACE (budget);
        const ShortWrites full (budget);
        EXPECT_FALSE (proc.saveUserPreset ("Tone", "Rock"));
        EXPECT_EQ (contentsOf (file), earlier);
        EXPECT_EQ (entriesOf (file.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
    }
    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (trebleIn (file), 2.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
    EXPECT_EQ (trebleIn (file), 7.0f);

    TempHome smallHome;
    SmallDisk disk (64 * 1024, smallHome.dir.getChildFile (".config"));
    if (! disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    saveEarlier (2.0f);
    const auto onDisk = smallHome.dir.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets/Rock/Tone.marlock");
    ASSERT_LT (contentsOf (onDisk).size(), 4096u) << "a preset fits in a page";
    for (const size_t free : { 0, 4096 })
    {
        SCOPED_TRACE (free);
        ASSERT_EQ (disk.leaveFree (free), free);
        EXPECT_EQ (proc.saveUserPreset ("Tone", "Rock"), free > 0);
        EXPECT_EQ (trebleIn (onDisk), free > 0 ? 7.0f : 2.0f);
        EXPECT_EQ (entriesOf (onDisk.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
    }
}

// A preset that is a link (into a synced folder, say) is listed, and saving it writes the
// file the link leads to: the link stays.
TEST_F (Saves, APresetThatIsALinkStaysALinkAndItsFileTakesTheSave)
{
    saveEarlier (2.0f);
    const auto synced = home.dir.getChildFile ("Synced/Tone.marlock");
    ASSERT_TRUE (synced.getParentDirectory().createDirectory());
    const auto file = root().getChildFile ("Rock/Tone.marlock");
    ASSERT_TRUE (file.moveFileTo (synced));
    ASSERT_EQ (::symlink ("../../../../../Synced/Tone.marlock", file.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (P::userPresetFiles ("Rock"), juce::Array<juce::File> { file });

    ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), synced);
    EXPECT_EQ (trebleIn (synced), 7.0f);
    EXPECT_EQ (trebleIn (file), 7.0f);
    EXPECT_EQ (entriesOf (file.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
    EXPECT_EQ (entriesOf (synced.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
}

namespace
{
// Every entry under `top`, never through a link: a file by its bytes, a link by where it
// points, a folder by a slash.
std::map<std::string, std::string> treeOf (const juce::File& top)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator (top.getFullPathName().toStdString()))
    {
        const auto path = e.path().string();
        if (e.is_symlink())
            tree[path] = "-> " + fs::read_symlink (e.path()).string();
        else if (e.is_directory())
            tree[path] = "/";
        else
            tree[path] = contentsOf (juce::File (path));
    }
    return tree;
}

// The paths whose entries differ between two looks at a tree, or are in one only.
std::vector<std::string> changedIn (const std::map<std::string, std::string>& before,
                                    const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& [path, what] : after)
        if (before.count (path) == 0 || before.at (path) != what)
            changed.push_back (path);
    for (const auto& [path, what] : before)
        if (after.count (path) == 0)
            changed.push_back (path);
    return changed;
}
} // namespace

// A preset pack may hold links that lead out of the presets. A save through one replaces only
// a file that is a preset already, or one inside the preset folder (however the link gets
// there); otherwise it fails, and nothing anywhere changes: not the link, nor what it leads to,
// nor a file made where it points at nothing. A user folder that is a link (to another drive)
// takes new presets, but replaces nothing there that is no preset.
TEST_F (Saves, ASaveThroughALinkOutOfThePresetsChangesOnlyAPresetThere)
{
    const auto at = [&] (const char* path) { return home.dir.getChildFile (path); };
    const auto rock = root().getChildFile ("Rock");
    ASSERT_TRUE (rock.createDirectory());
    ASSERT_TRUE (root().getChildFile ("Blues").createDirectory());
    ASSERT_TRUE (at (".bashrc").replaceWithText ("export PATH=\"$HOME/bin:$PATH\"\n"));
    ASSERT_TRUE (at (".profile").replaceWithText ("umask 022\n"));
    ASSERT_TRUE (at ("drive/Gig").createDirectory());
    ASSERT_TRUE (at ("drive/Blues").createDirectory());
    ASSERT_TRUE (at ("drive/Gig/Notes.marlock").replaceWithText ("set list\n"));
    {
        MarlockProcessor other;
        set (other, "treble", 2.0f);
        ASSERT_TRUE (other.saveUserPreset ("Lead", "Synced"));
    }
    ASSERT_TRUE (root().getChildFile ("Synced").moveFileTo (at ("Synced")));
    const auto link = [&] (const juce::File& from, const char* to)
    {
        ASSERT_EQ (::symlink (to, from.getFullPathName().toRawUTF8()), 0) << to;
    };
    link (root().getChildFile ("Gig"), "../../../../drive/Gig");
    link (rock.getChildFile ("Profile.marlock"), "../../../../../.bashrc");
    link (rock.getChildFile ("Missing.marlock"), "../../../../../made.marlock");
    link (rock.getChildFile ("Synced.marlock"), "../../../../../Synced/Lead.marlock");
    link (rock.getChildFile ("Inside.marlock"), "../Blues/Inside.marlock");
    link (rock.getChildFile ("Chain.marlock"), "Hop.marlock");
    link (rock.getChildFile ("Hop.marlock"), "../../../../../.profile");
    link (rock.getChildFile ("Around.marlock"), "../Gig/../Blues/Around.marlock");
    set (proc, "treble", 7.0f);

    const struct
    {
        const char* name;
        const char* folder;
        const char* written; // under the home folder; null: the save is refused
    } cases[] = {
        { "Profile", "Rock", nullptr },                  // a shell profile
        { "Missing", "Rock", nullptr },                  // nothing there, outside
        { "Synced", "Rock", "Synced/Lead.marlock" },     // a preset outside
        { "Inside", "Rock", ".config/Kestrow Audio/Marlock Amplifier/Presets/Blues/Inside.marlock" },
        { "Chain", "Rock", nullptr },                    // link to a link to a profile
        { "Around", "Rock", nullptr },                   // into the presets by its words, not where it leads
        { "Song", "Gig", "drive/Gig/Song.marlock" },     // new in a linked folder
        { "Notes", "Gig", nullptr },                     // no preset, in a linked folder
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = treeOf (home.dir);
        changes.take();
        EXPECT_EQ (proc.saveUserPreset (c.name, c.folder), c.written != nullptr);
        const auto changed = changedIn (before, treeOf (home.dir));
        if (c.written == nullptr)
        {
            EXPECT_EQ (changed, std::vector<std::string> {});
            EXPECT_EQ (changes.take(), 0);
            continue;
        }
        EXPECT_EQ (changed, std::vector<std::string> { at (c.written).getFullPathName().toStdString() });
        EXPECT_EQ (trebleIn (at (c.written)), 7.0f);
    }
}
