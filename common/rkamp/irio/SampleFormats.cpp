// Sample formats that the framework's WAV and AIFF readers (JUCE 7.0.5) lack or misread.
//
// Those readers take integers of 8, 16, 24 and 32 bits packed without gaps, and 32-bit
// floats. Integers of other sizes (12 or 20 bits, left-justified in two or three bytes) or
// in wider containers they read as silence or from the wrong bytes, and 64-bit floats they
// refuse. Those are read here, into the floats the framework gives for the same code held in
// 32 bits: the code left-justified in an int, times the single-precision 1 / 0x7fffffff
// (which is 2^-31), so that a b-bit code k reads as k / 2^(b - 1). AIFC's other spellings of
// plain integers ("in24", "in32", "42n1", "23ni") and the ambisonic WAV subformats are shown
// to the reader as the spellings it takes; unsigned 8-bit AIFC samples ("raw ") are read
// here. A-law and mu-law samples are refused with a message that names them, as are the
// ADPCM and GSM kinds common tools write in WAV files; any other compression is refused as
// such.
#include "rkamp/irio/SampleFormats.h"

#include <algorithm>
#include <cmath>

namespace rkamp::irio
{
namespace
{
    constexpr unsigned int maxChannels = 64;

    juce::uint32 le16 (const unsigned char* b) { return (juce::uint32) b[0] | (juce::uint32) b[1] << 8; }
    juce::uint32 be16 (const unsigned char* b) { return (juce::uint32) b[1] | (juce::uint32) b[0] << 8; }

    // What the loader does with a file's samples, and for its own reading how they lie:
    // frames of interleaved channels, each sample in "bytes" bytes.
    struct Plan
    {
        enum Kind { framework, own, refused } kind = framework;
        const char* message = nullptr;

        unsigned int channels = 0;
        int bytes = 0;             // 1 to 4 for an integer, 8 for a double
        int bits = 0;              // an integer's bits, left-justified in its bytes
        bool isDouble = false;
        bool bigEndian = false;
        bool offsetBinary = false; // WAV integers of 8 bits or fewer are unsigned
        double rate = 0.0;
        juce::int64 dataAt = -1, frames = 0;
    };

    Plan refuse (const char* message)
    {
        Plan p;
        p.kind = Plan::refused;
        p.message = message;
        return p;
    }

