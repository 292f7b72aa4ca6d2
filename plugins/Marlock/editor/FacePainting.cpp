// The pictures of each page of the pictorial face.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

#include <cmath>

namespace
{
// Draws the face's pictures at their places for one paint call.
struct Painter
{
    MarlockEditor& e;
    juce::Graphics& g;
    float s; // device pixels per design pixel
    float u; // editor pixels per design pixel

    // The picture stretched over the design rect r (nothing without the picture or a size).
    void drawAt (const juce::String& name, juce::Rectangle<float> r) const
    {
        if (auto* picture = e.skin.art (name))
            if (MarlockEditor::hasSize (r))
                picture->draw (g, e.toScreenF (r), s, juce::RectanglePlacement::stretchToFit);
    }
    void draw (const juce::String& name) const { drawAt (name, e.rectOf (name)); }
    // On the Amp page: a picture of the stack, moved up by the slide.
    void slid (const juce::String& name) const { drawAt (name, e.rectOf (name).translated (0.0f, -e.slideY)); }
    void slidAt (const juce::String& name, juce::Rectangle<float> r) const { drawAt (name, r.translated (0.0f, -e.slideY)); }

    // A lifted pedal's or unit's shadow, from its design rect already moved 8 right and 14 down.
    void shadow (juce::Rectangle<float> r) const
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (e.toScreenF (r).reduced (4.0f * u), 10.0f * u);
        g.setColour (juce::Colours::white);
    }

    // A hidden knob painted into the face where it stands.
    void knobInto (juce::Component& knob) const
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (knob.getPosition());
        knob.paintEntireComponent (g, true);
    }

    void stage() const;
    void stageMicrophone (const juce::String& cab) const;
    void pedals() const;
    void amp() const;
    void rack() const;
};

void Painter::stage() const
{
    draw ("stagePlate");

    const bool reverbFirst = e.currentLoopOrder == 0;
    drawAt (e.reverbSwitch.on ? "stageUnitReverbOn" : "stageUnitReverb", e.rectOf (reverbFirst ? "stageRackSlot1" : "stageRackSlot2"));
    drawAt (e.delaySwitch.on ? "stageUnitDelayOn" : "stageUnitDelay", e.rectOf (reverbFirst ? "stageRackSlot2" : "stageRackSlot1"));

    if (e.listed ("rackPowerOn"))
    {
        draw (e.rackSwitch.on ? "stageRackPowerLit" : "stageRackPowerDark");
        if (e.rackSwitch.on)
            draw ("stageRackPowerRocker");
        draw ("stageRackMeter");
        e.drawRackNeedle (g, e.rectOf ("stageRackMeter"), e.rectOf ("stageRackMeterPivot"));
    }

    const auto cab = e.cabName();
    draw ("stageAmp" + cab);
    if (! e.powerSwitch.on)
        draw ("stagePowerOff" + cab);
    if (! e.driveSwitch.on)
        draw ("stageDriveOff" + cab);
    if (! e.powerSwitch.on || ! e.driveSwitch.on)
        draw ("stageDriveLampDark" + cab);

    if (e.currentPedalOrder > 0)
    {
        const auto board = mk::face::stageBoard (e.currentPedalOrder);
        const auto forCab = mk::face::stageBoardForCab (e.currentPedalOrder, cab);
        draw (e.skin.art (forCab) != nullptr ? forCab : board);
    }

    if (mk::face::cabHasMicrophone (cab) && e.cabRow.selected != mk::face::irCab)
        stageMicrophone (cab);

    const auto nibbet = MarlockEditor::nibbetLayer (e.nibbetFrame);
    if (nibbet.isNotEmpty())
        draw (nibbet);

    const std::pair<juce::Button*, juce::Rectangle<float>> spots[] = {
        { &e.ampKey, e.stageAmpArea() },
        { &e.rackKey, e.rectOf ("stageRackArea") },
        { &e.pedalboardKey, e.rectOf ("stagePedalsArea") },
    };
    for (auto& [key, r] : spots)
        if (MarlockEditor::hasSize (r) && (key->isMouseOver() || key->hasKeyboardFocus (false)))
        {
            g.setColour (MarlockEditor::ink.withAlpha (0.75f));
            g.drawRoundedRectangle (e.toScreenF (r).reduced (2.0f), 8.0f * u, 2.0f * u);
        }
}

