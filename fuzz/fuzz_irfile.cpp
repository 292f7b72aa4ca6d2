// Feeds arbitrary bytes to the impulse-response file reader, from a file as LOAD reads one.
#include "FuzzSupport.h"

#include "engine/Engine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace
{
// Seed files for a corpus folder named by MARLOCK_FUZZ_SEEDS.
void writeSeeds (const juce::File& dir)
{
    // Seeds already on disk are kept, and any format whose stream or writer cannot be made is
    // skipped.
    dir.createDirectory();
    const struct { const char* name; double rate; int channels; } seeds[] = {
        { "seed.wav", 48000.0, 1 }, { "seed.aiff", 44100.0, 2 }, { "seed.flac", 8000.0, 2 } };
    for (const auto& s : seeds)
    {
        const auto f = dir.getChildFile (s.name);
        if (f.existsAsFile())
            continue;
        std::unique_ptr<juce::AudioFormat> format;
        if (f.hasFileExtension ("wav"))
            format = std::make_unique<juce::WavAudioFormat>();
        else if (f.hasFileExtension ("aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::FlacAudioFormat>();
        auto out = f.createOutputStream();
        if (out == nullptr)
            continue;
        std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (out.get(), s.rate, (unsigned) s.channels, 16, {}, 0));
        if (w == nullptr)
            continue;
        // Once created, the writer owns the stream, so it is released only after that succeeds.
        // The writer closes the file when it is destroyed at the end of each pass.
        out.release();
        juce::AudioBuffer<float> b (s.channels, 64);
        b.clear();
        // The first four samples stay zero and the rest form a decaying tail of alternating sign.
        // For example, sample 4 is -0.8·e^-0.4 ≈ -0.54 and sample 5 is about +0.49.
        for (int c = 0; c < s.channels; ++c)
            for (int i = 4; i < 64; ++i)
                b.setSample (c, i, 0.8f * std::exp (-0.1f * (float) i) * (i % 2 ? 1.0f : -1.0f));
        w->writeFromAudioSampleBuffer (b, 0, 64);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* dir = std::getenv ("MARLOCK_FUZZ_SEEDS"))
        writeSeeds (juce::File (juce::String::fromUTF8 (dir)));
    // Naming the input file here registers its removal at exit before any input is run.
    fuzz::inputFile ("fuzz-irfile");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& ref = rkamp::irio::referenceFor<mk::Engine>();
    rkamp::IrData ir;
    const auto& file = fuzz::inputFile ("fuzz-irfile");
    fuzz::writeInput (file, data, size);
    // An accepted file must pass both the record check and the save-and-load check. Any failure
    // must be one of the loader's known refusals, or the run traps.
    const auto r = rkamp::irio::fromFile (file, ir, ref);
    if (r.wasOk())
    {
        fuzz::checkRecord (ir);
        fuzz::checkSaveLoad (ir);
    }
    else
        fuzz::require (fuzz::isFileRefusal (r.getErrorMessage()));
    return 0;
}
