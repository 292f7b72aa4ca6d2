#pragma once
// The editor's moving parts on test clocks: repaints recorded instead of painted, published
// levels set by hand, audio played through the real processor in tuner periods.
#include "EditorRig.h"
#include "JuceTestEnvironment.h"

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

using Signal = std::function<float (double seconds)>;

inline Signal sine (double hz, double amplitude = 0.3)
{
    return [=] (double t) { return (float) (amplitude * std::sin (2.0 * M_PI * hz * t)); };
}

// Plays audio through the processor in whole tuner periods (25 ms) and measures its output.
class Player
{
public:
    explicit Player (MarlockProcessor& p, double hostRate = 48000.0) : processor (p), rate (hostRate)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        buffer.setSize (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), block);
    }

    // Plays `periods` periods of the signal; returns the output's RMS over them (first channel).
    double play (const Signal& signal, int periods = 1)
    {
        double sum = 0.0;
        std::int64_t n = 0;
        for (int k = 0; k < periods; ++k)
        {
            ++period;
            const auto end = (std::int64_t) std::llround ((double) period * rate / 40.0);
            while (sample < end)
            {
                const int count = (int) juce::jmin<std::int64_t> (block, end - sample);
                buffer.setSize (buffer.getNumChannels(), count, false, false, true);
                buffer.clear();
                for (int i = 0; i < count; ++i)
                    buffer.setSample (0, i, signal ((double) (sample + i) / rate));
                processor.processBlock (buffer, midi);
                for (int i = 0; i < count; ++i)
                    sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                n += count;
                sample += count;
            }
        }
        return n > 0 ? std::sqrt (sum / (double) n) : 0.0;
    }

    MarlockProcessor& processor;
    const double rate;
    static constexpr int block = 256;

private:
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t sample = 0, period = 0;
};

inline void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = shotFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace life_test
