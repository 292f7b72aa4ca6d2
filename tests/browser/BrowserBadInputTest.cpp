// A user folder full of odd files: the browser lists what the store accepts, loads what
// loads, never crashes, and touches no file the user did not name.
#include "BrowserRig.h"
#include "NoFileOverride.h"

#include <map>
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

    // Exactly the store's listing; names the store would not make are left out.
    juce::StringArray store;
    for (const auto& file : MarlockProcessor::userPresetFiles ("Odd"))
        store.add (file.getFileNameWithoutExtension());
    EXPECT_EQ (b.folders[(size_t) f].presets, store);
    for (const char* listed : { "valid", "name.with.dots", "empty", "big", "unreadable", "utf16" })
        EXPECT_TRUE (store.contains (listed)) << listed;
    for (const char* hidden : { " spaced ", ".hidden", ".", "Tone?", "CON", "folder" })
        EXPECT_FALSE (store.contains (hidden)) << hidden;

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
        const bool shouldLoad = name == "valid" || name == "name.with.dots";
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
