// The tuner's panel over the editor, and the icon that opens it.
#include "editor/MarlockEditor.h"

MarlockEditor::TunerOverlay::Readout::Readout()
{
    setTitle ("Tuner reading");
    setDescription ("No note. Play a string.");
    // Mouse clicks pass through the readout and any children it has, so they reach the overlay's
    // mouseDown.
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::AccessibilityHandler> MarlockEditor::TunerOverlay::Readout::createAccessibilityHandler()
{
    // The static-text role makes assistive technology read the readout's title and description as
    // plain text rather than as a control.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

// The group and the row are both bound to the "tuneSilence" parameter; the row's callback repaints
// the overlay whenever its value changes.
MarlockEditor::TunerOverlay::TunerOverlay (MarlockEditor& owner)
    : editor (owner),
      soundGroup (owner.processor.apvts, "tuneSilence", "Tuner sound"),
      soundRow (owner.processor.apvts, "tuneSilence", "Tuner sound", [this] { repaint(); })
{
    setTitle ("Tuner");
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    // addChildComponent adds the group and the row's keys hidden, while the lower and raise keys
    // are made visible at once.
    addChildComponent (soundGroup);
    for (auto* key : soundRow.keys)
        addChildComponent (*key);
    addAndMakeVisible (lowerKey);
    addAndMakeVisible (raiseKey);
    // The readout is one pixel at the origin, and resized leaves it there; its text is carried
    // only by its title and description.
    readout.setBounds (0, 0, 1, 1);
    addAndMakeVisible (readout);
}

MarlockEditor::TunerOverlay::~TunerOverlay()
{
    // Resetting the attachment in the body releases it before any member is destroyed, while the
    // components it may refer to still exist.
    referenceAttachment.reset();
}

void MarlockEditor::TunerOverlay::mouseDown (const juce::MouseEvent& e)
{
    // A click outside the panel rectangle, mapped by the editor's toScreen, closes the tuner; a
    // click inside it does nothing here.
    if (! editor.toScreen (tunerPanelRect).contains (e.getPosition()))
        editor.closeTuner();
}

void MarlockEditor::TunerOverlay::paint (juce::Graphics& g)
{
    // The whole overlay is dimmed with a translucent fill first, then the panel is drawn over it
    // with a corner radius scaled by the UI scale, for example 27 at a scale of 1.5.
    g.fillAll (juce::Colour (0xb0090705));
    g.setColour (tunerPanelFill);
    g.fillRoundedRectangle (editor.toScreenF (tunerPanelRect), 18.0f * editor.getUiScale());
}

bool MarlockEditor::TunerOverlay::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is handled here; any other key returns false and goes on to other handlers.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    editor.closeTuner();
    return true;
}

void MarlockEditor::TunerOverlay::resized() {}

MarlockEditor::TunerIcon::TunerIcon (MarlockEditor& owner) : juce::Button ("Tuner"), editor (owner) {}

void MarlockEditor::TunerIcon::paintButton (juce::Graphics& g, bool, bool)
{
    // The 1.5-pixel inset keeps the 2.2-pixel outline, which reaches 1.1 pixels past the ellipse,
    // inside the button's bounds.
    const auto b = getLocalBounds().toFloat().reduced (1.5f);
    g.setColour (juce::Colour (0xf2140f0b));
    g.fillEllipse (b);
    g.setColour (getToggleState() ? rk::colours::accent : ink);
    g.drawEllipse (b, 2.2f);
}
