// The controls' accessible texts, and the invisible hot-spot keys laid over the pictures.
#include "editor/MarlockEditor.h"

#include <cmath>

namespace
{
// Appended to every knob's help text in giveControlTexts, so each knob's help ends with the reset
// hint.
const char* const doubleClick = " Double-click to reset.";

// Shared by cabGroup and by the cabRow hot-spot keys, so both controls for the cabinet read the
// same help.
const char* const cabHelp =
    "The speaker cabinet: Direct for none (to use an impulse response plugin after this one), three cabinets, Torn, a "
    "1x12 with a torn cone that rattles when it is pushed, or IR, your own impulse response (LOAD, under the cabinet "
    "buttons) in place of the cabinet, speaker and microphone. IR with nothing loaded is Direct.";
const char* const speakerHelp =
    "The speaker inside the cabinet. Green: warm and mid-forward, with a soft top. Cream: smooth and open, with a "
    "chiming, sweeter top. Black: tight lows and a strong upper-mid bite. A change of tone, not of level. Not used "
    "with Direct, and Torn keeps its own torn cone.";
const char* const micHelp =
    "The microphone on the cabinet: a dynamic (bright on the cone's centre, darker out towards its edge), a condenser "
    "(flat and full, with an open top) or a ribbon (warm, soft top). Drag the mic on the speakers to place it. Not "
    "used with Direct.";
const char* const driveHelp = "Drive: the overdrive's two extra valve stages, in or out. Off is the clean amp.";
const char* const compHelp = "The Compressor pedal: the guitar compressor from Plimm, with nothing of Plimm's delay. "
                             "Off or on; it fades, so switching never clicks.";
const char* const chorusHelp = "The Chorus pedal: one swept delay, the old bucket-brigade kind, mixed with the dry. "
                               "Off or on, without a click.";
const char* const fuzzHelp = "The Fuzz pedal: an old orange two-knob fuzz with a fresh battery. Off or on; it fades "
                             "in and out, so switching never clicks.";
const char* const reverbHelp = "The Reverb, in the amp's effects loop, after the preamp and before the power amp: a "
                               "plate, in stereo. Off stops feeding it; what is ringing rings out.";
const char* const delayHelp = "The Delay, in the amp's effects loop: each repeat on the other side, each a little "
                              "darker. Off stops feeding it; the repeats ring out.";
const char* const loopOrderHelp =
    "The order of the two pedals in the loop: the Reverb into the Delay (the repeats carry the reverb), or the Delay "
    "into the Reverb (the reverb smears the repeats). Swaps without a click.";
} // namespace

//==============================================================================
void MarlockEditor::giveControlTexts()
{
    // Each knob is paired with its help text here; the loop below adds the double-click hint to
    // every entry.
    const std::pair<rk::Knob*, const char*> knobHelp[] = {
        { &inputKnob, "The level into the amp, before its first valve. Turn it up to hit the amp harder, as a hotter "
                      "guitar would." },
        { &cleanVolumeKnob, "The clean channel's volume. With Drive on, it is also how hard the clean channel feeds "
                            "the overdrive." },
        { &gainKnob, "How hard the overdrive's stages are driven." },
        { &driveVolumeKnob, "The overdrive's level into the power amp." },
        { &bassKnob, "The tone stack's bass, before the overdrive." },
        { &midKnob, "The tone stack's middle, before the overdrive." },
        { &trebleKnob, "The tone stack's treble, before the overdrive." },
        { &presenceKnob, "The top end the power amp's feedback lets through: more Presence, brighter and more "
                         "forward." },
        { &masterKnob, "How hard the power amp is driven. High, it compresses and breaks up, and gets louder." },
        { &outputKnob, "The plugin's output level, after everything. Nothing in the amp holds the level for you: set "
                       "it here." },
        { &sustainKnob, "The Compressor's top knob, how hard it squeezes: from a gentle 4 to 1 on the loudest notes to "
                        "a flat-out squash that makes every note as long as the last. It keeps your part at its own "
                        "level, so turning it changes the squash, not the volume." },
        { &releaseKnob, "How quickly the Compressor lets go after a note. Down, it snaps back and evens the notes up; "
                        "up, it holds on and the notes keep more of their shape. It keeps your part at its own level "
                        "as you turn it. 5 is Plimm as it always was." },
        { &leverKnob, "The Chorus's one control, the nibbet-head lever: to the left is a slow, wide swirl, to the right "
                      "a fast, shallow warble; the sweep narrows as it speeds up. Drag it, or use the arrow keys." },
        { &fuzzKnob, "How much fuzz: from a thick, broken-up boost to a sputtering wall. Roll the guitar's level down "
                     "(or the Input) to clean it up." },
        { &fuzzVolumeKnob, "The Fuzz's output into the amp. About 6 is the level of the guitar alone; higher pushes "
                           "the amp harder." },
        { &decayKnob, "How long it rings: from a short room to about five seconds." },
        { &reverbMixKnob, "How loud the reverb is beside the amp." },
        { &timeKnob, "The time between repeats, 60 ms to a second. Moving it bends the pitch of what is repeating, as "
                     "a tape delay does." },
        { &repeatsKnob, "How many repeats: from one to a long trail." },
        { &delayMixKnob, "How loud the repeats are beside the amp." },
        { &rackInputKnob, "The level into the rack, 12 dB either way: both units hear it, the amp's own sound does "
                          "not." },
        { &rackOutputKnob, "The level of everything the rack sends back to the amp, 12 dB either way. The meter reads "
                           "it." },
    };
    for (auto& [knob, help] : knobHelp)
        knob->slider.setHelpText (juce::String (help) + doubleClick);
    // The release knob also gets a short description, apart from its long help text.
    releaseKnob.slider.setDescription ("How quickly the Compressor lets go after a note.");

    // Each button group is paired with one of the shared texts above; giveKeyTexts hands the same
    // texts to the matching keys.
    const std::pair<rk::ButtonGroup*, const char*> groupHelp[] = {
        { &driveGroup, driveHelp },   { &cabGroup, cabHelp },       { &speakerGroup, speakerHelp },
        { &micGroup, micHelp },       { &compGroup, compHelp },     { &chorusGroup, chorusHelp },
        { &fuzzGroup, fuzzHelp },     { &reverbGroup, reverbHelp }, { &delayGroup, delayHelp },
        { &loopOrderGroup, loopOrderHelp },
    };
    for (auto& [group, help] : groupHelp)
        group->setHelpText (help);
}