void Painter::stageMicrophone (const juce::String& cab) const
{
    const auto layer = e.micLayer ("stage", cab);
    const auto base = e.rectOf (layer);
    const auto m = e.micRect ("stage", cab);

    // The stand moves in whole device pixels.
    const float dx = std::round ((m.getX() - base.getX()) * s) / s;
    const float dy = std::round ((m.getY() - base.getY()) * s) / s;
    const auto foot = e.rectOf (layer + "Foot");
    const float footX = foot.getX() + dx;

    {
        // The cable runs from the stand to the right; what would lie behind a stand moved right is hidden.
        juce::Graphics::ScopedSaveState state (g);
        if (MarlockEditor::hasSize (foot))
        {
            const auto area = e.getDesignArea();
            g.reduceClipRegion (e.toScreen ({ footX, 0.0f, juce::jmax (0.0f, (float) area.getWidth() / u - footX),
                                              (float) area.getHeight() / u }));
        }
        draw ("stageMicCable" + cab);
    }

    const float drop = std::round ((e.floorCableY (cab, footX, foot.getY()) - foot.getY()) * s) / s;
    drawAt (layer + "Lead", e.rectOf (layer + "Lead").translated (dx, drop));
    drawAt (layer, { base.getX() + dx, base.getY() + dy, m.getWidth(), m.getHeight() });
    drawAt (layer + "Drape", e.rectOf (layer + "Drape").translated (dx, drop));
}

void Painter::pedals() const
{
    draw ("pedalsBoard");
    if (e.currentPedalOrder > 0)
        draw ("pedalsBoardOrder" + juce::String (e.currentPedalOrder));

    const bool lever = e.listed ("pedalsChorusLeverPivot");
    struct Pedal
    {
        int code;
        const MarlockEditor::KeySwitch& key;
        const char* base;
    };
    const Pedal pedals[] = { { 2, e.fuzzSwitch, "pedalsFuzz" }, { 1, e.chorusSwitch, "pedalsChorus" }, { 0, e.compSwitch, "pedalsComp" } };

    const auto paintPedal = [&] (const Pedal& p)
    {
        const float dx = e.pedalMove (p.code, true);
        const juce::String base = p.base;
        const juce::String body = p.code == 1 && lever ? juce::String ("pedalsChorusPlate") : base;
        if (p.code == e.draggedPedal)
            shadow (e.rectOf (body).translated (dx + 8.0f, 14.0f));
        drawAt (body, e.rectOf (body).translated (dx, 0.0f));
        if (p.key.on)
            drawAt (base + "Lit", e.rectOf (base + "Lit").translated (dx, 0.0f));
        if (p.key.isDown())
            drawAt (base + "Down", e.rectOf (base + "Down").translated (dx, 0.0f));
        if (p.code == 1 && lever)
            e.paintChorusLever (g, s);
    };

    for (auto& p : pedals)
        if (p.code != e.draggedPedal)
            paintPedal (p);

    if (e.draggedPedal >= 0 && e.listed ("pedalsFuzzFuzz"))
    {
        if (e.draggedPedal == 2)
        {
            knobInto (e.sustainKnob);
            knobInto (e.releaseKnob);
        }
        else
        {
            knobInto (e.fuzzKnob);
            knobInto (e.fuzzVolumeKnob);
            if (e.draggedPedal != 0)
            {
                knobInto (e.sustainKnob);
                knobInto (e.releaseKnob);
            }
        }
    }

    for (auto& p : pedals)
        if (p.code == e.draggedPedal)
            paintPedal (p);
}

