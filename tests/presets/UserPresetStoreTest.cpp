// The user preset store in a temporary HOME: names, listing, save, load, rename,
// delete, folders, and that nothing outside the tree is ever touched.
#include "TestSupport.h"
#include "CraftedTokens.h"
#include "CraftedXml.h"
#include "FuzzedXml.h"
#include "GenuineState.h"
#include "DirReads.h"
#include "PipeWait.h"
#include "../browser/NoFileOverride.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace presettest;
using P = MarlockProcessor;

namespace
{
    // Reduces listed files to their bare file names, so a listing can be compared with a
    // StringArray in the order the store returned it.
    juce::StringArray fileNames (const juce::Array<juce::File>& files)
    {
        juce::StringArray s;
        for (auto& f : files)
            s.add (f.getFileName());
        return s;
    }

    // Gives full paths as std::string, so that two folders whose names differ only in letter case
    // stay apart in a comparison and gtest can print both sides.
    std::vector<std::string> paths (const juce::Array<juce::File>& files)
    {
        std::vector<std::string> s;
        for (auto& f : files)
            s.push_back (f.getFullPathName().toStdString());
        return s;
    }

    // Each character is at or above U+10000, so it takes four bytes in UTF-8: 60 characters make
    // 240 bytes, which lets the length limits be checked in characters rather than in bytes.
    juce::String fourByteName (int characters)
    {
        juce::String s;
        for (int i = 0; i < characters; ++i)
            s << juce::String::charToString ((juce::juce_wchar) (0x1F3B8 + (i % 3))); // guitar, violin, ...
        return s;
    }

