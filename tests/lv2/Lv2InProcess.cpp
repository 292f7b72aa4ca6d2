// The LV2 layer compiled into a test program, with the way from a host's handle to the
// processor that an in-process test needs to play the editor's part.
#include "lv2/Lv2Layer.cpp"

#include "Lv2InProcess.h"

juce::AudioProcessor* lv2inprocess::processorOf (LV2_Handle handle)
{
    return handle != nullptr ? self (handle).processor : nullptr;
}

const LV2_Descriptor* lv2inprocess::descriptor (uint32_t index)
{
    return lv2_descriptor (index);
}