    constexpr bool wholeBytes (unsigned int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

    // The subformat of an extensible WAV: a format tag followed by this tail, or by the
    // ambisonic B-format one (PCM and float alike), which the reader is shown as the first.
    constexpr unsigned char guidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr unsigned char ambisonicTail[12] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

    Plan wavPlan (FileView& view, const SampleChunks& found)
    {
        unsigned char f[40] {};
        if (found.formatAt < 0 || found.formatLength < 16
            || ! view.readAt (found.formatAt, f, (int) std::min<juce::int64> (40, found.formatLength)))
            return {};
        auto tag = le16 (f);
        const auto channels = le16 (f + 2), align = le16 (f + 12), bits = le16 (f + 14);
        if (tag == 0xfffe)
        {
            if (found.formatLength < 40)
                return {}; // the reader refuses it
            if (std::memcmp (f + 28, ambisonicTail, 12) == 0)
                view.patch (found.formatAt + 28, (const char*) guidTail, 12);
            else if (std::memcmp (f + 28, guidTail, 12) != 0)
                return {};
            tag = le32 (f + 24);
        }
        switch (tag)
        {
            case 1: case 3: break;
            case 2: return refuse (messages::msAdpcm);
            case 6: return refuse (messages::aLaw);
            case 7: return refuse (messages::muLaw);
            case 0x11: return refuse (messages::imaAdpcm);
            case 0x31: return refuse (messages::gsm);
            default: return refuse (messages::compressed);
        }

        const bool packed = align == channels * bits / 8;
        if (channels == 0 || (tag == 1 && (bits < 8 || bits > 32 || (packed && wholeBytes (bits))))
            || (tag == 3 && bits == 32 && packed))
            return {};
        if (tag == 3 && bits != 64)
            return refuse (messages::notAudio);

        Plan p;
        p.kind = Plan::own;
        p.channels = channels;
        p.bytes = (int) (align / channels);
        if (align % channels != 0 || (tag == 3 ? p.bytes != 8 : p.bytes * 8 < (int) bits || p.bytes > 4))
            return refuse (messages::readFailed);
        p.bits = (int) bits;
        p.isDouble = tag == 3;
        p.offsetBinary = bits <= 8;
        p.rate = (double) (juce::int32) le32 (f + 4);
        p.dataAt = found.dataAt;
        p.frames = found.dataLength / align;
        return p;
    }

    Plan aiffPlan (FileView& view, const SampleChunks& found)
    {
        unsigned char c[22] {};
        if (found.formatAt < 0 || ! view.readAt (found.formatAt, c, (int) std::min<juce::int64> (22, found.formatLength))
            || found.formatLength < 18)
            return {};
        const auto channels = be16 (c), bits = be16 (c + 6);
        const auto samples = aiffSamples (found.formatLength > 18 ? c + 18 : nullptr);
        switch (samples.kind)
        {
            case AiffSamples::aLaw: return refuse (messages::aLaw);
            case AiffSamples::muLaw: return refuse (messages::muLaw);
            case AiffSamples::compressed: return refuse (messages::compressed);
            default: break;
        }
        if (samples.readerType != nullptr)
            view.patch (found.formatAt + 18, samples.readerType, 4);
        const bool isDouble = samples.kind == AiffSamples::float64;
        if (channels == 0 || samples.kind == AiffSamples::float32
            || (! isDouble && ! samples.offsetBinary && (bits < 8 || wholeBytes (bits))))
            return {};
        if (! isDouble && bits > 32)
            return refuse (messages::notAudio);
        if (samples.offsetBinary && bits != 8)
            return refuse (messages::notAudio); // unsigned samples come in bytes

        Plan p;
        p.kind = Plan::own;
        p.channels = channels;
        p.bytes = isDouble ? 8 : samples.bytes ((int) bits);
        p.bits = (int) bits;
        p.isDouble = isDouble;
        p.bigEndian = ! samples.littleEndian;
        p.offsetBinary = samples.offsetBinary;
        p.rate = aiffRate (c);
        // The sample data start after the offset and block size, and as far again as the
        // offset says; they hold no more frames than the common chunk gives nor than fit in
        // the rest of their chunk.
        unsigned char offset[4] {};
        if (found.dataAt < 0 || found.dataLength < 8 || ! view.readAt (found.dataAt, offset, 4))
            return refuse (messages::noAudio);
        const auto skipped = 8 + (juce::int64) (juce::int32) be32 (offset);
        if (skipped < 8)
            return refuse (messages::readFailed);
        p.dataAt = found.dataAt + skipped;
        p.frames = std::min<juce::int64> ((juce::int32) be32 (c + 2), (found.dataLength - skipped) / ((juce::int64) channels * p.bytes));
        return p;
    }

    float sampleAt (const Plan& p, const unsigned char* s)
    {
        juce::uint64 v = 0;
        for (int i = 0; i < p.bytes; ++i)
            v = v << 8 | s[p.bigEndian ? i : p.bytes - 1 - i];
        if (p.isDouble)
        {
            double d;
            std::memcpy (&d, &v, 8);
            return (float) d;
        }
        if (p.offsetBinary)
            v ^= (juce::uint64) 0x80 << (8 * (p.bytes - 1));
        // The code, sign-extended from the container's top bits, then left-justified in 32.
        const auto code = (juce::int64) (v << (64 - 8 * p.bytes)) >> (64 - p.bits);
        const auto full = (juce::int32) ((juce::uint32) code << (32 - p.bits));
        return (float) full * (1.0f / (float) 0x7fffffff);
    }
} // namespace

AiffSamples aiffSamples (const unsigned char* type)
{
    AiffSamples s;
    const auto is = [type] (const char* id) { return type != nullptr && isId (type, id); };
    if (is ("in24") || is ("in32"))
        s.readerType = "NONE";
    else if (is ("sowt"))
        s.littleEndian = true;
    else if (is ("42n1") || is ("23ni"))
    {
        s.littleEndian = true;
        s.readerType = "sowt";
    }
    else if (is ("raw "))
        s.offsetBinary = true;
    else if (is ("fl32") || is ("FL32"))
        s.kind = AiffSamples::float32;
    else if (is ("fl64") || is ("FL64"))
        s.kind = AiffSamples::float64;
    else if (is ("alaw") || is ("ALAW"))
        s.kind = AiffSamples::aLaw;
    else if (is ("ulaw") || is ("ULAW"))
        s.kind = AiffSamples::muLaw;
    else if (type != nullptr && ! is ("NONE") && ! is ("twos"))
        s.kind = AiffSamples::compressed;
    return s;
}

double aiffRate (const unsigned char* common)
{
    const int shift = 16414 - (int) be16 (common + 8);
    return shift >= 0 && shift < 32 ? (double) (be32 (common + 10) >> shift) : 0.0;
}

std::optional<juce::Result> readOwnSamples (FileView& view, const SampleChunks& found, bool wav,
                                            ir::ChannelSet& set, double& rate)
{
    const auto p = wav ? wavPlan (view, found) : aiffPlan (view, found);
    if (p.kind == Plan::framework)
        return std::nullopt;
    if (p.kind == Plan::refused)
        return fail (p.message);

    if (! rateInRange (p.rate))
        return fail (messages::badRate);
    rate = p.rate;
    const auto n = (int) std::min<juce::int64> (p.frames, (juce::int64) std::ceil (3.0 * rate));
    if (n <= 0)
        return fail (messages::noAudio);
    if (p.channels > maxChannels)
        return fail (messages::readFailed);

    // Whole frames a block; the walk has left only whole frames that lie in the file.
    const int keep = p.channels <= 1 ? 1 : 2;
    const int frameBytes = (int) p.channels * p.bytes;
    const int blockFrames = 65536 / frameBytes;
    set.assign ((size_t) keep, std::vector<float> ((size_t) n));
    std::vector<unsigned char> block ((size_t) (blockFrames * frameBytes));
    view.setPosition (p.dataAt);
    for (int first = 0; first < n; first += blockFrames)
    {
        const int frames = std::min (blockFrames, n - first);
        const int want = frames * frameBytes;
        const int got = std::max (0, view.read (block.data(), want));
        std::fill (block.begin() + got, block.begin() + want, (unsigned char) 0);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < keep; ++c)
                set[(size_t) c][(size_t) (first + i)] = sampleAt (p, block.data() + i * frameBytes + c * p.bytes);
    }
    if (view.failed())
        return fail (messages::readFailed);
    return juce::Result::ok();
}
} // namespace rkamp::irio
