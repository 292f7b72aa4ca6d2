// Feeds arbitrary states, as an LV2 host keeps them, to the LV2 layer's own restore entry,
// with the framework's LV2 client built in (as tests/lv2 builds it): the processor's blob as
// text in the framework's size-prefixed Base64, or a program number.
//
// The first byte gives the form: bits 0-1 the program key (none, atom:Int, atom:Int of 8
// bytes, atom:String), bit 2 the state key's type (atom:String or atom:Chunk), bit 3 no state
// key at all. The rest is the state text, handed over without a terminating zero.
#include "FuzzSupport.h"
#include "Lv2InProcess.h"
#include "Lv2TestHost.h"
#include "processor/PluginProcessor.h"
#include "rkamp/xml/StateText.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
#define require(x) fuzz::requireAt ((x), "fuzz_lv2state", __LINE__)

const std::string pluginUri = JucePlugin_LV2URI;

struct Plugin
{
    Plugin()
    {
        const auto* d = lv2inprocess::descriptor (0);
        handle = d->instantiate (d, 48000.0, "/nonexistent/marlock.lv2/", features.get());
        require (handle != nullptr);
        state = static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface));
        require (state != nullptr);
        processor = lv2inprocess::processorOf (handle);
        require (processor != nullptr);
    }

    testing_support::Lv2Features features;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    juce::AudioProcessor* processor = nullptr;
};

Plugin& plugin()
{
    static Plugin* p = new Plugin();
    return *p;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// What the host hands over for each key.
struct Kept
{
    testing_support::UridMap& urids;
    int program; // 0 none, 1 atom:Int, 2 atom:Int of 8 bytes, 3 atom:String
    bool chunk, noState;
    const uint8_t* text;
    size_t size;
    int64_t number = 0;
};

const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& k = *static_cast<Kept*> (h);
    const std::string name = testing_support::UridMap::unmap (&k.urids, key);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    if (name == pluginUri + ":Program" && k.program != 0)
    {
        *size = k.program == 2 ? 8 : 4;
        *type = k.urids (k.program == 3 ? LV2_ATOM__String : LV2_ATOM__Int);
        return &k.number;
    }
    if (name == pluginUri + ":StateString" && ! k.noState)
    {
        *size = k.size;
        *type = k.urids (k.chunk ? LV2_ATOM__Chunk : LV2_ATOM__String);
        return k.text;
    }
    return nullptr;
}

// Seeds for a corpus folder named by MARLOCK_FUZZ_SEEDS: saved states as hosts keep them.
void writeSeeds (const juce::File& dir)
{
    dir.createDirectory();
    MarlockProcessor p;
    p.apvts.getParameter ("treble")->setValueNotifyingHost (0.8f);
    auto write = [&] (const char* name, char form, const juce::String& text)
    {
        juce::MemoryBlock seed (&form, 1);
        seed.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        dir.getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
    };
    const auto text = stateOf (p).toBase64Encoding();
    write ("state.txt", 0, text);
    write ("state-spaced.txt", 0, " " + text + "\n");
    write ("state-program.txt", 1, text);
    write ("state-program-text.txt", 3, text);
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (1, 32);
    for (int k = 0; k < 32; ++k)
        ir->buffer.setSample (0, k, 0.5f / (float) (k + 1));
    ir->sampleRate = 48000.0;
    ir->name = "seed";
    p.setIr (std::move (ir), {});
    write ("state-ir.txt", 0, stateOf (p).toBase64Encoding());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin();
    if (const char* dir = std::getenv ("MARLOCK_FUZZ_SEEDS"))
        writeSeeds (juce::File (juce::String::fromUTF8 (dir)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& p = plugin();
    Kept kept { p.features.urids, data[0] & 3, (data[0] & 4) != 0, (data[0] & 8) != 0, data + 1, size - 1 };
    if (size >= 5)
        std::memcpy (&kept.number, data + 1, 4);
    const auto* text = reinterpret_cast<const char*> (kept.text);

    // What the strict reader makes of the text: nothing, or a blob within the limit that the
    // encoder's own text of it reads back as.
    juce::MemoryBlock blob ("left over", 9);
    const bool read = rkamp::readStateText (text, kept.size, blob);
    require (read || blob.isEmpty());
    require (blob.getSize() <= rkamp::maxStateTextBytes);
    if (read)
    {
        const auto again = blob.toBase64Encoding();
        juce::MemoryBlock back;
        require (rkamp::readStateText (again.toRawUTF8(), again.getNumBytesAsUTF8(), back));
        require (back == blob);
    }

    const auto before = stateOf (*p.processor);
    const auto status = p.state->restore (p.handle, retrieve, &kept, 0, p.features.get());

    const bool program = kept.program == 1;
    if (program)
        require (status == LV2_STATE_SUCCESS);
    else if (kept.noState)
        require (status == LV2_STATE_ERR_NO_PROPERTY);
    else if (kept.chunk)
        require (status == LV2_STATE_ERR_BAD_TYPE);
    else
        require (status == LV2_STATE_SUCCESS);

    // Only a text the strict reader took reaches the processor.
    if (program || kept.noState || kept.chunk || ! read || blob.isEmpty())
        require (stateOf (*p.processor) == before);

    for (auto* param : p.processor->getParameters())
        require (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f);
    return 0;
}
