#pragma once
// One user impulse response as read from a file or a saved session.

#include <juce_audio_basics/juce_audio_basics.h>

namespace rkamp
{
struct IrData
{
    juce::AudioBuffer<float> buffer; // 1 or 2 channels at sampleRate, not resampled
    double sampleRate = 0.0;         // 0 in an empty record
    juce::String name;               // file name without extension
    double gainDb = 0.0;             // level-matching gain, -24..24
    double lawDb = 0.0;              // measured level difference, not clamped
    bool truncated = false;          // cut to one second

    // A record without samples or without a rate counts as no impulse response.
    bool isValid() const noexcept
    {
        return buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0 && sampleRate > 0.0;
    }
};
} // namespace rkamp
