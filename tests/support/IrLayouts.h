#pragma once
// One recording written byte by byte in the layouts that encoders, taggers and editors
// produce: WAV and RF64, AIFF and AIFC, FLAC (frames from libFLAC's encoder) with the
// chunks and metadata blocks put where the caller says. Every layout holds the same samples.

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace irlayout
{
// 24-bit samples, interleaved.
struct Recording
{
    uint32_t rate = 48000;
    int channels = 2;
    std::vector<int32_t> samples;
    uint32_t frames() const { return (uint32_t) (samples.size() / (size_t) channels); }
};

// A decaying chord with a little noise, different on each channel; its own fixed numbers.
inline Recording recording (uint32_t frames, uint32_t rate = 48000, int channels = 2)
{
    Recording r;
    r.rate = rate;
    r.channels = channels;
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            noise = noise * 1664525u + 1013904223u;
            const double t = (double) i / rate, w = 2.0 * 3.14159265358979323846 * t;
            const double v = 0.45 * std::exp (-t * 3.0) * std::sin (110.0 * w + c)
                           + 0.12 * std::sin ((277.0 + 50.0 * c) * w + 0.3)
                           + 0.004 * ((double) (noise >> 8) / 8388608.0 - 1.0);
            r.samples.push_back ((int32_t) std::lround (v * 8388607.0));
        }
    return r;
}

inline std::string le (uint64_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back ((char) (v >> (8 * i)));
    return s;
}

inline std::string be (uint64_t v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s.push_back ((char) (v >> (8 * i)));
    return s;
}

// A RIFF (little-endian lengths) or IFF chunk, padded to an even length.
inline std::string wavChunk (const std::string& id, const std::string& body) { return id + le (body.size(), 4) + body + std::string (body.size() & 1, '\0'); }
inline std::string aiffChunk (const std::string& id, const std::string& body) { return id + be (body.size(), 4) + body + std::string (body.size() & 1, '\0'); }

inline std::string pcm (const Recording& r, bool bigEndian)
{
    std::string s;
    s.reserve (r.samples.size() * 3);
    for (auto v : r.samples)
        s += bigEndian ? be ((uint32_t) v, 3) : le ((uint32_t) v, 3);
    return s;
}

