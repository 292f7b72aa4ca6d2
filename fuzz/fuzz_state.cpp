// Feeds arbitrary host states to the processor's setStateInformation.
//
// The first byte picks the form: even, the rest is the state blob as a host hands
// it over; odd, the rest is XML text wrapped into the framework's blob framing, so
// that the fuzzer reaches the migrations and the restore behind the parser.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// A broken invariant stops the run, naming its line.
void requireAt (bool ok, int line)
{
    if (! ok)
    {
        std::fprintf (stderr, "fuzz_state: check at line %d failed\n", line);
        __builtin_trap();
    }
}
#define require(x) requireAt ((x), __LINE__)

MarlockProcessor& processor()
{
    static MarlockProcessor* p = []
    {
        juce::MessageManager::getInstance();
        return new MarlockProcessor();
    }();
    return *p;
}

juce::MemoryBlock frame (const uint8_t* text, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::vector<float> values (MarlockProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

struct Identity
{
    juce::String name, folder;
    bool factory;
    // Without a name there is no preset, and a folder alone is not saved.
    bool operator== (const Identity& o) const
    {
        return name == o.name && factory == o.factory && (name.isEmpty() || folder == o.folder);
    }
};

Identity identity (MarlockProcessor& p)
{
    const juce::ScopedLock sl (p.presetLock);
    return { p.presetName, p.presetFolder, p.presetFactory };
}

// Seeds for a corpus folder named by MARLOCK_FUZZ_SEEDS: saved states in both forms.
void writeSeeds (const juce::File& dir)
{
    dir.createDirectory();
    MarlockProcessor p;
    for (int i = 0; i < 4; ++i)
    {
        if (i == 3)
        {
            auto ir = std::make_unique<rkamp::IrData>();
            ir->buffer.setSize (2, 64);
            for (int k = 0; k < 64; ++k)
                for (int c = 0; c < 2; ++c)
                    ir->buffer.setSample (c, k, 0.5f / (float) (k + 1));
            ir->sampleRate = 44100.0;
            ir->name = "seed 1x12";
            p.setIr (std::move (ir), {});
        }
        if (i == 1)
        {
            const juce::ScopedLock sl (p.presetLock);
            p.presetName = "WALLFLOWER";
            p.presetFolder = "MEEK";
            p.presetFactory = true;
        }
        if (i == 2)
            p.apvts.state.setProperty ("editorPage", 2, nullptr);
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        juce::MemoryBlock raw ("\0", 1);
        raw.append (blob.getData(), blob.getSize());
        dir.getChildFile ("state" + juce::String (i) + ".bin").replaceWithData (raw.getData(), raw.getSize());
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        const auto text = "\x01" + xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        dir.getChildFile ("state" + juce::String (i) + ".xml").replaceWithText (text);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* dir = std::getenv ("MARLOCK_FUZZ_SEEDS"))
        writeSeeds (juce::File (juce::String::fromUTF8 (dir)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& p = processor();
    const auto blob = (data[0] & 1) != 0 ? frame (data + 1, size - 1) : juce::MemoryBlock (data + 1, size - 1);
    p.tunerOpen = true;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    require (! p.tunerOpen);

    // Whatever came in, every parameter holds a usable value.
    for (auto* param : p.getParameters())
        require (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f);

    // What is saved restores to the same parameters and identity, and is saved again as it
    // was: a restored state keeps only what is read, as it was read.
    const auto before = values (p);
    const auto id = identity (p);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    require (saved.getSize() > 8);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    require (values (p) == before);
    require (identity (p) == id);
    juce::MemoryBlock again;
    p.getStateInformation (again);
    require (again == saved);
    return 0;
}
