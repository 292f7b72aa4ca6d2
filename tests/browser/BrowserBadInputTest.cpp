// A user folder full of odd files: the browser lists what the store accepts, loads what
// loads, never crashes, and touches no file the user did not name.
#include "BrowserRig.h"
#include "NoFileOverride.h"
#include "OutsideNames.h"

#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace browsertest;

namespace
{
const char* const validXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<STATE micChoices=\"3\" presetVersion=\"1\"><PARAM id=\"treble\" value=\"2.5\"/></STATE>\n";

// Every file and link below a folder with its bytes, links by their target.
std::map<juce::String, juce::String> contents (const juce::File& dir)
{
    std::map<juce::String, juce::String> all;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        all[f.getFileName()] = f.isSymbolicLink() ? "-> " + f.getNativeLinkedTarget()
                               : f.isDirectory()  ? juce::String ("<dir>")
                                                  : juce::String (juce::String::toHexString (f.loadFileAsString().hashCode64()))
                                                        + " " + juce::String (f.getSize());
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, ".*"))
        all[f.getFileName()] = juce::String (f.getSize());
    return all;
}

void writeOddFolder (const juce::File& odd)
{
    odd.createDirectory();
    odd.getChildFile ("valid.marlock").replaceWithText (validXml);
    odd.getChildFile ("name.with.dots.marlock").replaceWithText (validXml);
    odd.getChildFile (" spaced .marlock").replaceWithText (validXml);
    odd.getChildFile (".hidden.marlock").replaceWithText (validXml);
    odd.getChildFile ("..marlock").replaceWithText (validXml);
    odd.getChildFile ("Tone?.marlock").replaceWithText (validXml);
    odd.getChildFile ("CON.marlock").replaceWithText (validXml);
    odd.getChildFile (juce::String::repeatedString ("long", 30) + ".marlock").replaceWithText (validXml);
    odd.getChildFile ("empty.marlock").create();
    odd.getChildFile ("folder.marlock").createDirectory();

    auto unreadable = odd.getChildFile ("unreadable.marlock");
    unreadable.replaceWithText (validXml);
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    juce::MemoryOutputStream big;
    big << "<?xml version=\"1.0\"?><STATE><PARAM id=\"treble\" value=\"9\"/><!--";
    for (int i = 0; i < 2 * 1024 * 1024 / 64; ++i)
        big << "----------------------------------------------------------------";
    big << "--></STATE>";
    odd.getChildFile ("big.marlock").replaceWithData (big.getData(), big.getDataSize());

    odd.getChildFile ("utf16.marlock").replaceWithText (juce::String (validXml).replace ("UTF-8", "UTF-16"), true, true);
    ::symlink ("loop.marlock", odd.getChildFile ("loop.marlock").getFullPathName().toRawUTF8());
    ::symlink ("Loop", odd.getParentDirectory().getChildFile ("Loop").getFullPathName().toRawUTF8());
}
} // namespace

