#pragma once
// The look of the standalone window's notes: the editor kit's look-and-feel and palette.
// Until the kit is part of this tree, a small stand-in with the kit's palette and body
// font serves; this header is the one place that changes when it arrives.

#include <JuceHeader.h>

namespace rk::standalone::look
{
namespace colours
{
inline const juce::Colour background { 0xff1f1d1b };
inline const juce::Colour panel { 0xff2a2724 };
inline const juce::Colour outline { 0xff4a453f };
inline const juce::Colour text { 0xfff2e9dc };
inline const juce::Colour textDim { 0xff9a918a };
inline const juce::Colour accent { 0xffff7a3d };
inline const juce::Colour warn { 0xffffc857 };
} // namespace colours

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel()
    {
        setColour (juce::ResizableWindow::backgroundColourId, colours::background);
        setColour (juce::Label::textColourId, colours::text);
        setColour (juce::TextButton::buttonColourId, colours::panel);
        setColour (juce::TextButton::buttonOnColourId, colours::accent);
        setColour (juce::TextButton::textColourOffId, colours::text);
        setColour (juce::TextButton::textColourOnId, colours::background);
        setColour (juce::ComboBox::outlineColourId, colours::outline);
    }

    static juce::Font bodyFont (float height) { return juce::Font (height); }

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& fill, bool over, bool down) override
    {
        auto r = b.getLocalBounds().toFloat().reduced (0.5f);
        auto c = down ? fill.brighter (0.2f) : over ? fill.brighter (0.1f) : fill;
        g.setColour (c);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (over || b.hasKeyboardFocus (false) ? colours::accent : colours::outline);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }
};
} // namespace rk::standalone::look