void MarlockEditor::giveKeyTexts()
{
    // Every key in a row gets the row's one text through KeyRow::setHelpText.
    cabRow.setHelpText (cabHelp);
    speakerRow.setHelpText (speakerHelp);
    micRow.setHelpText (micHelp);

    // Each switch is paired with the text of the group it mirrors, apart from the rack and power
    // switches, which have texts of their own.
    const std::pair<KeySwitch*, const char*> switchHelp[] = {
        { &driveSwitch, driveHelp },   { &fuzzSwitch, fuzzHelp },   { &chorusSwitch, chorusHelp },
        { &compSwitch, compHelp },     { &reverbSwitch, reverbHelp }, { &delaySwitch, delayHelp },
        { &rackSwitch, "The whole rack, the Reverb and the Delay together: off stops anything new going in, and what "
                       "is ringing rings out. The units' own switches stay as they are." },
        { &powerSwitch, "The amp's power: off bypasses everything, the pedals, amp, speaker and rack, and the input "
                        "comes through untouched and in time." },
    };
    for (auto& [key, help] : switchHelp)
        key->setHelpText (help);
    // The power switch's description is set on its own, on top of the help text set in the loop
    // above.
    powerSwitch.setDescription ("The amp's power switch. Off, the guitar goes straight through, untouched and in time");

    ampKey.setHelpText ("Opens the Amp page: the head, its cabinet, the speaker and the microphone.");
    rackKey.setHelpText ("Opens the Rack page: the Reverb and the Delay in the rack in the wing.");
    pedalboardKey.setHelpText ("Opens the Pedals page: the Fuzz, the Chorus and the Compressor on the pedalboard at "
                               "the nibbet's feet.");

    // Grip i is named by unitNames[i] and the other unit by unitNames[1 - i]. So grip 0 is the
    // Reverb and swaps with the Delay, and grip 1 the reverse.
    const char* const unitNames[2] = { "Reverb", "Delay" };
    for (int i = 0; i < unitGrips.size(); ++i)
    {
        const juce::String own = unitNames[i], other = unitNames[1 - i];
        unitGrips[i]->setDescription ("Rack unit: the " + own + ". Enter or Space swaps it with the " + other
                                      + "; Up and Down move it");
        // The help ends with loopOrderHelp, so the grip explains the same order that
        // loopOrderGroup sets.
        unitGrips[i]->setHelpText ("Drag the " + own + " unit by its body onto the " + other
                                   + "'s slot to swap the order of the two in the loop, or press Enter or Space. "
                                   + loopOrderHelp);
    }
    // Every pedal grip gets the same text; it does not name the pedal.
    for (auto* grip : pedalGrips)
        grip->setHelpText ("Drag the pedal by its body onto another to swap the two, or press Left or Right. "
                           "The guitar comes in at the right of the board and runs through the pedals to the left. "
                           "The order changes the sound and it changes without a click. The Stage's board follows it.");

    micGrip.setDescription ("The microphone on the speaker. Left and Right move it across the cone; Up and Down move it "
                            "back from the grille and in again");
    micGrip.setHelpText ("Drag the mic left and right to move it across the speaker, from the centre of the cone out "
                         "over its edge: brighter at the centre, darker towards the edge. Drag it up to move it back "
                         "from the grille, down to bring it in: fuller and less close. One drag does both at once. The "
                         "arrow keys do the same.");
}