TEST (BrowserBadInput, AFolderOfOddFiles)
{
    Rig rig;
    const auto odd = rig.home.root().getChildFile ("Odd");
    writeOddFolder (odd);
    rig.home.root().getChildFile (juce::String::repeatedString ("x", 41)).createDirectory();
    NoFileOverride asUser; // as a user would: the unreadable file is unreadable, here too
    const auto before = contents (odd);
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    const int f = b.findFolder ("u:Odd");
    ASSERT_GE (f, 0);
    EXPECT_EQ (b.userFolderNames(), juce::StringArray { "Odd" }) << "a symbolic link loop and a 41-character folder are not folders";

    // Exactly the store's listing: names the store would not make are listed too, what
    // cannot be read as a file is not.
    juce::StringArray store;
    for (const auto& file : MarlockProcessor::userPresetFiles ("Odd"))
        store.add (file.getFileNameWithoutExtension());
    EXPECT_EQ (b.folders[(size_t) f].presets, store);
    for (const char* listed : { "valid", "name.with.dots", "empty", "big", "utf16", " spaced ", ".hidden", ".", "Tone?", "CON" })
        EXPECT_TRUE (store.contains (listed)) << listed;
    for (const char* left : { "unreadable", "folder", "loop" })
        EXPECT_FALSE (store.contains (left)) << left;

    // Every listed one clicked: good files load, the others change nothing, nothing crashes.
    rig.click (rig.row (rig.find (Kind::folder, "Odd")));
    b.preferredWidth = Browser::Width::wide;
    rig.click (*b.widthButton);
    for (const auto& name : store)
    {
        const int row = rig.find (Kind::preset, name);
        if (row < 0 || ! rig.row (row).isVisible())
            continue;
        const auto was = rig.identity().name;
        rig.click (rig.row (row));
        const bool shouldLoad = ! juce::StringArray { "empty", "big", "utf16" }.contains (name);
        if (shouldLoad)
            EXPECT_EQ (rig.identity().name, name);
        else if (name != "utf16")
            EXPECT_EQ (rig.identity().name, was) << name;
        EXPECT_TRUE (b.open);
    }
    EXPECT_EQ (contents (odd), before) << "browsing changed nothing on disk";

    // Saving over "valid" asks first; cancelled, nothing is written.
    b.startStep (Browser::Step::save);
    b.saveFolder = "Odd";
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("valid");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.step, Browser::Step::replace);
    EXPECT_EQ (b.hint, "ALREADY IN Odd");
    rig.click (*b.cancelButton);

    // A rename to " spaced " writes "spaced", beside the odd " spaced " file; deleting it
    // removes only the file the user named.
    rig.click (rig.row (rig.find (Kind::preset, "name.with.dots")));
    ASSERT_EQ (rig.identity().name, "name.with.dots");
    b.startStep (Browser::Step::rename);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type (" spaced ");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (rig.identity().name, "spaced");
    b.startStep (Browser::Step::remove);
    rig.click (*b.okButton);
    EXPECT_FALSE (odd.getChildFile ("spaced.marlock").exists());

    auto after = contents (odd);
    auto expected = before;
    expected.erase ("name.with.dots.marlock");
    EXPECT_EQ (after, expected);
}

TEST (BrowserBadInput, FilesCopiedInByHandLoadByTheirPath)
{
    Rig rig;
    const auto rock = rig.home.root().getChildFile ("Rock");
    const auto longName = juce::String::repeatedString ("Long", 50); // 200 characters, cut to 60 by name
    const auto longFile = rig.home.preset ("Rock", longName, 1.0);
    const auto colon = rig.home.preset ("Rock", "a:b", 2.0);
    const auto plain = rig.home.preset ("Rock", "ab", 3.0);  // where the name "a:b" leads
    rig.home.preset ("Rock", "Crunch", 4.0);
    ASSERT_TRUE (rock.getChildFile ("Crunch.marlock").createSymbolicLink (rock.getChildFile ("Alias.marlock"), false));
    ASSERT_TRUE (rock.getChildFile ("Gone.marlock").createSymbolicLink (rock.getChildFile ("Dangling.marlock"), false));
    const auto before = contents (rock);

    auto& b = *rig.browser;
    b.preferredWidth = Browser::Width::wide;
    rig.click (*b.tabButton);
    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    juce::StringArray listed { "a:b", "ab", "Alias", "Crunch" };
    listed.add (longName);
    EXPECT_EQ (rig.shown (Kind::preset), listed) << "the dangling link is no preset";
    rig.save ("hand-copied-names-1x");
    rig.save ("hand-copied-names-2x", 2.0f);

    // Each row loads its own file, whatever its name would become.
    const struct { juce::String name; float treble; } rows[] = { { longName, 1.0f }, { "a:b", 2.0f }, { "Alias", 4.0f },
                                                                 { "ab", 3.0f }, { "a:b", 2.0f } };
    for (const auto& r : rows)
    {
        const int i = rig.find (Kind::preset, r.name);
        ASSERT_GE (i, 0) << r.name;
        ASSERT_TRUE (rig.row (i).isVisible()) << r.name;
        rig.click (rig.row (i));
        EXPECT_EQ (rig.identity().name, r.name);
        EXPECT_EQ (rig.identity().folder, "Rock");
        EXPECT_FLOAT_EQ (rig.treble(), r.treble) << r.name;
        EXPECT_TRUE (b.entries[(size_t) rig.find (Kind::preset, r.name)].active) << r.name;
    }

    // Rename and delete of "a:b" act on its own file, never on "ab", where its name leads.
    const auto colonText = colon.loadFileAsString();
    b.startStep (Browser::Step::rename);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("Moved");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    const auto moved = rock.getChildFile ("Moved.marlock");
    EXPECT_FALSE (colon.exists());
    EXPECT_EQ (moved.loadFileAsString(), colonText);
    EXPECT_EQ (rig.identity().name, "Moved");
    b.startStep (Browser::Step::remove);
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    EXPECT_FALSE (moved.exists());
    auto expected = before;
    expected.erase ("a:b.marlock");
    EXPECT_EQ (contents (rock), expected);
    EXPECT_TRUE (plain.existsAsFile() && longFile.existsAsFile());

    // A preset reached by its name is renamed and deleted as before.
    rig.click (rig.row (rig.find (Kind::preset, "ab")));
    b.startStep (Browser::Step::remove);
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Browser::Step::none);
    EXPECT_FALSE (plain.exists());
    EXPECT_TRUE (longFile.existsAsFile());
}

