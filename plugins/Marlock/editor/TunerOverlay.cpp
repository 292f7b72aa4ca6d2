// The tuner's panel over the editor, and the icon that opens it.
#include "editor/MarlockEditor.h"

#include <cmath>

namespace
{
const juce::Colour veil { 0xb0090705 };
const juce::Colour scaleCream { 0xfff2e2be };
const juce::Colour iconFace { 0xf2140f0b };

const char* const soundHelp = "Sound through: you keep hearing the amp while the tuner is open. Silenced: the amp goes "
                              "quiet, with a short fade, while the tuner is open. Remembered between sessions.";
const char* const pitchHelp = "The tuner's reference pitch: the A above middle C, in hertz. 440 is standard; "
                              "remembered between sessions.";

constexpr int lowestReference = 430, highestReference = 450;

// A rectangle made smaller on each side, never below zero size.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float across, float down)
{
    const float w = juce::jmax (0.0f, r.getWidth() - 2.0f * across);
    const float h = juce::jmax (0.0f, r.getHeight() - 2.0f * down);
    return { r.getCentreX() - 0.5f * w, r.getCentreY() - 0.5f * h, w, h };
}

// The point at `radius` from `centre` at `degrees` clockwise from straight up.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float degrees)
{
    const float a = juce::degreesToRadians (degrees);
    return centre + juce::Point<float> (std::sin (a), -std::cos (a)) * radius;
}

// Drawing outside the area being repainted is skipped: a path clipped to a repaint region of
// many rectangles costs far more than its own pixels.
bool shows (juce::Graphics& g, juce::Rectangle<float> r)
{
    return g.clipRegionIntersects (r.getSmallestIntegerContainer());
}

void radialLine (juce::Graphics& g, juce::Point<float> centre, float from, float to, float degrees, float width)
{
    const juce::Line<float> line { onCircle (centre, from, degrees), onCircle (centre, to, degrees) };
    if (shows (g, juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (width)))
        g.drawLine (line, width);
}

// What the display shows of a reading.
struct Shown
{
    explicit Shown (const rkamp::TunerReading& r)
    {
        if (! r.shown)
            return;
        const auto name = rkamp::tunerLetter (r.note);
        note = juce::String::charToString ((juce::juce_wchar) name.letter);
        sharp = name.sharp;
        const int rounded = (int) std::nearbyint (r.cents); // halves to even
        cents = rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
        inTune = std::abs (r.cents) <= 3.0f;
    }

    // 0 no note, 1 in tune, 2 out of tune.
    int colour() const { return note == "-" ? 0 : inTune ? 1 : 2; }

    juce::String note { "-" }, cents { "--" };
    bool sharp = false, inTune = false;
};
} // namespace

// Where the reading is drawn, on the screen.
struct MarlockEditor::TunerOverlay::Dial
{
    bool art = false;
    float s = 1.0f;
    juce::Rectangle<float> panel;
    juce::Point<float> centre;
    float needleFrom = 0.0f, needleTo = 0.0f, needleWidth = 0.0f, hub = 0.0f;
    float halfSwing = 58.0f; // degrees either side for 50 cents
    juce::Rectangle<float> note, sharp, cents, pitch;

    float needleDegrees (float needle) const { return juce::jlimit (-50.0f, 50.0f, needle) / 50.0f * halfSwing; }

    // Where the needle is drawn.
    juce::Rectangle<float> needleArea (float needle) const
    {
        const float a = needleDegrees (needle);
        return juce::Rectangle<float> (onCircle (centre, needleFrom, a), onCircle (centre, needleTo, a))
            .expanded (0.5f * needleWidth + 2.0f);
    }
};