void Painter::amp() const
{
    slid ("ampGround");

    const auto cab = e.cabName();
    const bool downView = e.ampDown && ! e.sliding;
    const bool ir = e.cabRow.selected == mk::face::irCab;
    const int hovered = downView && ! ir ? e.hoveredSpeaker() : -1;
    const auto bare = "ampCab" + cab + "Bare";
    if (hovered >= 0 && hovered < 3 && e.skin.art (bare) != nullptr)
    {
        // The speaker under the pointer shows its cone in every hole of the cabinet.
        slid (bare);
        for (int i = 1; e.listed (mk::face::ampCone (cab, i)); ++i)
            slidAt (mk::face::coneNames[hovered], e.rectOf (mk::face::ampCone (cab, i)));
    }
    else
        slid ("ampCab" + cab);

    if (cab != "1x12") // that cabinet's picture carries its own head
        slid ("ampHead");
    slid (e.powerSwitch.on ? "ampPilotLit" : "ampPowerDown");
    if (! e.driveSwitch.on)
        slid ("ampToggleDown");
    else if (e.powerSwitch.on)
        slid ("ampDriveLit");

    if (mk::face::cabHasMicrophone (cab) && ! ir)
        slidAt (e.micLayer ("amp", cab), e.micRect ("amp", cab));

    draw ("ampInputPlate");
    draw ("ampOutputPlate");

    if (downView)
    {
        draw ("ampCabPlate");
        draw (mk::face::keyDown ("ampCab", e.cabRow.selected));
        draw (mk::face::keyDown ("ampSpeaker", e.speakerRow.selected));
        draw (mk::face::keyDown ("ampMic", e.micRow.selected));
        if (ir)
        {
            e.paintPlateGroupOff (g, "ampSpeaker", e.speakerRow.keys.size(), s);
            e.paintPlateGroupOff (g, "ampMic", e.micRow.keys.size(), s);
        }
        draw ("ampTapeHead");
    }
    else if (! e.ampDown && ! e.sliding)
        draw ("ampTapeSpeakers");
}

void Painter::rack() const
{
    draw ("rackPlate");

    for (int k = 1; k <= 2; ++k)
    {
        juce::Graphics::ScopedSaveState state (g);
        if (! (e.draggedUnit >= 0 && k == e.unitSlot (e.draggedUnit)))
            g.reduceClipRegion (e.toScreenF (e.rectOf (mk::face::rackSlot (k)).reduced (5.0f)).getSmallestIntegerContainer());
        draw ("rackBay" + juce::String (k));
    }

    const bool power = e.listed ("rackPowerOn");
    if (power)
    {
        draw (e.rackSwitch.on ? "rackPowerLit" : "rackPowerDark");
        if (e.rackSwitch.on)
            draw ("rackPowerRocker");
        draw ("rackCapInput");
        draw ("rackCapOutput");
        draw ("rackMeter");
        e.drawRackNeedle (g, e.rectOf ("rackMeter"), e.rectOf ("rackMeterPivot"));
    }

    const float d = e.slotDrop();
    const auto paintUnit = [&] (int unit)
    {
        const juce::String base = unit == 0 ? "rackReverb" : "rackDelay";
        const bool on = unit == 0 ? e.reverbSwitch.on : e.delaySwitch.on;
        const int slot = e.unitSlot (unit);
        const auto o = unit == e.draggedUnit ? e.unitDragOffset : juce::Point<float>();
        const auto r = e.rectOf (mk::face::rackSlot (slot)).translated (o.x, o.y);
        if (unit == e.draggedUnit)
            shadow (r.translated (8.0f, 14.0f));
        drawAt (base, r);
        if (on)
            for (auto* part : { "Rocker", "Lit" })
                drawAt (base + part, e.rectOf (base + part).translated (o.x, o.y + (slot == 2 ? d : 0.0f)));
    };

    for (int unit = 0; unit < 2; ++unit)
        if (unit != e.draggedUnit)
            paintUnit (unit);

    if (e.draggedUnit >= 0 && e.listed ("rackReverbDecay"))
    {
        if (power)
        {
            knobInto (e.rackInputKnob);
            knobInto (e.rackOutputKnob);
        }
        if (e.draggedUnit == 1)
        {
            knobInto (e.decayKnob);
            knobInto (e.reverbMixKnob);
        }
        else
        {
            knobInto (e.timeKnob);
            knobInto (e.repeatsKnob);
            knobInto (e.delayMixKnob);
        }
    }

    if (e.draggedUnit >= 0)
        paintUnit (e.draggedUnit);
}
} // namespace

