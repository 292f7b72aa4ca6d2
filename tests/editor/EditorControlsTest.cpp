// Every control's accessible texts in both faces, one gesture per click or key, and host
// automation arriving at the controls.
#include "EditorRig.h"

#include <set>
#include <thread>

using namespace editor_test;

namespace
{
struct Texts
{
    const char* parameter; // the parameter the control edits; "" for none
    std::function<juce::Component&(MarlockEditor&)> control;
    juce::String title, description, help;
};

const juce::String reset = " Double-click to reset.";
const juce::String cabHelp =
    "The speaker cabinet: Direct for none (to use an impulse response plugin after this one), three cabinets, Torn, a "
    "1x12 with a torn cone that rattles when it is pushed, or IR, your own impulse response (LOAD, under the cabinet "
    "buttons) in place of the cabinet, speaker and microphone. IR with nothing loaded is Direct.";
const juce::String speakerHelp =
    "The speaker inside the cabinet. Green: warm and mid-forward, with a soft top. Cream: smooth and open, with a "
    "chiming, sweeter top. Black: tight lows and a strong upper-mid bite. A change of tone, not of level. Not used with "
    "Direct, and Torn keeps its own torn cone.";
const juce::String micHelp =
    "The microphone on the cabinet: a dynamic (bright on the cone's centre, darker out towards its edge), a condenser "
    "(flat and full, with an open top) or a ribbon (warm, soft top). Drag the mic on the speakers to place it. Not used "
    "with Direct.";
const juce::String driveHelp = "Drive: the overdrive's two extra valve stages, in or out. Off is the clean amp.";
const juce::String compHelp =
    "The Compressor pedal: the guitar compressor from Plimm, with nothing of Plimm's delay. Off or on; it fades, so "
    "switching never clicks.";
const juce::String chorusHelp =
    "The Chorus pedal: one swept delay, the old bucket-brigade kind, mixed with the dry. Off or on, without a click.";
const juce::String fuzzHelp = "The Fuzz pedal: an old orange two-knob fuzz with a fresh battery. Off or on; it fades in "
                              "and out, so switching never clicks.";
const juce::String reverbHelp = "The Reverb, in the amp's effects loop, after the preamp and before the power amp: a "
                                "plate, in stereo. Off stops feeding it; what is ringing rings out.";
const juce::String delayHelp = "The Delay, in the amp's effects loop: each repeat on the other side, each a little "
                               "darker. Off stops feeding it; the repeats ring out.";
const juce::String loopHelp =
    "The order of the two pedals in the loop: the Reverb into the Delay (the repeats carry the reverb), or the Delay "
    "into the Reverb (the reverb smears the repeats). Swaps without a click.";

template <typename Member>
std::function<juce::Component&(MarlockEditor&)> slider (Member m)
{
    return [m] (MarlockEditor& e) -> juce::Component& { return (e.*m).slider; };
}
template <typename Member>
std::function<juce::Component&(MarlockEditor&)> part (Member m)
{
    return [m] (MarlockEditor& e) -> juce::Component& { return e.*m; };
}

// The controls of both faces: the knobs' sliders, the button groups, the IR strip and the
// tuner icon.
std::vector<Texts> bothFaces()
{
    using E = MarlockEditor;
    return {
        { "input", slider (&E::inputKnob), "Input", "Input", "The level into the amp, before its first valve. Turn it up to hit the amp harder, as a hotter guitar would." + reset },
        { "cleanVolume", slider (&E::cleanVolumeKnob), "Clean Volume", "Clean Volume", "The clean channel's volume. With Drive on, it is also how hard the clean channel feeds the overdrive." + reset },
        { "gain", slider (&E::gainKnob), "Gain", "Gain", "How hard the overdrive's stages are driven." + reset },
        { "driveVolume", slider (&E::driveVolumeKnob), "Drive Volume", "Drive Volume", "The overdrive's level into the power amp." + reset },
        { "bass", slider (&E::bassKnob), "Bass", "Bass", "The tone stack's bass, before the overdrive." + reset },
        { "mid", slider (&E::midKnob), "Mid", "Mid", "The tone stack's middle, before the overdrive." + reset },
        { "treble", slider (&E::trebleKnob), "Treble", "Treble", "The tone stack's treble, before the overdrive." + reset },
        { "presence", slider (&E::presenceKnob), "Presence", "Presence", "The top end the power amp's feedback lets through: more Presence, brighter and more forward." + reset },
        { "master", slider (&E::masterKnob), "Master", "Master", "How hard the power amp is driven. High, it compresses and breaks up, and gets louder." + reset },
        { "output", slider (&E::outputKnob), "Output", "Output", "The plugin's output level, after everything. Nothing in the amp holds the level for you: set it here." + reset },
        { "compSustain", slider (&E::sustainKnob), "Sustain", "Sustain", "The Compressor's top knob, how hard it squeezes: from a gentle 4 to 1 on the loudest notes to a flat-out squash that makes every note as long as the last. It keeps your part at its own level, so turning it changes the squash, not the volume." + reset },
        { "compRelease", slider (&E::releaseKnob), "Release", "How quickly the Compressor lets go after a note.", "How quickly the Compressor lets go after a note. Down, it snaps back and evens the notes up; up, it holds on and the notes keep more of their shape. It keeps your part at its own level as you turn it. 5 is Plimm as it always was." + reset },
        { "chorusSpeed", slider (&E::leverKnob), "Speed", "Speed", "The Chorus's one control, the nibbet-head lever: to the left is a slow, wide swirl, to the right a fast, shallow warble; the sweep narrows as it speeds up. Drag it, or use the arrow keys." + reset },
        { "fuzz", slider (&E::fuzzKnob), "Fuzz", "Fuzz", "How much fuzz: from a thick, broken-up boost to a sputtering wall. Roll the guitar's level down (or the Input) to clean it up." + reset },
        { "fuzzVolume", slider (&E::fuzzVolumeKnob), "Volume", "Volume", "The Fuzz's output into the amp. About 6 is the level of the guitar alone; higher pushes the amp harder." + reset },
        { "reverbDecay", slider (&E::decayKnob), "Decay", "Decay", "How long it rings: from a short room to about five seconds." + reset },
        { "reverbMix", slider (&E::reverbMixKnob), "Mix", "Mix", "How loud the reverb is beside the amp." + reset },
        { "delayTime", slider (&E::timeKnob), "Time", "Time", "The time between repeats, 60 ms to a second. Moving it bends the pitch of what is repeating, as a tape delay does." + reset },
        { "delayRepeats", slider (&E::repeatsKnob), "Repeats", "Repeats", "How many repeats: from one to a long trail." + reset },
        { "delayMix", slider (&E::delayMixKnob), "Mix", "Mix", "How loud the repeats are beside the amp." + reset },
        { "rackInput", slider (&E::rackInputKnob), "Rack input", "Rack input", "The level into the rack, 12 dB either way: both units hear it, the amp's own sound does not." + reset },
        { "rackOutput", slider (&E::rackOutputKnob), "Rack output", "Rack output", "The level of everything the rack sends back to the amp, 12 dB either way. The meter reads it." + reset },
        { "drive", part (&E::driveGroup), "Drive", "Drive", driveHelp },
        { "cab", part (&E::cabGroup), "Cab", "Cab", cabHelp },
        { "speaker", part (&E::speakerGroup), "Speaker", "Speaker", speakerHelp },
        { "micType", part (&E::micGroup), "Mic", "Mic", micHelp },
        { "compOn", part (&E::compGroup), "Comp", "Comp", compHelp },
        { "chorusOn", part (&E::chorusGroup), "Chorus", "Chorus", chorusHelp },
        { "fuzzOn", part (&E::fuzzGroup), "Fuzz", "Fuzz", fuzzHelp },
        { "reverbOn", part (&E::reverbGroup), "Reverb", "Reverb", reverbHelp },
        { "delayOn", part (&E::delayGroup), "Delay", "Delay", delayHelp },
        { "loopOrder", part (&E::loopOrderGroup), "Loop order", "Loop order", loopHelp },
        { "", [] (E& e) -> juce::Component& { return *e.irPanel; }, "IR", "The impulse response loaded as the cab", "The impulse response the IR cab uses: its name, from the file. Choose IR under Cab to hear it." },
        { "", [] (E& e) -> juce::Component& { return e.irPanel->loadKey; }, "Load IR", "Load an impulse response. Now: none", "Loads an impulse response (a WAV, AIFF or FLAC file, mono or stereo, any sample rate) as the cab, in place of the cabinet, speaker and microphone, and chooses IR under Cab. It is kept inside the session, so the file is not needed again. Up to one second is used, and its level is matched to the 1x12." },
        { "", [] (E& e) -> juce::Component& { return *e.tunerButton; }, "Tuner", "Tuner: a chromatic guitar tuner, opens over this page", "Opens a big chromatic guitar tuner over this page. It shows the note you play and how many cents flat or sharp it is. Click it again, press Escape, or click outside the tuner to close." },
    };
}

// The keys of the pictorial face.
std::vector<Texts> faceKeys()
{
    using E = MarlockEditor;
    const auto rowKey = [] (E::KeyRow E::*row, int i) { return [row, i] (E& e) -> juce::Component& { return *(e.*row).keys[i]; }; };
    const auto grip = [] (bool pedal, int i)
    { return [pedal, i] (E& e) -> juce::Component& { return pedal ? *e.pedalGrips[i] : *e.unitGrips[i]; }; };
    const auto tab = [] (int i) { return [i] (E& e) -> juce::Component& { return *e.pageTabs[i]; }; };
    const juce::String pedalHelp =
        "Drag the pedal by its body onto another to swap the two, or press Left or Right. The guitar comes in at the "
        "right of the board and runs through the pedals to the left. The order changes the sound and it changes "
        "without a click. The Stage's board follows it.";
    std::vector<Texts> t {
        { "cab", rowKey (&E::cabRow, 0), "Direct", "Cab: Direct", cabHelp },
        { "cab", rowKey (&E::cabRow, 3), "4x12 Closed", "Cab: 4x12 Closed", cabHelp },
        { "cab", rowKey (&E::cabRow, 5), "IR", "Cab: IR", cabHelp },
        { "speaker", rowKey (&E::speakerRow, 1), "Cream", "Speaker: Cream", speakerHelp },
        { "micType", rowKey (&E::micRow, 2), "Ribbon", "Mic: Ribbon", micHelp },
        { "drive", part (&E::driveSwitch), "Drive", "Drive", driveHelp },
        { "fuzzOn", part (&E::fuzzSwitch), "Fuzz", "Fuzz", fuzzHelp },
        { "chorusOn", part (&E::chorusSwitch), "Chorus", "Chorus", chorusHelp },
        { "compOn", part (&E::compSwitch), "Comp", "Comp", compHelp },
        { "reverbOn", part (&E::reverbSwitch), "Reverb", "Reverb", reverbHelp },
        { "delayOn", part (&E::delaySwitch), "Delay", "Delay", delayHelp },
        { "rackOn", part (&E::rackSwitch), "Rack", "Rack", "The whole rack, the Reverb and the Delay together: off stops anything new going in, and what is ringing rings out. The units' own switches stay as they are." },
        { "ampPower", part (&E::powerSwitch), "Power", "The amp's power switch. Off, the guitar goes straight through, untouched and in time", "The amp's power: off bypasses everything, the pedals, amp, speaker and rack, and the input comes through untouched and in time." },
        { "", tab (0), "Stage", "Page: Stage, 1 of 4", "Shows the Stage: the nibbet playing, his pedalboard at his feet, the amp behind him and the rack in the wing. Click the amp, the pedalboard or the rack to open it. Escape returns to the Stage." },
        { "", tab (1), "Pedals", "Page: Pedals, 2 of 4", "Shows the pedalboard: the Fuzz, the Chorus and the Compressor. Drag a pedal by its body to change their order. Escape returns to the Stage." },
        { "", tab (2), "Amp", "Page: Amp, 3 of 4", "Shows the amp: the head on its cabinet, and below it the speakers and the microphone. Escape returns to the Stage." },
        { "", tab (3), "Rack", "Page: Rack, 4 of 4", "Shows the rack: the Reverb and the Delay in the amp's effects loop. Escape returns to the Stage." },
        { "", part (&E::ampKey), "Amp", "Amp", "Opens the Amp page: the head, its cabinet, the speaker and the microphone." },
        { "", part (&E::rackKey), "Rack", "Rack", "Opens the Rack page: the Reverb and the Delay in the rack in the wing." },
        { "", part (&E::pedalboardKey), "Pedalboard", "Pedalboard", "Opens the Pedals page: the Fuzz, the Chorus and the Compressor on the pedalboard at the nibbet's feet." },
        { "loopOrder", grip (false, 0), "", "Rack unit: the Reverb. Enter or Space swaps it with the Delay; Up and Down move it", "Drag the Reverb unit by its body onto the Delay's slot to swap the order of the two in the loop, or press Enter or Space. " + loopHelp },
        { "loopOrder", grip (false, 1), "", "Rack unit: the Delay. Enter or Space swaps it with the Reverb; Up and Down move it", "Drag the Delay unit by its body onto the Reverb's slot to swap the order of the two in the loop, or press Enter or Space. " + loopHelp },
        { "pedalOrder", grip (true, 0), "", "", pedalHelp },
        { "pedalOrder", grip (true, 1), "", "", pedalHelp },
        { "pedalOrder", grip (true, 2), "", "", pedalHelp },
        { "micPosition", part (&E::micGrip), "", "The microphone on the speaker. Left and Right move it across the cone; Up and Down move it back from the grille and in again", "Drag the mic left and right to move it across the speaker, from the centre of the cone out over its edge: brighter at the centre, darker towards the edge. Drag it up to move it back from the grille, down to bring it in: fuller and less close. One drag does both at once. The arrow keys do the same." },
    };
    return t;
}

void expectTexts (MarlockEditor& editor, const std::vector<Texts>& table)
{
    for (const auto& row : table)
    {
        auto& c = row.control (editor);
        SCOPED_TRACE (row.title + " (" + row.parameter + ")");
        // Titles and descriptions that the order, the view or the layout rewrite are left empty here.
        if (row.title.isNotEmpty())
            EXPECT_EQ (c.getTitle(), row.title);
        if (row.description.isNotEmpty())
            EXPECT_EQ (c.getDescription(), row.description);
        EXPECT_EQ (c.getHelpText(), row.help);
    }
}
} // namespace

