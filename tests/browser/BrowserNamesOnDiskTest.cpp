// Folders and presets whose names on disk are not UTF-8, as other programs and old archives
// leave them: the browser keeps its place and its mark through a save into such a folder, and
// renames and deletes the very file a row was listed from, whatever other file reads alike.
#include "BrowserRig.h"
#include "OutsideNames.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace browsertest;
using outside_names::asGiven;
using outside_names::writeRaw;

namespace
{
// The preset text of a given treble.
std::string presetText (int treble)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE micChoices=\"3\" presetVersion=\"1\">"
           "<PARAM id=\"treble\" value=\"" + std::to_string (treble) + "\"/></STATE>\n";
}

// Every entry of a folder by the bytes of its name, with the bytes it holds.
std::map<std::string, std::string> filesIn (const std::string& dir)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator (dir))
    {
        std::ifstream in (entry.path(), std::ios::binary);
        all[entry.path().filename().string()] = std::string (std::istreambuf_iterator<char> (in), {});
    }
    return all;
}

// The row listing this file.
int rowOf (const Browser& b, const juce::File& file)
{
    for (int i = 0; i < (int) b.entries.size(); ++i)
        if (const auto& e = b.entries[(size_t) i]; e.kind == Kind::preset && b.folders[(size_t) e.folder].files[e.preset] == file)
            return i;
    return -1;
}

const juce::String widthName[] = { "narrow", "wide" };

struct SaveCase
{
    const char* what;
    std::string bytes;
    juce::String shown;
};

// SAVE into a folder, opened by a click, in one width.
void saveInto (const SaveCase& folder, Browser::Width width)
{
    Rig rig;
    rig.home.preset ("Alpha", "First", 1.0);
    const auto dir = rig.home.root().getFullPathName().toStdString() + "/" + folder.bytes;
    ASSERT_TRUE (std::filesystem::create_directory (dir));
    const auto text = presetText (3);
    writeRaw (dir + "/Held.marlock", text.data(), text.size());

    auto& b = *rig.browser;
    b.preferredWidth = width;
    rig.click (*b.tabButton);
    const int folderRow = rig.find (Kind::folder, folder.shown);
    ASSERT_GE (folderRow, 0);
    rig.click (rig.row (folderRow));
    ASSERT_EQ (rig.shown (Kind::preset), juce::StringArray { "Held" });

    rig.click (*b.actionKeys[0]);
    ASSERT_EQ (b.step, Browser::Step::save);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("Fresh");
    rig.key (juce::KeyPress::returnKey);

    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    EXPECT_EQ (filesIn (dir).count ("Fresh.marlock"), 1u) << "saved into the folder on disk";
    EXPECT_EQ (rig.identity().folder, folder.shown);
    const int opened = rig.find (Kind::folder, folder.shown);
    ASSERT_GE (opened, 0);
    EXPECT_TRUE (b.entries[(size_t) opened].active) << "the folder stays open";
    EXPECT_EQ (b.entries[(size_t) opened].expanded, width == Browser::Width::narrow);
    EXPECT_EQ (rig.shown (Kind::preset), (juce::StringArray { "Fresh", "Held" }));
    const int saved = rig.find (Kind::preset, "Fresh");
    ASSERT_GE (saved, 0);
    EXPECT_TRUE (b.entries[(size_t) saved].active) << "the saved preset is marked";
    EXPECT_TRUE (b.actionKeys[2]->isVisible()) << "RENAME";
    EXPECT_TRUE (b.actionKeys[3]->isVisible()) << "DELETE";
    EXPECT_EQ (rig.focusedTitle(), "Fresh, preset, loaded, in " + folder.shown);
}

struct RenameCase
{
    const char* what;
    std::string folder;  // on disk; empty for the root
    juce::String shownFolder;
    std::string target, alike;
};

// RENAME of the target's row, then DELETE of the row of the other file that reads alike, in one width.
void renameAndDelete (const RenameCase& c, Browser::Width width)
{
    const std::string replacement = "\xef\xbf\xbd";
    const auto typed = juce::String::fromUTF8 ("Caf\xc3\xa9 Noir");
    const std::string typedFile = "Caf\xc3\xa9 Noir.marlock";
    Rig rig;
    ASSERT_TRUE (rig.home.root().createDirectory().wasOk());
    const auto dir = rig.home.root().getFullPathName().toStdString() + (c.folder.empty() ? "" : "/" + c.folder);
    if (! c.folder.empty())
        ASSERT_TRUE (std::filesystem::create_directory (dir));
    std::map<std::string, std::string> expected;
    const auto write = [&] (const std::string& name, int treble)
    {
        const auto text = presetText (treble);
        expected[name + ".marlock"] = text;
        return writeRaw (dir + "/" + name + ".marlock", text.data(), text.size());
    };
    const auto target = write (c.target, 2);
    const auto alike = write (c.alike, 4);
    write ("Caf" + replacement, 6);
    ASSERT_EQ (filesIn (dir), expected);

    auto& b = *rig.browser;
    b.preferredWidth = width;
    rig.click (*b.tabButton);
    ASSERT_GE (rig.find (Kind::folder, c.shownFolder), 0);
    rig.click (rig.row (rig.find (Kind::folder, c.shownFolder)));
    ASSERT_GE (rowOf (b, target), 0);

    // Rename: the target's file, and only it, takes the name typed.
    rig.click (rig.row (rowOf (b, target)));
    ASSERT_FLOAT_EQ (rig.treble(), 2.0f);
    rig.click (*b.actionKeys[2]);
    ASSERT_EQ (b.step, Browser::Step::rename);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type (typed);
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    expected[typedFile] = expected[c.target + ".marlock"];
    expected.erase (c.target + ".marlock");
    EXPECT_EQ (filesIn (dir), expected);

    // What was written reads back as typed: listed, marked, and loaded by its row.
    EXPECT_EQ (rig.identity().name, typed);
    const int renamed = rig.find (Kind::preset, typed);
    ASSERT_GE (renamed, 0);
    EXPECT_TRUE (b.entries[(size_t) renamed].active);
    rig.click (rig.row (rowOf (b, alike)));
    ASSERT_FLOAT_EQ (rig.treble(), 4.0f);
    rig.click (rig.row (rig.find (Kind::preset, typed)));
    EXPECT_EQ (rig.identity().name, typed);
    EXPECT_FLOAT_EQ (rig.treble(), 2.0f);

    // Delete: the row of the other file that reads alike removes that file only.
    rig.click (rig.row (rowOf (b, alike)));
    ASSERT_FLOAT_EQ (rig.treble(), 4.0f);
    rig.click (*b.actionKeys[3]);
    ASSERT_EQ (b.step, Browser::Step::remove);
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    expected.erase (c.alike + ".marlock");
    EXPECT_EQ (filesIn (dir), expected);
    EXPECT_EQ (rowOf (b, alike), -1);
}
} // namespace

