#pragma once
// Shared helpers for the standalone shell's in-process tests.

#include "JuceTestEnvironment.h"
#include "PacedDevice.h"
#include "PluginHolder.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace testing_support
{
inline MarlockProcessor& marlock (rk::standalone::PluginHolder& h)
{
    return *dynamic_cast<MarlockProcessor*> (h.processor.get());
}

inline float paramValue (juce::AudioProcessor& p, const char* id)
{
    auto* param = dynamic_cast<MarlockProcessor&> (p).apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

inline void setParamValue (juce::AudioProcessor& p, const char* id, float value)
{
    auto* param = dynamic_cast<MarlockProcessor&> (p).apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A state blob of a processor whose treble is at `treble`.
inline juce::MemoryBlock stateWithTreble (float treble)
{
    MarlockProcessor p;
    setParamValue (p, "treble", treble);
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data;
}

// Gives the holder's device manager the paced test device as its only device type.
inline PacedDeviceType& usePacedDevice (rk::standalone::PluginHolder& h)
{
    auto type = std::make_unique<PacedDeviceType>();
    auto& ref = *type;
    h.deviceManager.addAudioDeviceType (std::move (type));
    return ref;
}

// Waits until the paced device has run n more blocks.
inline bool runBlocks (PacedDevice& d, long n)
{
    const long target = d.blocks.load() + n;
    return pumpUntil ([&] { return d.blocks.load() >= target; }, 10000);
}
} // namespace testing_support
