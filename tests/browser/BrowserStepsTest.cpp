// The save, replace, new folder, rename and delete steps driven by clicks and keys: files on
// disk, the processor's identity, hints, announcements, focus and the name field.
#include "BrowserRig.h"
#include "NoFileOverride.h"

#include <map>
#include <optional>

using namespace browsertest;
using Step = Browser::Step;

namespace
{
struct Announcements
{
    juce::StringArray said;
    void attach (Browser& b)
    {
        b.onAnnouncement = [this] (const juce::String& s) { said.add (s); };
    }
    juce::StringArray take()
    {
        auto s = said;
        said.clear();
        return s;
    }
};

juce::String shownHint (const Browser& b)
{
    return b.hint;
}
} // namespace

TEST (BrowserSteps, SaveACopyOfAFactoryPresetThenReplaceIt)
{
    Rig rig;
    rig.home.folder ("Rock");
    rig.home.folder ("Blues");
    Announcements a;
    a.attach (*rig.browser);
    auto& b = *rig.browser;
    const auto factoryName = MarlockProcessor::listFactoryPresets ("MEEK")[0];
    ASSERT_TRUE (rig.processor->loadFactoryPreset ("MEEK", factoryName));
    rig.click (*b.tabButton);

    // The factory preset's name is offered; the destination is the first user folder.
    rig.click (*b.actionKeys[0]);
    EXPECT_EQ (b.step, Step::save);
    EXPECT_EQ (a.take(), juce::StringArray { "Save step opened" });
    EXPECT_EQ (b.saveFolder, "Blues");
    EXPECT_EQ (b.nameField->text, factoryName);
    EXPECT_TRUE (b.nameField->allSelected);
    EXPECT_TRUE (b.nameField->hasKeyboardFocus (false));
    EXPECT_EQ (b.nameField->getTitle(), "Preset name");
    EXPECT_EQ (b.okButton->getTitle(), "OK");
    EXPECT_EQ (b.okButton->getDescription(), "Confirms: Save");
    EXPECT_EQ (b.chipButtons[0]->getTitle(), "Blues, destination folder, chosen");

    // Choose Rock, then Return saves the copy and shows it as loaded there.
    rig.click (*b.chipButtons[1]);
    EXPECT_EQ (b.saveFolder, "Rock");
    rig.key (juce::KeyPress::returnKey);
    const auto file = rig.home.root().getChildFile ("Rock").getChildFile (factoryName + ".marlock");
    ASSERT_TRUE (file.existsAsFile()) << b.hint << " " << (int) b.step << " " << rig.home.root().findChildFiles (juce::File::findFilesAndDirectories, true, "*").size();
    EXPECT_EQ (b.step, Step::none);
    EXPECT_EQ (rig.identity().name, factoryName);
    EXPECT_EQ (rig.identity().folder, "Rock");
    EXPECT_FALSE (rig.identity().factory);
    EXPECT_EQ (b.openKey, "u:Rock");
    EXPECT_EQ (rig.focusedTitle(), factoryName + ", preset, loaded, in Rock");
    EXPECT_FALSE (b.isTimerRunning());

    // Again: the name is taken, so the sheet turns to replace; the hint is shown, not announced.
    rig.click (*b.actionKeys[0]);
    EXPECT_EQ (b.saveFolder, "Rock") << "the loaded user preset's folder";
    a.take();
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.step, Step::replace);
    EXPECT_EQ (b.hint, "ALREADY IN Rock");
    EXPECT_TRUE (a.take().isEmpty());
    EXPECT_FALSE (b.nameField->isVisible());
    EXPECT_EQ (rig.focusedTitle(), "Replace");
    EXPECT_EQ (b.okButton->getHelpText(), "A preset of that name is in that folder already. This replaces it.");

    // Cancel: no step, nothing written.
    const auto before = file.loadFileAsString();
    auto* treble = rig.processor->apvts.getParameter ("treble");
    treble->setValueNotifyingHost (0.9f);
    rig.click (*b.cancelButton);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (rig.focusedTitle(), factoryName + ", preset, loaded, in Rock");

    // The Save key in the replace stage overwrites.
    rig.click (*b.actionKeys[0]);
    rig.key (juce::KeyPress::returnKey);
    ASSERT_EQ (b.step, Step::replace);
    rig.click (*b.actionKeys[0]);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_EQ (b.folders[(size_t) b.findFolder ("u:Rock")].presets, juce::StringArray { factoryName });
}

