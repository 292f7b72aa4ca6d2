/*
 * Implements the value window and the knob that wraps a parameter-bound slider. The knob owns a
 * name label, the slider and a hidden value window. setSkin switches between art mode, where the
 * slider has no text box and the window appears on hover, and vector mode with a text box below.
 * Value changes, mouse entry and arrow keys all pass through the knob, which refreshes the window
 * text and wraps each key step in a host gesture.
 */
#include "Knob.h"
#include "ArtStore.h"

namespace rk
{
//==============================================================================
ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

void ValueWindow::setText (const juce::String& valueText, const juce::String& spokenText)
{
    const auto description = getTitle() + ": " + (spokenText.isNotEmpty() ? spokenText : valueText);
    if (valueText == text && description == getDescription())
        return;
    text = valueText;
    setDescription (description);
    notifyAccessibleValueChanged (*this);
    repaint();
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float scale = skin != nullptr ? skin->pixelScale (g) : 1.0f;
    paintReadoutBackground (g, skin, b, scale, 4.0f);

    if (text.isEmpty())
        return;
    // The text area is inset 6% of the width on each side and is textHeight of the height, centred
    // vertically: a 100 x 40 window with textHeight 0.62 gets an 88 x 24.8 area starting 7.6 px
    // down.
    const juce::Rectangle<float> area (b.getX() + 0.06f * b.getWidth(), b.getY() + (1.0f - textHeight) * b.getHeight() / 2.0f,
                                       juce::jmax (0.0f, b.getWidth() - 0.12f * b.getWidth()),
                                       juce::jmax (0.0f, textHeight * b.getHeight()));
    // drawValueText takes a Skin reference, so a default-built one is used when none is set.
    const Skin plain;
    drawValueText (g, skin != nullptr ? *skin : plain, text, area, juce::Justification::centred,
                   dimmed ? colours::textDim : colours::text, scale);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& displayName)
    : slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      valueWindow ("Value")
{
    // Without such a parameter the slider stays unattached, but the rest of the set-up still runs.
    if (state.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);

    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
    slider.setTitle (displayName);
    slider.setDescription (displayName);
    // Arrow keys step the knob, so it takes the keyboard focus.
    slider.setWantsKeyboardFocus (true);
    slider.addKeyListener (this);
    addAndMakeVisible (slider);

    // The index goes into the knob's properties under controlParameterProperty; a negative index
    // is not recorded.
    if (auto* parameter = state.getParameter (parameterId))
        if (parameter->getParameterIndex() >= 0)
            getProperties().set (controlParameterProperty(), parameter->getParameterIndex());

    nameLabel.setText (displayName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (LookAndFeel::bodyFont (14.0f));
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    valueWindow.setTitle (displayName);
    valueWindow.setInterceptsMouseClicks (false, false);
    addChildComponent (valueWindow);

    // Listening with children included lets the knob see the mouse enter and leave over the slider
    // and its parts.
    slider.addMouseListener (this, true);
    slider.onValueChange = [this] { updateValueText(); };
}

Knob::~Knob()
{
    attachment.reset();
    slider.removeKeyListener (this);
    slider.removeMouseListener (this);
}

bool Knob::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The framework's slider steps on arrow keys without telling the host a gesture began.
    const bool arrow = key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey)
                       || key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey);
    // Modified arrows, other keys and a disabled slider are declined, so the slider handles them
    // in its usual way.
    if (! arrow || key.getModifiers().isAnyModifierKeyDown() || ! slider.isEnabled())
        return false;
    // The scoped notification begins a gesture before the step and ends it after slider.keyPressed
    // returns, so the host sees one gesture per key step.
    const juce::Slider::ScopedDragNotification gesture (slider);
    return slider.keyPressed (key);
}

bool Knob::artMode() const
{
    const auto& props = slider.getProperties();
    // This is the art name stored by setSkin, or "knob" before any skin was set.
    const juce::String name = props.contains (knobArtProperty()) ? props[knobArtProperty()].toString() : "knob";
    return artOf (skin, name) != nullptr;
}

void Knob::setSkin (const Skin* newSkin, const juce::String& artName)
{
    skin = newSkin;
    slider.getProperties().set (knobArtProperty(), artName);
    valueWindow.skin = newSkin;
    valueWindow.repaint();

    if (artMode())
    {
        // In art mode the name label shows only when the skin has no "panel" picture.
        nameLabel.setVisible (artOf (skin, "panel") == nullptr);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        valueWindowOn = valueWindowWanted;

        auto current = slider.getRotaryParameters();
        // The manifest may override the slider's present arc; the fallback end is kept no earlier
        // than its start.
        auto angles = skin->manifest.knobAngles ({ current.startAngleRadians,
                                                   juce::jmax (current.startAngleRadians, current.endAngleRadians) });
        float start = angles.getStart(), end = angles.getEnd();
        // Both ends are shifted by whole turns until the start is not negative, keeping the arc's
        // length: -2.5 and 2.5 become about 3.78 and 8.78 radians.
        while (start < 0.0f)
        {
            start += 6.2831855f;
            end += 6.2831855f;
        }
        if (start < end)
            slider.setRotaryParameters (start, end, true);
    }
    else
    {
        nameLabel.setVisible (true);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
        valueWindowOn = false;
        valueWindow.setVisible (false);
    }
    resized();
    repaint();
}

void Knob::setNameVisible (bool shouldBeVisible)
{
    nameLabel.setVisible (shouldBeVisible);
    resized();
}

void Knob::setValueWindowEnabled (bool shouldBeEnabled)
{
    valueWindowWanted = shouldBeEnabled;
    // The setting is remembered, so a later setSkin into art mode turns the window on.
    if (shouldBeEnabled && artMode())
    {
        valueWindowOn = true;
    }
    else
    {
        valueWindowOn = false;
        valueWindow.setVisible (false);
    }
}

void Knob::updateValueText()
{
    if (! valueWindowOn)
        return;
    const auto t = slider.getTextFromValue (slider.getValue());
    valueWindow.setText (t, t);
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (! valueWindowOn)
        return;
    const auto t = slider.getTextFromValue (slider.getValue());
    valueWindow.setText (t, t);
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    // While the mouse is over a child or dragging, the window stays up.
    if (! isMouseOverOrDragging (true))
        valueWindow.setVisible (false);
}

void Knob::parentHierarchyChanged()
{
    // The framework tells a component of a new look-and-feel when one is set on it or on a
    // parent, not when it joins a parent that has one; the slider's text box is made by it.
    const auto* look = &getLookAndFeel();
    // Compared by address, so the slider is told only when the effective look changes.
    if (look != textBoxLook)
    {
        textBoxLook = look;
        slider.sendLookAndFeelChange();
    }
}

void Knob::resized()
{
    auto area = getLocalBounds();
    if (nameLabel.isVisible())
        nameLabel.setBounds (area.removeFromTop (juce::jmin (18, area.getHeight())));
    slider.setBounds (area);

    const float x = (float) area.getX(), y = (float) area.getY();
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    // The window is 62% of the slider's width and 24% of its height, centred across and set 22% of
    // the height below centre: a 100 x 100 slider gets a 62 x 24 window at (19, 60).
    valueWindow.setBounds (juce::roundToInt (x + (w - 0.62f * w) / 2.0f),
                           juce::roundToInt (y + (h - 0.24f * h) / 2.0f + 0.22f * h),
                           juce::roundToInt (0.62f * w), juce::roundToInt (0.24f * h));
}
} // namespace rk
