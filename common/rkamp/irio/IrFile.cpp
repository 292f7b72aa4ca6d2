#include "rkamp/irio/Irio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace rkamp
{
namespace irio::messages
{
    const char* const notAudio = "Not a WAV, AIFF or FLAC file this can read.";
    const char* const badRate = "The file's sample rate is outside 8 kHz to 384 kHz.";
    const char* const noAudio = "The file has no audio in it.";
    const char* const readFailed = "The file could not be read.";
    const char* const silent = "The file is silent.";
    const char* const damaged = "The session's IR is damaged.";
} // namespace irio::messages

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr unsigned int maxFileChannels = 64;

    bool rateInRange (double rate) noexcept
    {
        return rate >= irio::minRate && rate <= irio::maxRate; // false for NaN
    }

    juce::Result fail (const char* message)
    {
        return juce::Result::fail (message);
    }

    // The framework's WAV and AIFF readers allocate, and turn into metadata, whatever
    // size some metadata chunks claim. Such a chunk must lie inside the stream, which
    // bounds what is allocated; false when one does not. The WAV reader also parses the
    // text of "iXML" and "axml" chunks as XML, which a response needs none of: their
    // offsets are collected in xmlChunks (walking the chunks as that reader does), and
    // the reader is shown another id there, which it skips.
    bool metadataChunksFit (juce::InputStream& in, std::vector<juce::int64>& xmlChunks)
    {
        const auto total = in.getTotalLength();
        char head[12] {};
        if (total < 12 || in.read (head, 12) != 12)
            return true;

        const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
        const bool wav = std::memcmp (head + 8, "WAVE", 4) == 0 && (std::memcmp (head, "RIFF", 4) == 0 || rf64);
        const bool aiff = std::memcmp (head, "FORM", 4) == 0
                       && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);
        if (! wav && ! aiff)
            return true;

        // An RF64 file gives the data chunk's length in its "ds64" chunk.
        juce::int64 rf64DataLength = 0;
        juce::int64 pos = 12;
        while (pos + 8 <= total)
        {
            char id[4];
            if (! in.setPosition (pos) || in.read (id, 4) != 4)
                break;
            const auto length = (juce::int64) (juce::uint32) (wav ? in.readInt() : in.readIntBigEndian());
            const juce::String type (id, 4);
            const bool parsed = wav ? (type == "bext" || type == "smpl" || type == "inst" || type == "INST" || type == "cue "
                                       || type == "axml" || type == "iXML" || type == "LIST" || type == "acid" || type == "Trkn")
                                    : type == "INST";
            if (parsed && pos + 8 + length > total)
                return false;
            if (wav && length > 0 && (type == "iXML" || type == "axml"))
                xmlChunks.push_back (pos);
            if (rf64 && pos == 12 && type == "ds64" && length >= 28)
            {
                in.readInt64();
                rf64DataLength = in.readInt64();
            }
            const auto span = rf64 && type == "data" && rf64DataLength > 0 ? rf64DataLength : length;
            pos += 8 + span + (wav ? (span & 1) : 0);
        }
        return true;
    }

    // A stream that shows "JUNK" in place of the chunk ids at the given rising offsets.
    class MaskedChunkIds : public juce::InputStream
    {
    public:
        MaskedChunkIds (std::unique_ptr<juce::InputStream> s, std::vector<juce::int64> offsets)
            : source (std::move (s)), ids (std::move (offsets)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 p) override { return source->setPosition (p); }

        int read (void* dest, int bytes) override
        {
            const auto start = source->getPosition();
            const int got = source->read (dest, bytes);
            // The offsets rise (the walk goes forward), so only those in reach are looked at.
            for (auto id = std::lower_bound (ids.begin(), ids.end(), start - 3); id != ids.end() && *id < start + got; ++id)
                for (juce::int64 k = 0; k < 4; ++k)
                    if (*id + k >= start && *id + k < start + got)
                        static_cast<char*> (dest)[*id + k - start] = "JUNK"[k];
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        std::vector<juce::int64> ids;
    };
} // namespace

