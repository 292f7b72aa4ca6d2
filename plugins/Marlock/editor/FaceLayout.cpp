// Where the pictorial face puts its controls on each page.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

#include <cmath>

juce::Rectangle<float> MarlockEditor::rectOf (const juce::String& name) const
{
    return skin.manifest.rect (name, {});
}

bool MarlockEditor::listed (const juce::String& name) const
{
    return faceMode && skin.manifest.hasRect (name);
}

juce::Rectangle<float> MarlockEditor::toScreenF (juce::Rectangle<float> r) const
{
    const auto a = getDesignArea();
    const float s = getUiScale();
    return { (float) a.getX() + r.getX() * s, (float) a.getY() + r.getY() * s, r.getWidth() * s, r.getHeight() * s };
}

juce::Rectangle<int> MarlockEditor::toScreen (juce::Rectangle<float> r) const
{
    // Each value rounded by itself (halves to even): the width is not right edge minus left edge.
    const auto f = toScreenF (r);
    return { (int) std::nearbyint (f.getX()), (int) std::nearbyint (f.getY()), (int) std::nearbyint (f.getWidth()),
             (int) std::nearbyint (f.getHeight()) };
}

juce::String MarlockEditor::cabName() const
{
    return mk::face::cabName (cabRow.selected, cabLook);
}

juce::Rectangle<float> MarlockEditor::stageAmpArea() const
{
    const auto r = rectOf ("stageAmpArea" + cabName());
    return hasSize (r) ? r : rectOf ("stageAmpArea");
}

float MarlockEditor::floorCableY (const juce::String& cab, float x, float fallbackY) const
{
    auto previous = rectOf (mk::face::stageCableLine (cab, 0));
    if (! hasSize (previous))
        return fallbackY;
    for (int n = 1;; ++n)
    {
        const auto p = rectOf (mk::face::stageCableLine (cab, n));
        if (! hasSize (p))
            return previous.getY();
        if (p.getX() >= x)
            return previous.getY() + (p.getY() - previous.getY()) * (x - previous.getX()) / (p.getX() - previous.getX());
        previous = p;
    }
}

void MarlockEditor::place (juce::Component& c, juce::Rectangle<float> r, bool show)
{
    if (! show)
    {
        c.setVisible (false);
        return;
    }
    c.setVisible (hasSize (r));
    c.setBounds (toScreen (r));
}

void MarlockEditor::placeKnob (juce::Component& c, juce::Rectangle<float> r, bool show)
{
    if (! show)
    {
        c.setVisible (false);
        return;
    }
    c.setVisible (hasSize (r));
    const auto b = toScreen (r);
    c.setBounds (b.getX() - 6, b.getY() - 6, juce::jmax (0, b.getWidth() + 12), juce::jmax (0, b.getHeight() + 12));
}

int MarlockEditor::unitSlot (int unit) const
{
    return currentLoopOrder == unit ? 1 : 2;
}

float MarlockEditor::slotDrop() const
{
    return rectOf (mk::face::rackSlot (2)).getY() - rectOf (mk::face::rackSlot (1)).getY();
}

juce::Rectangle<float> MarlockEditor::unitPart (int unit, juce::Rectangle<float> r) const
{
    if (unitSlot (unit) == 2)
        r = r.translated (0.0f, slotDrop());
    if (draggedUnit == unit)
        r = r.translated (unitDragOffset.x, unitDragOffset.y);
    return r;
}

