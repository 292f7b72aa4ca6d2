// Feeds arbitrary user preset files to the processor's preset loader.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
void require (bool ok, int line)
{
    if (! ok)
    {
        std::fprintf (stderr, "fuzz_preset: check at line %d failed\n", line);
        __builtin_trap();
    }
}

MarlockProcessor& processor()
{
    static MarlockProcessor* p = []
    {
        juce::MessageManager::getInstance();
        return new MarlockProcessor();
    }();
    return *p;
}

const juce::File& presetFile()
{
    static const juce::File f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("fuzz_preset_" + juce::String (::getpid()))
                                    .getChildFile ("Fuzzed.marlock");
    return f;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    presetFile().getParentDirectory().createDirectory();
    // Seeds for a corpus folder named by MARLOCK_FUZZ_SEEDS: a preset as the product saves it.
    if (const char* dir = std::getenv ("MARLOCK_FUZZ_SEEDS"))
    {
        auto& p = processor();
        p.apvts.getParameter ("treble")->setValueNotifyingHost (0.8f);
        if (auto doc = p.presetToXml())
            juce::File (juce::String (dir)).getChildFile ("preset.marlock").replaceWithText (doc->toString());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    if (! presetFile().replaceWithData (data, size))
        return 0;
    const bool loaded = p.loadUserPreset (presetFile());

    // Whatever came in, every parameter holds a usable value, and a load names the file.
    for (auto* param : p.getParameters())
        require (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f, __LINE__);
    if (loaded)
    {
        const juce::ScopedLock sl (p.presetLock);
        require (p.presetName == "Fuzzed" && ! p.presetFactory, __LINE__);
    }
    return 0;
}