TEST (BrowserSteps, SaveWithNoUserFolderMakesMyTones)
{
    Rig rig;
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    rig.click (*b.actionKeys[0]);
    EXPECT_EQ (b.saveFolder, "MY TONES");
    EXPECT_EQ (b.nameField->text, "");
    EXPECT_TRUE (b.chipButtons[10]->isVisible()) << "+ NEW after the one chip";

    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.hint, "TYPE A NAME");
    rig.type ("first light");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_TRUE (rig.home.root().getChildFile ("MY TONES/first light.marlock").existsAsFile());
    EXPECT_EQ (b.step, Step::none);
    EXPECT_EQ (b.userFolderNames(), juce::StringArray { "MY TONES" });
    EXPECT_EQ (rig.focusedTitle(), "first light, preset, loaded, in MY TONES");
}

TEST (BrowserSteps, NewFolderFromTheSaveStepKeepsTheTypedName)
{
    Rig rig;
    rig.home.preset ("Rock", "Riff");
    Announcements a;
    a.attach (*rig.browser);
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    rig.click (*b.actionKeys[0]);
    const juce::String name45 = "A name of exactly forty five characters here.";
    ASSERT_EQ (name45.length(), 45);
    rig.type (name45);

    // New folder key, then Escape: back in the save step with all 45 characters.
    rig.click (*b.actionKeys[1]);
    EXPECT_EQ (b.step, Step::newFolder);
    EXPECT_EQ (b.nameField->getTitle(), "Folder name");
    EXPECT_EQ (b.nameField->maxLength, 40);
    rig.key (juce::KeyPress::escapeKey);
    EXPECT_EQ (b.step, Step::save);
    EXPECT_EQ (b.nameField->text, name45);
    EXPECT_EQ (b.saveFolder, "Rock");

    // The + NEW chip, a name, OK: the save step returns with the new folder as destination.
    rig.click (*b.chipButtons[10]);
    EXPECT_EQ (b.step, Step::newFolder);
    rig.type ("Fresh");
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Step::save);
    EXPECT_EQ (b.saveFolder, "Fresh");
    EXPECT_EQ (b.nameField->text, name45);
    EXPECT_TRUE (rig.home.root().getChildFile ("Fresh").isDirectory());
    rig.key (juce::KeyPress::returnKey);
    EXPECT_TRUE (rig.home.root().getChildFile ("Fresh/A name of exactly forty five characters here.marlock").existsAsFile());
    EXPECT_EQ (a.take(), (juce::StringArray { "Save step opened", "New folder step opened", "Save step opened",
                                               "New folder step opened", "Save step opened" }));
}

TEST (BrowserSteps, NewFolderNames)
{
    Rig rig;
    rig.home.folder ("Rock");
    Announcements a;
    a.attach (*rig.browser);
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    rig.click (*b.actionKeys[1]);

    struct Case
    {
        const char* typed;
        const char* hint;
    };
    const Case cases[] = {
        { "MEEK", "TYPE A FOLDER NAME" }, { "elsewhere", "TYPE A FOLDER NAME" }, { "Factory", "TYPE A FOLDER NAME" },
        { "user", "TYPE A FOLDER NAME" }, { "  ", "TYPE A FOLDER NAME" }, { "...", "TYPE A FOLDER NAME" },
        { "con", "TYPE A FOLDER NAME" }, { "rOCK", "THAT NAME IS TAKEN" },
    };
    for (const auto& c : cases)
    {
        rig.key ('a', juce::ModifierKeys::ctrlModifier);
        rig.type (c.typed);
        a.take();
        rig.key (juce::KeyPress::returnKey);
        EXPECT_EQ (b.step, Step::newFolder) << c.typed;
        EXPECT_EQ (b.hint, c.hint) << c.typed;
        EXPECT_EQ (a.take(), juce::StringArray { c.hint }) << c.typed;
    }
    EXPECT_EQ (MarlockProcessor::userFolders(), juce::StringArray { "Rock" });

    // A good name: the folder opens and its row takes the focus.
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("Jazz: Ballads?");
    rig.click (*b.actionKeys[1]);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_EQ (b.openKey, "u:Jazz Ballads");
    EXPECT_EQ (rig.focusedTitle(), "Jazz Ballads, folder, 0 presets, open");
}