// Every control's title, description and help are checked in both faces, and every parameter must
// belong to some control.
TEST (EditorControls, EveryControlHasItsTextsInBothFaces)
{
    auto processor = makeProcessor();
    MarlockEditor face (*processor);
    // The editor built on the full art is in face mode. The one built on art without "stagePlate"
    // is not, and it is checked only against the shared table, since the keys in faceKeys belong
    // to the face alone.
    ASSERT_TRUE (face.faceMode);
    expectTexts (face, bothFaces());
    expectTexts (face, faceKeys());

    CatalogueWithout art ({ "stagePlate" });
    MarlockEditor fallback (*processor, art.source());
    ASSERT_FALSE (fallback.faceMode);
    expectTexts (fallback, bothFaces());

    // Between the face's controls, the tuner's sound switch and pitch keys, all 39 parameters.
    std::set<juce::String> covered { "micDistance", "tuneSilence", "tuneRef" };
    for (auto* table : { &bothFaces, &faceKeys })
        for (const auto& row : (*table)())
            if (*row.parameter != 0)
                covered.insert (row.parameter);
    std::set<juce::String> all;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            all.insert (ranged->getParameterID());
    // The count is pinned, so a new parameter fails here until a row or the set above covers it.
    // The set comparison after it also catches any row that names an ID the processor lacks.
    EXPECT_EQ (all.size(), 39u);
    EXPECT_EQ (covered, all);

    // Controls that edit one parameter carry its index for the host's menus.
    const auto indexOf = [&] (const char* id) { return processor->apvts.getParameter (id)->getParameterIndex(); };
    // The index is stored as a var under rk::controlParameterProperty and cast to int. The mic
    // grip has no such property: by its help text, one drag moves two parameters at once.
    EXPECT_EQ ((int) face.powerSwitch.getProperties()[rk::controlParameterProperty()], indexOf ("ampPower"));
    EXPECT_EQ ((int) face.cabRow.keys[2]->getProperties()[rk::controlParameterProperty()], indexOf ("cab"));
    EXPECT_EQ ((int) face.unitGrips[1]->getProperties()[rk::controlParameterProperty()], indexOf ("loopOrder"));
    EXPECT_EQ ((int) face.pedalGrips[2]->getProperties()[rk::controlParameterProperty()], indexOf ("pedalOrder"));
    EXPECT_FALSE (face.micGrip.getProperties().contains (rk::controlParameterProperty()));
}

