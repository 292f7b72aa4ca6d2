// Wraps one fixed recording in metadata the input chooses (WAV, RF64, AIFF, AIFC or FLAC;
// any chunk and block types, lengths, contents and places, in a well-formed structure, the
// last chunk perhaps cut short) and loads it from a file as LOAD does. The load gives exactly
// the samples of the plain WAV, or a refusal: never other samples.
#include "FuzzSupport.h"
#include "IrLayouts.h"

#include "engine/Engine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
using namespace irlayout;

// 100 ms: two FLAC frames at the encoder's block size.
const Recording& take()
{
    static const auto r = recording (4800);
    return r;
}

const Flac& encoded (bool withSeekTable)
{
    static const auto with = encodeFlac (take(), true), without = encodeFlac (take(), false);
    return withSeekTable ? with : without;
}

// The record loaded, or nothing for a refusal.
std::unique_ptr<rkamp::IrData> load (const std::string& bytes)
{
    const auto& file = fuzz::inputFile ("fuzz-irlayout");
    fuzz::writeInput (file, bytes.data(), bytes.size());
    auto ir = std::make_unique<rkamp::IrData>();
    const auto r = rkamp::irio::fromFile (file, *ir, rkamp::irio::referenceFor<mk::Engine>());
    fuzz::require (r.wasOk() || fuzz::isFileRefusal (r.getErrorMessage()));
    return r.wasOk() ? std::move (ir) : nullptr;
}

const rkamp::IrData& plain()
{
    static const auto ir = load (wav (take()));
    fuzz::require (ir != nullptr);
    return *ir;
}

bool samePlain (const std::unique_ptr<rkamp::IrData>& loaded)
{
    if (loaded == nullptr)
        return false;
    const auto& ir = *loaded;
    const auto& p = plain();
    if (ir.sampleRate != p.sampleRate || ir.buffer.getNumChannels() != p.buffer.getNumChannels()
        || ir.buffer.getNumSamples() != p.buffer.getNumSamples())
        return false;
    for (int c = 0; c < p.buffer.getNumChannels(); ++c)
        if (std::memcmp (ir.buffer.getReadPointer (c), p.buffer.getReadPointer (c), sizeof (float) * (size_t) p.buffer.getNumSamples()) != 0)
            return false;
    return true;
}

// Contents: a few bytes of the input, repeated to the length chosen.
std::string body (FuzzedDataProvider& in)
{
    const auto length = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t> (0, 64) : in.ConsumeIntegralInRange<size_t> (0, 300000);
    auto pattern = in.ConsumeBytesAsString (std::min<size_t> (length, 256));
    if (pattern.empty())
        pattern = std::string (1, '\0');
    std::string s;
    while (s.size() < length)
        s += pattern;
    s.resize (length);
    return s;
}

std::string chunkId (FuzzedDataProvider& in, bool bigEndian)
{
    static const char* const riff[] = { "LIST", "bext", "cue ", "smpl", "inst", "INST", "acid", "Trkn", "iXML", "axml", "JUNK",
                                        "id3 ", "fact", "PAD ", "data", "fmt ", "ds64", "labl", "INFO" };
    static const char* const iff[] = { "NAME", "ANNO", "COMT", "MARK", "INST", "AUTH", "(c) ", "APPL", "basc", "cate",
                                       "ID3 ", "MIDI", "FVER", "COMM", "SSND", "CHAN" };
    if (in.ConsumeBool())
        return bigEndian ? iff[in.ConsumeIntegralInRange<size_t> (0, std::size (iff) - 1)] : riff[in.ConsumeIntegralInRange<size_t> (0, std::size (riff) - 1)];
    auto id = in.ConsumeBytesAsString (4);
    return id + std::string (4 - id.size(), ' ');
}

std::string wrapped (FuzzedDataProvider& in)
{
    const auto& r = take();
    const int kind = in.ConsumeIntegralInRange (0, 4);
    if (kind == 4)
    {
        const bool seek = in.ConsumeBool();
        const auto prefix = in.ConsumeBool() ? id3 (in.ConsumeIntegralInRange<uint32_t> (0, 3000)) : std::string();
        std::vector<std::pair<int, std::string>> blocks;
        for (int n = in.ConsumeIntegralInRange (0, 12); n > 0 && in.remaining_bytes() > 0; --n)
        {
            const int type = in.ConsumeIntegralInRange (0, 127);
            // A real seek table, a comment block, or any type with any contents.
            if (type == seekTable && seek && in.ConsumeBool())
                blocks.push_back ({ type, encoded (true).seekTable });
            else if (type == vorbisComment && in.ConsumeBool())
                blocks.push_back ({ type, comments (in.ConsumeRandomLengthString (64), { in.ConsumeRandomLengthString (300) }) });
            else
                blocks.push_back ({ type, body (in) });
        }
        return encoded (seek).file (blocks, prefix);
    }

    const bool bigEndian = kind >= 2;
    std::string slots[3]; // before the format, between it and the audio, after the audio
    for (int n = in.ConsumeIntegralInRange (0, 10); n > 0 && in.remaining_bytes() > 0; --n)
    {
        auto& slot = slots[in.ConsumeIntegralInRange (0, 2)];
        const auto id = chunkId (in, bigEndian);
        const auto b = body (in);
        slot += bigEndian ? aiffChunk (id, b) : wavChunk (id, b);
    }
    // A last chunk its writer cut short.
    if (in.ConsumeBool())
    {
        const auto id = chunkId (in, bigEndian);
        const auto b = body (in);
        const auto claimed = b.size() + in.ConsumeIntegralInRange<size_t> (1, 1u << 20);
        slots[2] += id + (bigEndian ? be (claimed, 4) : le (claimed, 4)) + b;
    }
    switch (kind)
    {
        case 0: return wav (r, slots[0], slots[1], slots[2], in.ConsumeBool());
        case 1: return rf64 (r, slots[0] + slots[1], slots[2]);
        default: return aiff (r, slots[0], slots[1], slots[2], kind == 3, in.ConsumeIntegralInRange<uint32_t> (0, 64));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::inputFile ("fuzz-irlayout");
    // Each plain layout holds the same samples.
    fuzz::require (samePlain (load (encoded (false).file ({}))));
    fuzz::require (samePlain (load (aiff (take()))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    const auto ir = load (wrapped (in));
    fuzz::require (ir == nullptr || samePlain (ir));
    return 0;
}
