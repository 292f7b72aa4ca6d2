#pragma once
// The editor's moving parts on test clocks: repaints recorded instead of painted, published
// levels set by hand, audio played through the real processor in tuner periods.
#include "EditorRig.h"
#include "JuceTestEnvironment.h"
#include "TunerRig.h"

#include <cmath>
#include <functional>
#include <vector>

namespace life_test
{
using namespace editor_test;

// Records the areas a component asks to repaint while it is installed; nothing is painted.
// The component owns it.
class RepaintLog : public juce::CachedComponentImage
{
public:
    explicit RepaintLog (juce::Component& c) : component (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::Component& component;
    juce::Array<juce::Rectangle<int>> areas; // as asked, in order
};

// Runs `step` and returns every area of `c` (a shown component) it asked to repaint.
template <typename Step>
juce::Array<juce::Rectangle<int>> repaintsOf (juce::Component& c, Step&& step)
{
    auto* log = new RepaintLog (c);
    c.setCachedComponentImage (log);
    log->areas.clear(); // installing it repaints everything
    step();
    auto areas = log->areas;
    c.setCachedComponentImage (nullptr);
    return areas;
}

inline juce::String describe (const juce::Array<juce::Rectangle<int>>& areas)
{
    juce::StringArray s;
    for (auto r : areas)
        s.add (r.toString());
    return s.isEmpty() ? juce::String ("nothing") : s.joinIntoString (" | ");
}

// Test clocks for the spring (seconds) and the tuner's spoken text (milliseconds), put back
// when the test ends.
struct TestClocks
{
    TestClocks()
    {
        MarlockEditor::teffleClock = [this] { return seconds; };
        MarlockEditor::tunerClock = [this] { return 1000.0 * seconds; };
    }
    ~TestClocks()
    {
        MarlockEditor::teffleClock = nullptr;
        MarlockEditor::tunerClock = nullptr;
    }
    double seconds = 5000.0;
};

inline void setParameter (MarlockProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (MarlockProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -1.0f;
}

inline float linear (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

// The processor at a host rate, with the tuner's test signals, played in whole tuner periods.
using testing_support::Signal;
using testing_support::sine;
using Player = testing_support::TunerRig;

// An editor of the processor at a size, shown (so that it takes repaints) but not on the desktop.
struct ShownEditor : MarlockEditor
{
    explicit ShownEditor (MarlockProcessor& p, int w = 1152, int h = 768) : MarlockEditor (p)
    {
        setSize (w, h);
        setVisible (true);
    }
};

inline void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = shotFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace life_test