// One click or one Return on each key must make exactly one gesture and set the value that key
// stands for.
TEST (EditorControls, ClicksAndKeysSetTheirParameterAsOneGesture)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    // The size is fixed so that the spot (500, 300, 60 × 40) where each key is placed lies inside
    // the editor.
    editor.setSize (1152, 768);
    Window window (editor);

    // Each key is shown at a spot of its own and pressed with the mouse or with Return.
    const auto press = [&] (MarlockEditor::Key& key, const char* id, bool mouse, float expected)
    {
        SCOPED_TRACE (key.getTitle() + " " + id + (mouse ? " by mouse" : " by key"));
        auto* parameter = processor->apvts.getParameter (id);
        GestureCount gestures (*parameter);
        key.setBounds (500, 300, 60, 40);
        key.setVisible (true);
        key.toFront (false);
        window.wait();
        if (mouse)
        {
            window.click (window.centreOf (key));
        }
        else
        {
            key.grabKeyboardFocus();
            EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey)));
        }
        pump (10);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (gestures.maxDepth, 1);
        // The normalised value is mapped back to the parameter's own scale, so a choice is
        // compared by its index: cab key 4 gives 4.0.
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValue()), expected);
        key.setVisible (false);
    };

    // Each switch is pressed twice, first by mouse and then by Return. The two flips leave it as
    // it started, so the next switch's test is not affected.
    for (auto [key, id] : { std::pair<MarlockEditor::KeySwitch*, const char*> { &editor.driveSwitch, "drive" },
                            { &editor.fuzzSwitch, "fuzzOn" },
                            { &editor.chorusSwitch, "chorusOn" },
                            { &editor.compSwitch, "compOn" },
                            { &editor.reverbSwitch, "reverbOn" },
                            { &editor.delaySwitch, "delayOn" },
                            { &editor.rackSwitch, "rackOn" },
                            { &editor.powerSwitch, "ampPower" } })
    {
        // The expected values follow the starting state: a switch that started on is set to 0 by
        // the click and back to 1 by the key.
        const bool wasOn = key->on;
        press (*key, id, true, wasOn ? 0.0f : 1.0f);
        EXPECT_EQ (key->on, ! wasOn);
        EXPECT_EQ (key->getToggleState(), key->on);
        press (*key, id, false, wasOn ? 1.0f : 0.0f);
        EXPECT_EQ (key->on, wasOn);
    }

    // In a key row, a key's index is the choice it sets, so cab key 4 sets 4.0 and becomes the
    // row's selected key.
    press (*editor.cabRow.keys[4], "cab", true, 4.0f);
    EXPECT_EQ (editor.cabRow.selected, 4);
    press (*editor.cabRow.keys[2], "cab", false, 2.0f);
    press (*editor.speakerRow.keys[2], "speaker", true, 2.0f);
    press (*editor.speakerRow.keys[0], "speaker", false, 0.0f);
    press (*editor.micRow.keys[1], "micType", true, 1.0f);
    press (*editor.micRow.keys[2], "micType", false, 2.0f);
    // After mic key 2, only key 2 stays lit, so a row's keys light exclusively.
    for (int i = 0; i < editor.micRow.keys.size(); ++i)
        EXPECT_EQ (editor.micRow.keys[i]->getToggleState(), i == 2);

    // Grips are dragged, never clicked: a press and release there sets nothing.
    for (auto* grip : { editor.unitGrips[0], editor.pedalGrips[1] })
    {
        int clicks = 0;
        // The click handler is replaced by a counter. A 3-pixel drag from the grip's centre, a
        // press and a release, must not count as a click.
        grip->onClick = [&] { ++clicks; };
        grip->setBounds (500, 300, 60, 40);
        grip->setVisible (true);
        grip->toFront (false);
        window.wait();
        window.drag (window.centreOf (*grip), window.centreOf (*grip) + juce::Point<float> (3.0f, 0.0f));
        EXPECT_EQ (clicks, 0);
        grip->setVisible (false);
    }
}

