#pragma once
#include "LookAndFeel.h"

namespace rk
{
// An indicator with an off state and three lit states, from the "lamp" strip or drawn.
class Lamp : public juce::Component
{
public:
    enum State
    {
        off = 0,
        lit1 = 1,
        lit2 = 2,
        lit3 = 3
    };

    explicit Lamp (const juce::String& title);
    ~Lamp() override = default;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    // The description reads title + ": " + spokenText ("off" when empty).
    void setState (State newState, const juce::String& spokenText);

    const Skin* skin = nullptr; // not owned
    State state = off;
};

// A horizontal meter bar with up to four marks.
class Lane : public juce::Component
{
public:
    struct Mark
    {
        float position = 0.0f;
        juce::Colour colour;
        juce::String label;
        bool shown = false;
    };

    explicit Lane (const juce::String& title);
    ~Lane() override = default;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void setValue (float newValue, const juce::String& spokenText);
    void setMark (int index, float position, juce::Colour colour, const juce::String& label);
    void clearMarks();

    const Skin* skin = nullptr; // not owned
    float value = 0.0f;
    bool centred = false; // the bar grows from the middle
    juce::Colour barColour = colours::accent;
    Mark marks[4];
};

// A combo box drawn from a film strip when the skin has one; in cycle mode a click steps
// to the next item instead of opening the list.
class Selector : public juce::ComboBox
{
public:
    enum Mode
    {
        popup = 0,
        cycle = 1
    };

    Selector (const juce::String& title, Mode mode);
    ~Selector() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void setSkin (const Skin* skin, const juce::String& artName);
    bool hasArt() const;

    const Skin* skin = nullptr; // not owned
    juce::String artName { "selector" };
    Mode mode = popup;
};

// A hidden developer read-out that shows nothing.
class DevReadout : public juce::Component
{
public:
    DevReadout();
    ~DevReadout() override = default;
    void paint (juce::Graphics&) override {}
    void setText (const juce::String&) {}

private:
    juce::String text;
};
} // namespace rk