//==============================================================================
// Keys

MarlockEditor::Key::Key (const juce::String& text) : juce::Button (text)
{
    // The key's text serves as its title and its description until a caller sets a longer
    // description.
    setTitle (text);
    setDescription (text);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A mouse click leaves keyboard focus where it was, so the focus ring drawn in paintButton
    // follows keyboard navigation.
    setMouseClickGrabsKeyboardFocus (false);
}

bool MarlockEditor::Key::keyPressed (const juce::KeyPress& key)
{
    // onKey gets the first chance at a key press. If it returns true the press is used up;
    // otherwise the button's own handling runs.
    if (onKey && onKey (key))
        return true;
    return juce::Button::keyPressed (key);
}

void MarlockEditor::Key::focusGained (FocusChangeType cause)
{
    juce::Button::focusGained (cause);
    // Calling onStateChange after the base class lets the owner redraw when focus arrives or
    // leaves, which is when the focus ring appears or goes.
    if (onStateChange)
        onStateChange();
}

void MarlockEditor::Key::focusLost (FocusChangeType cause)
{
    juce::Button::focusLost (cause);
    if (onStateChange)
        onStateChange();
}

void MarlockEditor::Key::buttonStateChanged()
{
    // Hover and press changes reach the owner through the same onStateChange callback as focus
    // changes.
    if (onStateChange)
        onStateChange();
}

void MarlockEditor::Key::paintButton (juce::Graphics& g, bool, bool)
{
    // Without keyboard focus nothing is drawn, so the picture under the key shows through.
    if (! hasKeyboardFocus (false))
        return;
    const auto r = getLocalBounds().toFloat();
    g.setColour (ink.withAlpha (0.85f));
    // The 1.5 inset on each side keeps the 2-pixel stroke inside the bounds. jmax stops a key
    // under 3 pixels from giving a negative size: a 2-pixel-wide key gives width 0.
    g.drawRoundedRectangle (r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax (0.0f, r.getWidth() - 3.0f),
                            juce::jmax (0.0f, r.getHeight() - 3.0f), 4.0f, 2.0f);
}

MarlockEditor::KeySwitch::KeySwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                     const juce::String& title, std::function<void()> changed)
    : Key (title), onChange (std::move (changed))
{
    auto* parameter = state.getParameter (parameterId);
    // With no such parameter, the switch is left as a plain key: not toggleable, with no onClick
    // and no attachment.
    if (parameter == nullptr)
        return;

    setToggleable (true);
    // A click does not flip the key itself. The toggle state is set only from the attachment
    // callback, so what is lit always follows the parameter.
    setClickingTogglesState (false);
    // The parameter's index is stored on the key only when it is 0 or more.
    if (parameter->getParameterIndex() >= 0)
        getProperties().set (rk::controlParameterProperty(), parameter->getParameterIndex());
    onClick = [this]
    {
        // Sends the opposite of on as one whole gesture (begin, set, end), so a host sees one
        // complete edit: with on true, it sends 0.
        if (attachment != nullptr)
            attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    };
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [this] (float value)
        {
            // Any value above 0.5 counts as on. dontSendNotification updates the lit state without
            // firing the key's click handling again.
            on = value > 0.5f;
            setToggleState (on, juce::dontSendNotification);
            if (onChange)
                onChange();
        },
        state.undoManager);
    // Runs the callback once with the parameter's current value, so on, the toggle state and
    // onChange are right before any change.
    attachment->sendInitialUpdate();
}

MarlockEditor::KeySwitch::~KeySwitch()
{
    // The attachment goes first, so its callback, which touches on and onChange, cannot run while
    // the switch is being torn down.
    attachment.reset();
}

// Shared by every KeyRow and atomic, so each row takes its own radio group id however many rows
// are built.
std::atomic<int> MarlockEditor::KeyRow::nextGroup { 19712 };