//==============================================================================
MarlockEditor::TunerOverlay::Readout::Readout()
{
    setTitle ("Tuner reading");
    setDescription (rkamp::TunerReading::noNote);
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::AccessibilityHandler> MarlockEditor::TunerOverlay::Readout::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

MarlockEditor::TunerOverlay::TunerOverlay (MarlockEditor& owner)
    : editor (owner),
      soundGroup (owner.processor.apvts, "tuneSilence", "Tuner sound"),
      soundRow (owner.processor.apvts, "tuneSilence", "Tuner sound", [this] { repaint(); })
{
    setTitle ("Tuner");
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    soundGroup.setHelpText (soundHelp);
    soundRow.setHelpText (soundHelp);
    addChildComponent (soundGroup);
    for (auto* key : soundRow.keys)
    {
        key->onStateChange = [this] { repaint(); };
        addChildComponent (*key);
    }

    auto* reference = owner.processor.apvts.getParameter ("tuneRef");
    for (auto* key : { &lowerKey, &raiseKey })
    {
        key->setHelpText (pitchHelp);
        if (reference != nullptr && reference->getParameterIndex() >= 0)
            key->getProperties().set (rk::controlParameterProperty(), reference->getParameterIndex());
        key->setRepeatSpeed (450, 90);
        key->onStateChange = [this] { repaint(); };
        addAndMakeVisible (*key);
    }
    lowerKey.onClick = [this] { stepReference (-1); };
    raiseKey.onClick = [this] { stepReference (1); };

    if (reference != nullptr)
    {
        referenceAttachment = std::make_unique<juce::ParameterAttachment> (
            *reference,
            [this] (float value)
            {
                reading.reference = (int) std::nearbyint (value);
                const auto r = "A = " + juce::String (reading.reference) + " hertz";
                setDescription ("Chromatic guitar tuner, " + r + ". Escape closes it.");
                lowerKey.setDescription ("Lower the reference pitch. Now " + r);
                raiseKey.setDescription ("Raise the reference pitch. Now " + r);
                repaint();
            });
        referenceAttachment->sendInitialUpdate();
    }

    readout.setBounds (0, 0, 1, 1);
    addAndMakeVisible (readout);
}

MarlockEditor::TunerOverlay::~TunerOverlay()
{
    referenceAttachment.reset();
}

void MarlockEditor::TunerOverlay::stepReference (int by)
{
    const int r = juce::jlimit (lowestReference, highestReference, reading.reference + by);
    if (r != reading.reference && referenceAttachment != nullptr)
        referenceAttachment->setValueAsCompleteGesture ((float) r);
}

bool MarlockEditor::TunerOverlay::artMode() const
{
    const auto r = editor.rectOf ("tunerPanel");
    return editor.skin.art ("tunerPanel") != nullptr && r.getWidth() > 0.0f && r.getHeight() > 0.0f;
}

juce::Rectangle<float> MarlockEditor::TunerOverlay::panel() const
{
    return artMode() ? editor.rectOf ("tunerPanel") : tunerPanelRect;
}

MarlockEditor::TunerOverlay::Dial MarlockEditor::TunerOverlay::dial() const
{
    Dial d;
    d.art = artMode();
    d.s = editor.getUiScale();
    const float s = d.s;
    d.panel = editor.toScreenF (panel());
    if (d.art)
    {
        const auto scale = editor.rectOf ("tunerScale");
        d.centre = editor.toScreenF (editor.rectOf ("tunerPivot")).getPosition();
        d.needleFrom = 16.0f * s;
        d.needleTo = scale.getY() * s;
        d.needleWidth = 3.5f * s;
        d.halfSwing = scale.getWidth();
        d.note = inset (editor.toScreenF (editor.rectOf ("tunerNote")), 14.0f * s, 12.0f * s);
        d.sharp = inset (editor.toScreenF (editor.rectOf ("tunerSharp")), 12.0f * s, 7.0f * s);
        d.cents = inset (editor.toScreenF (editor.rectOf ("tunerCents")), 14.0f * s, 8.0f * s);
        d.pitch = inset (editor.toScreenF (editor.rectOf ("tunerPitch")), 6.0f * s, 4.0f * s);
    }
    else
    {
        const auto at = [&] (float x, float y, float w, float h)
        { return juce::Rectangle<float> (d.panel.getX() + x * s, d.panel.getY() + y * s, w * s, h * s); };
        d.centre = d.panel.getPosition() + juce::Point<float> (400.0f * s, 280.0f * s);
        d.needleFrom = 30.0f * s;
        d.needleTo = 199.0f * s;
        d.needleWidth = 5.0f * s;
        d.hub = 24.0f * s;
        d.note = at (280.0f, 300.0f, 180.0f, 124.0f);
        d.sharp = at (412.0f, 312.0f, 200.0f, 36.0f);
        d.cents = at (60.0f, 322.0f, 230.0f, 66.0f);
        d.pitch = at (645.0f, 378.0f, 80.0f, 28.0f);
    }
    return d;
}

void MarlockEditor::TunerOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! editor.toScreenF (panel()).contains (e.position))
        editor.closeTuner();
}