TEST (BrowserSteps, RenameAndDelete)
{
    Rig rig;
    rig.home.preset ("Rock", "Crunch");
    rig.home.preset ("Rock", "Lead");
    Announcements a;
    a.attach (*rig.browser);
    auto& b = *rig.browser;

    // A factory preset loaded: Rename and Delete are not there and their steps do not open.
    ASSERT_TRUE (rig.processor->loadFactoryPreset ("RUDE", MarlockProcessor::listFactoryPresets ("RUDE")[0]));
    rig.click (*b.tabButton);
    EXPECT_FALSE (b.actionKeys[2]->isVisible());
    b.startStep (Step::rename);
    b.startStep (Step::remove);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_TRUE (a.take().isEmpty());

    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    rig.click (rig.row (rig.find (Kind::preset, "Crunch")));
    ASSERT_TRUE (b.actionKeys[2]->isVisible());

    // Rename onto another preset's name: taken; to the same name: fine, nothing moves.
    rig.click (*b.actionKeys[2]);
    EXPECT_EQ (b.nameField->getTitle(), "New name");
    EXPECT_EQ (b.nameField->text, "Crunch");
    rig.type ("Lead");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.hint, "THAT NAME IS TAKEN");
    EXPECT_EQ (b.step, Step::rename);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("..");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.hint, "TYPE A NAME");
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.type ("Crunch");
    rig.click (*b.actionKeys[2]);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_EQ (rig.focusedTitle(), "Crunch, preset, loaded, in Rock");

    // A real rename: the file moves, the identity and the focus follow.
    rig.click (*b.actionKeys[2]);
    rig.type ("Big Crunch");
    rig.click (*b.okButton);
    EXPECT_FALSE (rig.home.root().getChildFile ("Rock/Crunch.marlock").exists());
    EXPECT_TRUE (rig.home.root().getChildFile ("Rock/Big Crunch.marlock").existsAsFile());
    EXPECT_EQ (rig.identity().name, "Big Crunch");
    EXPECT_EQ (rig.focusedTitle(), "Big Crunch, preset, loaded, in Rock");

    // Delete: focus on Cancel first; OK deletes the loaded preset and nothing else.
    a.take();
    rig.click (*b.actionKeys[3]);
    EXPECT_EQ (a.take(), juce::StringArray { "Delete step opened" });
    EXPECT_EQ (rig.focusedTitle(), "Cancel");
    EXPECT_FALSE (b.nameField->isVisible());
    EXPECT_EQ (b.okButton->getTitle(), "Delete");
    EXPECT_EQ (b.okButton->getDescription(), "Deletes Big Crunch");
    rig.key (juce::KeyPress::returnKey); // Return on Cancel
    pump();
    EXPECT_EQ (b.step, Step::none);
    EXPECT_TRUE (rig.home.root().getChildFile ("Rock/Big Crunch.marlock").existsAsFile());

    rig.click (*b.actionKeys[3]);
    rig.click (*b.okButton);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_FALSE (rig.home.root().getChildFile ("Rock/Big Crunch.marlock").exists());
    EXPECT_TRUE (rig.home.root().getChildFile ("Rock/Lead.marlock").existsAsFile());
    EXPECT_EQ (rig.identity().name, "");
    EXPECT_EQ (b.loadedName, "");
    EXPECT_FALSE (b.actionKeys[3]->isVisible());
    EXPECT_EQ (b.folders[(size_t) b.findFolder ("u:Rock")].presets, juce::StringArray { "Lead" });
    EXPECT_EQ (rig.focusedTitle(), "Rock, folder, 1 preset, open");
}

