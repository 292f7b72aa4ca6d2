// Wraps one fixed recording in metadata the input chooses (WAV, RF64, AIFF, AIFC or FLAC;
// any chunk and block types, lengths, contents and places, in a well-formed structure, the
// last chunk perhaps cut short) and loads it from a file as LOAD does. The load gives exactly
// the samples of the plain WAV, or a refusal: never other samples.
//
// Or the file is streamed or stopped as writers leave them: it ends where the input says
// inside the audio, and the audio's length, the container's and AIFF's frame count are the
// input's placeholders (any 64-bit value in RF64's "ds64"). The load then gives exactly the
// whole frames present, as the plain WAV's first samples; none present, a refusal; with no
// other chunk in the way, never a refusal.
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

// The encoder's first frame: its samples, and its bytes (those of the recording cut to them).
constexpr int firstFrameSamples = 4096;
size_t firstFrameBytes()
{
    static const auto n = encodeFlac (recording (firstFrameSamples), false).frames.size();
    return n;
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

// What a file should load: the plain WAV's first "frames" samples, or a refusal ("must":
// not a refusal).
struct Expected
{
    int frames = -1; // -1: the whole recording
    bool must = false;
};

bool sameFrames (const std::unique_ptr<rkamp::IrData>& loaded, int frames)
{
    const auto& p = plain();
    if (frames < 0)
        return samePlain (loaded);
    if (loaded == nullptr || loaded->sampleRate != p.sampleRate || loaded->buffer.getNumChannels() != p.buffer.getNumChannels()
        || loaded->buffer.getNumSamples() != frames)
        return false;
    for (int c = 0; c < p.buffer.getNumChannels(); ++c)
        if (std::memcmp (loaded->buffer.getReadPointer (c), p.buffer.getReadPointer (c), sizeof (float) * (size_t) frames) != 0)
            return false;
    return true;
}

// A length a writer that cannot go back leaves (0, or any past the end), or the real one.
uint64_t placeholder (FuzzedDataProvider& in, uint64_t real, bool wide)
{
    static const uint64_t common[] = { 0, 0xffffffffu, 0x7ffff000u, 0x80000000u, 0x7f00004cu, 0x152aaaaau };
    switch (in.ConsumeIntegralInRange (0, 2))
    {
        case 0: return real;
        case 1: return common[in.ConsumeIntegralInRange<size_t> (0, std::size (common) - 1)];
        default: return in.ConsumeIntegralInRange<uint64_t> (real, wide ? ~(uint64_t) 0 : 0xffffffffu);
    }
}

// Ends the file inside its audio with the lengths the input chooses, and says what it should
// load. The samples begin at audioStart, in AIFF after the sound chunk's header and offset;
// "COMM" (AIFF) lies at commAt; metadata: other chunks lie in the way.
Expected stream (FuzzedDataProvider& in, std::string& file, int kind, size_t audioStart, size_t offset, size_t commAt, bool metadata)
{
    const auto& r = take();
    const size_t frameBytes = 6, audio = (size_t) r.frames() * frameBytes;
    const auto end = in.ConsumeIntegralInRange<size_t> (audioStart, audioStart + audio);
    const auto set = [&file] (size_t at, uint64_t v, int n, bool bigEndian) { file.replace (at, (size_t) n, bigEndian ? be (v, n) : le (v, n)); };
    const auto form = (uint64_t) file.size() - 8;
    // An audio length of 0 where the file's length covers what follows is an empty chunk:
    // the samples after it are then read as chunks.
    const auto emptyAudio = [&metadata, end] (uint64_t container, uint64_t length) { metadata = metadata || (length == 0 && container != 0 && container + 8 <= end); };
    if (kind == 0) // WAV: the RIFF and audio lengths
    {
        const auto riff = placeholder (in, form, false), length = placeholder (in, audio, false);
        set (4, riff, 4, false);
        set (audioStart - 4, length, 4, false);
        emptyAudio (riff, length);
    }
    else if (kind == 1) // RF64: the file's and the audio's lengths in "ds64"
    {
        const auto riff = placeholder (in, form, true);
        set (20, riff, 8, false);
        set (28, placeholder (in, audio, true), 8, false);
        metadata = metadata || riff == 0; // no chunk list: a writer that never came back
    }
    else // AIFF: FORM, the frame count, the sound's length
    {
        const auto formLength = placeholder (in, form, false), length = placeholder (in, 8 + offset + audio, false);
        set (4, formLength, 4, true);
        set (commAt + 10, placeholder (in, r.frames(), false), 4, true);
        set (audioStart - offset - 12, length, 4, true);
        emptyAudio (formLength, length);
    }
    file.resize (end);
    const auto frames = (int) ((end - audioStart) / frameBytes);
    return { frames, frames > 0 && ! metadata };
}

std::string wrapped (FuzzedDataProvider& in, Expected& expected)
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
        auto file = encoded (seek).file (blocks, prefix);
        // Cut inside the frames: the whole frames before the cut, none inside the first.
        if (in.ConsumeBool())
        {
            const auto audioStart = file.size() - encoded (seek).frames.size();
            const auto end = in.ConsumeIntegralInRange<size_t> (audioStart, file.size());
            expected.frames = end == file.size() ? -1 : end >= audioStart + firstFrameBytes() ? firstFrameSamples : 0;
            file.resize (end);
        }
        return file;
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
    std::string file;
    uint32_t offset = 0;
    switch (kind)
    {
        case 0: file = wav (r, slots[0], slots[1], slots[2], in.ConsumeBool()); break;
        case 1: file = rf64 (r, slots[0] + slots[1], slots[2]); break;
        default:
            offset = in.ConsumeIntegralInRange<uint32_t> (0, 64);
            file = aiff (r, slots[0], slots[1], slots[2], kind == 3, offset);
            break;
    }
    if (in.ConsumeBool())
    {
        const auto audioStart = file.size() - slots[2].size() - (size_t) r.frames() * 6 - (offset & 1); // the sound's pad byte
        const auto commAt = 12 + (kind == 3 ? 12 : 0) + slots[0].size();
        expected = stream (in, file, std::min (kind, 2), audioStart, offset, commAt, ! (slots[0].empty() && slots[1].empty()));
    }
    return file;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::inputFile ("fuzz-irlayout");
    // Each plain layout holds the same samples.
    fuzz::require (samePlain (load (encoded (false).file ({}))));
    fuzz::require (samePlain (load (aiff (take()))));
    // The first frame is the same with and without a seek table, and of the whole recording.
    for (bool seek : { false, true })
        fuzz::require (encoded (seek).frames.compare (0, firstFrameBytes(), encodeFlac (recording (firstFrameSamples), false).frames) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    Expected expected;
    const auto ir = load (wrapped (in, expected));
    if (expected.frames == 0)
        fuzz::require (ir == nullptr);
    else
        fuzz::require ((ir == nullptr && ! expected.must) || sameFrames (ir, expected.frames));
    return 0;
}
