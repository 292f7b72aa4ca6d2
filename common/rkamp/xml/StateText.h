#pragma once
// The processor's state as LV2 hosts and the standalone program keep it: the blob as text in
// the framework's size-prefixed Base64 (juce::MemoryBlock::toBase64Encoding). Read with the
// strict reader only: the framework's own decoder sizes its buffer from the number before the
// dot, so a text such as "-1.AAAA" would ask it for gigabytes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace rkamp
{
// The largest blob taken from a text, as through CLAP: one second of stereo response at the
// highest rate makes a state of about 3 MB.
constexpr size_t maxStateTextBytes = 8 * 1024 * 1024;

// The blob of a text exactly as the encoder writes it, white space around it allowed, of at
// most maxStateTextBytes. False, with blob empty, for any other text; the size the text gives
// is checked before anything is allocated. Reads up to length or the first NUL.
bool readStateText (const char* text, size_t length, juce::MemoryBlock& blob);

// Hands the blob of a text (readStateText) to the processor's setStateInformation when it
// holds at least one byte. False when the text is refused or reading it failed (an exception,
// such as running out of memory, ends here); the processor is then not called, or has
// refused what it could not take.
bool restoreFromStateText (juce::AudioProcessor& processor, const char* text, size_t length) noexcept;
} // namespace rkamp
