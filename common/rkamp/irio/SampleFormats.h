#pragma once
// The WAV and AIFF sample formats the loader reads itself, or names, because the
// framework's readers (JUCE 7.0.5) lack or misread them; see SampleFormats.cpp.

#include "rkamp/irio/FileLayout.h"

#include <optional>

namespace rkamp::irio
{
// Reads the samples of a WAV or AIFF file (wav: which) whose sample format the framework's
// reader lacks or misreads: at most the first three seconds of its first two channels, and
// its rate. Nothing when the framework's reader reads the format; else the result, a
// failure naming why the samples cannot be read.
std::optional<juce::Result> readOwnSamples (FileView& view, const SampleChunks& found, bool wav,
                                            ir::ChannelSet& set, double& rate);
} // namespace rkamp::irio
