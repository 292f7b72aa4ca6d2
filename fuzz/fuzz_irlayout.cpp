// Wraps one fixed recording in metadata the input chooses (WAV, RF64, AIFF, AIFC or FLAC;
// any chunk and block types, lengths, contents and places, in a well-formed structure, the
// last chunk perhaps cut short) and loads it from a file as LOAD does. The load gives exactly
// the samples of the plain WAV, or a refusal: never other samples.
//
// Or the file is streamed or stopped as writers leave them: it ends where the input says
// inside the audio, perhaps with one to three chunks appended after it (as GStreamer ends a
// stream, and a tagger adds to it), and the audio's length, the container's and AIFF's frame
// count are the input's placeholders (any 64-bit value in RF64's "ds64", 0 too). The load then
// gives exactly the whole frames present, as the plain WAV's first samples; none present, a
// refusal; with no other chunk in the way, never a refusal. Audio of open length ends where
// the first chain of well-formed chunks begins that ends exactly at the end of the file: the
// chunks appended, or one that the last bytes of the audio begin with the chunks' bytes.
//
// Or the audio chunk is empty, with well-formed chunks right after it (the audio perhaps
// after those), whatever the lengths around it: a refusal.
#include "FuzzSupport.h"
#include "IrLayouts.h"

#include "engine/Engine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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

// Printable characters, four of them, other than the id of a format or an audio chunk (which
// would name those twice).
std::string printableId (FuzzedDataProvider& in)
{
    auto id = in.ConsumeBytesAsString (4);
    id.resize (4, ' ');
    for (auto& c : id)
        c = (char) (0x20 + (unsigned char) c % 95);
    for (const char* named : { "data", "fmt ", "SSND", "COMM" })
        if (id == named)
            id = "LIST";
    return id;
}

// A whole chunk of a printable id, as a writer appends or a tagger adds one, of at most
// "most" bytes; the pad byte of an odd length there, or left out where nothing follows.
std::string wellFormedChunk (FuzzedDataProvider& in, bool bigEndian, bool last, size_t most = 300000)
{
    const auto id = printableId (in);
    auto b = in.ConsumeBool() ? std::string() : body (in);
    b.resize (std::min (b.size(), most));
    const bool pad = (b.size() & 1) != 0 && (! last || in.ConsumeBool());
    return id + (bigEndian ? be (b.size(), 4) : le (b.size(), 4)) + b + (pad ? std::string (1, '\0') : std::string());
}

