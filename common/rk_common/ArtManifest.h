#pragma once
#include <JuceHeader.h>

namespace rk
{
// The layered JSON layout manifests of a catalogue. Dotted paths ("layout.ampKnob",
// "knob.startDegrees") are looked up newest layer first; a JSON null or a path through a
// value of the wrong type falls through to the next older layer. Every question takes a
// fallback for when no layer answers.
class ArtManifest
{
public:
    // Parsed JSON objects, oldest first. Copies share the parsed objects, which never change.
    juce::Array<juce::var> layers;

    // Appends the JSON object in the first `size` bytes (UTF-8) as the newest layer;
    // text that does not parse or whose top level is not an object is dropped.
    void addLayer (const void* data, int size);

    juce::var lookup (const juce::String& path) const;

    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect (const juce::String& name) const;
    int frames (const juce::String& kind, int fallback) const;
    juce::String glyphOrder (const juce::String& fallback) const;
    // Start and end of a knob's sweep in radians, clockwise from straight up.
    juce::Range<float> knobAngles (juce::Range<float> fallback) const;
    juce::Point<int> designSize (juce::Point<int> fallback) const;
};
} // namespace rk
