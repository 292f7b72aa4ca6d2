#pragma once
// The host state of a session with the longest impulse response in common use: one second,
// stereo, at 192 kHz (about 1.5 MB).

#include "LongResponse.h"
#include "processor/PluginProcessor.h"

namespace genuine
{
inline juce::MemoryBlock stateWithLongIr()
{
    MarlockProcessor p;
    p.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f);
    p.setIr (testing_support::noiseResponse (192000, 11, 30000.0f), {});
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}
} // namespace genuine
