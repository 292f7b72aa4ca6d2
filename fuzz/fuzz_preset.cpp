// Feeds arbitrary user preset files to the processor's preset loader; and, after a zero byte
// (which no preset file starts with), any bytes as the name of a preset, of its folder and of
// an impulse response: taken from their files, saved in a session and restored, they keep it.
#include "processor/PluginProcessor.h"
#include "rk_common/FolderEntries.h"
#include "rkamp/irio/Irio.h"
#include "rkamp/names/Names.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

// The bytes as the framework holds a path it was given.
juce::File fileAt (const std::string& path)
{
    return juce::File (juce::String (juce::CharPointer_UTF8 (path.data()), juce::CharPointer_UTF8 (path.data() + path.size())));
}

bool writeRaw (const std::string& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (data), (std::streamsize) size);
    return out.good();
}

std::vector<float> values (MarlockProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

bool isKept (const juce::String& name)
{
    return rkamp::validName (name) == name && name.getNumBytesAsUTF8() <= (size_t) rkamp::maxNameBytes;
}

// The bytes as a file name (a slash and a zero, which no file name holds, taken out; at most
// 200 bytes, so that the extension fits): a folder so named holding a preset so named, and an
// impulse response so named, loaded into a processor whose session then restores whole.
void nameRoundTrip (const uint8_t* data, size_t size)
{
    std::string name;
    for (size_t i = 0; i < size && name.size() < 200; ++i)
        if (data[i] != '/' && data[i] != 0)
            name += (char) data[i];
    if (name.empty() || name == "." || name == "..")
        return;

    const auto base = presetFile().getParentDirectory().getFullPathName().toStdString() + "/named";
    std::error_code ignored;
    std::filesystem::remove_all (base, ignored);
    const auto folder = base + "/" + name;
    if (::mkdir (base.c_str(), 0700) != 0 || ::mkdir (folder.c_str(), 0700) != 0)
        return;
    // The folder is listed by the bytes of its name, whatever they are.
    const auto listed = rk::folderEntries (fileAt (base), true);
    require (listed.size() == 1 && listed[0].getFullPathName().toStdString() == folder, __LINE__);

    static const auto preset = []
    {
        MarlockProcessor p;
        auto* treble = p.apvts.getParameter ("treble");
        treble->setValueNotifyingHost (treble->convertTo0to1 (7.0f));
        return p.presetToXml()->toString().toStdString();
    }();
    static const auto wav = []
    {
        juce::AudioBuffer<float> b (1, 256);
        for (int i = 0; i < 256; ++i)
            b.setSample (0, i, 0.5f / (float) (i + 1));
        juce::MemoryBlock bytes;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, 256);
        w.reset();
        return bytes;
    }();
    const auto presetPath = folder + "/" + name + ".marlock";
    const auto irPath = folder + "/" + name + ".wav";
    require (writeRaw (presetPath, preset.data(), preset.size()) && writeRaw (irPath, wav.getData(), wav.getSize()), __LINE__);

    MarlockProcessor p;
    require (p.loadUserPreset (fileAt (presetPath)), __LINE__);
    auto ir = std::make_unique<rkamp::IrData>();
    require (rkamp::irio::fromFile (fileAt (irPath), *ir, rkamp::irio::referenceFor<mk::Engine>()).wasOk(), __LINE__);
    p.setIr (std::move (ir), {});
    p.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f);
    {
        const juce::ScopedLock sl (p.presetLock);
        require (isKept (p.presetName) && isKept (p.presetFolder) && p.presetName.isNotEmpty(), __LINE__);
    }
    const auto irName = p.getIrInfo().name;
    require (isKept (irName), __LINE__);

    juce::MemoryBlock saved, again;
    p.getStateInformation (saved);
    MarlockProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    require (values (restored) == values (p), __LINE__);
    require (restored.getIrInfo().name == irName && restored.getIrInfo().error.isEmpty(), __LINE__);
    {
        const juce::ScopedLock sl (p.presetLock);
        const juce::ScopedLock sr (restored.presetLock);
        require (restored.presetName == p.presetName && restored.presetFolder == p.presetFolder, __LINE__);
    }
    restored.getStateInformation (again);
    require (again == saved, __LINE__);
    std::filesystem::remove_all (base, ignored);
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
            juce::File (juce::String::fromUTF8 (dir)).getChildFile ("preset.marlock").replaceWithText (doc->toString());
        const char name[] = "\0Tone \xed\xa0\x80\x01\xf3\xb0\x80\x81 \xf4\x90\x80\x80";
        juce::File (juce::String::fromUTF8 (dir)).getChildFile ("name.bin").replaceWithData (name, sizeof (name) - 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 0)
    {
        nameRoundTrip (data + 1, size - 1);
        return 0;
    }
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
