// The save, replace, new folder, rename and delete steps, and the name field.
#include "PresetBrowser.h"
#include "processor/PluginProcessor.h"
#include "rkamp/names/Names.h"

namespace mk
{
namespace
{
    // Step names for the spoken announcements. Replace falls to the empty default.
    const char* stepWord (PresetBrowser::Step s)
    {
        switch (s)
        {
            case PresetBrowser::Step::save:      return "Save";
            case PresetBrowser::Step::newFolder: return "New folder";
            case PresetBrowser::Step::rename:    return "Rename";
            case PresetBrowser::Step::remove:    return "Delete";
            default:                             return "";
        }
    }
}

// Callers do their own layout and repaint after this.
void PresetBrowser::stopStep()
{
    step = Step::none;
    stopTimer();
}

void PresetBrowser::announce (const juce::String& text)
{
    // The handler only gates the post. The announcement is posted through JUCE, and is also passed
    // to onAnnouncement when one is set.
    if (auto* handler = getAccessibilityHandler())
    {
        juce::ignoreUnused (handler);
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
    }
    if (onAnnouncement)
        onAnnouncement (text);
}

// An empty text clears the hint, so the standing hint shows again, and nothing is announced.
void PresetBrowser::setHint (const juce::String& text)
{
    hint = text;
    repaintPanel();
    if (text.isNotEmpty())
        announce (text);
}

juce::String PresetBrowser::defaultSaveName() const
{
    return loadedName;
}

void PresetBrowser::timerCallback()
{
    // At 2 Hz this toggles the caret and repaints only the field's bounds, since paintSheet draws
    // the caret.
    caretOn = ! caretOn;
    repaint (nameField->getBounds());
}

void PresetBrowser::startStep (Step s)
{
    // Rename and delete need a user preset loaded. No step and replace are never opened here,
    // because replace comes only from confirmSave.
    if ((s == Step::rename || s == Step::remove) && ! userPresetLoaded())
        return;
    if (s == Step::none || s == Step::replace)
        return;

    step = s;
    // A cleared hint lets the sheet show the step's standing hint.
    hint.clear();

    nameField->setTitle (s == Step::newFolder ? "Folder name" : s == Step::rename ? "New name" : "Preset name");
    nameField->setDescription ("Type a name, then press Enter or OK");
    nameField->setHelpText ("Type the name. Enter confirms; Escape leaves this step without changing anything. "
                            "Names are shown in capitals.");

    if (s == Step::save)
    {
        // On return from a new folder opened from save, the folder already chosen is kept.
        // Otherwise the choice falls to the loaded user preset's folder, then the open folder when
        // it is a user folder that is not loose, then the first user folder.
        if (! (returnToSave && saveFolder.isNotEmpty()))
        {
            const int open = openFolderIndex();
            if (userPresetLoaded() && ! loadedLoose)
                saveFolder = loadedFolder;
            else if (open >= 0 && folders[(size_t) open].user && ! folders[(size_t) open].loose)
                saveFolder = folders[(size_t) open].diskName;
            else
                saveFolder = userFolderNames()[0];
        }
        // On return from a new folder, the name typed before is restored. It is cut to 60
        // characters to match maxLength.
        const auto name = returnToSave ? keptName : defaultSaveName();
        nameField->maxLength = 60;
        nameField->setText (name.substring (0, 60));
        // Used up here, so a later cancel or save starts fresh.
        returnToSave = false;
    }
    else if (s == Step::newFolder)
    {
        nameField->maxLength = 40;
        nameField->setText ({});
    }
    else if (s == Step::rename)
    {
        nameField->maxLength = 60;
        nameField->setText (loadedName.substring (0, 60));
    }

    // The blink restarts with the caret shown.
    startTimerHz (2);
    caretOn = true;
    layoutButtons();
    repaintPanel();

    // Delete has nothing to type, so the keyboard goes to Cancel, and a stray Enter does not
    // delete.
    if (s == Step::remove)
        cancelButton->grabKeyboardFocus();
    else
        nameField->grabKeyboardFocus();

    announce (juce::String (stepWord (s)) + " step opened");
}

void PresetBrowser::cancelStep()
{
    // Cancelling a new folder opened from save goes back to the save step. returnToSave is still
    // set, so startStep restores the typed name and chosen folder.
    if (returnToSave && step == Step::newFolder)
    {
        hint.clear();
        stopStep();
        startStep (Step::save);
        return;
    }
    hint.clear();
    stopStep();
    returnToSave = false;
    keptName.clear();
    layoutButtons();
    repaintPanel();
    if (open)
        focusFirst();
}

void PresetBrowser::pressSaveKey()
{
    // The same key that opens the save step confirms it, and also confirms a replace.
    if (step == Step::save || step == Step::replace)
        confirmStep();
    else
        startStep (Step::save);
}

void PresetBrowser::pressNewFolderKey()
{
    if (step == Step::newFolder)
        confirmStep();
    else if (step == Step::save)
        openNewFolderFromSave();
    else
        startStep (Step::newFolder);
}

void PresetBrowser::openNewFolderFromSave()
{
    // The typed name is kept so the save step can restore it.
    keptName = nameField->text;
    returnToSave = true;
    startStep (Step::newFolder);
}

void PresetBrowser::confirmStep()
{
    switch (step)
    {
        case Step::newFolder: confirmNewFolder(); break;
        case Step::rename:    confirmRename(); break;
        case Step::remove:    confirmRemove(); break;
        case Step::save:
        // A replace confirms through confirmSave, which writes over the file once the step is no
        // longer save.
        case Step::replace:   confirmSave(); break;
        case Step::none:      break;
    }
}

void PresetBrowser::confirmNewFolder()
{
    // An empty result covers both an empty name and one that cannot be used.
    const auto n = MarlockProcessor::legalFolderName (nameField->text);
    if (n.isEmpty())
    {
        setHint ("TYPE A FOLDER NAME");
        return;
    }
    if (! MarlockProcessor::createUserFolder (n))
    {
        // Taken when a folder (or anything else) of that name is there; else the disk said no.
        setHint (MarlockProcessor::userFolderPath (n).exists() ? "THAT NAME IS TAKEN" : "COULD NOT MAKE THE FOLDER");
        return;
    }

    // The list is read again so the new folder is in it. saveFolder then makes it the save target,
    // since startStep keeps saveFolder while returnToSave is set.
    refreshData();
    saveFolder = n;
    step = Step::none;
    if (returnToSave)
    {
        startStep (Step::save);
        return;
    }
    stopTimer();
    // Opened directly, the new folder is opened in the list, scrolled to the top and focused. User
    // folders are keyed with a "u:" prefix.
    openKey = lastOpenKey = "u:" + n;
    scroll = 0;
    rebuild();
    focusEntry (RowKind::folder, openKey, -1);
}

void PresetBrowser::confirmRename()
{
    const auto n = MarlockProcessor::legalPresetName (nameField->text);
    const int f = findFolder (loadedKey());
    // A loaded folder that can no longer be found also gets "TYPE A NAME".
    if (n.isEmpty() || f < 0)
    {
        setHint ("TYPE A NAME");
        return;
    }
    // The very file the preset was listed from, whatever its name on disk.
    const auto renamed = processor.renameUserPresetFile (PresetSource::listedFile (folders[(size_t) f], loadedPreset (f)), n);
    if (renamed != MarlockProcessor::PresetRename::renamed)
    {
        setHint (renamed == MarlockProcessor::PresetRename::taken ? "THAT NAME IS TAKEN" : "COULD NOT RENAME");
        return;
    }

    loadedName = n;
    loadedFile = identityFile();
    readIdentity (seenName, seenFolder);
    stopStep();
    refreshData();
    // After the list is read again, the renamed preset is kept in view and focused under its new
    // name.
    ensureLoadedVisible();
    rebuild();
    const int g = findFolder (loadedKey());
    if (g >= 0)
        focusEntry (RowKind::preset, loadedKey(), loadedPreset (g));
}

void PresetBrowser::confirmRemove()
{
    const int f = findFolder (loadedKey());
    if (f >= 0)
    {
        const auto listed = PresetSource::listedFile (folders[(size_t) f], loadedPreset (f));
        // A failed delete counts only while the file still exists. A file already gone is treated
        // as deleted.
        if (! processor.deleteUserPresetFile (listed) && listed.existsAsFile())
        {
            // The file is still there: say so rather than close as if it were gone.
            setHint ("COULD NOT DELETE");
            return;
        }
    }

    // The loaded preset is forgotten whether or not its folder was found, so rename and delete are
    // closed to it afterwards.
    loadedFolder.clear();
    loadedName.clear();
    loadedUser = loadedLoose = false;
    loadedFile = juce::File();
    readIdentity (seenName, seenFolder);
    stopStep();
    refreshData();
    if (open)
        focusFirst();
}

void PresetBrowser::confirmSave()
{
    const auto n = MarlockProcessor::legalPresetName (nameField->text);
    const auto d = saveFolder;
    if (n.isEmpty())
    {
        setHint ("TYPE A NAME");
        return;
    }

    bool exists = false;
    for (const auto& f : folders)
        exists = exists || (f.user && ! f.loose && f.diskName.equalsIgnoreCase (d));
    // A folder made since the last read (by another instance, say) is there all the same.
    const auto onDisk = MarlockProcessor::userFolderPath (d);
    // A user folder counts as present when the list has it, compared without case, or when the
    // disk has a directory of that name.
    exists = exists || (onDisk != juce::File() && onDisk.isDirectory());
    if (! exists && ! MarlockProcessor::createUserFolder (d))
    {
        // A name that cannot be used as a folder gets its own hint. Otherwise the disk refused.
        setHint (MarlockProcessor::legalFolderName (d).isEmpty() ? "THAT FOLDER NAME WILL NOT DO" : "COULD NOT SAVE");
        return;
    }

    // Only the save step stops at an existing file. In the replace step this test is skipped, and
    // the save goes ahead over it.
    if (step == Step::save && MarlockProcessor::userPresetFile (n, d).exists())
    {
        step = Step::replace;
        // Set directly, so unlike setHint it is not announced. The keyboard moves to OK, now
        // labelled REPLACE, so Enter confirms.
        hint = "ALREADY IN " + rkamp::keptFileName (d);
        layoutButtons();
        repaintPanel();
        okButton->grabKeyboardFocus();
        return;
    }

    if (! processor.saveUserPreset (n, d))
    {
        // A replace goes back to the save step, and the keyboard with it to the name field, where
        // that step has it: another name can be typed at once, and Enter there asks to replace
        // again, moving the keyboard to that question. Left on OK, typing went nowhere, and
        // Enter turned OK into Replace under the keyboard without a word, so that the next
        // Enter tried the same save again. The field takes the focus before the hint is said.
        const bool wasReplace = step == Step::replace;
        step = Step::save;
        layoutButtons();
        if (wasReplace)
            nameField->grabKeyboardFocus();
        setHint ("COULD NOT SAVE");
        return;
    }

    // The folder written into by its name on disk, as the list keys it.
    loadedFile = identityFile();
    const auto g = loadedFile.getParentDirectory().getFileName();
    loadedFolder = g;
    loadedName = n;
    loadedUser = true;
    loadedLoose = false;
    readIdentity (seenName, seenFolder);
    returnToSave = false;
    stopStep();
    refreshData();
    // The folder saved into is opened in the list, and the new preset is shown and focused.
    openKey = lastOpenKey = "u:" + g;
    ensureLoadedVisible();
    rebuild();
    const int i = findFolder (openKey);
    if (i >= 0)
        focusEntry (RowKind::preset, openKey, loadedPreset (i));
}

//==============================================================================
PresetBrowser::NameField::NameField()
{
    // Clicking the field gives it the keyboard. Its text and caret are drawn by the browser's
    // paintSheet.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

PresetBrowser::NameField::~NameField() = default;

void PresetBrowser::NameField::changed()
{
    // Every edit calls this, so onChange listeners and screen readers follow the text.
    if (onChange)
        onChange();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PresetBrowser::NameField::setText (const juce::String& s)
{
    text = s;
    // A set text starts fully selected with the caret at the end, so the first key typed replaces
    // it. Empty text is never selected.
    caret = text.length();
    allSelected = text.isNotEmpty();
    changed();
}

void PresetBrowser::NameField::insert (const juce::String& s)
{
    if (allSelected)
    {
        text.clear();
        allSelected = false;
        caret = 0;
    }
    // Line breaks and tabs are stripped. The result is cut to maxLength and the caret held inside
    // it: with 39 of 40 characters and five pasted at the end, the text stops at 40 and so does
    // the caret.
    const auto c = s.removeCharacters ("\r\n\t");
    text = (text.substring (0, caret) + c + text.substring (caret)).substring (0, maxLength);
    caret = juce::jmin (text.length(), caret + c.length());
    changed();
}

bool PresetBrowser::NameField::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool ctrl = key.getModifiers().isCtrlDown();

    if (code == juce::KeyPress::returnKey)
    {
        // Enter is always consumed, whether or not onReturn is set.
        if (onReturn)
            onReturn();
        return true;
    }
    // Escape and Tab are left unconsumed for the parent to handle: leaving the step, or moving
    // focus.
    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::tabKey)
        return false;
    // Up and Down are consumed so they do not move focus out of the field.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        return true;

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        // With everything selected, Backspace or Delete empties the field.
        if (allSelected)
        {
            text.clear();
            caret = 0;
            allSelected = false;
        }
        else if (code == juce::KeyPress::backspaceKey && caret > 0)
        {
            text = text.substring (0, caret - 1) + text.substring (caret);
            --caret;
        }
        else if (code == juce::KeyPress::deleteKey && caret < text.length())
            text = text.substring (0, caret) + text.substring (caret + 1);
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
             || code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        if (code == juce::KeyPress::leftKey)
            caret = juce::jmax (0, caret - 1);
        else if (code == juce::KeyPress::rightKey)
            caret = juce::jmin (text.length(), caret + 1);
        else
            caret = code == juce::KeyPress::homeKey ? 0 : text.length();
        // Any caret move drops the selection.
        allSelected = false;
    }
    else if (ctrl && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 'a')
        allSelected = text.isNotEmpty();
    else if (ctrl && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 'v')
    {
        // Paste returns at once because insert already calls changed.
        insert (juce::SystemClipboard::getTextFromClipboard());
        return true;
    }
    else
    {
        const auto c = key.getTextCharacter();
        // Control characters and other Ctrl combinations are passed on unconsumed.
        if (ctrl || c < 32 || c == 127)
            return false;
        insert (juce::String::charToString (c));
        return true;
    }
    // Reached even when nothing changed, such as Backspace at the start, so listeners may hear of
    // edits that left the text as it was.
    changed();
    return true;
}

void PresetBrowser::NameField::focusGained (FocusChangeType)
{
    // The caret is drawn by the parent, so gaining or losing focus repaints the parent over the
    // field.
    if (auto* p = getParentComponent())
        p->repaint (getBounds());
}

void PresetBrowser::NameField::focusLost (FocusChangeType)
{
    if (auto* p = getParentComponent())
        p->repaint (getBounds());
}

std::unique_ptr<juce::AccessibilityHandler> PresetBrowser::NameField::createAccessibilityHandler()
{
    // Screen readers see the field as editable text, read and written through Value.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::editableText, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (*this) });
}

void PresetBrowser::NameField::Value::setValueAsString (const juce::String& newValue)
{
    // A value set by a screen reader is cut to maxLength, with the caret at its end and nothing
    // selected.
    field.text = newValue.substring (0, field.maxLength);
    field.caret = field.text.length();
    field.allSelected = false;
    field.changed();
}
} // namespace mk