// SAVE into a folder, opened by a click, leaves that folder open with the saved preset marked
// and RENAME and DELETE offered, in both widths, whatever bytes the folder's name holds. A
// folder sorted before it shows whether the list fell back to its first folder.
TEST (BrowserNamesOnDisk, SaveIntoAFolderKeepsItOpenAndMarksThePreset)
{
    const SaveCase folders[] = {
        { "plain", "Green Folder", "Green Folder" },
        { "a Latin-1 letter", "Gr\xfcn Folder", juce::String::fromUTF8 ("Gr\xef\xbf\xbdn Folder") },
        { "a stray continuation byte", "Mix\x80 Folder", juce::String::fromUTF8 ("Mix\xef\xbf\xbd Folder") },
    };
    for (const auto& folder : folders)
        for (const auto width : { Browser::Width::narrow, Browser::Width::wide })
        {
            SCOPED_TRACE (juce::String (folder.what) + ", " + widthName[(int) width]);
            saveInto (folder, width);
        }
}

// Presets named on disk with a Latin-1 letter or a stray continuation byte, beside one whose
// other byte reads alike and one named with U+FFFD itself (all three shown as "CAF" and U+FFFD),
// in a plain folder, in the root and in a folder whose own name is no UTF-8: RENAME moves the
// very file its row was listed from to the name typed, which lists, marks and loads as typed;
// DELETE then removes the very file of another such row. Every other file stays as it was.
TEST (BrowserNamesOnDisk, RenameAndDeleteActOnTheFileListed)
{
    const RenameCase cases[] = {
        { "Latin-1, in a plain folder", "Rock", "Rock", "Caf\xe9", "Caf\xe8" },
        { "a stray continuation byte, in a plain folder", "Rock", "Rock", "Caf\x80", "Caf\xbf" },
        { "Latin-1, in the root", "", "LOOSE", "Caf\xe9", "Caf\xe8" },
        { "Latin-1, in a folder named in Latin-1", "Gr\xfcn Folder", juce::String::fromUTF8 ("Gr\xef\xbf\xbdn Folder"),
          "Caf\xe9", "Caf\xe8" },
    };
    for (const auto& c : cases)
        for (const auto width : { Browser::Width::narrow, Browser::Width::wide })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + widthName[(int) width]);
            renameAndDelete (c, width);
        }
}

// Folders whose names differ only in letter case, each with a preset of the same name: each
// row opens its own folder, whose preset loads by a click, and SAVE with one of them open
// writes into that one.
TEST (BrowserNamesOnDisk, FoldersApartOnlyInLetterCaseEachOpenTheirOwn)
{
    struct Folder { const char* name; float treble; };
    const Folder folders[] = { { "Rock", 2.0f }, { "ROCK", 1.0f }, { "rock", 3.0f } };
    Rig rig;
    for (const auto& folder : folders)
        rig.home.preset (folder.name, "Riff", folder.treble);

    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.name);
        const int folderRow = rig.find (Kind::folder, folder.name);
        ASSERT_GE (folderRow, 0);
        rig.click (rig.row (folderRow));
        const int riff = rig.find (Kind::preset, "Riff");
        ASSERT_GE (riff, 0);
        const auto& listed = b.folders[(size_t) b.entries[(size_t) riff].folder].files;
        ASSERT_EQ (listed.size(), 1);
        EXPECT_EQ (listed[0].getFullPathName(), rig.home.root().getChildFile (juce::String (folder.name) + "/Riff.marlock").getFullPathName());
        rig.click (rig.row (riff));
        EXPECT_FLOAT_EQ (rig.treble(), folder.treble);
        EXPECT_EQ (rig.identity().folder, folder.name);
    }

    // "rock" is open: SAVE writes there.
    rig.click (*b.actionKeys[0]);
    ASSERT_EQ (b.step, Browser::Step::save);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("Lead");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    EXPECT_TRUE (rig.home.root().getChildFile ("rock/Lead.marlock").existsAsFile());
    EXPECT_FALSE (rig.home.root().getChildFile ("Rock/Lead.marlock").exists());
    EXPECT_FALSE (rig.home.root().getChildFile ("ROCK/Lead.marlock").exists());
    EXPECT_EQ (rig.identity().folder, "rock");
}
