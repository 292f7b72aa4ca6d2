// Sample formats of WAV, RF64, AIFF and AIFC files: every integer size from the codes typed
// here, and 64-bit floats, load as exactly those values; companded samples are refused by
// name, and only silence is called silent.
#include "IrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace rkamp;
using irtest::TempDir;

namespace
{
// Built on the first call and reused by every load in this file.
const irio::Reference& ref() { static const auto r = irtest::flatReference(); return r; }

// Writes the low "bytes" bytes of v, least significant first, and drops higher bits: le (0xfffe,
// 2) gives fe ff, and le (-1 as uint64_t, 3) gives ff ff ff.
std::string le (uint64_t v, int bytes) { std::string b; for (int i = 0; i < bytes; ++i) b.push_back ((char) (v >> (8 * i))); return b; }
// The same bytes, most significant first: be (0x400e, 2) gives 40 0e.
std::string be (uint64_t v, int bytes) { std::string b; for (int i = bytes - 1; i >= 0; --i) b.push_back ((char) (v >> (8 * i))); return b; }

// Eight stereo frames of codes of the given bits: the extremes, the smallest steps, zero.
std::vector<std::vector<int64_t>> codes (int bits)
{
    // The widest two's-complement codes of the width, 2047 and -2048 for 12 bits; the two channels
    // hold the same kinds of values in different places, so swapped channels or frames show.
    const int64_t top = (int64_t (1) << (bits - 1)) - 1, bottom = -(int64_t (1) << (bits - 1));
    return { { top, bottom, 1, -1, 0, 1234, -777, top / 2 }, { -1, 1, top, bottom, 3, 0, 5, -5 } };
}

// The codes as the floats they stand for: k / 2^(bits - 1).
std::vector<std::vector<float>> scaled (const std::vector<std::vector<int64_t>>& set, int bits)
{
    // Each code k becomes k / 2^(bits - 1) through ldexp, an exact power-of-two scale: for 12
    // bits, -2048 gives -1.0 and 1 gives 1/2048; 32-bit codes are then rounded by the cast to
    // float, and that rounded value is what the load must match.
    std::vector<std::vector<float>> out;
    for (const auto& ch : set)
    {
        out.emplace_back();
        for (auto k : ch)
            out.back().push_back ((float) std::ldexp ((double) k, -(bits - 1)));
    }
    return out;
}

std::vector<std::vector<float>> rounded (const std::vector<std::vector<double>>& set)
{
    // The doubles cast to float, the values a 64-bit float file is expected to load as.
    std::vector<std::vector<float>> out;
    for (const auto& ch : set)
        out.emplace_back (ch.begin(), ch.end());
    return out;
}

// Values such as 0.1 and 0.3333 have no exact float, so matching them checks that 64-bit samples
// are narrowed as a cast to float narrows them.
const std::vector<std::vector<double>> doubles = { { 0.5, -0.25, 0.1, -1.0, 0.75, 1.0e-3, 0.3333, -0.9 },
                                                   { -0.125, 0.2, 1.0, 0.0, -0.6, 0.05, 0.99, -0.01 } };

// Interleaved samples, each code left-justified in "bytes" bytes (or a double's bits).
std::string samples (const std::vector<std::vector<int64_t>>& set, int bits, int bytes, bool bigEndian)
{
    std::string s;
    for (size_t i = 0; i < set[0].size(); ++i)
        for (const auto& ch : set)
        {
            // The shift by the unused low bits left-justifies the code: a 20-bit -1 in 3 bytes
            // becomes ...fffff0 and is written f0 ff ff; float bits (bits equal to 8 × bytes)
            // shift by 0 and pass unchanged.
            const auto v = (uint64_t) ch[i] << (8 * bytes - bits);
            s += bigEndian ? be (v, bytes) : le (v, bytes);
        }
    return s;
}

// The codes as unsigned bytes, 0x80 standing for 0.
std::string offsetBinary (const std::vector<std::vector<int64_t>>& set)
{
    std::string s;
    for (size_t i = 0; i < set[0].size(); ++i)
        for (const auto& ch : set)
            s.push_back ((char) (ch[i] + 128));
    return s;
}

// The values as the bits of floats of type T (held in Bits).
template <typename T, typename Bits>
std::vector<std::vector<int64_t>> bitsOf (const std::vector<std::vector<double>>& set)
{
    std::vector<std::vector<int64_t>> out;
    for (const auto& ch : set)
    {
        out.emplace_back();
        for (double d : ch)
        {
            // The value is cast to T before its bits are taken, so float cases carry the
            // already-rounded float; memcpy copies the bits without reinterpreting the pointer.
            const auto v = (T) d;
            Bits b;
            std::memcpy (&b, &v, sizeof b);
            out.back().push_back ((int64_t) b);
        }
    }
    return out;
}

// A uint32_t float pattern widens to a non-negative int64_t, and samples() with 32 bits in 4 bytes
// writes it back unchanged.
const auto floatBits = bitsOf<float, uint32_t>;
const auto doubleBits = bitsOf<double, int64_t>;

struct Wav
{
    int tag = 1;             // 1 PCM, 3 float, 6 A-law, 7 mu-law; with extensible, the subformat
    bool extensible = false;
    bool ambisonic = false;  // extensible only: the B-format subformat of that tag
    bool rf64 = false;
    int channels = 2, bits = 16, align = 4;
    int validBits = 0;       // extensible only
    std::string data;