bool ir::trimAndCap (ChannelSet& set, double rate)
{
    if (set.empty() || set[0].empty())
        return false;

    float peak = 0.0f;
    for (const auto& ch : set)
        for (float v : ch)
            peak = std::max (peak, std::abs (v));
    if (peak == 0.0f)
        return false;

    const float threshold = 0.001f * peak;
    size_t onset = set[0].size();
    for (const auto& ch : set)
        for (size_t i = 0; i < std::min (onset, ch.size()); ++i)
            if (std::abs (ch[i]) >= threshold)
            {
                onset = i;
                break;
            }

    const auto lead = (size_t) std::max (0L, std::lround (0.005 * rate));
    const size_t start = onset > lead ? onset - lead : 0;
    if (start > 0)
        for (auto& ch : set)
            ch.erase (ch.begin(), ch.begin() + (std::ptrdiff_t) std::min (start, ch.size()));

    const auto cap = (size_t) std::max (0L, std::lround (rate));
    bool truncated = false;
    for (auto& ch : set)
        if (ch.size() > cap)
        {
            ch.resize (cap);
            truncated = true;
        }

    if (truncated)
    {
        const size_t m = std::min (cap, (size_t) std::max (0L, std::lround (0.02 * rate)));
        for (size_t j = 1; j <= m; ++j)
        {
            const auto g = (float) (0.5 * (1.0 + std::cos (pi * (double) j / (double) m)));
            for (auto& ch : set)
                ch[cap - m + j - 1] *= g;
        }
    }
    return truncated;
}

juce::Result irio::build (ir::ChannelSet set, double rate, const juce::String& name,
                          IrData& ir, const Reference& ref)
{
    if (set.empty() || set[0].empty())
        return fail (messages::noAudio);
    if (! rateInRange (rate))
        return fail (messages::badRate);

    if (set.size() > 2)
        set.resize (2);

    // Every channel as long as the first; nothing but finite samples.
    for (auto& ch : set)
    {
        ch.resize (set[0].size(), 0.0f);
        for (auto& v : ch)
            if (! std::isfinite (v))
                v = 0.0f;
    }

    const bool truncated = ir::trimAndCap (set, rate);

    const bool silent = set[0].empty()
                     || std::all_of (set.begin(), set.end(), [] (const std::vector<float>& ch)
                                     { return std::all_of (ch.begin(), ch.end(), [] (float v) { return v == 0.0f; }); });
    if (silent)
        return fail (messages::silent);

    const int numChannels = (int) set.size();
    const int length = (int) set[0].size();
    ir.buffer.setSize (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        std::copy (set[(size_t) c].begin(), set[(size_t) c].end(), ir.buffer.getWritePointer (c));

    ir.sampleRate = rate;
    ir.name = name;
    ir.truncated = truncated;

    std::vector<const float*> channels;
    for (int c = 0; c < numChannels; ++c)
        channels.push_back (ir.buffer.getReadPointer (c));
    const auto level = measureLevel (channels, length, rate, ref);
    ir.gainDb = level.gainDb;
    ir.lawDb = level.lawDb;
    return juce::Result::ok();
}

juce::Result irio::fromStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                               IrData& ir, const Reference& ref)
{
    if (stream == nullptr)
        return fail (messages::notAudio);
    std::vector<juce::int64> xmlChunks;
    if (! metadataChunksFit (*stream, xmlChunks))
        return fail (messages::readFailed);
    if (! stream->setPosition (0))
        return fail (messages::notAudio);
    if (! xmlChunks.empty())
        stream = std::make_unique<MaskedChunkIds> (std::move (stream), std::move (xmlChunks));

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return fail (messages::notAudio);

    const double rate = reader->sampleRate;
    if (! rateInRange (rate))
        return fail (messages::badRate);

    const auto n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) std::ceil (3.0 * rate));
    if (n <= 0 || reader->numChannels == 0)
        return fail (messages::noAudio);

    // The framework's readers divide by the frame size and read in frames of at most
    // 5760 bytes: a header with no whole byte per frame, or wider frames, would crash
    // or never finish.
    if (reader->numChannels > maxFileChannels || reader->bitsPerSample < 8 || reader->bitsPerSample > 64)
        return fail (messages::readFailed);

    const int keep = reader->numChannels <= 1 ? 1 : 2;
    juce::AudioBuffer<float> buffer (keep, n);
    buffer.clear();
    if (! reader->read (buffer.getArrayOfWritePointers(), keep, 0, n))
        return fail (messages::readFailed);

    ir::ChannelSet set ((size_t) keep);
    for (int c = 0; c < keep; ++c)
        set[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    buffer.setSize (0, 0);

    return build (std::move (set), rate, name, ir, ref);
}

juce::Result irio::fromFile (const juce::File& file, IrData& ir, const Reference& ref)
{
    if (! file.existsAsFile())
        return fail (messages::notAudio);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return fail (messages::notAudio);

    return fromStream (std::move (stream), file.getFileNameWithoutExtension(), ir, ref);
}
} // namespace rkamp