// Where the first chain of well-formed chunks begins, from "from" on, that ends exactly at
// the end of the file: each chunk of four printable characters and a length that fits, the
// next after it and its pad byte, the last one's pad byte there or not. Whether one runs from a
// place is found from the end of the file backwards.
size_t chainStart (const std::string& file, size_t from, bool bigEndian)
{
    const auto total = (int64_t) file.size();
    std::vector<bool> runs ((size_t) total + 1);
    auto first = (size_t) total;
    for (auto at = total - 8; at >= (int64_t) from; --at)
    {
        const auto* h = (const unsigned char*) file.data() + at;
        const auto length = (int64_t) (bigEndian ? (uint32_t) h[4] << 24 | (uint32_t) h[5] << 16 | (uint32_t) h[6] << 8 | h[7]
                                                 : (uint32_t) h[7] << 24 | (uint32_t) h[6] << 16 | (uint32_t) h[5] << 8 | h[4]);
        const auto room = total - at - 8, next = at + 8 + length + (length & 1);
        runs[(size_t) at] = std::all_of (h, h + 4, [] (unsigned char c) { return c >= 0x20 && c <= 0x7e; }) && length <= room
                         && (length == room || (length + 1 == room && (length & 1) != 0) || (next + 8 <= total && runs[(size_t) next]));
        if (runs[(size_t) at])
            first = (size_t) at;
    }
    return first;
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

// Ends the file inside its audio with the lengths the input chooses, perhaps with chunks
// appended after it, and says what it should load. The samples begin at audioStart, in AIFF
// after the sound chunk's header and offset; "COMM" (AIFF) lies at commAt; metadata: other
// chunks lie in the way.
Expected stream (FuzzedDataProvider& in, std::string& file, int kind, size_t audioStart, size_t offset, size_t commAt, bool metadata)
{
    const auto& r = take();
    const size_t frameBytes = 6, audio = (size_t) r.frames() * frameBytes;
    const auto end = in.ConsumeIntegralInRange<size_t> (audioStart, audioStart + audio);
    const auto set = [&file] (size_t at, uint64_t v, int n, bool bigEndian) { file.replace (at, (size_t) n, bigEndian ? be (v, n) : le (v, n)); };
    const auto form = (uint64_t) file.size() - 8;
    // The lengths as the input chooses them, in its order: the container's, the audio's, and
    // AIFF's frame count.
    const auto container = placeholder (in, form, kind == 1);
    const auto named = placeholder (in, kind == 2 ? 8 + offset + audio : audio, kind == 1);
    const auto frameCount = kind == 2 ? placeholder (in, r.frames(), false) : 0;
    // The loader looks for the chunks among the 3 s of samples it reads (and a frame), 864006
    // bytes here, and past those follows at most 1024 headers: three chunks of at most 278700
    // bytes end fewer places past them than that, so it finds every chain.
    std::string appended;
    for (int n = in.ConsumeIntegralInRange (0, 3), i = 0; i < n; ++i)
        appended += wellFormedChunk (in, kind == 2, i == n - 1, 278700);
    const auto size = end + appended.size();
    // The audio's chunk ends where its length says when that lies in the file: with chunks
    // appended, it would hold some of them unless it ends where the audio does (and has no pad
    // byte to pass over). Such a length is taken past the end.
    const auto body = kind == 2 ? audioStart - offset - 8 : audioStart;
    const bool closed = named != 0 && named <= size - body;
    const auto length = appended.empty() || ! closed || (named == end - body && (named & 1) == 0) ? named : ~(uint64_t) 0;
    // An audio length of 0 where the file's length covers what follows is an empty chunk:
    // the samples after it are then read as chunks.
    metadata = metadata || (kind != 1 && length == 0 && container != 0 && container + 8 <= size);
    if (kind == 0) // WAV: the RIFF and audio lengths
    {
        set (4, container, 4, false);
        set (audioStart - 4, std::min<uint64_t> (length, 0xffffffffu), 4, false);
    }
    else if (kind == 1) // RF64: the file's and the audio's lengths in "ds64", 0 a placeholder too
    {
        set (20, container, 8, false);
        set (28, length, 8, false);
    }
    else // AIFF: FORM, the frame count, the sound's length
    {
        set (4, container, 4, true);
        set (commAt + 10, frameCount, 4, true);
        set (body - 4, std::min<uint64_t> (length, 0xffffffffu), 4, true);
    }
    file.resize (end);
    file += appended;
    // Audio of open length ends where the first chain of chunks that ends exactly at the end
    // of the file begins (looked for from the sound chunk's offset on, in AIFF).
    const auto audioEnd = length == 0 || length > size - body ? std::min (end, chainStart (file, body, kind == 2)) : end;
    const auto frames = audioEnd > audioStart ? (int) ((audioEnd - audioStart) / frameBytes) : 0;
    return { frames, frames > 0 && ! metadata };
}

// The audio chunk made empty, well-formed chunks right after it, and perhaps the audio after
// those; the file's length real, a placeholder, or ending right after the empty chunk.
std::string emptied (FuzzedDataProvider& in, int kind, const std::string (&slots)[3])
{
    const auto& r = take();
    const bool bigEndian = kind >= 2;
    std::string following;
    do
        following += wellFormedChunk (in, bigEndian, false);
    while (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange (0, 3) == 0);
    const auto real = in.ConsumeBool() ? (bigEndian ? aiffChunk ("SSND", be (0, 8) + pcm (r, true)) : wavChunk ("data", pcm (r, false))) : std::string();
    std::string head; // the file up to the empty chunk, without its container's header
    std::string emptyChunk = bigEndian ? aiffChunk ("SSND", "") : wavChunk ("data", "");
    if (kind == 0)
        head = "WAVE" + slots[0] + wavFormat (r, in.ConsumeBool()) + slots[1];
    else if (kind == 1)
    {
        head = "WAVE" + std::string ("ds64") + le (28, 4) + std::string (28, '\0') + slots[0] + wavFormat (r, false) + slots[1];
        if (in.ConsumeBool()) // the audio's own length all ones sends the reader to "ds64"
            emptyChunk = "data" + le (0xffffffffu, 4);
    }
    else
        head = std::string (kind == 3 ? "AIFC" : "AIFF") + (kind == 3 ? aiffChunk ("FVER", be (0xa2805140u, 4)) : "") + slots[0]
             + aiff (r).substr (12, 26) + slots[1];
    const auto body = head + emptyChunk + following + real + slots[2];
    const uint64_t lengths[] = { body.size(), 0, 0xffffffffu, head.size() + 8, in.ConsumeIntegral<uint32_t>() };
    const auto length = lengths[in.ConsumeIntegralInRange<size_t> (0, std::size (lengths) - 1)];
    if (kind == 1)
    {
        auto file = "RF64" + le (0xffffffffu, 4) + body;
        file.replace (20, 8, le (length, 8));
        return file;
    }
    return (bigEndian ? "FORM" + be (length, 4) : "RIFF" + le (length, 4)) + body;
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
    else if (in.ConsumeBool())
    {
        expected.frames = 0;
        return emptied (in, kind, slots);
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
    // The samples do not begin with what reads as a well-formed chunk, which would show an
    // audio chunk of length 0 before them empty.
    for (const auto& samples : { pcm (take(), false), pcm (take(), true) })
        fuzz::require (std::any_of (samples.begin(), samples.begin() + 4, [] (char c) { return c < 0x20 || c > 0x7e; }));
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