    std::string bytes() const
    {
        // A 16-byte fmt chunk: tag (0xfffe when extensible), channels, 48000 Hz, bytes per second
        // as 48000 × align, block align, bits per sample.
        std::string fmt = le (extensible ? 0xfffe : (uint64_t) tag, 2) + le ((uint64_t) channels, 2) + le (48000, 4)
                        + le (48000u * (uint64_t) align, 4) + le ((uint64_t) align, 2) + le ((uint64_t) bits, 2);
        // Extensible adds a size of 22, the valid bits, a channel mask of 3 and a 16-byte
        // subformat whose first 4 bytes are the tag and the rest one of two fixed byte runs,
        // making fmt 40 bytes.
        if (extensible)
            fmt += le (22, 2) + le ((uint64_t) validBits, 2) + le (3, 4) + le ((uint64_t) tag, 4)
                 + (ambisonic ? std::string ("\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\x00\x00\x00", 12)
                              : std::string ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12));
        std::string body = "WAVE";
        if (rf64)
            body += "ds64" + le (28, 4) + le (4 + 36 + 8 + fmt.size() + 8 + data.size(), 8) + le (data.size(), 8) + le (0, 8) + le (0, 4);
        // Under RF64 the data length is 0xffffffff, so the reader has to take the length from
        // ds64.
        body += "fmt " + le (fmt.size(), 4) + fmt + "data" + le (rf64 ? 0xffffffffu : data.size(), 4) + data;
        return (rf64 ? "RF64" + le (0xffffffffu, 4) : "RIFF" + le (body.size(), 4)) + body;
    }
};

struct Aiff
{
    const char* compression = nullptr; // an AIFF file when null
    int channels = 2, frames = 8, bits = 16;
    std::string data;
    int offset = 0; // bytes of something else before the samples

    std::string bytes() const
    {
        // 48000 Hz as an 80-bit float: exponent 16383 + 15, mantissa 0xbb80 at the top.
        std::string comm = be ((uint64_t) channels, 2) + be ((uint64_t) frames, 4) + be ((uint64_t) bits, 2)
                         + be (0x400e, 2) + be (0xbb80000000000000ull, 8);
        // AIFC adds the compression type and an empty name, a zero count byte and its pad.
        if (compression != nullptr)
            comm += std::string (compression, 4) + std::string ("\x00\x00", 2);
        std::string body = compression != nullptr ? "AIFC" : "AIFF";
        if (compression != nullptr)
            body += "FVER" + be (4, 4) + be (0xa2805140u, 4);
        body += "COMM" + be (comm.size(), 4) + comm;
        // SSND begins with the offset and block size; the "offset" filler bytes of 0x7f come
        // before the samples and would load as loud samples if not skipped.
        const auto ssnd = be ((uint64_t) offset, 4) + be (0, 4) + std::string ((size_t) offset, '\x7f') + data;
        // A pad byte follows an odd-length chunk, uncounted in its length: offset 5 with 48 data
        // bytes gives 61 bytes and one pad.
        body += "SSND" + be (ssnd.size(), 4) + ssnd + std::string (ssnd.size() & 1, '\0');
        return "FORM" + be (body.size(), 4) + body;
    }
};

// Every case overwrites the same file; a failed write is recorded but the load still runs.
juce::Result loadBytes (const TempDir& tmp, const std::string& bytes, IrData& ir)
{
    const auto f = tmp.file ("samples");
    EXPECT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
    return irio::fromFile (f, ir, ref());
}

Wav wav (int tag, int bits, int bytes, const std::string& data, int channels = 2)
{
    Wav w;
    w.tag = tag;
    w.bits = bits;
    // The container, not the bit count, sets the block align: 20 bits in 4 bytes, stereo, give 8.
    w.align = channels * bytes;
    w.channels = channels;
    w.data = data;
    return w;
}

Wav extensible (int tag, int bits, int validBits, int bytes, const std::string& data)
{
    auto w = wav (tag, bits, bytes, data);
    w.extensible = true;
    w.validBits = validBits;
    return w;
}