inline std::string wavFormat (const Recording& r, bool extensible)
{
    const auto align = (uint64_t) r.channels * 3;
    std::string f = le (extensible ? 0xfffe : 1, 2) + le ((uint64_t) r.channels, 2) + le (r.rate, 4) + le (r.rate * align, 4) + le (align, 2) + le (24, 2);
    if (extensible) // 24 valid bits, front left and right, PCM
        f += le (22, 2) + le (24, 2) + le (3, 4) + std::string ("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    return wavChunk ("fmt ", f);
}

// "before" goes ahead of the format chunk, "between" between it and the audio, "after"
// after the audio; each a run of whole chunks (or anything, for damaged files).
inline std::string wav (const Recording& r, const std::string& before = {}, const std::string& between = {},
                        const std::string& after = {}, bool extensible = false)
{
    const auto body = "WAVE" + before + wavFormat (r, extensible) + between + wavChunk ("data", pcm (r, false)) + after;
    return "RIFF" + le (body.size(), 4) + body;
}

// RF64: the lengths of the file and of the audio in "ds64", the 32-bit fields all ones.
inline std::string rf64 (const Recording& r, const std::string& between = {}, const std::string& after = {})
{
    const auto audio = pcm (r, false);
    const auto tail = wavFormat (r, false) + between + "data" + le (0xffffffffu, 4) + audio + std::string (audio.size() & 1, '\0') + after;
    const uint64_t riff = 4 + 36 + tail.size();
    return "RF64" + le (0xffffffffu, 4) + "WAVE" + "ds64" + le (28, 4) + le (riff, 8) + le (audio.size(), 8) + le (r.frames(), 8) + le (0, 4) + tail;
}

// AIFF, or AIFC with its version chunk and uncompressed samples; the sound chunk's offset
// puts that many bytes ahead of the samples.
inline std::string aiff (const Recording& r, const std::string& before = {}, const std::string& between = {},
                         const std::string& after = {}, bool aifc = false, uint32_t offset = 0)
{
    // 48000 as an 80-bit float: exponent 16383 + 15, mantissa 48000 << 48.
    std::string rate = be (16383 + 15, 2) + be ((uint64_t) r.rate << (63 - 15), 8);
    std::string comm = be ((uint64_t) r.channels, 2) + be (r.frames(), 4) + be (24, 2) + rate;
    if (aifc)
        comm += std::string ("NONE") + '\x0e' + "not compressed" + '\0';
    const auto ssnd = aiffChunk ("SSND", be (offset, 4) + be (0, 4) + std::string (offset, 'o') + pcm (r, true));
    const auto body = std::string (aifc ? "AIFC" : "AIFF") + (aifc ? aiffChunk ("FVER", be (0xa2805140u, 4)) : "")
                    + before + aiffChunk ("COMM", comm) + between + ssnd + after;
    return "FORM" + be (body.size(), 4) + body;
}

// AIFF metadata chunks as editors write them.
inline std::string aiffMetadata (int kind)
{
    switch (kind)
    {
        case 0: return aiffChunk ("NAME", "Cab 4x12 SM57 edge");
        case 1: return aiffChunk ("ANNO", "made with a sweep, 0.5 m");
        case 2: return aiffChunk ("COMT", be (1, 2) + be (0, 4) + be (1, 2) + be (7, 2) + "onset!!" + '\0');
        case 3: return aiffChunk ("MARK", be (1, 2) + be (1, 2) + be (240, 4) + '\x05' + "start");
        default: return aiffChunk ("INST", std::string ("\x3c\x00\x00\x7f\x01\x7f", 6) + be (0, 2) + std::string (12, '\0'));
    }
}

// WAV metadata chunks as editors and taggers write them.
inline std::string wavMetadata (int kind)
{
    switch (kind)
    {
        case 0: return wavChunk ("LIST", "INFO" + wavChunk ("INAM", std::string ("Cab 4x12\0", 9)) + wavChunk ("ISFT", std::string ("Lavf60.3.100\0", 13)));
        case 1: return wavChunk ("bext", std::string (256, 'd') + std::string (346, '\0'));
        case 2: return wavChunk ("cue ", le (1, 4) + le (1, 4) + le (0, 4) + "data" + le (0, 4) + le (0, 4) + le (240, 4));
        case 3: return wavChunk ("smpl", std::string (28, '\0') + le (1, 4) + le (0, 4) + std::string (24, '\0'));
        case 4: return wavChunk ("LIST", "adtl" + wavChunk ("labl", le (1, 4) + std::string ("onset\0", 6)));
        case 5: return wavChunk ("iXML", "<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION></BWFXML>");
        default: return wavChunk ("id3 ", "ID3\x04" + std::string (2, '\0') + le (0, 4) + std::string (10, 't'));
    }
}

// FLAC: "fLaC", STREAMINFO, the given blocks in order, then the frames libFLAC wrote.
struct Flac
{
    std::string streamInfo; // the 34-byte body
    std::string seekTable;  // a body, empty when written without
    std::string vendor;     // the encoder's vendor string
    std::string frames;

    // prefix: bytes before "fLaC" (an ID3v2 tag).
    std::string file (const std::vector<std::pair<int, std::string>>& blocks, const std::string& prefix = {}) const
    {
        std::string s = prefix + "fLaC" + std::string (1, (char) (blocks.empty() ? 0x80 : 0)) + be (34, 3) + streamInfo;
        for (size_t i = 0; i < blocks.size(); ++i)
            s += std::string (1, (char) ((i + 1 == blocks.size() ? 0x80 : 0) | blocks[i].first)) + be (blocks[i].second.size(), 3) + blocks[i].second;
        return s + frames;
    }
};

enum BlockType { padding = 1, application = 2, seekTable = 3, vorbisComment = 4, cueSheet = 5, picture = 6 };

inline std::string comments (const std::string& vendor, const std::vector<std::string>& tags)
{
    std::string s = le (vendor.size(), 4) + vendor + le (tags.size(), 4);
    for (const auto& t : tags)
        s += le (t.size(), 4) + t;
    return s;
}

// A PNG-typed front cover of the given size (the picture bytes are not looked at).
inline std::string cover (size_t bytes)
{
    const std::string mime = "image/png", text = "cover";
    return be (3, 4) + be (mime.size(), 4) + mime + be (text.size(), 4) + text + be (500, 4) + be (500, 4) + be (24, 4) + be (0, 4)
         + be (bytes, 4) + "\x89PNG" + std::string (bytes > 4 ? bytes - 4 : 0, 'p');
}

// A CD cue sheet of one track over the whole recording.
inline std::string cues (uint64_t frames)
{
    const auto track = [] (uint64_t offset, int number, int indices)
    {
        auto t = be (offset, 8) + std::string (1, (char) number) + std::string (12, '\0') + std::string (1, '\0') + std::string (13, '\0') + std::string (1, (char) indices);
        if (indices > 0)
            t += be (0, 8) + std::string (1, '\1') + std::string (3, '\0');
        return t;
    };
    return std::string (128, '\0') + be (88200, 8) + std::string (1, '\x80') + std::string (258, '\0') + std::string (1, '\2') + track (0, 1, 1) + track (frames, 170, 0);
}

// The 10-byte ID3v2.4 header and a body of the given size.
inline std::string id3 (uint32_t size)
{
    return "ID3\x04" + std::string (2, '\0') + std::string (1, (char) ((size >> 21) & 0x7f)) + std::string (1, (char) ((size >> 14) & 0x7f))
         + std::string (1, (char) ((size >> 7) & 0x7f)) + std::string (1, (char) (size & 0x7f)) + std::string (size, '\0');
}

// Encodes the recording with libFLAC at its default compression, with a seek table of a
// point every half second or without one.
inline Flac encodeFlac (const Recording& r, bool withSeekTable)
{
    struct Sink
    {
        std::string bytes;
        size_t at = 0;
    } sink;
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, (uint32_t) r.channels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 24);
    FLAC__stream_encoder_set_sample_rate (encoder, r.rate);
    FLAC__stream_encoder_set_compression_level (encoder, 5);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, r.frames());
    FLAC__StreamMetadata* table = nullptr;
    if (withSeekTable)
    {
        table = FLAC__metadata_object_new (FLAC__METADATA_TYPE_SEEKTABLE);
        FLAC__metadata_object_seektable_template_append_spaced_points_by_samples (table, r.rate / 2, r.frames());
        FLAC__metadata_object_seektable_template_sort (table, true);
        FLAC__stream_encoder_set_metadata (encoder, &table, 1);
    }
    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* c)
    {
        auto& s = *static_cast<Sink*> (c);
        if (s.bytes.size() < s.at + bytes)
            s.bytes.resize (s.at + bytes);
        std::copy (buffer, buffer + bytes, s.bytes.begin() + (std::ptrdiff_t) s.at);
        s.at += bytes;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    const auto seek = [] (const FLAC__StreamEncoder*, FLAC__uint64 to, void* c)
    {
        static_cast<Sink*> (c)->at = (size_t) to;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    };
    const auto tell = [] (const FLAC__StreamEncoder*, FLAC__uint64* at, void* c)
    {
        *at = static_cast<Sink*> (c)->at;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    };
    Flac f;
    if (FLAC__stream_encoder_init_stream (encoder, write, seek, tell, nullptr, &sink) == FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        FLAC__stream_encoder_process_interleaved (encoder, r.samples.data(), r.frames());
        FLAC__stream_encoder_finish (encoder);
    }
    FLAC__stream_encoder_delete (encoder);
    if (table != nullptr)
        FLAC__metadata_object_delete (table);

    // Take the blocks apart: STREAMINFO, the seek table, the encoder's comment block.
    const auto& b = sink.bytes;
    size_t pos = 4;
    for (bool last = b.size() < 8; ! last && pos + 4 <= b.size();)
    {
        const auto type = (unsigned char) b[pos] & 0x7f;
        last = ((unsigned char) b[pos] & 0x80) != 0;
        const size_t length = (size_t) (unsigned char) b[pos + 1] << 16 | (size_t) (unsigned char) b[pos + 2] << 8 | (unsigned char) b[pos + 3];
        const auto body = b.substr (pos + 4, length);
        if (type == 0)
            f.streamInfo = body;
        else if (type == seekTable)
            f.seekTable = body;
        else if (type == vorbisComment && body.size() >= 4)
            f.vendor = body.substr (4, (size_t) (unsigned char) body[0] | (size_t) (unsigned char) body[1] << 8 | (size_t) (unsigned char) body[2] << 16);
        pos += 4 + length;
    }
    f.frames = b.substr (std::min (pos, b.size()));
    return f;
}
} // namespace irlayout