bool MarlockEditor::TunerOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    editor.closeTuner();
    return true;
}

void MarlockEditor::TunerOverlay::resized()
{
    const bool art = artMode();
    const auto origin = panel().getPosition();
    const auto place = [this] (juce::Component& c, juce::Rectangle<float> designRect)
    { c.setBounds (editor.toScreen (designRect)); };

    soundGroup.setVisible (! art);
    for (auto* key : soundRow.keys)
        key->setVisible (art);
    if (art)
    {
        if (auto* through = soundRow.keys[0])
            place (*through, editor.rectOf ("tunerThrough"));
        if (auto* silenced = soundRow.keys[1])
            place (*silenced, editor.rectOf ("tunerSilenced"));
        place (lowerKey, editor.rectOf ("tunerPitchDown"));
        place (raiseKey, editor.rectOf ("tunerPitchUp"));
    }
    else
    {
        place (soundGroup, { origin.x + 400.0f, origin.y + 18.0f, 370.0f, 48.0f });
        place (lowerKey, { origin.x + 600.0f, origin.y + 372.0f, 40.0f, 40.0f });
        place (raiseKey, { origin.x + 730.0f, origin.y + 372.0f, 40.0f, 40.0f });
    }
    place (readout, { origin.x + 60.0f, origin.y + 290.0f, 680.0f, 130.0f });
}

