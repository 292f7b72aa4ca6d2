// A plug-in library for a bundle of the built plug-in's description: it hands lilv the
// descriptor of the plug-in compiled into the test program that loaded it first.
#include <lv2/core/lv2.h>

namespace
{
const LV2_Descriptor* (*source) (uint32_t) = nullptr;
}

extern "C" LV2_SYMBOL_EXPORT void marlock_stand_in_for (const LV2_Descriptor* (*descriptor) (uint32_t))
{
    source = descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return source != nullptr ? source (index) : nullptr;
}