void MarlockEditor::paintFace (juce::Graphics& g)
{
    g.fillAll (rk::colours::background);
    const Painter painter { *this, g, skin.pixelScale (g), getUiScale() };
    const float u = painter.u;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (getDesignArea());

    switch (page)
    {
        case 0: painter.stage(); break;
        case 1: painter.pedals(); break;
        case 2: painter.amp(); break;
        case 3: painter.rack(); break;
        default: break;
    }

    if ((page == 1 && ! listed ("pedalsFuzzFuzz")) || (page == 3 && ! listed ("rackReverbDecay")))
    {
        g.setColour (bandColour);
        g.fillRoundedRectangle (toScreenF (provisionalBand), 6.0f * u);
        g.setColour (rk::colours::textDim);
        g.setFont (rk::LookAndFeel::bodyFont (12.0f * u));
        g.drawText ("PROVISIONAL: these knobs wait for their places in the drawing",
                    toScreenF ({ provisionalBand.getX() + 10.0f, provisionalBand.getY() + 2.0f, 600.0f, 18.0f }),
                    juce::Justification::centredLeft, true);
    }

    for (int k = 0; k < 4; ++k)
        painter.draw (mk::face::tabName (k, k == page));
}

void MarlockEditor::paintPlateGroupOff (juce::Graphics& g, const juce::String& prefix, int count, float pixelScale) const
{
    // Every key of the group shows pressed, faded into the plate; lamp light between the keys stays.
    juce::Array<juce::Rectangle<float>> keys;
    juce::Rectangle<float> group = rectOf (mk::face::keyDown (prefix, 0));
    keys.add (group);
    for (int i = 1; i < count; ++i)
    {
        const auto r = rectOf (mk::face::keyDown (prefix, i));
        keys.add (r);
        if (hasSize (r))
            group = hasSize (group) ? group.getUnion (r) : r;
    }

    const juce::Rectangle<float> region (group.getX() - 6.0f, group.getY() - 32.0f, group.getWidth() + 12.0f,
                                         group.getHeight() + 56.0f);
    const auto onScreen = toScreenF (region);
    const float k = pixelScale / getUiScale();
    const int w = juce::jmax (1, (int) std::nearbyint (onScreen.getWidth() * k));
    const int h = juce::jmax (1, (int) std::nearbyint (onScreen.getHeight() * k));

    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::translation (-onScreen.getX(), -onScreen.getY()).scaled (k));
        if (auto* plate = skin.art ("ampCabPlate"))
            plate->draw (ig, toScreenF (rectOf ("ampCabPlate")), pixelScale, juce::RectanglePlacement::stretchToFit);
        if (auto* pressed = skin.art ("ampSpeaker0Down"))
            for (auto& r : keys)
                pressed->draw (ig, toScreenF (r), pixelScale, juce::RectanglePlacement::stretchToFit);
    }

    const float step = region.getWidth() / (float) w;
    const float tint[3] = { plateOffTint.getFloatRed(), plateOffTint.getFloatGreen(), plateOffTint.getFloatBlue() };
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
        {
            const juce::Point<float> p (region.getX() + ((float) column + 0.5f) * step,
                                        region.getY() + ((float) row + 0.5f) * step);
            const auto colour = pixels.getPixelColour (column, row);
            const float c[3] = { colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue() };

            const float lamp = juce::jlimit (0.0f, 1.0f, (juce::jmin (c[0], c[1]) - c[2] - 0.08f) / 0.2f)
                               * juce::jlimit (0.0f, 1.0f, (c[0] - 0.5f) / 0.15f);
            bool inKey = false, inInner = false;
            for (auto& r : keys)
            {
                inKey = inKey || r.contains (p);
                inInner = inInner || r.reduced (6.0f).contains (p);
            }
            const float edge = juce::jmin (p.x - region.getX(), region.getRight() - p.x, p.y - region.getY(),
                                           region.getBottom() - p.y);
            float weight = juce::jlimit (0.0f, 1.0f, edge / 5.0f);
            if (! inInner)
                weight *= 1.0f - lamp;

            const float grey = (0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]) * 0.62f;
            float out[3];
            for (int i = 0; i < 3; ++i)
            {
                const float target = inKey ? grey : c[i] + (tint[i] - c[i]) * 0.68f;
                out[i] = c[i] + (target - c[i]) * weight;
            }
            pixels.setPixelColour (column, row, juce::Colour::fromFloatRGBA (out[0], out[1], out[2], 1.0f));
        }

    g.drawImage (image, onScreen, juce::RectanglePlacement::stretchToFit);
}