MarlockEditor::KeyRow::KeyRow (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                               const juce::String& title, std::function<void()> changed)
    : onChange (std::move (changed))
{
    auto* parameter = state.getParameter (parameterId);
    // With no such parameter, the row has no keys and no attachment.
    if (parameter == nullptr)
        return;

    // One key is made per choice string, in order, so key i stands for choice i of the parameter.
    const auto choices = parameter->getAllValueStrings();
    // The page tabs' fixed group is never handed out, however many rows a long session builds.
    int group = nextGroup.fetch_add (1);
    // At most one id is skipped: a row that draws pageTabGroup takes the next one instead.
    if (group == pageTabGroup)
        group = nextGroup.fetch_add (1);
    const int index = parameter->getParameterIndex();
    for (int i = 0; i < choices.size(); ++i)
    {
        auto* key = keys.add (new Key (choices[i]));
        key->setDescription (title + ": " + choices[i]);
        key->setClickingTogglesState (true);
        if (index >= 0)
            key->getProperties().set (rk::controlParameterProperty(), index);
        // All of a row's keys share one radio group, so turning one on turns the others off.
        key->setRadioGroupId (group, juce::dontSendNotification);
        key->onClick = [this, key, i]
        {
            // Only a key left on by the click sends its index, as one complete gesture. A click
            // that leaves the key off sends nothing.
            if (attachment != nullptr && key->getToggleState())
                attachment->setValueAsCompleteGesture ((float) i);
        };
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [this] (float value)
        {
            // A non-finite value gives -1 and lights no key. Other values are clamped to plus or
            // minus a million before rounding, so the cast to int stays in range: 2.0 gives 2, and
            // 1.6 gives 2 too.
            selected = std::isfinite (value) ? (int) std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, value)) : -1;
            for (int i = 0; i < keys.size(); ++i)
                keys[i]->setToggleState (i == selected, juce::dontSendNotification);
            if (onChange)
                onChange();
        },
        state.undoManager);
    // Sets selected and the lit key from the parameter's current value before any user change.
    attachment->sendInitialUpdate();
}

MarlockEditor::KeyRow::~KeyRow()
{
    // The attachment is dropped before any key is removed, so no callback can reach a key that is
    // gone.
    attachment.reset();
    // Keys are removed from the last one down to index 0.
    for (int i = keys.size(); --i >= 0;)
        keys.remove (i);
}

void MarlockEditor::KeyRow::setHelpText (const juce::String& text)
{
    // Every key in the row gets the same text.
    for (auto* key : keys)
        key->setHelpText (text);
}

MarlockEditor::UnitGrip::UnitGrip (const juce::String& text) : Key (text) {}

void MarlockEditor::UnitGrip::mouseDown (const juce::MouseEvent&)
{
    // UnitGrip does not move itself: press, drag and release are only passed on to the owner's
    // callbacks.
    if (onDown)
        onDown();
}

void MarlockEditor::UnitGrip::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (e.getOffsetFromDragStart().toFloat());
}

void MarlockEditor::UnitGrip::mouseUp (const juce::MouseEvent&)
{
    if (onUp)
        onUp();
}

MarlockEditor::MicGrip::MicGrip (const juce::String& text) : UnitGrip (text) {}

bool MarlockEditor::MicGrip::hitTest (int x, int y)
{
    // Without hitFn the whole rectangle of the grip takes the mouse.
    if (! hitFn)
        return true;
    // The local point is moved into the parent's coordinates by adding the grip's position before
    // hitFn tests it: (3, 4) on a grip at (100, 50) is tested as (103, 54).
    return hitFn ({ (float) (x + getX()), (float) (y + getY()) });
}

// A pen and the mouse both have index 0: the source's kind tells them apart.
bool MarlockEditor::MicGrip::follows (const juce::MouseEvent& e) const
{
    // A drag belongs to the grip only when both the source's index and its type match the ones
    // that started it.
    return e.source.getIndex() == activeSource && e.source.getType() == activeType;
}

void MarlockEditor::MicGrip::mouseDown (const juce::MouseEvent& e)
{
    // While one pointer holds the grip (activeSource 0 or more), a press from any other pointer is
    // ignored.
    if (activeSource >= 0)
        return;
    activeSource = e.source.getIndex();
    activeType = e.source.getType();
    if (onDown)
        onDown();
}

void MarlockEditor::MicGrip::mouseDrag (const juce::MouseEvent& e)
{
    // Drags from any pointer other than the one that pressed are dropped, so a second finger or
    // the mouse cannot pull the mic.
    if (! follows (e))
        return;
    if (onDrag)
        onDrag (e.getOffsetFromDragStart().toFloat());
}

void MarlockEditor::MicGrip::mouseUp (const juce::MouseEvent& e)
{
    if (! follows (e))
        return;
    // Only the release of the pointer that pressed frees the grip for the next press, by setting
    // activeSource back to -1.
    activeSource = -1;
    if (onUp)
        onUp();
}

bool MarlockEditor::LeverKnob::hitTest (int x, int y)
{
    // Without hitFn the lever falls back to the knob's own hit test, not to its whole rectangle as
    // MicGrip does.
    if (! hitFn)
        return rk::Knob::hitTest (x, y);
    // The point is moved into the parent's coordinates by adding the knob's position, the same way
    // as MicGrip::hitTest.
    return hitFn ({ (float) (x + getX()), (float) (y + getY()) });
}