// Files whose names read alike are listed under one name: a high and a low surrogate in their
// bytes (both shown as U+FFFD), beside the name as the store writes it. Each row loads its own
// file, the mark stays on that row (also in a browser made anew, as when the editor opens again)
// and leaves when that file goes, delete removes the file of its row only.
TEST (BrowserBadInput, PresetsListedUnderOneNameEachLoadTheirOwnFile)
{
    Rig rig;
    const auto rock = rig.home.root().getChildFile ("Rock");
    rig.home.preset ("Rock", "Other", 1.0);
    const auto dir = rock.getFullPathName().toStdString() + "/";
    // Each byte of a surrogate's form shows as U+FFFD, so all three show as X and three of them.
    const std::string replaced = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
    const std::pair<std::string, double> files[] = { { "X\xed\xa0\x80", 2.0 }, { "X\xed\xb0\x80", 8.0 }, { "X" + replaced, 5.0 } };
    std::map<juce::String, double> trebleOf;
    for (const auto& [bytes, treble] : files)
    {
        const auto text = "<STATE><PARAM id=\"treble\" value=\"" + std::to_string (treble) + "\"/></STATE>";
        trebleOf[outside_names::writeRaw (dir + bytes + ".marlock", text.data(), text.size()).getFullPathName()] = treble;
    }
    const auto shown = juce::String::fromUTF8 (("X" + replaced).c_str());
    const auto legal = rock.getChildFile (shown + ".marlock");

    auto& b = *rig.browser;
    b.preferredWidth = Browser::Width::wide;
    rig.click (*b.tabButton);
    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    EXPECT_EQ (rig.shown (Kind::preset).joinIntoString (" | "), "Other | " + shown + " | " + shown + " | " + shown);

    // The rows of a browser, and the files they stand for.
    const auto rowsOf = [] (const Browser& br)
    {
        std::vector<std::pair<int, juce::String>> rows;
        for (int i = 0; i < (int) br.entries.size(); ++i)
            if (const auto& e = br.entries[(size_t) i]; e.kind == Kind::preset)
                rows.emplace_back (i, br.folders[(size_t) e.folder].files[e.preset].getFullPathName());
        return rows;
    };
    // The files of the marked rows.
    const auto marked = [&] (const Browser& br)
    {
        juce::StringArray paths;
        for (const auto& [i, path] : rowsOf (br))
            if (br.entries[(size_t) i].active)
                paths.add (path);
        return paths.joinIntoString (" | ");
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& [i, path] : rowsOf (b))
        {
            if (! trebleOf.count (path))
                continue;
            rig.click (rig.row (i));
            EXPECT_EQ (rig.identity().name, shown);
            EXPECT_FLOAT_EQ (rig.treble(), (float) trebleOf[path]) << path;
            EXPECT_EQ (marked (b), path);
            rig.processor->sendChangeMessage();
            pump();
            EXPECT_EQ (marked (b), path) << "a re-read keeps the mark on the file";
        }

    // The last one loaded is the one a browser made anew marks.
    const auto last = marked (b);
    {
        Browser again (*rig.processor, rig.skin);
        again.setBounds (rig.host.getLocalBounds());
        again.setDesignArea ({ 0.0f, 0.0f, 1152.0f, 768.0f }, 1.0f);
        again.preferredWidth = Browser::Width::wide;
        again.openBrowser();
        again.toggleFolder (again.findFolder ("u:Rock"));
        EXPECT_EQ (marked (again), last);
    }

    // Loaded from a name the store would not write: delete removes that file, not the one its
    // name leads to.
    const auto clickOdd = [&]
    {
        for (const auto& [i, path] : rowsOf (b))
            if (trebleOf.count (path) && juce::File (path) != legal)
            {
                rig.click (rig.row (i));
                break;
            }
        return juce::File (marked (b));
    };
    const auto deleted = clickOdd();
    ASSERT_NE (deleted, legal);
    b.startStep (Browser::Step::remove);
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Browser::Step::none) << b.hint;
    EXPECT_FALSE (deleted.exists());
    EXPECT_TRUE (legal.existsAsFile());
    EXPECT_EQ (rig.shown (Kind::preset).joinIntoString (" | "), "Other | " + shown + " | " + shown);

    // The other such file removed by another program: no row is marked, though another bears its name.
    const auto odd = clickOdd();
    ASSERT_NE (odd, legal);
    ASSERT_NE (odd, juce::File());
    ASSERT_EQ (::unlink (odd.getFullPathName().toRawUTF8()), 0);
    rig.processor->sendChangeMessage();
    pump();
    EXPECT_EQ (rig.shown (Kind::preset).joinIntoString (" | "), "Other | " + shown);
    EXPECT_EQ (marked (b), "");

    // The one the store writes under that name is renamed and deleted by it.
    for (const auto& [i, path] : rowsOf (b))
        if (juce::File (path) == legal)
            rig.click (rig.row (i));
    EXPECT_EQ (marked (b), legal.getFullPathName());
    b.startStep (Browser::Step::remove);
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Browser::Step::none);
    EXPECT_FALSE (legal.exists());
    EXPECT_EQ (rig.shown (Kind::preset).joinIntoString (" | "), "Other");
}