TEST (BrowserSteps, NameField)
{
    Rig rig;
    auto& b = *rig.browser;
    auto& f = *b.nameField;
    rig.click (*b.tabButton);
    rig.click (*b.actionKeys[0]);

    // Ctrl+A on an empty field selects nothing; typing past 60 characters is cut.
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (f.allSelected);
    rig.type (juce::String::repeatedString ("x", 70));
    EXPECT_EQ (f.text.length(), 60);
    EXPECT_EQ (f.caret, 60);

    // Ctrl+A, then a character, replaces everything; Backspace, Delete, Home, End, arrows edit.
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (f.allSelected);
    rig.type ("abcd");
    EXPECT_EQ (f.text, "abcd");
    rig.key (juce::KeyPress::leftKey);
    rig.key (juce::KeyPress::backspaceKey);
    EXPECT_EQ (f.text, "abd");
    rig.key (juce::KeyPress::homeKey);
    rig.key (juce::KeyPress::deleteKey);
    EXPECT_EQ (f.text, "bd");
    rig.key (juce::KeyPress::endKey);
    rig.type ("e");
    EXPECT_EQ (f.text, "bde");
    EXPECT_TRUE (rig.key (juce::KeyPress::upKey)) << "taken, nothing";
    EXPECT_EQ (f.caret, 3);

    // A pasted text with line breaks joins its lines.
    juce::SystemClipboard::copyTextToClipboard ("one\r\ntwo\tthree\n");
    rig.key ('v', juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (f.text, "bdeonetwothree");

    // The accessibility value replaces the text without selecting it.
    auto* handler = f.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::editableText);
    EXPECT_FALSE (handler->getValueInterface()->isReadOnly());
    handler->getValueInterface()->setValueAsString (juce::String::repeatedString ("y", 80));
    EXPECT_EQ (f.text.length(), 60);
    EXPECT_FALSE (f.allSelected);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), f.text);

    // Tab leaves the field for the next control; Escape ends the step.
    EXPECT_FALSE (f.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    rig.key (juce::KeyPress::escapeKey);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_TRUE (b.open);
}

TEST (BrowserSteps, CaretTimerAndWhatEndsAStep)
{
    Rig rig;
    rig.home.preset ("Rock", "Riff");
    auto& b = *rig.browser;
    rig.click (*b.tabButton);

    rig.click (*b.actionKeys[1]);
    EXPECT_TRUE (b.isTimerRunning());
    EXPECT_EQ (b.getTimerInterval(), 500) << "2 Hz";
    EXPECT_TRUE (b.caretOn);
    b.timerCallback();
    EXPECT_FALSE (b.caretOn);
    b.timerCallback();
    EXPECT_TRUE (b.caretOn);

    // Loading a preset ends the step.
    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    EXPECT_EQ (b.step, Step::newFolder) << "the Rock row lies above the sheet";
    rig.click (rig.row (rig.find (Kind::preset, "Riff")));
    EXPECT_EQ (b.step, Step::none);
    EXPECT_FALSE (b.isTimerRunning());

    // A width switch during a new folder step opened from the save step ends it, and a later
    // new folder step opened by its own key no longer returns to the save step.
    rig.click (*b.actionKeys[0]);
    rig.click (*b.actionKeys[1]);
    ASSERT_TRUE (b.returnToSave);
    rig.click (*b.widthButton);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_FALSE (b.returnToSave);
    rig.click (*b.actionKeys[1]);
    rig.type ("Later");
    rig.key (juce::KeyPress::returnKey);
    EXPECT_EQ (b.step, Step::none) << "no return to a save step that was left";
    EXPECT_EQ (b.openKey, "u:Later");

    // Closing ends a step.
    rig.click (*b.actionKeys[2]);
    EXPECT_TRUE (b.isTimerRunning());
    rig.click (*b.tabButton);
    EXPECT_EQ (b.step, Step::none);
    EXPECT_FALSE (b.isTimerRunning());
}

