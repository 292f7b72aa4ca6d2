#pragma once
// Chunk and block walkers: each shows one of the framework's readers only the chunks or
// blocks that audio needs, through a FileView, before that reader is made for the view.
//
// They mirror how the readers of JUCE 7.0.5 walk a file; after a framework upgrade, compare
// these with the new readers' constructors:
//  - WavLayout.cpp, WavAudioFormatReader (juce_WavAudioFormat.cpp): the RIFF/RF64 chunk
//    loop, the "ds64" lengths, the metadata chunks it reads in full (bext, smpl, inst/INST,
//    cue, axml, iXML, LIST, acid, Trkn), and its stop at an empty chunk it does not know.
//  - AiffLayout.cpp, AiffAudioFormatReader (juce_AiffAudioFormat.cpp): the FORM chunk
//    loop, the FVER version check, the COMM rate it takes (the compression types are
//    SampleFormats.h's), the metadata chunks it reads (INST and the rest), and where it
//    stops walking.
//  - SampleFormats.h, the sample formats those two readers take, and how they turn
//    samples into floats (AudioFormatReader's fixed-point conversion).
//  - FlacLayout.cpp, FlacReader (juce_FlacAudioFormat.cpp) over libFLAC's stream decoder
//    (the system's libFLAC, 1.4 on Debian 12): the blocks the decoder reads rather than
//    passes over (every STREAMINFO, SEEKTABLE, an APPLICATION block's id), the one ID3v2
//    tag it passes over before "fLaC", and how the reader turns the decoded samples into
//    floats. The loader decodes FLAC through libFLAC itself: that reader pads a stream cut
//    short with silence up to STREAMINFO's length, and scans the whole stream when that is 0.

#include "rkamp/irio/FileView.h"
#include "rkamp/irio/Irio.h"

#include <algorithm>
#include <cstring>

namespace rkamp::irio
{
// A chunk list longer than this is not an audio file anyone made.
constexpr int maxChunks = 1024;

inline bool rateInRange (double rate) noexcept
{
    return rate >= minRate && rate <= maxRate; // false for NaN
}

inline juce::Result fail (const char* message)
{
    return juce::Result::fail (message);
}

inline juce::uint32 le32 (const unsigned char* b) { return (juce::uint32) b[0] | (juce::uint32) b[1] << 8 | (juce::uint32) b[2] << 16 | (juce::uint32) b[3] << 24; }
inline juce::uint32 be32 (const unsigned char* b) { return (juce::uint32) b[3] | (juce::uint32) b[2] << 8 | (juce::uint32) b[1] << 16 | (juce::uint32) b[0] << 24; }
inline juce::uint64 le64 (const unsigned char* b) { return (juce::uint64) le32 (b) | (juce::uint64) le32 (b + 4) << 32; }
inline bool isId (const unsigned char* b, const char* id) { return std::memcmp (b, id, 4) == 0; }

// From now on the n bytes at "at" read as the value, little- or big-endian.
inline void patchNumber (FileView& view, juce::int64 at, juce::uint64 value, int n, bool bigEndian)
{
    char bytes[8];
    for (int i = 0; i < n; ++i)
        bytes[bigEndian ? n - 1 - i : i] = (char) (value >> (8 * i));
    view.patch (at, bytes, n);
}

// Whether a chunk with id a or b begins along the chunk list from "at" (before "end"), walked
// by the lengths the chunks give as far as they lie in the file. An audio chunk of length 0
// with such a chunk after it is an empty chunk, not a placeholder for the rest of the file.
// The look stops at the first such chunk, which the walk that asks then reaches too: no chunk
// is looked at by two looks of one walk.
inline bool chunkFollows (FileView& view, juce::int64 at, juce::int64 end, bool bigEndian, const char* a, const char* b)
{
    const auto total = view.getTotalLength();
    unsigned char h[8];
    for (int chunks = 0; at < end && chunks < maxChunks && view.readAt (at, h, 8); ++chunks)
    {
        if (isId (h, a) || isId (h, b))
            return true;
        const auto length = (juce::int64) (bigEndian ? be32 (h + 4) : le32 (h + 4));
        if (length > total - at - 8)
            return false;
        at += 8 + length + (length & 1);
    }
    return false;
}

// Whether the four bytes are printable characters, as a chunk's id is.
inline bool printableId (const unsigned char* b)
{
    return std::all_of (b, b + 4, [] (unsigned char c) { return c >= 0x20 && c <= 0x7e; });
}

// Whether a well-formed chunk begins at "at": an id of four printable characters, and a
// length that fits in the file. One right after an audio chunk of length 0 shows that chunk
// empty, not a placeholder for the rest of the file.
inline bool wellFormedChunkAt (FileView& view, juce::int64 at, bool bigEndian)
{
    unsigned char h[8];
    return view.readAt (at, h, 8) && printableId (h)
        && (juce::int64) (bigEndian ? be32 (h + 4) : le32 (h + 4)) <= view.getTotalLength() - at - 8;
}

// Where audio that runs to the end of the file from "from" ends: before a chain of
// well-formed chunks its writers appended after it, the last of which ends exactly at the end
// of the file (GStreamer ends a stream with an empty "LIST" chunk, a tagger adds "id3 " after
// that). Each chunk of the chain has an id of four printable characters and a length that fits
// in the file; the next begins after it and its pad byte; the last one's pad byte may be left
// out. The first place a chain begins counts; else the audio ends with the file. Only chains
// that begin within the first "limit" bytes are looked for: what lies further is not read as
// samples either way. (AudioEnd.cpp)
juce::int64 audioEnd (FileView& view, juce::int64 from, juce::int64 limit, bool bigEndian);

// The most that audioEnd looks through, whatever widths and offsets a header claims: three
// seconds and a frame at the highest rate, of the widest frame the loader takes (64 channels of
// 8 bytes), and as much again for an offset before them. Its search keeps a bit for each
// place, so this bounds its memory too.
constexpr juce::int64 maxAudioEndWindow = 2 * 64 * 8 * (3 * (juce::int64) maxRate + 1);

// Where a chunk's header is, the reader finds an id it skips without reading.
inline void hideChunk (FileView& view, juce::int64 at) { view.patch (at, "JUNK", 4); }

// Where a WAV or AIFF walk found the chunks the reader reads last: the sample format
// ("fmt " or "COMM") and the samples ("data" or "SSND"), each as its body's offset and
// length (for RF64 data, the length "ds64" gives); an offset of -1 where there is none.
struct SampleChunks
{
    juce::int64 formatAt = -1, formatLength = 0;
    juce::int64 dataAt = -1, dataLength = 0;
};

// What a walked chunk list comes to: whether it held the format and the audio, and whether
// a chunk other than the audio that ran past the end of the file cut it short.
inline juce::Result afterChunks (bool format, bool audio, bool cut)
{
    if (cut && ! (format && audio))
        return fail (messages::readFailed);
    if (! format)
        return fail (messages::notAudio);
    return audio ? juce::Result::ok() : fail (messages::noAudio);
}

// Each leaves the WAV (rf64: an RF64 file) or AIFF/AIFC reader only what it needs, or says
// why the file cannot be read.
juce::Result showWavAudioOnly (FileView& view, bool rf64, SampleChunks& found);
juce::Result showAiffAudioOnly (FileView& view, SampleChunks& found);

// Reads the samples of a FLAC file: at most the first three seconds of its first two
// channels, and its rate; or says why the file cannot be read.
juce::Result readFlac (FileView& view, ir::ChannelSet& set, double& rate);

} // namespace rkamp::irio