// A session that the version before the framework's UTF-8 reading was mended saved on a user
// preset whose folder and file are named with bytes that are no characters: it read each such
// sequence as one U+FFFD, where each byte now reads as one. Restored by the host, the session
// opens the browser on that folder with that preset marked; where a folder and a preset of
// exactly the saved names are listed too, those are.
TEST (BrowserBadInput, SessionsTheVersionBeforeSavedMarkTheirPreset)
{
    using namespace outside_names;
    for (const auto& e : endings())
    {
        if (e.before == nullptr)
            continue;
        SCOPED_TRACE (e.what);
        for (const bool alsoExact : { false, true })
        {
            SCOPED_TRACE (alsoExact ? "beside a folder and a preset of exactly the saved names" : "alone");
            Rig rig;
            ASSERT_TRUE (rig.home.root().createDirectory().wasOk());
            const auto root = rig.home.root().getFullPathName().toStdString() + "/";
            const auto write = [&root] (const std::string& folder, const std::string& tone)
            {
                EXPECT_EQ (::mkdir ((root + folder).c_str(), 0700), 0);
                return writeRaw (root + folder + "/" + tone + ".marlock", validXml, std::strlen (validXml));
            };
            const auto file = write ("Folder " + e.bytes, "Tone " + e.bytes);
            const auto exact = alsoExact ? write ("Folder " + endingBefore (e), "Tone " + endingBefore (e)) : juce::File();

            const auto session = stateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<STATE micChoices=\"3\" presetName=\"Tone "
                                            + endingBefore (e) + "\" presetFolder=\"Folder " + endingBefore (e)
                                            + "\"><PARAM id=\"treble\" value=\"7.0\"/></STATE>");
            rig.processor->setStateInformation (session.getData(), (int) session.getSize());
            pump();
            auto& b = *rig.browser;
            rig.click (*b.tabButton);
            ASSERT_TRUE (b.open);
            EXPECT_EQ (b.openKey, "u:" + (alsoExact ? utf8 ("Folder " + endingBefore (e)) : asGiven ("Folder " + e.bytes)));
            juce::StringArray marked;
            for (const auto& entry : b.entries)
                if (entry.kind == Kind::preset && entry.active)
                    marked.add (b.folders[(size_t) entry.folder].files[entry.preset].getFullPathName());
            EXPECT_EQ (marked, juce::StringArray ((alsoExact ? exact : file).getFullPathName()));
        }
    }
}

