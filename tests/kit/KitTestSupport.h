#pragma once
// Pixel checks, a desktop window driven through its peer, and a gesture counter.
#include "TestCatalogue.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>

namespace juce
{
// The framework's one step of the message loop (its timed loop needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kit_test
{
inline bool close (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 6)
{
    const auto actual = image.getPixelAt (x, y);
    if (close (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 12)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += close (image.getPixelAt (x, y), c, tolerance) ? 1 : 0;
    return n;
}

// Draws with `paint` into a fresh transparent image.
template <typename Paint>
juce::Image drawn (int w, int h, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// Runs the message loop for about `ms` milliseconds.
// A film strip of up to three frames, each w x h: red, lime, blue.
inline juce::Image rgbStrip (int frames, int w, int h)
{
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue };
    juce::Image image (juce::Image::ARGB, frames * w, h, true);
    for (int i = 0; i < frames; ++i)
        image.clear ({ w * i, 0, w, h }, colours[i]);
    return image;
}

// Which frame of rgbStrip shows at (x, y); -1 for none.
inline int rgbFrameAt (const juce::Image& image, int x, int y)
{
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue };
    for (int i = 0; i < 3; ++i)
        if (close (image.getPixelAt (x, y), colours[i], 2))
            return i;
    return -1;
}

// Runs the message loop for about `ms` milliseconds.
inline void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Runs xdotool with the arguments, pumping messages until it ends and 50 ms after: it moves
// and presses the X server's own pointer.
inline void xdotool (const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command ("/usr/bin/xdotool");
    command.addArray (args);
    ASSERT_TRUE (child.start (command));
    while (child.isRunning())
        pump (10);
    pump (50);
}

// Like any host, keeps X protocol errors from ending the process: on a bare server with no
// window manager some window-manager atoms do not exist (XErrors.cpp).
void ignoreXErrors();

// Makes a round trip on the framework's own connection to the X server, as a repaint does, and
// says whether that read events into the X library's queue ahead of the message loop (XErrors.cpp).
bool roundTripReadsEventsAhead();

// A component shown as a window of its own, with mouse, wheel and key events sent through
// its peer as the windowing system would, on a clock of the test's own.
class Window
{
public:
    explicit Window (juce::Component& c, juce::Point<int> topLeft = { 30, 30 }) : component (c)
    {
        ignoreXErrors();
        component.setTopLeftPosition (topLeft);
        component.addToDesktop (0);
        component.setVisible (true);
        pump (50);
    }
    ~Window() { component.removeFromDesktop(); }

    juce::ComponentPeer& peer() { return *component.getPeer(); }

    void move (juce::Point<float> p) { send (p, buttons); }
    void down (juce::Point<float> p)
    {
        send (p, {});
        buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (p, buttons);
    }
    void up (juce::Point<float> p)
    {
        buttons = {};
        send (p, buttons);
    }
    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        down (from);
        for (int i = 1; i <= steps; ++i)
            move (from + (to - from) * ((float) i / (float) steps));
        up (to);
    }
    void wheel (juce::Point<float> p, float deltaY)
    {
        send (p, {});
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time += 40, details);
    }
    bool key (const juce::KeyPress& k) { return peer().handleKeyPress (k); }
    // Lets the pointer rest far from every control.
    void leave() { send ({ -50.0f, -50.0f }, {}); }
    // Lets the double-click time run out before the next click.
    void wait() { time += 1000; }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return component.getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre();
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 time += 40);
    }

    juce::Component& component;
    juce::ModifierKeys buttons;
    juce::int64 time = 100000;
};

// A processor that does nothing, for tests that need one to hang an editor or parameters on.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Counts a parameter's gestures and value changes as a host would see them.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            maxDepth = juce::jmax (maxDepth, ++depth);
        }
        else
        {
            ++ends;
            --depth;
        }
    }
    void reset() { begins = ends = changes = maxDepth = depth = 0; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0, depth = 0, maxDepth = 0;
};

// A knob still: dark body, light pointer at 12 o'clock, transparent corners.
inline juce::Image knobStill (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3633), 0.3f * s, 0.2f * s, juce::Colour (0xff121110),
                                             0.8f * s, 0.9f * s, true));
    g.fillEllipse (0.04f * s, 0.04f * s, 0.92f * s, 0.92f * s);
    g.setColour (juce::Colour (0xff5a544d));
    g.drawEllipse (0.04f * s, 0.04f * s, 0.92f * s, 0.92f * s, 0.02f * s);
    g.setColour (juce::Colour (0xfff2e6c8));
    g.fillRoundedRectangle (0.47f * s, 0.08f * s, 0.06f * s, 0.34f * s, 0.03f * s);
    return image;
}

// The maker's badge as a test draws it: an orange disc with a dark ring.
inline juce::Image logoPicture (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;
    g.setColour (juce::Colour (0xffff7a3d));
    g.fillEllipse (0.0f, 0.0f, s, s);
    g.setColour (juce::Colour (0xff1f1d1b));
    g.drawEllipse (0.2f * s, 0.2f * s, 0.6f * s, 0.6f * s, 0.08f * s);
    return image;
}

// A catalogue with the common manifest, an art manifest, the logo and one knob still.
inline TestCatalogue& editorCatalogue (TestCatalogue& c, const std::string& art = "{}", bool withLogo = true)
{
    c.text ("common_json", commonManifestText()).text ("art_json", art);
    if (withLogo)
        c.png ("logo1x_png", logoPicture (24)).png ("logo2x_png", logoPicture (48)).png ("logo3x_png", logoPicture (72));
    return c.png ("ampKnob1x_png", knobStill (98)).png ("ampKnob2x_png", knobStill (196));
}
} // namespace kit_test