// Host automation, sent from another thread, must reach the controls of both the face and the
// fallback editor, which is built without "rackPlate".
TEST (EditorControls, HostAutomationMovesTheControls)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    CatalogueWithout art ({ "rackPlate" });
    MarlockEditor fallback (*processor, art.source());

    // As a host does, from a thread of its own.
    const auto automate = [&] (const char* id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        std::thread host ([&] { p->setValueNotifyingHost (p->convertTo0to1 (value)); });
        host.join();
        pump (30);
    };

    const std::pair<rk::Knob MarlockEditor::*, const char*> knobs[] = {
        { &MarlockEditor::trebleKnob, "treble" }, { &MarlockEditor::fuzzKnob, "fuzz" },
        { &MarlockEditor::rackOutputKnob, "rackOutput" }, { &MarlockEditor::timeKnob, "delayTime" } };
    for (auto [knob, id] : knobs)
    {
        auto* p = processor->apvts.getParameter (id);
        // The target is the real value at 0.8 of each range, so the checks hold whatever a knob's
        // range is, within 1e-3.
        const float target = p->convertFrom0to1 (0.8f);
        automate (id, target);
        EXPECT_NEAR ((editor.*knob).slider.getValue(), target, 1.0e-3) << id;
        EXPECT_NEAR ((fallback.*knob).slider.getValue(), target, 1.0e-3) << id;
    }

    automate ("ampPower", 0.0f);
    EXPECT_FALSE (editor.powerSwitch.on);
    EXPECT_FALSE (editor.powerSwitch.getToggleState());
    automate ("ampPower", 1.0f);
    EXPECT_TRUE (editor.powerSwitch.on);

    // Choice 3 lights key 3 in the face's row and button 3 in the fallback's group: both use the
    // same index.
    automate ("cab", 3.0f);
    EXPECT_EQ (editor.cabRow.selected, 3);
    EXPECT_TRUE (editor.cabRow.keys[3]->getToggleState());
    EXPECT_TRUE (fallback.cabGroup.buttons[3]->getToggleState());

    // In the fallback's two-button group, delayOn = 1 lights the second button.
    automate ("delayOn", 1.0f);
    EXPECT_TRUE (editor.delaySwitch.on);
    EXPECT_TRUE (fallback.delayGroup.buttons[1]->getToggleState());

    // The editor keeps its own copy of both orders. pedalOrder = 4 must also reach it, so that
    // parameter has at least five orders.
    automate ("loopOrder", 1.0f);
    EXPECT_EQ (editor.currentLoopOrder, 1);
    automate ("pedalOrder", 4.0f);
    EXPECT_EQ (editor.currentPedalOrder, 4);
}