Wav ambisonic (int tag, int bits, int bytes, const std::string& data)
{
    // Valid bits equal the container's bits here.
    auto w = extensible (tag, bits, bits, bytes, data);
    w.ambisonic = true;
    return w;
}

Aiff aiff (const char* compression, int bits, const std::string& data)
{
    Aiff a;
    a.compression = compression;
    a.bits = bits;
    a.data = data;
    return a;
}

Aiff withOffset (Aiff a, int offset)
{
    a.offset = offset;
    return a;
}
} // namespace

TEST (IrSampleFormats, EveryIntegerSizeAndDoublesLoadAsTheirValues)
{
    TempDir tmp;
    const auto mono20 = std::vector<std::vector<int64_t>> { codes (20)[0] };
    const std::vector<std::vector<int64_t>> codes8 = { { 127, -128, 1, -1, 0, 12, -77, 63 }, { -1, 1, 127, -128, 3, 0, 5, -5 } };
    // Built outside the table so its rf64 flag can be set.
    auto rf64 = wav (1, 20, 3, samples (codes (20), 20, 3, false));
    rf64.rf64 = true;

    struct Case { const char* name; std::string bytes; std::vector<std::vector<float>> expected; };
    // Integer cases expect k / 2^(bits - 1) and float cases the doubles as floats; sowt, 42n1 and
    // 23ni are written little-endian, other AIFF and AIFC cases big-endian.
    const Case cases[] = {
        { "WAV 12-bit", wav (1, 12, 2, samples (codes (12), 12, 2, false)).bytes(), scaled (codes (12), 12) },
        { "WAV 20-bit", wav (1, 20, 3, samples (codes (20), 20, 3, false)).bytes(), scaled (codes (20), 20) },
        { "WAV 20-bit mono", wav (1, 20, 3, samples (mono20, 20, 3, false), 1).bytes(), scaled (mono20, 20) },
        { "WAV 20-bit in 4 bytes", wav (1, 20, 4, samples (codes (20), 20, 4, false)).bytes(), scaled (codes (20), 20) },
        { "WAV 32-bit", wav (1, 32, 4, samples (codes (32), 32, 4, false)).bytes(), scaled (codes (32), 32) },
        { "WAV 64-bit float", wav (3, 64, 8, samples (doubleBits (doubles), 64, 8, false)).bytes(), rounded (doubles) },
        { "RF64 20-bit", rf64.bytes(), scaled (codes (20), 20) },
        { "extensible 12 of 16 bits", extensible (1, 16, 12, 2, samples (codes (12), 12, 2, false)).bytes(), scaled (codes (12), 12) },
        { "extensible 20 of 24 bits", extensible (1, 24, 20, 3, samples (codes (20), 20, 3, false)).bytes(), scaled (codes (20), 20) },
        { "extensible 12 bits", extensible (1, 12, 12, 2, samples (codes (12), 12, 2, false)).bytes(), scaled (codes (12), 12) },
        { "extensible 20 bits", extensible (1, 20, 20, 3, samples (codes (20), 20, 3, false)).bytes(), scaled (codes (20), 20) },
        { "extensible 32-bit", extensible (1, 32, 32, 4, samples (codes (32), 32, 4, false)).bytes(), scaled (codes (32), 32) },
        { "extensible 64-bit float", extensible (3, 64, 64, 8, samples (doubleBits (doubles), 64, 8, false)).bytes(), rounded (doubles) },
        { "AIFF 12-bit", aiff (nullptr, 12, samples (codes (12), 12, 2, true)).bytes(), scaled (codes (12), 12) },
        { "AIFF 20-bit", aiff (nullptr, 20, samples (codes (20), 20, 3, true)).bytes(), scaled (codes (20), 20) },
        { "AIFC NONE 12-bit", aiff ("NONE", 12, samples (codes (12), 12, 2, true)).bytes(), scaled (codes (12), 12) },
        { "AIFC twos 20-bit", aiff ("twos", 20, samples (codes (20), 20, 3, true)).bytes(), scaled (codes (20), 20) },
        { "AIFC sowt 20-bit", aiff ("sowt", 20, samples (codes (20), 20, 3, false)).bytes(), scaled (codes (20), 20) },
        { "AIFC 20-bit after an offset", withOffset (aiff ("NONE", 20, samples (codes (20), 20, 3, true)), 5).bytes(), scaled (codes (20), 20) },
        { "AIFC NONE 32-bit", aiff ("NONE", 32, samples (codes (32), 32, 4, true)).bytes(), scaled (codes (32), 32) },
        { "AIFC fl64", aiff ("fl64", 64, samples (doubleBits (doubles), 64, 8, true)).bytes(), rounded (doubles) },
        // AIFC's other names for plain integers, and its unsigned bytes.
        { "AIFC in24", aiff ("in24", 24, samples (codes (24), 24, 3, true)).bytes(), scaled (codes (24), 24) },
        { "AIFC in32", aiff ("in32", 32, samples (codes (32), 32, 4, true)).bytes(), scaled (codes (32), 32) },
        { "AIFC 42n1", aiff ("42n1", 24, samples (codes (24), 24, 3, false)).bytes(), scaled (codes (24), 24) },
        { "AIFC 23ni", aiff ("23ni", 32, samples (codes (32), 32, 4, false)).bytes(), scaled (codes (32), 32) },
        { "AIFC in24 20-bit", aiff ("in24", 20, samples (codes (20), 20, 3, true)).bytes(), scaled (codes (20), 20) },
        { "AIFC 42n1 16-bit", aiff ("42n1", 16, samples (codes (16), 16, 2, false)).bytes(), scaled (codes (16), 16) },
        { "AIFC raw", aiff ("raw ", 8, offsetBinary (codes8)).bytes(), scaled (codes8, 8) },
        // The B-format ambisonic subformats.
        { "ambisonic float", ambisonic (3, 32, 4, samples (floatBits (doubles), 32, 4, false)).bytes(), rounded (doubles) },
        { "ambisonic 64-bit float", ambisonic (3, 64, 8, samples (doubleBits (doubles), 64, 8, false)).bytes(), rounded (doubles) },
        { "ambisonic 24-bit", ambisonic (1, 24, 3, samples (codes (24), 24, 3, false)).bytes(), scaled (codes (24), 24) },
        { "AIFC FL64", aiff ("FL64", 64, samples (doubleBits (doubles), 64, 8, true)).bytes(), rounded (doubles) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& expected = c.expected;
        IrData ir;
        const auto r = loadBytes (tmp, c.bytes, ir);
        // ASSERT stops the whole test at the first case that fails to load, naming it through the
        // trace.
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (ir.sampleRate, 48000.0);
        // Checking the channel and frame counts first keeps the sample loop inside the buffer and
        // catches extra or missing frames.
        ASSERT_EQ (ir.buffer.getNumChannels(), (int) expected.size());
        ASSERT_EQ (ir.buffer.getNumSamples(), (int) expected[0].size());
        for (size_t ch = 0; ch < expected.size(); ++ch)
            for (size_t i = 0; i < expected[ch].size(); ++i)
                EXPECT_EQ (ir.buffer.getSample ((int) ch, (int) i), expected[ch][i]) << ch << " " << i;
    }
}

TEST (IrSampleFormats, CompandedSamplesAreNamedAndOnlySilenceIsSilent)
{
    TempDir tmp;
    // Sixteen nonzero bytes, so none of these files is silence and any companded format read as
    // plain samples would load as sound.
    const std::string bytes8 (16, '\x35');
    const std::pair<std::string, const char*> cases[] = {
        { wav (6, 8, 1, bytes8).bytes(), irio::messages::aLaw },
        { wav (7, 8, 1, bytes8).bytes(), irio::messages::muLaw },
        { extensible (6, 8, 8, 1, bytes8).bytes(), irio::messages::aLaw },
        { extensible (7, 8, 8, 1, bytes8).bytes(), irio::messages::muLaw },
        { aiff ("alaw", 16, bytes8).bytes(), irio::messages::aLaw },
        { aiff ("ALAW", 16, bytes8).bytes(), irio::messages::aLaw },
        { aiff ("ulaw", 16, bytes8).bytes(), irio::messages::muLaw },
        { aiff ("ULAW", 16, bytes8).bytes(), irio::messages::muLaw },
        // Sample sizes no reader here takes are refused as such, not read as silence.
        { aiff (nullptr, 40, std::string (80, '\x35')).bytes(), irio::messages::notAudio },
        { aiff ("raw ", 16, std::string (32, '\x35')).bytes(), irio::messages::notAudio },
        { wav (3, 24, 3, std::string (48, '\x35')).bytes(), irio::messages::notAudio },
        // Silence in the sizes read here is silent.
        { wav (1, 12, 2, std::string (32, '\0')).bytes(), irio::messages::silent },
        { aiff ("fl64", 64, std::string (128, '\0')).bytes(), irio::messages::silent },
    };
    int i = 0;
    // A successful load has an empty error message, so it fails every case.
    for (const auto& [bytes, message] : cases)
    {
        // The cases have no names, so their index identifies a failure.
        SCOPED_TRACE (i++);
        IrData ir;
        EXPECT_EQ (loadBytes (tmp, bytes, ir).getErrorMessage(), message);
    }
}