    // Fixture members are built in order: HOME is switched before the processor exists, and on
    // teardown the listener is removed before the processor goes and HOME is restored last.
    struct Store : ::testing::Test
    {
        TempHome home;
        MarlockProcessor proc;
        ChangeCounter changes { proc };
        // The user preset tree as the tests expect it below the temporary HOME;
        // RootLiesInTheUsersConfigFolder checks that the processor agrees.
        juce::File root() const { return home.dir.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets"); }

        // Every file below HOME that is not in the preset tree, with its size.
        juce::StringArray filesOutsideTree() const
        {
            juce::StringArray s;
            // Skips what is inside the tree, the tree itself and each folder above it (such as
            // .config), so that only files and folders beside or above the tree are reported, as
            // paths relative to HOME.
            for (auto& f : home.dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
                if (! f.isAChildOf (root()) && f != root() && ! root().isAChildOf (f))
                    s.add (f.getRelativePathFrom (home.dir));
            return s;
        }
    };
}

TEST (UserPresetNames, PresetNameRules)
{
    // Each case pairs raw input with the name expected back, and an empty result means the name is
    // refused: reserved device names in any letter case, even with an extension or trailing text,
    // but not longer words such as CONSOLE or COM10.
    struct Case { juce::String in, out; };
    const Case cases[] = {
        { "  My: Tone? ", "My Tone" },
        { "...Dotted...", "Dotted" },
        { ". . name . .", "name" },
        { "a/b\\c\"d#e@f,g;h<i>j*k^l|m", "abcdefghijklm" },
        { juce::String ("tab\there") + juce::String::charToString (0x7f) + "x", "tabherex" },
        { "CON", "" }, { "con", "" }, { "Lpt5", "" }, { "lpt5.txt", "" }, { "NUL .x", "" }, { "COM9", "" },
        { "CONSOLE", "CONSOLE" }, { "COM10", "COM10" }, { "my.con", "my.con" },
        { "..", "" }, { "   ", "" }, { "", "" }, { "~", "~" }, { "~/x", "~x" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 Tone"), juce::String::fromUTF8 ("Caf\xc3\xa9 Tone") },
    };
    for (auto& c : cases)
        EXPECT_EQ (P::legalPresetName (c.in), c.out) << c.in;

    // Seventy characters: 57 x, then " . ", then 10 y. Cut at 60 the name ends in "x . ", and
    // trimming dots and spaces leaves the 57 x alone.
    const auto seventy = juce::String::repeatedString ("x", 57) + " . " + juce::String::repeatedString ("y", 10);
    EXPECT_EQ (P::legalPresetName (seventy), juce::String::repeatedString ("x", 57));
    // The limit counts characters, not bytes: 70 four-byte characters come back as 60.
    EXPECT_EQ (P::legalPresetName (fourByteName (70)), fourByteName (60));
}

TEST (UserPresetNames, FolderNameRules)
{
    // Refused in any letter case and after trimming (" Polite "), along with empty, dot and slash
    // names; "Meeker" below shows that only a whole-name match is refused.
    for (juce::String refused : { "MEEK", "meek", " Polite ", "cheeky", "RUDE", "Feral", "elsewhere",
                                  "FACTORY", "factory", "User", "USER", "CON", "", "..", "/" })
        EXPECT_EQ (P::legalFolderName (refused), "") << refused;
    EXPECT_EQ (P::legalFolderName ("Rock"), "Rock");
    EXPECT_EQ (P::legalFolderName (" Meeker "), "Meeker");
    EXPECT_EQ (P::legalFolderName ("a:b"), "ab");
    // Folder names are cut to 40 characters, where preset names are cut to 60.
    EXPECT_EQ (P::legalFolderName (juce::String::repeatedString ("x", 45)), juce::String::repeatedString ("x", 40));
}

TEST_F (Store, RootLiesInTheUsersConfigFolder)
{
    EXPECT_EQ (P::userPresetFolder(), root());
    EXPECT_TRUE (P::userFolders().isEmpty());
    EXPECT_TRUE (P::userPresetFiles ("").isEmpty());
    EXPECT_EQ (P::userFolderPath (""), root());
    // A refused folder name, or a refused preset name, gives an empty File rather than a path.
    EXPECT_EQ (P::userFolderPath ("MEEK"), juce::File());
    EXPECT_EQ (P::userPresetFile ("Tone", "Rock"), root().getChildFile ("Rock/Tone.marlock"));
    EXPECT_EQ (P::userPresetFile ("", "Rock"), juce::File());
    EXPECT_EQ (P::userPresetFile ("Tone", "user"), juce::File());
}

TEST_F (Store, SaveListLoadInTheRoot)
{
    // ampPower is set away from its default, and the check below finds no element for it: it is
    // not part of what a preset saves.
    set (proc, "treble", 7.5f);
    set (proc, "ampPower", 0.0f);
    ASSERT_TRUE (proc.saveUserPreset ("  Bright: One ", ""));
    // A save that succeeds posts exactly one change message.
    EXPECT_EQ (changes.take(), 1);
    EXPECT_EQ (identity (proc), (Identity { "Bright One", "", false }));

    const auto f = root().getChildFile ("Bright One.marlock");
    ASSERT_TRUE (f.existsAsFile());
    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // 36 child elements in the saved XML; ampPower is left out, as the next line checks.
    EXPECT_EQ (xml->getNumChildElements(), 36);
    EXPECT_EQ (xml->getChildByAttribute ("id", "ampPower"), nullptr);
    // Only the preset itself remains in the root, so whatever the save wrote on the way has been
    // moved or removed.
    EXPECT_EQ (root().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no temporary file is left behind";

    EXPECT_EQ (fileNames (P::userPresetFiles ("")), juce::StringArray ("Bright One.marlock"));

    // Another processor (as another deliverable would) lists and loads it.
    MarlockProcessor other;
    ChangeCounter otherChanges (other);
    // The second processor's ampPower is set before loading; since the file carries no ampPower,
    // it must still be 0 afterwards.
    set (other, "ampPower", 0.0f);
    ASSERT_TRUE (other.loadUserPreset (P::userPresetFiles ("")[0]));
    EXPECT_EQ (otherChanges.take(), 1);
    EXPECT_EQ (value (other, "treble"), 7.5f);
    EXPECT_EQ (value (other, "ampPower"), 0.0f);
    EXPECT_EQ (identity (other), (Identity { "Bright One", "", false }));
}

TEST_F (Store, FoldersAreFoundIgnoringCaseAndCreatedAsTyped)
{
    // Creating a folder posts no change message, unlike a save.
    ASSERT_TRUE (P::createUserFolder ("Rock"));
    EXPECT_EQ (changes.take(), 0);
    // "ROCK" is refused because "Rock" already exists in another letter case; "Meek" is refused as
    // a reserved name.
    EXPECT_FALSE (P::createUserFolder ("ROCK"));
    EXPECT_FALSE (P::createUserFolder ("Meek"));

    // "rock" finds the existing "Rock", so the file goes there and the identity takes the name as
    // it is on disk; "jazz" below matches nothing and is created as typed.
    ASSERT_TRUE (proc.saveUserPreset ("Riff", "rock"));
    EXPECT_TRUE (root().getChildFile ("Rock/Riff.marlock").existsAsFile());
    EXPECT_EQ (identity (proc), (Identity { "Riff", "Rock", false }));

    ASSERT_TRUE (proc.saveUserPreset ("Hum", "jazz"));
    EXPECT_TRUE (root().getChildFile ("jazz/Hum.marlock").existsAsFile());
    EXPECT_EQ (identity (proc), (Identity { "Hum", "jazz", false }));

    // A factory preset is loaded first, so that the identity checked next comes from the user load
    // and not from the save before it.
    proc.loadFactoryPreset ("MEEK", "TIPTOE");
    ASSERT_TRUE (proc.loadUserPreset (P::userPresetFile ("Riff", "ROCK")));
    EXPECT_EQ (identity (proc), (Identity { "Riff", "Rock", false }));

    // These three are on disk but are not listed: a reserved name, a hidden name and one past the
    // 40-character limit.
    for (auto* name : { "MEEK", ".hidden", "Way too long folder name that nobody would ever type" })
        root().getChildFile (name).createDirectory();
    // Sorted without regard to letter case: "jazz" comes before "Rock".
    EXPECT_EQ (P::userFolders(), juce::StringArray ({ "jazz", "Rock" }));
}

TEST_F (Store, RefusedNamesWriteNothing)
{
    // Clears any change messages pending from construction, so that only the refused saves are
    // counted.
    changes.take();
    for (auto [name, folder] : { std::pair<const char*, const char*> { "Tone", "MEEK" }, { "Tone", "factory" },
                                 { "Tone", "Elsewhere " }, { "CON", "" }, { "..", "" }, { " . ", "Rock" },
                                 { "Tone", "LPT1" }, { "Tone", "..." } })
        EXPECT_FALSE (proc.saveUserPreset (name, folder)) << name << " in " << folder;
    EXPECT_EQ (changes.take(), 0);
    EXPECT_TRUE (root().findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
    // No refused save touched the identity: it stays empty, as it was on construction.
    EXPECT_EQ (identity (proc), (Identity { "", "", false }));
}

TEST_F (Store, ListingOrderAndWhatIsListed)
{
    for (auto* n : { "Tone 10", "Tone 2", "Banana", "apple" })
        ASSERT_TRUE (proc.saveUserPreset (n, ""));
    // Made outside the store: a name the store would not make is still a preset file.
    for (auto* n : { "a:b.marlock", ".hidden.marlock", "Shout.MARLOCK", "notes.txt", "trail .marlock" })
        root().getChildFile (n).replaceWithText ("<STATE/>");
    root().getChildFile ("Dir.marlock").createDirectory();

    // Natural order ("Tone 2" before "Tone 10"), letter case ignored ("apple" before "Banana");
    // hidden and colon names and a space before the extension are listed, while "Shout.MARLOCK",
    // the .txt file and the directory named like a preset are not.
    EXPECT_EQ (fileNames (P::userPresetFiles ("")),
               juce::StringArray ({ ".hidden.marlock", "a:b.marlock", "apple.marlock", "Banana.marlock",
                                    "Tone 2.marlock", "Tone 10.marlock", "trail .marlock" }));
    EXPECT_TRUE (P::userPresetFiles ("MEEK").isEmpty());
    EXPECT_TRUE (P::userPresetFiles ("Nowhere").isEmpty());

    // Listed, but its name leads to another file: it cannot be loaded by name.
    EXPECT_EQ (P::userPresetFile ("a:b", ""), root().getChildFile ("ab.marlock"));
    EXPECT_EQ (P::userPresetFile (".hidden", ""), root().getChildFile ("hidden.marlock"));
}

// Names the natural order finds alike (apart only in letter case, in a run of white space or
// in white space at the start) list by their bytes: one order whatever order they were made
// in and the file system gives them in, in each listing of the store.
TEST_F (Store, NamesAlikeToTheNaturalOrderListInOneOrder)
{
    // Each in the order it is to be listed in.
    const juce::StringArray presets { "Tone 2", "Tone 10", " Tone Lead", "TONE Lead", "Tone\tLead", "Tone  Lead",
                                      "Tone Lead", "tone lead", "Tone Lead " };
    const juce::StringArray folders { "Live 2", "LIVE Set", "Live  Set", "Live Set", "live set", "Live Set 2" };
    using Names = std::vector<std::string>;
    // Turns names into plain strings, with an optional extension appended, so a listing compares
    // element by element against the expected order.
    const auto asListed = [] (const juce::StringArray& names, const char* extension = "")
    {
        Names s;
        for (const auto& n : names)
            s.push_back ((n + extension).toStdString());
        return s;
    };
    const auto files = [&] (const juce::Array<juce::File>& listed) { return asListed (fileNames (listed)); };

    // All four combinations of creation order and directory-read order, so no order the file
    // system happens to give can pass for the sorting.
    for (const bool madeBackwards : { false, true })
        for (const bool listedBackwards : { false, true })
        {
            SCOPED_TRACE (juce::String ("made ") + (madeBackwards ? "backwards" : "in order") + ", listed "
                          + (listedBackwards ? "in the reverse of the file system's order" : "in the file system's order"));
            // Each round starts from an empty tree, so files from the round before cannot affect
            // the listing.
            root().deleteRecursively();
            for (int i = 0; i < folders.size(); ++i)
                ASSERT_TRUE (root().getChildFile (folders[madeBackwards ? folders.size() - 1 - i : i]).createDirectory().wasOk());
            for (int i = 0; i < presets.size(); ++i)
            {
                const auto& name = presets[madeBackwards ? presets.size() - 1 - i : i];
                ASSERT_TRUE (root().getChildFile (name + ".marlock").replaceWithText ("<STATE/>"));
                // Each preset is written to the root and to "Live 2", so that one folder's listing
                // and the root's are both checked.
                ASSERT_TRUE (root().getChildFile ("Live 2/" + name + ".marlock").replaceWithText ("<STATE/>"));
            }

            // The Reversed object is placed only when listedBackwards is set and lasts until the
            // end of the round; while it exists, directory reads are expected to come back in
            // reverse.
            std::optional<dirreads::Reversed> reversed;
            if (listedBackwards)
                reversed.emplace();
            const auto presetFiles = asListed (presets, ".marlock");
            EXPECT_EQ (asListed (P::userFolders()), asListed (folders));
            EXPECT_EQ (files (P::userPresetFiles ("")), presetFiles);
            EXPECT_EQ (files (P::userPresetFiles ("Live 2")), presetFiles);
            const auto library = P::userLibrary();
            juce::StringArray libraryFolders;
            for (const auto& folder : library)
                libraryFolders.add (folder.name);
            // userLibrary gives the folders first, in the same order as userFolders, and the root
            // last, under an empty name.
            auto foldersThenRoot = asListed (folders);
            foldersThenRoot.push_back ("");
            EXPECT_EQ (asListed (libraryFolders), foldersThenRoot) << "the root's own last";
            // front() is "Live 2", the first folder in the listing, which holds the same presets
            // as the root.
            EXPECT_EQ (files (library.front().files), presetFiles);
            EXPECT_EQ (files (library.back().files), presetFiles);
        }
}

// Folders whose names differ only in letter case, as a copy from a file system that keeps them
// apart brings them, each with a preset of the same name: each is listed, and lists, loads,
// saves into and renames its own folder, whatever order they were made in and the file system
// gives them in. A name that matches none of them exactly finds the first the disk lists that
// matches it in any letter case.
TEST_F (Store, FoldersApartOnlyInLetterCaseEachKeepTheirOwnPresets)
{
    // Each folder's treble value marks its copy of Riff, so a load shows which folder's file was
    // read.
    struct Folder { const char* name; float treble; };
    const Folder folders[] = { { "ROCK", 1.0f }, { "Rock", 2.0f }, { "rock", 3.0f } }; // as listed: by bytes

    for (const bool madeBackwards : { false, true })
        for (const bool listedBackwards : { false, true })
        {
            SCOPED_TRACE (juce::String ("made ") + (madeBackwards ? "backwards" : "in order") + ", listed "
                          + (listedBackwards ? "in the reverse of the file system's order" : "in the file system's order"));
            root().deleteRecursively();
            for (int i = 0; i < 3; ++i)
            {
                const auto& folder = folders[madeBackwards ? 2 - i : i];
                ASSERT_TRUE (root().getChildFile (folder.name).createDirectory().wasOk());
                set (proc, "treble", folder.treble);
                // The preset is saved into the root and then moved, because a save naming one of
                // these folders could resolve to another that differs only in letter case.
                ASSERT_TRUE (proc.saveUserPreset ("Riff", ""));
                ASSERT_TRUE (root().getChildFile ("Riff.marlock").moveFileTo (root().getChildFile (juce::String (folder.name) + "/Riff.marlock")));
            }

            std::optional<dirreads::Reversed> reversed;
            if (listedBackwards)
                reversed.emplace();
            EXPECT_EQ (P::userFolders(), juce::StringArray ({ "ROCK", "Rock", "rock" }));
            const auto library = P::userLibrary();
            // Three folders plus the root's own entry.
            ASSERT_EQ (library.size(), 4u);
            for (int i = 0; i < 3; ++i)
            {
                const juce::String name (folders[i].name);
                SCOPED_TRACE (name);
                const auto riff = root().getChildFile (name + "/Riff.marlock");
                EXPECT_EQ (library[(size_t) i].name, name);
                EXPECT_EQ (paths (library[(size_t) i].files), paths ({ riff }));
                EXPECT_EQ (paths (P::userPresetFiles (name)), paths ({ riff }));
                EXPECT_EQ (P::userFolderPath (name).getFullPathName(), root().getChildFile (name).getFullPathName());
                ASSERT_EQ (P::userPresetFile ("Riff", name).getFullPathName(), riff.getFullPathName());
                // treble is set to 9 first, so the value read after the load can only come from
                // the file.
                set (proc, "treble", 9.0f);
                ASSERT_TRUE (proc.loadUserPreset (P::userPresetFile ("Riff", name)));
                EXPECT_EQ (value (proc, "treble"), folders[i].treble);
                EXPECT_EQ (identity (proc), (Identity { "Riff", name, false }));
            }

            // A save into one of them writes there and nowhere else.
            ASSERT_TRUE (proc.saveUserPreset ("Lead", "Rock"));
            EXPECT_EQ (identity (proc), (Identity { "Lead", "Rock", false }));
            EXPECT_TRUE (root().getChildFile ("Rock/Lead.marlock").existsAsFile());
            EXPECT_FALSE (root().getChildFile ("ROCK/Lead.marlock").exists());
            EXPECT_FALSE (root().getChildFile ("rock/Lead.marlock").exists());

            // A name that is none of them: the first on disk that matches in any letter case.
            juce::File firstOnDisk;
            // Only the three folders remain in the root, since each Riff was moved in, so the
            // first entry the disk gives is one of them; "rOCK" matches none exactly and must
            // resolve to that one.
            for (const auto& entry : std::filesystem::directory_iterator (root().getFullPathName().toStdString()))
                if (firstOnDisk == juce::File())
                    firstOnDisk = juce::File (entry.path().string());
            EXPECT_EQ (P::userFolderPath ("rOCK").getFullPathName(), firstOnDisk.getFullPathName());

            // A rename moves that folder only.
            ASSERT_TRUE (P::renameUserFolder ("rock", "Stone"));
            EXPECT_FALSE (root().getChildFile ("rock").exists());
            EXPECT_TRUE (root().getChildFile ("ROCK/Riff.marlock").existsAsFile());
            EXPECT_TRUE (root().getChildFile ("Rock/Riff.marlock").existsAsFile());
            ASSERT_TRUE (proc.loadUserPreset (P::userPresetFile ("Riff", "Stone")));
            EXPECT_EQ (value (proc, "treble"), 3.0f);

            // A session restored with ROCK's preset keeps it while the one in Rock is renamed
            // and deleted.
            {
                // Sets the identity by hand, with no file, to stand for a session restored from
                // host state naming ROCK's Riff.
                const juce::ScopedLock sl (proc.presetLock);
                proc.presetName = "Riff";
                proc.presetFolder = "ROCK";
                proc.presetFile = juce::File();
            }
            // The folder is compared exactly, so renaming or deleting Riff in "Rock" leaves an
            // identity that names "ROCK" unchanged.
            ASSERT_TRUE (proc.renameUserPreset ("Riff", "Solo", "Rock"));
            EXPECT_EQ (identity (proc), (Identity { "Riff", "ROCK", false }));
            ASSERT_TRUE (proc.deleteUserPreset ("Solo", "Rock"));
            EXPECT_EQ (identity (proc), (Identity { "Riff", "ROCK", false }));
            // Deleting the preset the identity names clears it.
            ASSERT_TRUE (proc.deleteUserPreset ("Riff", "ROCK"));
            EXPECT_EQ (identity (proc), (Identity { "", "", false }));
        }
}

TEST_F (Store, OnlyReadableRegularFilesAreListed)
{
    ASSERT_TRUE (proc.saveUserPreset ("Plain", "Rock"));
    const auto rock = root().getChildFile ("Rock");
    const auto path = [&] (const char* name) { return rock.getChildFile (name).getFullPathName(); };

    // Links that end at a readable file are presets; the rest are not.
    ASSERT_TRUE (rock.getChildFile ("Plain.marlock").createSymbolicLink (rock.getChildFile ("Alias.marlock"), false));
    ASSERT_TRUE (home.dir.getChildFile ("away.marlock").replaceWithText ("<STATE/>"));
    ASSERT_TRUE (home.dir.getChildFile ("away.marlock").createSymbolicLink (rock.getChildFile ("Away.marlock"), false));
    ASSERT_TRUE (rock.getChildFile ("nowhere.marlock").createSymbolicLink (rock.getChildFile ("Dangling.marlock"), false));
    ASSERT_TRUE (rock.getChildFile ("Loop.marlock").createSymbolicLink (rock.getChildFile ("Loop.marlock"), false));
    ASSERT_TRUE (rock.getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (rock.getChildFile ("Sub").createSymbolicLink (rock.getChildFile ("Folder.marlock"), false));
    ASSERT_EQ (::mkfifo (path ("Pipe.marlock").toRawUTF8(), 0644), 0);
    ASSERT_TRUE (rock.getChildFile ("Locked.marlock").replaceWithText ("<STATE/>"));
    ASSERT_EQ (::chmod (path ("Locked.marlock").toRawUTF8(), 0), 0);

    juce::StringArray listed;
    {
        // Kept in a block so the override ends before the load below.
        browsertest::NoFileOverride asUser; // root would read the locked file all the same
        listed = fileNames (P::userPresetFiles ("Rock"));
    }
    EXPECT_EQ (listed, juce::StringArray ({ "Alias.marlock", "Away.marlock", "Plain.marlock" }));

    // The link loads as the file it points to, under the link's own name.
    ASSERT_TRUE (proc.loadUserPreset (rock.getChildFile ("Alias.marlock")));
    // Loaded through the link, the identity takes the link's name "Alias", not "Plain".
    EXPECT_EQ (identity (proc), (Identity { "Alias", "Rock", false }));
}

TEST_F (Store, LoadRefusesBadFiles)
{
    ASSERT_TRUE (root().createDirectory());
    const auto prefix = juce::String (R"(<?xml version="1.0"?><STATE><PARAM id="treble" value="8"/>)");
    const auto suffix = juce::String ("</STATE>");
    // Pads with a comment to exactly total bytes: "<!--" and "-->" add 7 characters, so the x run
    // fills the rest. For 1048576 the file is one mebibyte, and "over" is one byte longer.
    const auto padded = [&] (int total)
    {
        return prefix + "<!--" + juce::String::repeatedString ("x", total - prefix.length() - suffix.length() - 7)
             + "-->" + suffix;
    };
    const auto exact = root().getChildFile ("Exact.marlock");
    exact.replaceWithText (padded (1048576));
    ASSERT_EQ (exact.getSize(), 1048576);
    const auto over = root().getChildFile ("Over.marlock");
    over.replaceWithText (padded (1048577));

    // One byte past the limit is refused, and treble keeps its value of 5 until the exact-size
    // file loads.
    EXPECT_FALSE (proc.loadUserPreset (over));
    EXPECT_EQ (value (proc, "treble"), 5.0f);
    EXPECT_TRUE (proc.loadUserPreset (exact));
    EXPECT_EQ (value (proc, "treble"), 8.0f);
    // Clears the change from the good load, so that the refusals below are counted alone.
    changes.take();

    const auto bad = root().getChildFile ("Bad.marlock");
    // Each is refused: text that is not XML, a parameter id that does not exist, the wrong root
    // tag, 200000 levels of nesting, two fuzzed inputs and a repeated attribute.
    for (juce::String text : juce::StringArray { "not xml", "<STATE><PARAM id=\"nosuch\" value=\"1\"/></STATE>",
                               "<OTHER><PARAM id=\"treble\" value=\"1\"/></OTHER>",
                               juce::String::repeatedString ("<a>", 200000),
                               // found by fuzzing: the framework's parser never returned, or read past the end
                               fuzzed::loopingXml, fuzzed::overreadingXml,
                               "<STATE><PARAM id=\"treble\" value=\"1\" value=\"2\"/></STATE>" })
    {
        bad.replaceWithText (text);
        EXPECT_FALSE (proc.loadUserPreset (bad)) << text.substring (0, 40);
    }
    // The count excludes the string's closing zero, so the file holds exactly these bytes.
    const char malformed[] = "<STATE x=\"\x80\"><PARAM id=\"treble\" value=\"1\"/></STATE>\xf0";
    bad.replaceWithData (malformed, sizeof (malformed) - 1);
    EXPECT_FALSE (proc.loadUserPreset (bad));
    // A file that starts with a UTF-8 byte order mark still loads, and treble becomes 3.
    const char withMark[] = "\xef\xbb\xbf<STATE><PARAM id=\"treble\" value=\"3\"/></STATE>";
    bad.replaceWithData (withMark, sizeof (withMark) - 1);
    EXPECT_TRUE (proc.loadUserPreset (bad));
    EXPECT_EQ (value (proc, "treble"), 3.0f);
    // Reloads Exact so that the identity checked at the end names it and not the Bad file.
    ASSERT_TRUE (proc.loadUserPreset (exact));
    changes.take();
    EXPECT_FALSE (proc.loadUserPreset (root().getChildFile ("Missing.marlock")));
    // A missing file and the root folder itself are refused without posting a change.
    EXPECT_FALSE (proc.loadUserPreset (root()));
    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (identity (proc), (Identity { "Exact", "", false }));
}

// A listed preset that another program then replaces with something other than a regular
// file is refused at once when loaded: a pipe with no writer, which would wait for one for
// ever, a link to a device, a folder. Nothing changes.
TEST_F (Store, ListedPresetReplacedByOtherThanAFileIsRefusedAtOnce)
{
    set (proc, "treble", 7.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
    const auto listed = P::userPresetFiles ("Rock");
    ASSERT_EQ (listed.size(), 1);
    const auto file = listed[0];
    const auto path = file.getFullPathName();

    // Each entry replaces the listed file with something that is not a regular file: a FIFO, a
    // symbolic link to /dev/zero, or a directory.
    const std::pair<const char*, std::function<bool()>> others[] = {
        { "pipe", [&] { return ::mkfifo (path.toRawUTF8(), 0644) == 0; } },
        { "device", [&] { return juce::File ("/dev/zero").createSymbolicLink (file, false); } },
        { "folder", [&] { return file.createDirectory().wasOk(); } },
    };
    for (auto& [kind, make] : others)
    {
        SCOPED_TRACE (kind);
        // Removes whatever the previous round left at the path, the saved file or another kind,
        // before making this round's kind.
        ASSERT_TRUE (file.deleteRecursively());
        ASSERT_TRUE (make());
        changes.take();

        // Should the load wait on the pipe, a writer lets it go after half a minute.
        bool loaded = true;
        // waitedOnPipe is expected to report whether the load blocked until a writer came; the
        // load must return without blocking.
        EXPECT_FALSE (testing_support::waitedOnPipe (path.toStdString(), [&] { loaded = proc.loadUserPreset (file); }))
            << "the load waited on the pipe until a writer came";
        EXPECT_FALSE (loaded);
        EXPECT_EQ (value (proc, "treble"), 7.0f);
        EXPECT_EQ (changes.take(), 0);
        EXPECT_EQ (P::userPresetFiles ("Rock").size(), 0) << "nor is it listed";
    }
}

TEST_F (Store, RenameNeverReplacesAnotherPreset)
{
    set (proc, "treble", 1.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Keep", "Rock"));
    set (proc, "treble", 2.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Mine", "Rock"));
    changes.take();

    // Refused: the target name exists, the source does not, and the new name is a reserved one. No
    // change is posted and both files remain.
    EXPECT_FALSE (proc.renameUserPreset ("Mine", "Keep", "Rock"));
    EXPECT_FALSE (proc.renameUserPreset ("Nope", "Other", "Rock"));
    EXPECT_FALSE (proc.renameUserPreset ("Mine", "CON", "Rock"));
    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (fileNames (P::userPresetFiles ("Rock")), juce::StringArray ({ "Keep.marlock", "Mine.marlock" }));

    // A rename that changes only letter case is allowed, and "rock" resolves to the folder "Rock"
    // on disk.
    ASSERT_TRUE (proc.renameUserPreset ("Mine", "MINE", "rock"));
    EXPECT_EQ (changes.take(), 1);
    EXPECT_EQ (identity (proc), (Identity { "MINE", "Rock", false })) << "named by the folder on disk, as a load names it";
    EXPECT_EQ (fileNames (P::userPresetFiles ("Rock")), juce::StringArray ({ "Keep.marlock", "MINE.marlock" }));

    ASSERT_TRUE (proc.renameUserPreset ("Keep", "Kept", "Rock"));
    EXPECT_EQ (identity (proc), (Identity { "MINE", "Rock", false })) << "another preset's rename leaves the identity";
    // Renaming to the same name succeeds, and the file still holds Keep's treble of 1, as the
    // other processor's load shows.
    ASSERT_TRUE (proc.renameUserPreset ("Kept", "Kept", "Rock"));
    MarlockProcessor other;
    ASSERT_TRUE (other.loadUserPreset (P::userPresetFile ("Kept", "Rock")));
    EXPECT_EQ (value (other, "treble"), 1.0f);
}

TEST_F (Store, DeleteAndIdentity)
{
    ASSERT_TRUE (proc.saveUserPreset ("Other", ""));
    ASSERT_TRUE (proc.saveUserPreset ("Loaded", ""));
    changes.take();
    // Deleting a preset the identity does not name leaves the identity alone and posts no change;
    // only deleting " Loaded. " (cleaned to "Loaded") clears it, which makes one change in total.
    EXPECT_TRUE (proc.deleteUserPreset ("Other", ""));
    EXPECT_EQ (identity (proc), (Identity { "Loaded", "", false }));
    EXPECT_TRUE (proc.deleteUserPreset (" Loaded. ", ""));
    EXPECT_EQ (identity (proc), (Identity { "", "", false }));
    EXPECT_EQ (changes.take(), 1);
    EXPECT_FALSE (proc.deleteUserPreset ("Loaded", ""));
    EXPECT_EQ (changes.take(), 0);
    EXPECT_TRUE (P::userPresetFiles ("").isEmpty());
}

TEST_F (Store, FolderRenameMoveAndDelete)
{
    ASSERT_TRUE (proc.saveUserPreset ("Lead", "Rock"));
    ASSERT_TRUE (P::createUserFolder ("Jazz"));
    // Refused: "jazz" exists in another letter case, and "Meek" is reserved.
    EXPECT_FALSE (P::renameUserFolder ("Rock", "jazz"));
    EXPECT_FALSE (P::renameUserFolder ("Rock", "Meek"));
    // Renaming a folder to its own name in another case that resolves to the same folder returns
    // true; the next line changes only its letter case.
    EXPECT_TRUE (P::renameUserFolder ("rock", "Rock"));
    ASSERT_TRUE (P::renameUserFolder ("rock", "ROCK"));
    EXPECT_EQ (P::userFolders(), juce::StringArray ({ "Jazz", "ROCK" }));

    ASSERT_TRUE (proc.saveUserPreset ("Lead", "Jazz"));
    // Moving fails if a preset of that name is already in the target or the target folder does not
    // exist; a move to the root succeeds, and the identity follows the file.
    EXPECT_FALSE (proc.moveUserPreset ("Lead", "Jazz", "ROCK")) << "the target exists";
    EXPECT_FALSE (proc.moveUserPreset ("Lead", "Jazz", "Nowhere"));
    ASSERT_TRUE (proc.moveUserPreset ("Lead", "Jazz", ""));
    EXPECT_EQ (identity (proc), (Identity { "Lead", "", false }));

    // A folder that still holds a preset is not deleted; "jazz" is empty after the move and goes.
    EXPECT_FALSE (P::deleteUserFolder ("rock")) << "not empty";
    ASSERT_TRUE (P::deleteUserFolder ("jazz"));
    EXPECT_EQ (P::userFolders(), juce::StringArray ({ "ROCK" }));
    // Three entries remain: the ROCK folder, its Lead preset and the Lead preset in the root.
    EXPECT_EQ (root().findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 3);
}

// The whole library lists as each folder would on its own, reading each folder once: as
// many folders opened as there are, and entries in proportion to folders and files.
TEST_F (Store, LibraryListsInOnePassOverFoldersAndFiles)
{
    constexpr int folders = 2000;
    const auto write = [] (const juce::File& file)
    {
        // Creates the parent folder before writing, so any path in the tree can be written in one
        // call.
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText ("<STATE/>");
    };
    for (int i = 0; i < folders; ++i)
        ASSERT_TRUE (write (root().getChildFile ("Folder " + juce::String (i) + "/Tone.marlock")));
    // Names in three letter cases: each lists its own folder's presets.
    for (auto* path : { "Rock/Lead.marlock", "ROCK/Riff.marlock", "rock/Hum.marlock", "Loose One.marlock" })
        ASSERT_TRUE (write (root().getChildFile (path)));
    // MEEK and .hidden are not listed as folders; Empty is, with no files.
    for (auto* name : { "MEEK", ".hidden", "Empty" })
        ASSERT_TRUE (root().getChildFile (name).createDirectory());

    std::vector<P::UserFolderFiles> library;
    dirreads::Counts reads;
    {
        // Directory reads are counted only while the scope lasts, which covers just the single
        // userLibrary call.
        dirreads::Scope scope;
        library = P::userLibrary();
        reads = scope.counts();
    }

    const auto names = P::userFolders();
    // 2000 numbered folders plus Rock, ROCK, rock and Empty; MEEK and .hidden are not listed.
    ASSERT_EQ (names.size(), folders + 4);
    ASSERT_EQ (library.size(), (size_t) names.size() + 1);
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (library[(size_t) i].name, names[i]);
        // Each library entry must match what listing that folder alone gives, in the same order.
        EXPECT_EQ (library[(size_t) i].files, P::userPresetFiles (names[i])) << names[i];
    }
    EXPECT_EQ (library.back().name, "");
    EXPECT_EQ (fileNames (library.back().files), juce::StringArray ("Loose One.marlock"));
    EXPECT_EQ (fileNames (library[(size_t) names.indexOf ("ROCK")].files), juce::StringArray ("Riff.marlock"));
    EXPECT_EQ (fileNames (library[(size_t) names.indexOf ("Rock")].files), juce::StringArray ("Lead.marlock"));
    EXPECT_EQ (fileNames (library[(size_t) names.indexOf ("rock")].files), juce::StringArray ("Hum.marlock"));

    // With 2000 folders the bounds are 2008 folders opened and 8 × 2008 = 16064 entries read. Both
    // grow in step with the tree, which a pass rereading the root for each folder would exceed.
    const long entries = folders + 8;   // folders and files, each read in its own folder and the root's
    EXPECT_LE (reads.opened, folders + 8);
    EXPECT_LE (reads.entries, 8 * entries) << reads.opened << " folders opened";
}

TEST_F (Store, LongFourByteNamesSaveAndNoTemporaryFileRemains)
{
    const auto name = fourByteName (60);
    // 240 bytes of name; the extension brings the file name to 248, within the 255-byte file name
    // limit that common Linux file systems set.
    ASSERT_EQ (name.getNumBytesAsUTF8(), 240u);
    ASSERT_TRUE (proc.saveUserPreset (name, fourByteName (40)));
    ASSERT_TRUE (proc.saveUserPreset (name, fourByteName (40))); // replacing works too
    const auto files = P::userPresetFiles (fourByteName (40));
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileNameWithoutExtension(), name);
    // Saving twice still leaves a single entry in the folder: the second save replaced the first.
    EXPECT_EQ (files[0].getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_TRUE (proc.loadUserPreset (files[0]));

    // A save whose target cannot be replaced (a folder of that name, not empty) fails and
    // leaves no temporary file behind.
    changes.take();
    const auto blocked = root().getChildFile ("Blocked.marlock");
    // A non-empty directory named like the target cannot be replaced by a file, so the save has to
    // fail.
    ASSERT_TRUE (blocked.getChildFile ("inside").createDirectory());
    EXPECT_FALSE (proc.saveUserPreset ("Blocked", ""));
    EXPECT_EQ (changes.take(), 0);
    EXPECT_TRUE (blocked.isDirectory());
    // Counts only files in the root, so the Blocked directory is excluded and any temporary file
    // left behind would show.
    EXPECT_EQ (root().findChildFiles (juce::File::findFiles, false, "*").size(), 0);
}

TEST_F (Store, NamesNeverReachOutsideTheTree)
{
    // Decoys beside and above the tree.
    home.dir.getChildFile ("victim.marlock").replaceWithText ("keep");
    home.dir.getChildFile (".config").createDirectory();
    home.dir.getChildFile (".config/victim.marlock").replaceWithText ("keep");
    const auto outside = filesOutsideTree();

    // Each name is tried as a preset name, a folder name, a rename target and a folder operation.
    // Results are ignored; only what changes outside the tree is checked afterwards.
    for (auto* n : { "~", "~/victim", "../victim", "../../victim", "..", "/tmp/x", "~victim" })
    {
        proc.saveUserPreset (n, "");
        proc.saveUserPreset ("x", n);
        proc.deleteUserPreset ("victim", n);
        proc.renameUserPreset ("victim", "y", n);
        proc.renameUserPreset ("x", n, "");
        P::createUserFolder (n);
        P::renameUserFolder ("x", n);
        P::deleteUserFolder (n);
    }
    EXPECT_EQ (filesOutsideTree(), outside);
    EXPECT_EQ (home.dir.getChildFile ("victim.marlock").loadFileAsString(), "keep");
    const auto inRoot = [this] (const char* name) { return juce::File (root().getFullPathName() + "/" + name); };
    // inRoot builds the path as a plain string, so "~" stays a literal character in the name.
    EXPECT_TRUE (inRoot ("~.marlock").existsAsFile()) << "a leading ~ is just a character";
    EXPECT_TRUE (inRoot ("~victim.marlock").existsAsFile());
    EXPECT_TRUE (inRoot ("~victim").isDirectory());

    // A preset folder restored from a host state is only a name, too.
    juce::XmlElement state ("STATE");
    state.setAttribute ("presetName", "victim");
    // The restored folder is taken from host state as it stands; delete and rename through it must
    // fail, and a save through it must write nothing outside the tree.
    state.setAttribute ("presetFolder", "../..");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    proc.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto id = identity (proc);
    EXPECT_FALSE (proc.deleteUserPreset (id.name, id.folder));
    EXPECT_FALSE (proc.renameUserPreset (id.name, "z", id.folder));
    proc.saveUserPreset (id.name, id.folder);
    EXPECT_EQ (filesOutsideTree(), outside);
    EXPECT_EQ (home.dir.getChildFile (".config/victim.marlock").loadFileAsString(), "keep");
}

// Crafted preset files of many cheap elements: refused past the node bound with the settings
// kept, read in time proportional to their size below it.
TEST_F (Store, CraftedPresetsAreRefusedOrReadInProportionToTheirSize)
{
    set (proc, "gain", 3.0f);
    int made = 0;
    // The long-IR state is loaded into the processor through setStateInformation by one of the
    // callbacks passed below, and its size goes with it.
    const auto longIr = genuine::stateWithLongIr();
    // The callbacks passed in order: write a crafted text to a new file beside the tree, load it,
    // take a snapshot of the preset XML and name under presetLock, and restore the long-IR state.
    crafted::checkCrafted ({ "STATE", 1 << 20,
                             [&] (const std::string& text)
                             {
                                 // A counter gives each crafted text its own file; loadUserPreset
                                 // is given the path directly, so the .preset extension does not
                                 // stop the load.
                                 const auto file = home.dir.getChildFile ("crafted" + juce::String (made++) + ".preset");
                                 EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
                                 return file.getFullPathName().toStdString();
                             },
                             [&] (const std::string& path) { return proc.loadUserPreset (juce::File (path)); },
                             [&]
                             {
                                 const juce::ScopedLock sl (proc.presetLock);
                                 return (proc.presetToXml()->toString() + proc.presetName).toStdString();
                             },
                             [&] { proc.setStateInformation (longIr.getData(), (int) longIr.getSize()); },
                             longIr.getSize() },
                           crafted::patterns ("STATE"));
}

// Preset files as large as a preset may be, filled with one costly kind of content: those that
// are ours load (their gain is 7) with heap work in proportion to their size (eight times the
// file, at most twice 8 times the allocations and bytes), the others are refused with the
// settings kept.
TEST_F (Store, FilledPresetsLoadInProportionToTheirSize)
{
    const auto file = home.dir.getChildFile ("filled.marlock");
    const auto load = [&] (const std::string& text)
    {
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
        return proc.loadUserPreset (file);
    };
    for (const auto& p : crafted::filledPatterns())
    {
        SCOPED_TRACE (p.name);
        set (proc, "gain", 3.0f);
        // The settings before a load, kept so that a refused file can be shown to change nothing.
        const auto before = proc.presetToXml()->toString();
        // The large file is 1 MiB and the small one 128 KiB, one eighth of it.
        const auto large = crafted::filled (p, 1 << 20), small = crafted::filled (p, 1 << 17);
        EXPECT_EQ (load (large), p.loads);
        // A preset's value is read only when the whole text is one number.
        if (p.loads)
            EXPECT_EQ (value (proc, "gain"), p.name == "value of >" ? 5.0f : 7.0f);
        else
            EXPECT_EQ (proc.presetToXml()->toString(), before);

        const auto workSmall = crafted::workOf ([&] { load (small); });
        const auto workLarge = crafted::workOf ([&] { load (large); });
        // Eight times the input is allowed twice that in allocations and bytes (the factor 16),
        // plus a small constant margin, so the work must grow linearly with the file.
        EXPECT_LE (workLarge.allocations, 16 * workSmall.allocations + 64) << workSmall.allocations << " for an eighth";
        EXPECT_LE (workLarge.bytes, 16 * workSmall.bytes + 65536) << workSmall.bytes << " bytes for an eighth";
    }
}

// A preset file given as listed is renamed or deleted only where it is one of the tree's presets:
// in the root or one of its folders, with the preset extension, and a file.
TEST_F (Store, ListedFilesOutsideTheTreeAreNeverRenamedOrDeleted)
{
    ASSERT_TRUE (proc.saveUserPreset ("Kept", "Rock"));
    const auto deep = root().getChildFile ("Rock/Deeper/Deep.marlock");
    ASSERT_TRUE (deep.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (deep.replaceWithText ("<STATE/>"));
    ASSERT_TRUE (root().getChildFile ("Rock/notes.txt").replaceWithText ("keep"));
    ASSERT_TRUE (root().getChildFile ("Rock/Folder.marlock").createDirectory().wasOk());
    home.dir.getChildFile ("victim.marlock").replaceWithText ("keep");
    home.dir.getChildFile (".config/victim.marlock").replaceWithText ("keep");
    // Lists every path below HOME, sorted, so that before and after can be compared regardless of
    // the order the disk gives.
    const auto everything = [this]
    {
        juce::StringArray s;
        for (auto& f : home.dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            s.add (f.getRelativePathFrom (home.dir));
        s.sort (false);
        return s;
    };
    const auto before = everything();
    changes.take();

    // Each is refused: files outside the tree, a file one folder too deep, a wrong extension, a
    // directory named like a preset, a missing file, the folder itself and an empty File.
    for (const auto& f : { home.dir.getChildFile ("victim.marlock"), home.dir.getChildFile (".config/victim.marlock"), deep,
                           root().getChildFile ("Rock/notes.txt"), root().getChildFile ("Rock/Folder.marlock"),
                           root().getChildFile ("Rock/Missing.marlock"), root().getChildFile ("Rock"), juce::File() })
    {
        SCOPED_TRACE (f.getFullPathName());
        EXPECT_EQ (proc.renameUserPresetFile (f, "Moved"), P::PresetRename::failed);
        EXPECT_FALSE (proc.deleteUserPresetFile (f));
    }
    EXPECT_EQ (everything(), before);
    EXPECT_EQ (changes.take(), 0);
    // The identity from the first save is still there, since none of the refused calls touched it.
    EXPECT_EQ (identity (proc), (Identity { "Kept", "Rock", false }));
}
