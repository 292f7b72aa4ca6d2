#pragma once
// The LV2 layer and the framework's LV2 client built into the test program (Lv2InProcess.cpp).
#include <lv2/core/lv2.h>

#include <cstdint>

namespace juce
{
class AudioProcessor;
}

namespace lv2inprocess
{
// The layer's descriptor, as its lv2_descriptor gives it to a host.
const LV2_Descriptor* descriptor (uint32_t index);

// The processor behind a handle the layer gave the host.
juce::AudioProcessor* processorOf (LV2_Handle handle);
} // namespace lv2inprocess