void MarlockEditor::layoutFace()
{
    const auto moved = [] (juce::Rectangle<float> r, float dx) { return r.translated (dx, 0.0f); };

    // 1. Page tabs.
    for (int k = 0; k < pageTabs.size(); ++k)
    {
        place (*pageTabs[k], rectOf (mk::face::tabNames[k]), true);
        pageTabs[k]->setToggleState (k == page, juce::dontSendNotification);
    }

    // 2. Stage hot spots.
    place (ampKey, stageAmpArea(), page == 0);
    place (rackKey, rectOf ("stageRackArea"), page == 0);
    place (pedalboardKey, rectOf ("stagePedalsArea"), page == 0);

    // 3, 4. The head's knobs and switches slide with the stack; one that the slide has carried
    // partly under the tabs or below the canvas is hidden whole.
    const bool headOnScreen = page == 2 && (! ampDown || sliding);
    const auto tabs = rectOf ("tabStage");
    const float topLimit = tabs.getY() + tabs.getHeight() + 2.0f;
    const auto slid = [&] (const char* name, bool& show)
    {
        auto r = rectOf (name);
        r.setY (r.getY() - slideY);
        show = headOnScreen && r.getY() >= topLimit && r.getBottom() <= (float) canvasHeight && hasSize (r);
        return r;
    };
    const std::pair<rk::Knob*, const char*> headKnobs[] = {
        { &cleanVolumeKnob, "knobClean" }, { &gainKnob, "knobGain" },   { &driveVolumeKnob, "knobDriveLevel" },
        { &bassKnob, "knobBass" },         { &midKnob, "knobMid" },     { &trebleKnob, "knobTreble" },
        { &presenceKnob, "knobPresence" }, { &masterKnob, "knobMaster" },
    };
    for (auto& [knob, name] : headKnobs)
    {
        bool show = false;
        const auto r = slid (name, show);
        placeKnob (*knob, r, show);
    }
    const std::pair<Key*, const char*> headSwitches[] = { { &driveSwitch, "ampToggle" }, { &powerSwitch, "ampPower" } };
    for (auto& [key, name] : headSwitches)
    {
        bool show = false;
        const auto r = slid (name, show);
        place (*key, r, show);
    }

    // 5. Input and Output stand beside the stack and do not slide.
    placeKnob (inputKnob, rectOf ("knobInput"), page == 2);
    placeKnob (outputKnob, rectOf ("knobOutput"), page == 2);

    // 6. The down view's key rows.
    const bool downKeys = page == 2 && ampDown && ! sliding;
    const std::pair<KeyRow*, const char*> rows[] = { { &cabRow, "ampCab" }, { &speakerRow, "ampSpeaker" }, { &micRow, "ampMic" } };
    for (auto& [row, prefix] : rows)
        for (int i = 0; i < row->keys.size(); ++i)
            place (*row->keys[i], rectOf (mk::face::keyDown (prefix, i)), downKeys);

    // 7. The IR strip under the cabinet keys.
    if (irPanel != nullptr)
    {
        if (! hasSize (rectOf ("ampCabPlate")))
            irPanel->setVisible (false);
        else
            place (*irPanel, irStripPictured() ? rectOf ("irStrip") : irStripArea, downKeys);
        irPanel->resized();
    }

    // 8. The microphone.
    placeMicGrip();

    // 9. The view key, on the tape of the view it leads to.
    if (ampDown)
    {
        viewKey.setButtonText ("Head");
        viewKey.setTitle ("Show the head");
        viewKey.setDescription ("View: the speakers and microphone; this goes back up to the head");
        viewKey.setHelpText ("Moves the view back up to the amp's head and its knobs.");
    }
    else
    {
        viewKey.setButtonText ("Speakers");
        viewKey.setTitle ("Show the speakers");
        viewKey.setDescription ("View: the head; this goes down to the speakers and microphone");
        viewKey.setHelpText ("Moves the view down the cabinet to its speakers and the microphone, where Cab, Speaker "
                             "and Mic are set.");
    }
    place (viewKey, rectOf (ampDown ? "ampTapeHead" : "ampTapeSpeakers"), page == 2 && ! sliding);

    // 10. Pedal switches follow their pedal, also while it is dragged.
    place (fuzzSwitch, moved (rectOf ("pedalsFuzzDown"), pedalMove (2, true)), page == 1);
    place (chorusSwitch, moved (rectOf ("pedalsChorusDown"), pedalMove (1, true)), page == 1);
    place (compSwitch, moved (rectOf ("pedalsCompDown"), pedalMove (0, true)), page == 1);

    // 11. Pedal grips stay at their pedal's place: a drag moves the drawing.
    const bool grips = page == 1 && listed (mk::face::pedalsOrder (0));
    place (pedalGrip (0), moved (rectOf ("pedalsComp"), pedalMove (0, false)), grips);
    place (pedalGrip (1), moved (rectOf ("pedalsChorusPlate"), pedalMove (1, false)), grips);
    place (pedalGrip (2), moved (rectOf ("pedalsFuzz"), pedalMove (2, false)), grips);

    // 12. Pedal knobs; those of pedals not dragged are hidden during a drag (the painting
    // draws them into the face, under the dragged pedal).
    if (listed ("pedalsFuzzFuzz"))
    {
        const bool fuzzShown = page == 1 && (draggedPedal == 2 || draggedPedal < 0);
        const bool compShown = page == 1 && draggedPedal <= 0;
        placeKnob (fuzzKnob, moved (rectOf ("pedalsFuzzFuzz"), pedalMove (2, true)), fuzzShown);
        placeKnob (fuzzVolumeKnob, moved (rectOf ("pedalsFuzzVolume"), pedalMove (2, true)), fuzzShown);
        placeKnob (sustainKnob, moved (rectOf ("pedalsCompSustain"), pedalMove (0, true)), compShown);
        placeKnob (releaseKnob, moved (rectOf ("pedalsCompRelease"), pedalMove (0, true)), compShown);
    }
    else
    {
        const auto provisional = [&] (rk::Knob& knob, float x)
        {
            knob.setVisible (page == 1);
            if (page == 1)
                knob.setBounds (toScreen ({ x, 658.0f, 92.0f, 102.0f }));
        };
        const float fuzzCentre = rectOf ("pedalsFuzz").getCentreX();
        const float compCentre = rectOf ("pedalsComp").getCentreX();
        provisional (fuzzKnob, fuzzCentre - 96.0f);
        provisional (fuzzVolumeKnob, fuzzCentre + 4.0f);
        provisional (sustainKnob, compCentre - 96.0f);
        provisional (releaseKnob, compCentre + 4.0f);
    }

    // 13. The Teffle's Speed lever.
    if (listed ("pedalsChorusLeverPivot"))
        place (leverKnob, moved (rectOf ("pedalsChorusLeverArea"), pedalMove (1, true)), page == 1);
    else
    {
        leverKnob.setVisible (page == 1);
        if (page == 1)
            leverKnob.setBounds (toScreen ({ rectOf ("pedalsChorus").getCentreX() - 46.0f, 658.0f, 92.0f, 102.0f }));
    }

    // 14-16. The units' switches, in their slots; a unit in slot 2 stands d lower.
    const auto slot1 = rectOf (mk::face::rackSlot (1));
    const auto unitSwitch = [&] (int unit, const char* on, const char* lit)
    {
        auto r = rectOf (on);
        if (! hasSize (r))
        {
            const auto lamp = rectOf (lit);
            const float w = slot1.getWidth() * 40.0f / 487.5f;
            r = { lamp.getX() - w, lamp.getY(), juce::jmax (0.0f, lamp.getWidth() + w), lamp.getHeight() };
        }
        return unitPart (unit, r);
    };
    place (reverbSwitch, unitSwitch (0, "rackReverbOn", "rackReverbLit"), page == 3);
    place (delaySwitch, unitSwitch (1, "rackDelayOn", "rackDelayLit"), page == 3);

    // 17. Unit grips stay in their slots during a drag.
    const bool unitGripsShown = page == 3 && listed ("rackReverbDecay");
    for (int unit = 0; unit < unitGrips.size(); ++unit)
        place (*unitGrips[unit], rectOf (mk::face::rackSlot (unitSlot (unit))), unitGripsShown);

    // 18, 19. Rack power and the rack's level knobs.
    const bool rackPower = listed ("rackPowerOn");
    if (page == 3 && rackPower)
        place (rackSwitch, rectOf ("rackPowerOn"), true);
    else
        rackSwitch.setVisible (false);
    if (rackPower)
    {
        placeKnob (rackInputKnob, rectOf ("rackInput"), page == 3 && draggedUnit < 0);
        placeKnob (rackOutputKnob, rectOf ("rackOutput"), page == 3 && draggedUnit < 0);
    }

    // 20. Unit grip titles.
    const char* const unitNames[2] = { "Reverb", "Delay" };
    for (int unit = 0; unit < unitGrips.size() && unit < 2; ++unit)
        unitGrips[unit]->setTitle (juce::String (unitNames[unit]) + " unit, slot " + juce::String (unitSlot (unit))
                                   + " of 2");

    // 21. The units' knobs.
    if (listed ("rackReverbDecay"))
    {
        const std::tuple<rk::Knob*, const char*, int> rackKnobs[] = {
            { &decayKnob, "rackReverbDecay", 0 }, { &reverbMixKnob, "rackReverbMix", 0 },
            { &timeKnob, "rackDelayTime", 1 },    { &repeatsKnob, "rackDelayRepeats", 1 },
            { &delayMixKnob, "rackDelayMix", 1 },
        };
        for (auto& [knob, name, unit] : rackKnobs)
            placeKnob (*knob, unitPart (unit, rectOf (name)), page == 3 && (draggedUnit < 0 || draggedUnit == unit));
        loopOrderLabel.setVisible (false);
        loopOrderGroup.setVisible (false);
    }
    else
    {
        const std::pair<rk::Knob*, float> rackKnobs[] = {
            { &decayKnob, 24.0f }, { &reverbMixKnob, 124.0f }, { &timeKnob, 264.0f }, { &repeatsKnob, 364.0f },
            { &delayMixKnob, 464.0f },
        };
        for (auto& [knob, x] : rackKnobs)
        {
            knob->setVisible (page == 3);
            if (page == 3)
                knob->setBounds (toScreen ({ x, 658.0f, 92.0f, 102.0f }));
        }
        place (loopOrderLabel, { 600.0f, 662.0f, 240.0f, 22.0f }, page == 3);
        place (loopOrderGroup, { 600.0f, 690.0f, 240.0f, 40.0f }, page == 3);
    }

    // 22. The code-drawn face's groups and labels have no place here.
    for (auto* group : allGroups())
        if (group != &loopOrderGroup)
            group->setVisible (false);
    for (auto* label : allLabels())
        if (label != &loopOrderLabel)
            label->setVisible (false);
}
