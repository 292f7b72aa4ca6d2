#pragma once
#include "LookAndFeel.h"

#include <memory>

namespace rk
{
// The kit's text button: with a skin holding a "button" film strip it draws the strip's frame
// for its state and either a frame of the "words" strip or its text; otherwise the
// look-and-feel draws it as a vector button.
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton (const juce::String& text);
    ~ArtButton() override = default;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void setLetteringFrame (int frame, int frames);

    const Skin* skin = nullptr; // not owned
    int letteringFrame = -1;    // -1: no lettering
    int letteringFrames = 0;
};

// A fresh radio-group id, from one counter for the whole process (every editor of every
// instance): ids count up from 39680, so groups that take their ids here never meet each other
// nor any fixed id below 39680, however many editors come and go.
int nextRadioGroupId();

// One radio button per value text of a switch or choice parameter. A click sets the parameter
// to that button's index as one complete gesture; every parameter change lights exactly the
// matching button.
class ButtonGroup : public juce::Component
{
public:
    ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& displayName);
    ~ButtonGroup() override;

    void resized() override;
    void setVertical (bool shouldBeVertical);
    void setHelpText (const juce::String& helpText);
    void setSkin (const Skin* skin);
    void showParameterValue (float value);

    juce::RangedAudioParameter* parameter = nullptr; // not owned
    juce::OwnedArray<ArtButton> buttons;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonGroup)
};
} // namespace rk
