#pragma once
// The WAV and AIFF sample formats the loader reads itself, or names, because the
// framework's readers (JUCE 7.0.5) lack or misread them; see SampleFormats.cpp.

#include "rkamp/irio/FileLayout.h"

#include <optional>

namespace rkamp::irio
{
// How an AIFF or AIFC file holds its samples, from the compression type in its "COMM" chunk
// (type: those four bytes; nullptr for a plain AIFF, which has none).
struct AiffSamples
{
    enum Kind { integers, float32, float64, aLaw, muLaw, compressed } kind = integers;
    bool littleEndian = false;
    bool offsetBinary = false;        // unsigned bytes ("raw ")
    const char* readerType = nullptr; // the same samples under a type the framework's reader takes

    // The bytes one sample takes at the sample size "bits" of "COMM".
    int bytes (int bits) const { return kind == aLaw || kind == muLaw ? 1 : (bits + 7) / 8; }
};
AiffSamples aiffSamples (const unsigned char* type);

// The sample rate an AIFF "COMM" chunk's body gives, as the framework's reader takes it from
// the 80-bit float once its walk has checked the exponent: the top 32 bits of the mantissa
// shifted down to a whole number.
double aiffRate (const unsigned char* common);

// Reads the samples of a WAV or AIFF file (wav: which) whose sample format the framework's
// reader lacks or misreads: at most the first three seconds of its first two channels, and
// its rate. Nothing when the framework's reader reads the format; else the result, a
// failure naming why the samples cannot be read.
std::optional<juce::Result> readOwnSamples (FileView& view, const SampleChunks& found, bool wav,
                                            ir::ChannelSet& set, double& rate);
} // namespace rkamp::irio
