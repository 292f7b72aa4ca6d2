#pragma once
// The host state of a session with the longest impulse response in common use: one second,
// stereo, at 192 kHz (about 1.5 MB).

#include "PluginProcessor.h"

#include <cmath>

namespace genuine
{
inline juce::MemoryBlock stateWithLongIr()
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->sampleRate = 192000.0;
    ir->buffer.setSize (2, 192000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir->buffer.getNumSamples(); ++i)
            ir->buffer.setSample (c, i, 0.9f * std::exp (-0.00003f * (float) i) * std::sin (0.37f * (float) (i + 11 * c)));
    ir->name = "Long room";
    MarlockProcessor p;
    p.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f);
    p.setIr (std::move (ir), {});
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}
} // namespace genuine