TEST (BrowserSteps, ADiskThatRefusesTheWriteGivesHintsAndLosesNothing)
{
    Rig rig;
    const auto riff = rig.home.preset ("Rock", "Riff", 3.0);
    rig.home.preset ("Rock", "Other", 4.0);
    const auto text = riff.loadFileAsString();
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    rig.click (rig.row (rig.find (Kind::folder, "Rock")));
    rig.click (rig.row (rig.find (Kind::preset, "Riff")));
    ASSERT_EQ (rig.identity().name, "Riff");

    {
        NoFileOverride asUser; // root on this machine would write anyway
        rig.home.root().getChildFile ("Rock").setReadOnly (true);
        rig.home.root().setReadOnly (true);

        rig.click (*b.actionKeys[0]);
        rig.key (juce::KeyPress::returnKey);
        ASSERT_EQ (b.step, Step::replace);
        rig.key (juce::KeyPress::returnKey);
        pump();
        EXPECT_EQ (b.step, Step::save);
        EXPECT_EQ (b.hint, "COULD NOT SAVE");
        rig.key (juce::KeyPress::escapeKey);

        rig.click (*b.actionKeys[2]);
        rig.type ("Renamed");
        rig.key (juce::KeyPress::returnKey);
        EXPECT_EQ (b.hint, "COULD NOT RENAME") << "not taken: the disk refused";
        rig.key (juce::KeyPress::escapeKey);

        rig.click (*b.actionKeys[3]);
        rig.click (*b.okButton);
        EXPECT_EQ (b.step, Step::remove);
        EXPECT_EQ (b.hint, "COULD NOT DELETE");
        EXPECT_EQ (b.loadedName, "Riff");
        rig.key (juce::KeyPress::escapeKey);

        rig.click (*b.actionKeys[1]);
        rig.type ("Another");
        rig.key (juce::KeyPress::returnKey);
        EXPECT_EQ (b.hint, "COULD NOT MAKE THE FOLDER");
        rig.key (juce::KeyPress::escapeKey);

        // A save into a folder still to be made.
        rig.click (*b.actionKeys[0]);
        rig.click (*b.chipButtons[10]);
        rig.type ("Nowhere");
        rig.key (juce::KeyPress::returnKey);
        EXPECT_EQ (b.hint, "COULD NOT MAKE THE FOLDER");
        rig.key (juce::KeyPress::escapeKey);
        EXPECT_EQ (b.step, Step::save);
        b.saveFolder = "Nowhere";
        rig.key (juce::KeyPress::returnKey);
        EXPECT_EQ (b.hint, "COULD NOT SAVE");

        rig.home.root().setReadOnly (false);
        rig.home.root().getChildFile ("Rock").setReadOnly (false);
    }
    EXPECT_EQ (riff.loadFileAsString(), text);
    EXPECT_EQ (rig.home.root().findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 3)
        << "Rock with its two presets, nothing else";
}