void MarlockEditor::TunerOverlay::speak()
{
    readout.setDescription (reading.spoken);
    if (auto* handler = readout.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void MarlockEditor::TunerOverlay::repaintChanges (const rkamp::TunerReading& before)
{
    if (! isVisible())
        return;
    const auto d = dial();
    const Shown was (before), now (reading);
    const bool recoloured = was.colour() != now.colour();
    juce::RectangleList<int> area;
    if (recoloured || d.needleDegrees (before.needle) != d.needleDegrees (reading.needle))
    {
        // One rectangle: a repaint region of few rectangles keeps the clipped drawing cheap.
        area.add (d.needleArea (before.needle).getUnion (d.needleArea (reading.needle)).getSmallestIntegerContainer());
    }
    if (recoloured || was.note != now.note)
        area.add (d.note.getSmallestIntegerContainer());
    if (was.sharp != now.sharp)
        area.add (d.sharp.getSmallestIntegerContainer());
    if (recoloured || was.cents != now.cents)
        area.add (d.cents.getSmallestIntegerContainer());
    if (recoloured && d.hub > 0.0f)
        area.add (juce::Rectangle<float> (d.hub, d.hub).withCentre (d.centre).getSmallestIntegerContainer().expanded (1));
    for (auto r : area)
        repaint (r);
}

//==============================================================================
void MarlockEditor::TunerOverlay::paint (juce::Graphics& g)
{
    g.fillAll (veil);

    const auto d = dial();
    const float s = d.s;
    const float ps = editor.skin.pixelScale (g);
    const auto& skin = editor.skin;
    const Shown shown (reading);
    const bool bright = reading.shown;
    const auto colour = bright ? (shown.inTune ? tunerGreen : tunerAmber) : rk::colours::textDim;
    const auto textColour = bright ? colour : rk::colours::textDim.withAlpha (0.5f);
    const auto needleColour = bright ? colour : colour.withAlpha (0.35f);
    const float needleAngle = d.needleDegrees (reading.needle);
    const auto lettered = [&] (const juce::String& text, juce::Rectangle<float> r, juce::Justification j, juce::Colour c)
    {
        if (shows (g, r))
            mk::drawLettered (g, skin, text, r, j, ps, c);
    };
    const auto sharpColour = tunerAmber.withAlpha (shown.sharp ? 1.0f : 0.16f);

    if (d.art)
    {
        skin.art ("tunerPanel")->draw (g, d.panel, ps, juce::RectanglePlacement::stretchToFit);

        const auto lit = soundRow.selected == 1 ? juce::String ("tunerSilencedLit") : juce::String ("tunerThroughLit");
        if (const auto* cap = skin.art (lit))
            cap->draw (g, editor.toScreenF (editor.rectOf (lit)), ps, juce::RectanglePlacement::stretchToFit);
        for (int i = 0; i < soundRow.keys.size(); ++i)
        {
            auto& key = *soundRow.keys[i];
            const auto r = inset (key.getBounds().toFloat(), 6.0f * s, 6.0f * s);
            if (key.isDown())
                g.setColour (juce::Colours::black.withAlpha (0.25f));
            else if (key.isOver() && i != soundRow.selected)
                g.setColour (juce::Colours::white.withAlpha (0.08f));
            else
                continue;
            g.fillRoundedRectangle (r, 5.0f * s);
        }

        g.setColour (scaleCream);
        const float rs = editor.rectOf ("tunerScale").getX() * s;
        for (int k = 0; k <= 10; ++k)
            radialLine (g, d.centre, rs - (k == 5 ? 22.0f : 14.4f) * s, rs, (float) k * d.halfSwing / 5.0f - d.halfSwing,
                        (k == 5 ? 4.0f : 3.0f) * s);
        for (const float side : { -1.0f, 1.0f })
            lettered (side < 0.0f ? "-" : "+",
                      juce::Rectangle<float> (22.0f * s, 22.0f * s)
                          .withCentre (onCircle (d.centre, rs - 7.0f * s, side * (d.halfSwing + 8.0f))),
                      juce::Justification::centred, scaleCream.withAlpha (0.9f));

        g.setColour (needleColour);
        radialLine (g, d.centre, d.needleFrom, d.needleTo, needleAngle, d.needleWidth);

        lettered (shown.note, d.note, juce::Justification::centred, textColour);
        lettered ("SHARP", d.sharp, juce::Justification::centredLeft, sharpColour);
        lettered (shown.cents, d.cents, juce::Justification::centredRight, textColour);
        lettered (juce::String (reading.reference), d.pitch, juce::Justification::centred, tunerAmber);

        for (auto* key : { &lowerKey, &raiseKey })
        {
            const auto b = key->getBounds().toFloat();
            if (key->isDown() || key->isOver())
            {
                g.setColour (key->isDown() ? juce::Colours::black.withAlpha (0.25f) : juce::Colours::white.withAlpha (0.1f));
                g.fillRoundedRectangle (inset (b, 5.0f * s, 5.0f * s), 3.0f * s);
            }
            auto sign = b.withSizeKeepingCentre (0.5f * b.getWidth(), 0.5f * b.getHeight());
            if (key->isDown())
                sign = sign.translated (0.0f, s);
            lettered (key == &lowerKey ? "-" : "+", sign, juce::Justification::centred, plateInk);
        }
        return;
    }

    // Drawn in code.
    const auto p = d.panel;
    const auto at = [&] (float x, float y, float w, float h)
    { return juce::Rectangle<float> (p.getX() + x * s, p.getY() + y * s, w * s, h * s); };
    const float radius = 205.0f * s;

    g.setColour (tunerPanelFill);
    g.fillRoundedRectangle (p, 18.0f * s);
    g.setColour (ink.withAlpha (0.55f));
    g.drawRoundedRectangle (p.reduced (1.0f), 18.0f * s, 2.0f * s);
    lettered ("TUNER", at (36.0f, 28.0f, 200.0f, 30.0f), juce::Justification::centredLeft, ink.withAlpha (0.8f));

    juce::Path arc;
    arc.addCentredArc (d.centre.x, d.centre.y, radius, radius, 0.0f, juce::degreesToRadians (-58.0f),
                       juce::degreesToRadians (58.0f), true);
    g.setColour (ink.withAlpha (0.4f));
    g.strokePath (arc, juce::PathStrokeType (3.0f * s));

    for (int cents = -50; cents <= 50; cents += 10)
    {
        const bool middle = cents == 0, end = std::abs (cents) == 50;
        g.setColour (middle ? tunerGreen : ink.withAlpha (0.85f));
        radialLine (g, d.centre, radius - (middle ? 22.0f : end ? 18.0f : 12.0f) * s, radius + 8.0f * s,
                    (float) cents / 50.0f * 58.0f, (middle ? 4.0f : 2.0f) * s);
    }
    for (const float side : { -1.0f, 1.0f })
        lettered (side < 0.0f ? "-" : "+",
                  juce::Rectangle<float> (40.0f * s, 40.0f * s).withCentre (onCircle (d.centre, radius + 40.0f * s, side * 58.0f)),
                  juce::Justification::centred, ink.withAlpha (0.9f));

    g.setColour (needleColour);
    radialLine (g, d.centre, d.needleFrom, d.needleTo, needleAngle, d.needleWidth);
    g.fillEllipse (juce::Rectangle<float> (d.hub, d.hub).withCentre (d.centre));

    lettered (shown.note, d.note, juce::Justification::centred, textColour);
    lettered ("SHARP", d.sharp, juce::Justification::centredLeft, sharpColour);
    lettered (shown.cents, d.cents, juce::Justification::centredRight, textColour);
    lettered ("CENTS", at (60.0f, 394.0f, 230.0f, 24.0f), juce::Justification::centredRight, ink.withAlpha (0.6f));
    lettered (juce::String (reading.reference), d.pitch, juce::Justification::centred, tunerAmber);

    for (auto* key : { &lowerKey, &raiseKey })
    {
        const auto b = key->getBounds().toFloat();
        g.setColour (ink.withAlpha (key->isDown() ? 0.35f : key->isOver() ? 0.2f : 0.1f));
        g.fillRoundedRectangle (inset (b, 2.0f * s, 2.0f * s), 5.0f * s);
        lettered (key == &lowerKey ? "-" : "+", inset (b, 10.0f * s, 10.0f * s), juce::Justification::centred,
                  ink.withAlpha (0.9f));
    }
    lettered ("PITCH", at (600.0f, 416.0f, 170.0f, 20.0f), juce::Justification::centred, ink.withAlpha (0.6f));
}

//==============================================================================
MarlockEditor::TunerIcon::TunerIcon (MarlockEditor& owner) : juce::Button ("Tuner"), editor (owner) {}

void MarlockEditor::TunerIcon::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    if (const auto* picture = editor.skin.art ("tunerIcon"))
    {
        picture->draw (g, b, editor.skin.pixelScale (g), juce::RectanglePlacement::stretchToFit);
        if (down || highlighted)
        {
            g.setColour (juce::Colours::white.withAlpha (down ? 0.18f : 0.08f));
            g.fillEllipse (b.reduced (2.0f));
        }
        if (getToggleState())
        {
            g.setColour (rk::colours::accent);
            g.drawEllipse (b.reduced (1.0f), 2.5f);
        }
    }
    else
    {
        const auto bi = b.reduced (1.5f);
        g.setColour (iconFace.brighter (down ? 0.25f : highlighted ? 0.12f : 0.0f));
        g.fillEllipse (bi);
        g.setColour (getToggleState() ? rk::colours::accent : ink);
        g.drawEllipse (bi, 2.2f);

        const float r = 0.5f * bi.getWidth();
        const juce::Point<float> c (bi.getCentreX(), bi.getY() + 0.7f * bi.getWidth());
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, juce::degreesToRadians (-52.0f), juce::degreesToRadians (52.0f), true);
        g.setColour (ink.withAlpha (0.85f));
        g.strokePath (arc, juce::PathStrokeType (1.4f));
        g.setColour (tunerGreen);
        radialLine (g, c, r - 4.0f, r + 2.5f, 0.0f, 1.6f);
        const auto needle = getToggleState() ? rk::colours::accent : tunerAmber;
        g.setColour (needle);
        radialLine (g, c, 0.0f, r - 2.0f, 17.0f, 1.6f);
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (c));
    }
    if (hasKeyboardFocus (false))
    {
        g.setColour (ink.withAlpha (0.9f));
        g.drawEllipse (b.reduced (0.5f), 2.0f);
    }
}