// Two user folders whose names differ only in a byte that is no character (both shown as
// "GR\uFFFDN FOLDER"): two folders, each listing its own preset, each of which loads; SAVE
// offers a chip for each, only the loaded preset's folder chosen, and saves into that one.
TEST (BrowserBadInput, FoldersApartByAByteAreTwoFolders)
{
    using outside_names::asGiven;
    Rig rig;
    const std::string names[] = { "Gr\xfcn Folder", "Gr\xfdn Folder" };
    const char* const tones[] = { "Lead", "Clean" };
    const double trebles[] = { 2.0, 8.0 };
    juce::File files[2];
    for (int i = 0; i < 2; ++i)
        files[i] = rig.home.preset (asGiven (names[i]), tones[i], trebles[i]);
    ASSERT_NE (files[0].getParentDirectory(), files[1].getParentDirectory());

    auto& b = *rig.browser;
    b.preferredWidth = Browser::Width::wide;
    rig.click (*b.tabButton);
    // The folder row of a name on disk.
    const auto folderRow = [&b] (const std::string& diskName)
    {
        for (int i = 0; i < (int) b.entries.size(); ++i)
            if (const auto& e = b.entries[(size_t) i]; e.kind == Kind::folder && b.folders[(size_t) e.folder].diskName.toStdString() == diskName)
                return i;
        return -1;
    };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const auto row = folderRow (names[i]);
        ASSERT_GE (row, 0);
        rig.click (rig.row (row));
        EXPECT_EQ (b.openKey.toStdString(), "u:" + names[i]);
        EXPECT_EQ (rig.shown (Kind::preset), juce::StringArray (tones[i]));
        const auto presetRow = rig.find (Kind::preset, tones[i]);
        ASSERT_GE (presetRow, 0);
        rig.click (rig.row (presetRow));
        EXPECT_FLOAT_EQ (rig.treble(), (float) trebles[i]);
        {
            const juce::ScopedLock sl (rig.processor->presetLock);
            EXPECT_EQ (rig.processor->presetFile, files[i]);
        }

        rig.click (*b.actionKeys[0]);
        ASSERT_EQ (b.step, Browser::Step::save);
        // Both chips shown alike, only the loaded preset's folder chosen.
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ (b.chipButtons[(size_t) j]->getTitle().toStdString(),
                       std::string ("Gr\xef\xbf\xbdn Folder, destination folder") + (j == i ? ", chosen" : ""));
        b.nameField->setText ("Saved");
        rig.key (juce::KeyPress::returnKey);
        EXPECT_TRUE (files[i].getSiblingFile ("Saved.marlock").existsAsFile());
        EXPECT_FALSE (files[1 - i].getSiblingFile ("Saved.marlock").exists());
        files[i].getSiblingFile ("Saved.marlock").deleteFile();
        rig.processor->sendChangeMessage();
        pump();
    }
}

// A preset pack with a link out of the presets, to the user's shell profile: the browser lists
// it, and a save over it asks to replace, then says it could not save; the profile keeps its
// bytes, the link stays and the loaded preset too.
TEST (BrowserBadInput, ASaveOverALinkOutOfThePresetsCouldNotSave)
{
    Rig rig;
    rig.home.preset ("Rock", "Riff", 3.0);
    const auto rock = rig.home.root().getChildFile ("Rock");
    const auto profile = rig.home.dir.getChildFile (".bashrc");
    ASSERT_TRUE (profile.replaceWithText ("export PATH=\"$HOME/bin:$PATH\"\n"));
    const auto profileText = profile.loadFileAsString();
    ASSERT_EQ (::symlink ("../../../../../.bashrc", rock.getChildFile ("Lead.marlock").getFullPathName().toRawUTF8()), 0);
    const auto before = contents (rock);

    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    EXPECT_EQ (rig.shown (Kind::preset), (juce::StringArray { "Lead", "Riff" }));
    rig.click (rig.row (rig.find (Kind::preset, "Riff")));
    rig.click (*b.actionKeys[0]);
    EXPECT_EQ (b.saveFolder, "Rock");
    rig.type ("Lead");
    rig.key (juce::KeyPress::returnKey);
    ASSERT_EQ (b.step, Browser::Step::replace);
    rig.key (juce::KeyPress::returnKey);
    pump();
    EXPECT_EQ (b.step, Browser::Step::save);
    EXPECT_EQ (b.hint, "COULD NOT SAVE");
    EXPECT_EQ (profile.loadFileAsString(), profileText);
    EXPECT_EQ (contents (rock), before);
    EXPECT_EQ (rig.identity().name, "Riff");
}
