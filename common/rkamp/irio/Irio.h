#pragma once
// Reading, checking, level-matching and storing user impulse responses.

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "rkamp/irio/IrData.h"
#include "rkamp/irio/Reference.h"

#include <memory>
#include <vector>

namespace rkamp
{
namespace ir
{
    // Channels of equal length, single precision.
    using ChannelSet = std::vector<std::vector<float>>;

    // Removes leading silence (keeping 5 ms before the onset) and caps the set at one
    // second with a 20 ms raised-cosine fade; true when it was cut.
    bool trimAndCap (ChannelSet& set, double rate);
} // namespace ir

namespace irio
{
    namespace messages
    {
        extern const char* const notAudio;
        extern const char* const badRate;
        extern const char* const noAudio;
        extern const char* const readFailed;
        extern const char* const silent;
        extern const char* const aLaw;
        extern const char* const muLaw;
        extern const char* const imaAdpcm;
        extern const char* const msAdpcm;
        extern const char* const gsm;
        extern const char* const compressed;
        extern const char* const damaged;
    } // namespace messages

    constexpr double minRate = 8000.0;
    constexpr double maxRate = 384000.0;

    // "scale" must stay below this both when written and when read back.
    constexpr double scaleLimit = 1000000.0;

    // Reads a WAV, AIFF or FLAC file into ir (at most two channels, at most 3 s).
    // On failure ir must be discarded.
    juce::Result fromFile (const juce::File& file, IrData& ir, const Reference& ref);

    // The same for a stream holding such a file; name becomes the record's name.
    juce::Result fromStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                             IrData& ir, const Reference& ref);

    // Checks, cleans, trims and measures a channel set into ir.
    juce::Result build (ir::ChannelSet set, double rate, const juce::String& name,
                        IrData& ir, const Reference& ref);

    // Appends an "IR" child to parent; nothing for a record without samples or rate.
    void toXml (const IrData& ir, juce::XmlElement& parent);

    // Reads an "IR" element; on failure ir is untouched.
    juce::Result fromXml (const juce::XmlElement& element, IrData& ir);

    // FNV-1a 64 of the bytes.
    juce::uint64 fnv1a64 (const void* data, size_t size) noexcept;
} // namespace irio
} // namespace rkamp
