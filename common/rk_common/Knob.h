#pragma once
#include "LookAndFeel.h"

#include <memory>

namespace rk
{
// A small read-out of a control's value text, drawn over a "bezel" picture, over a "panel"
// picture or on a dark box. Screen readers read its title and description.
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow (const juce::String& title);
    ~ValueWindow() override = default;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Shows valueText; the description reads title + ": " + spokenText (or valueText when
    // spokenText is empty). Nothing happens, and nothing is announced, when both are unchanged.
    void setText (const juce::String& valueText, const juce::String& spokenText);
    void setDimmed (bool shouldBeDimmed);

    const Skin* skin = nullptr; // not owned
    juce::String text;
    float textHeight = 0.62f; // fraction of the window's height
    bool dimmed = false;
};

// A rotary knob bound to one host parameter, with its name above it. With a skin whose
// store holds its picture (setSkin) it draws that picture turned between the manifest's
// knob angles, hides its text box and shows the value window while hovered; otherwise it is
// a vector knob with a text box below. Every drag, wheel step, double-click and arrow-key step
// reaches the host as one gesture.
class Knob : public juce::Component,
             private juce::KeyListener
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& displayName);
    ~Knob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void setSkin (const Skin* skin, const juce::String& artName);
    bool artMode() const;
    void setNameVisible (bool shouldBeVisible);
    void setValueWindowEnabled (bool shouldBeEnabled);
    void updateValueText();

    juce::Slider slider;
    juce::Label nameLabel;
    ValueWindow valueWindow;

private:
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    const Skin* skin = nullptr;
    const juce::LookAndFeel* textBoxLook = nullptr; // the look the slider's text box was made by
    bool valueWindowOn = false;
    bool valueWindowWanted = true;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace rk
