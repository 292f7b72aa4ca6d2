#pragma once
#include "Skin.h"

namespace rk
{
// The maker's palette, shared by the kit, the product's editor and the standalone shell.
namespace colours
{
inline const juce::Colour background { 0xff1f1d1b };
inline const juce::Colour panel { 0xff2a2724 };
inline const juce::Colour outline { 0xff4a453f };
inline const juce::Colour text { 0xfff2e9dc };
inline const juce::Colour textDim { 0xff9a918a };
inline const juce::Colour accent { 0xffff7a3d };
inline const juce::Colour accentSoft { 0xff8a4a2a };
inline const juce::Colour good { 0xff7ed07e };
inline const juce::Colour warn { 0xffffc857 };
} // namespace colours

// The kit's look: every control is drawn from its skin picture when there is one that draws,
// else in the vector look from the palette. Slider properties read by drawRotarySlider:
// "rkKnobArt" (picture name, default "knob") and "rkKnobMargin" (pixels, default 6).
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& unused,
                               bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    static juce::Font bodyFont (float height);
    static juce::Font titleFont (float height);

    const Skin* skin = nullptr; // not owned; null draws every control in the vector look
};

// Draws text from the skin's glyph sheet when it has one, else in the body font at the
// area's height; returns the width the text takes.
float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification,
                     juce::Colour colour, float displayScale);

// The background of a read-out: the skin's "bezel" picture stretched over the bounds, nothing
// over a "panel" picture, else a dark rounded box with an outline.
void paintReadoutBackground (juce::Graphics& g, const Skin* skin, juce::Rectangle<float> bounds, float displayScale,
                             float corner);

// The place of an audio-driver notice line; there is none to show, so it draws nothing.
void drawAsioNotice (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

// Component property of a kit control: the index of the parameter it edits, in host order.
const juce::Identifier& controlParameterProperty();
// Slider properties of a knob: its picture's name and its margin in pixels.
const juce::Identifier& knobArtProperty();
const juce::Identifier& knobMarginProperty();

// Tells the component's accessibility handler that its value (description) changed. The
// observer, when set, hears of every such notice (tests count them: there is no
// accessibility backend on Linux to listen instead).
void notifyAccessibleValueChanged (juce::Component& component);
extern std::function<void (juce::Component&)> accessibleValueObserver;
} // namespace rk