// A replace that could not save goes back to the save step with the keyboard in the name field,
// as that step opens, not on OK: another name can be typed at once, and Enter asks again before
// writing over the preset, never writing straight away. Both ways a replace fails: a folder the
// user may not write in, and a preset that is a link out of the presets.
TEST (BrowserSteps, AReplaceThatCouldNotSaveGoesBackToTheNameField)
{
    const struct
    {
        const char* what;
        bool readOnlyFolder;
        const char* taken;     // the name of the preset replaced
        bool otherNameSaves;   // whether a new name then saves
    } cases[] = {
        { "a read-only folder", true, "Riff", false },
        { "a link out of the presets", false, "Lead", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        Announcements a;
        a.attach (*rig.browser);
        auto& b = *rig.browser;
        rig.home.preset ("Rock", "Riff", 3.0);
        const auto rock = rig.home.root().getChildFile ("Rock");
        const auto profile = rig.home.dir.getChildFile (".bashrc");
        ASSERT_TRUE (profile.replaceWithText ("export PATH=\"$HOME/bin:$PATH\"\n"));
        if (! c.readOnlyFolder)
            ASSERT_EQ (::symlink ("../../../../../.bashrc", rock.getChildFile ("Lead.marlock").getFullPathName().toRawUTF8()), 0);
        const auto onDisk = [&]
        {
            std::map<juce::String, juce::String> files { { ".bashrc", profile.loadFileAsString() } };
            for (const auto& f : rock.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                files[f.getFileName()] = f.loadFileAsString();
            return files;
        };
        const auto before = onDisk();
        const auto enter = [&rig]
        {
            rig.key (juce::KeyPress::returnKey);
            pump(); // a focused button clicks on Return through the message queue
        };

        std::optional<NoFileOverride> asUser; // root on this machine would write anyway
        if (c.readOnlyFolder)
        {
            asUser.emplace();
            rock.setReadOnly (true);
        }
        rig.click (*b.tabButton);
        rig.click (rig.row (rig.find (Kind::folder, "Rock")));
        rig.click (rig.row (rig.find (Kind::preset, "Riff")));
        ASSERT_EQ (rig.identity().name, "Riff");
        rig.click (*b.actionKeys[0]);
        rig.key ('a', juce::ModifierKeys::ctrlModifier);
        rig.type (c.taken);
        enter();
        ASSERT_EQ (b.step, Step::replace);
        EXPECT_EQ (rig.focusedTitle(), "Replace");
        a.take();

        enter();
        EXPECT_EQ (b.step, Step::save);
        EXPECT_EQ (b.hint, "COULD NOT SAVE");
        EXPECT_EQ (a.take(), juce::StringArray { "COULD NOT SAVE" });
        EXPECT_TRUE (b.nameField->isVisible());
        EXPECT_TRUE (b.nameField->hasKeyboardFocus (false)) << "focus on " << rig.focusedTitle();
        EXPECT_EQ (b.nameField->text, c.taken);
        EXPECT_EQ (onDisk(), before);

        // Enter asks again, the keyboard moving from the field to the question: nothing written.
        enter();
        EXPECT_EQ (b.step, Step::replace);
        EXPECT_EQ (b.hint, "ALREADY IN Rock");
        EXPECT_EQ (rig.focusedTitle(), "Replace");
        EXPECT_EQ (onDisk(), before);
        enter();
        EXPECT_EQ (b.hint, "COULD NOT SAVE");
        EXPECT_TRUE (b.nameField->hasKeyboardFocus (false)) << "focus on " << rig.focusedTitle();

        // Typing goes into the field: another name.
        rig.type (" 2");
        EXPECT_EQ (b.nameField->text, juce::String (c.taken) + " 2");
        enter();
        const auto other = rock.getChildFile (juce::String (c.taken) + " 2.marlock");
        if (c.otherNameSaves)
        {
            EXPECT_EQ (b.step, Step::none) << b.hint;
            EXPECT_TRUE (other.existsAsFile());
            EXPECT_EQ (rig.identity().name, juce::String (c.taken) + " 2");
        }
        else
        {
            EXPECT_EQ (b.step, Step::save);
            EXPECT_EQ (b.hint, "COULD NOT SAVE");
            EXPECT_TRUE (b.nameField->hasKeyboardFocus (false)) << "focus on " << rig.focusedTitle();
            EXPECT_EQ (onDisk(), before);
        }
        EXPECT_EQ (profile.loadFileAsString(), before.at (".bashrc"));
        rock.setReadOnly (false);
    }
}

TEST (BrowserSteps, ADestinationTheStoreRefusesKeepsTheSaveStep)
{
    // The chips only offer listed folders; a destination kept from elsewhere may still be
    // a name the store refuses: a factory folder's, FACTORY, USER or a device name.
    Rig rig;
    rig.home.preset ("Rock", "Riff", 3.0);
    Announcements a;
    a.attach (*rig.browser);
    auto& b = *rig.browser;
    rig.click (*b.tabButton);
    const auto filesBefore = rig.home.root().findChildFiles (juce::File::findFilesAndDirectories, true, "*").size();

    for (const char* destination : { "MEEK", "meek", "FACTORY", "User", "CON", "lpt1.x", "..." })
    {
        SCOPED_TRACE (destination);
        rig.click (*b.actionKeys[0]);
        ASSERT_EQ (b.step, Step::save);
        rig.type ("Kept");
        b.saveFolder = destination;
        a.take();
        rig.key (juce::KeyPress::returnKey);
        EXPECT_EQ (b.step, Step::save);
        EXPECT_EQ (b.hint, "THAT FOLDER NAME WILL NOT DO");
        EXPECT_EQ (a.take(), juce::StringArray { "THAT FOLDER NAME WILL NOT DO" });
        EXPECT_EQ (b.nameField->text, "Kept");
        EXPECT_EQ (rig.identity().name, "");
        rig.key (juce::KeyPress::escapeKey);
        EXPECT_EQ (b.step, Step::none);
    }
    EXPECT_EQ (rig.home.root().findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), filesBefore)
        << "nothing written";
}
