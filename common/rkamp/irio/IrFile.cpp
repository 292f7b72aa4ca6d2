#include "rkamp/irio/Irio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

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

    // A chunk list longer than this is not an audio file anyone made.
    constexpr int maxChunks = 1024;

    // A stream over another that reads through a buffer, knows its length without asking
    // the file again, shows some bytes changed, and may end before its source does.
    class FileView : public juce::InputStream
    {
    public:
        explicit FileView (std::unique_ptr<juce::InputStream> s)
            : source (std::move (s)), length (std::max<juce::int64> (0, source->getTotalLength())), end (length) {}

        juce::int64 getTotalLength() override { return end; }
        bool isExhausted() override { return position >= end; }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 p) override
        {
            position = juce::jlimit<juce::int64> (0, end, p);
            return true;
        }

        int read (void* dest, int bytes) override
        {
            const auto want = (int) std::min<juce::int64> (std::max (0, bytes), end - position);
            if (want <= 0)
                return 0;
            auto* out = static_cast<char*> (dest);
            int got = 0;
            if (want >= bufferSize)
            {
                if (source->setPosition (position))
                    got = std::max (0, source->read (out, want));
            }
            else
                while (got < want)
                {
                    const auto at = position + got;
                    if ((at < bufferStart || at >= bufferStart + filled) && ! fill (at))
                        break;
                    const auto n = std::min (want - got, (int) (bufferStart + filled - at));
                    std::memcpy (out + got, buffer.data() + (at - bufferStart), (size_t) n);
                    got += n;
                }

            for (auto p = firstPatchFrom (position); p != patches.end() && p->first < position + got; ++p)
                out[p->first - position] = p->second;
            position += got;
            // The source ended sooner than its length said (the file was cut short meanwhile):
            // so does the view, or a reader waiting for the end would wait for ever.
            if (got < want)
                length = end = position;
            return got;
        }

        // Reads n bytes at an offset; false when the stream holds fewer.
        bool readAt (juce::int64 at, void* dest, int n)
        {
            setPosition (at);
            return at >= 0 && read (dest, n) == n;
        }

        // From now on the bytes at "at" read as "bytes".
        void patch (juce::int64 at, const char* bytes, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                auto it = firstPatchFrom (at + i);
                if (it != patches.end() && it->first == at + i)
                    it->second = bytes[i];
                else
                    patches.emplace (it, at + i, bytes[i]);
            }
        }

        // Ends the stream at the given offset, or where the source ends if that is sooner.
        void endAt (juce::int64 at) { end = juce::jlimit<juce::int64> (0, length, at); }

    private:
        static constexpr int bufferSize = 16384;

        std::vector<std::pair<juce::int64, char>>::iterator firstPatchFrom (juce::int64 at)
        {
            return std::lower_bound (patches.begin(), patches.end(), at, [] (const auto& p, juce::int64 x) { return p.first < x; });
        }

        bool fill (juce::int64 at)
        {
            filled = 0;
            bufferStart = at;
            if (! source->setPosition (at))
                return false;
            filled = std::max (0, source->read (buffer.data(), (int) std::min<juce::int64> (bufferSize, length - at)));
            return filled > 0;
        }

        std::unique_ptr<juce::InputStream> source;
        juce::int64 length;
        juce::int64 end, position = 0;
        std::vector<char> buffer = std::vector<char> (bufferSize);
        juce::int64 bufferStart = 0;
        int filled = 0;
        std::vector<std::pair<juce::int64, char>> patches; // by offset
    };

    juce::uint32 le32 (const unsigned char* b) { return (juce::uint32) b[0] | (juce::uint32) b[1] << 8 | (juce::uint32) b[2] << 16 | (juce::uint32) b[3] << 24; }
    juce::uint32 be32 (const unsigned char* b) { return (juce::uint32) b[3] | (juce::uint32) b[2] << 8 | (juce::uint32) b[1] << 16 | (juce::uint32) b[0] << 24; }
    bool isId (const unsigned char* b, const char* id) { return std::memcmp (b, id, 4) == 0; }

    // Where a chunk's header is, the reader finds an id it skips without reading.
    void hideChunk (FileView& view, juce::int64 at) { view.patch (at, "JUNK", 4); }

    // The framework's readers turn every metadata chunk they know into metadata, looping
    // as many times as a chunk claims. Only the header, "ds64", "fmt " and "data" are left
    // for the WAV reader to see; the chunk list is walked as that reader walks it.
    juce::Result showWavAudioOnly (FileView& view, bool rf64)
    {
        const auto total = view.getTotalLength();
        unsigned char b[36];
        if (! view.readAt (0, b, 12))
            return fail (irio::messages::notAudio);
        juce::uint64 end = (juce::uint64) le32 (b + 4) + 8;
        juce::int64 pos = 12, dataLength = 0;
        if (rf64)
        {
            // An RF64 file gives the file's and the data chunk's lengths in its "ds64" chunk.
            if (! view.readAt (12, b, 36) || ! isId (b, "ds64") || le32 (b + 4) < 28)
                return fail (irio::messages::notAudio);
            const auto dsLength = le32 (b + 4);
            end = ((juce::uint64) le32 (b + 8) | (juce::uint64) le32 (b + 12) << 32) + 8;
            dataLength = (juce::int64) ((juce::uint64) le32 (b + 16) | (juce::uint64) le32 (b + 20) << 32);
            pos = 20 + (juce::int64) dsLength + (dsLength & 1);
        }

        bool format = false, audio = false;
        for (int chunks = 0; (juce::uint64) pos < end && view.readAt (pos, b, 8); )
        {
            if (++chunks > maxChunks)
                return fail (irio::messages::readFailed);
            const auto length = (juce::int64) le32 (b + 4);
            const auto span = rf64 && isId (b, "data") && dataLength > 0 ? dataLength : length;
            if (isId (b, "fmt "))
                format = true;
            else if (isId (b, "data"))
                audio = true;
            else
            {
                const bool parsed = isId (b, "bext") || isId (b, "smpl") || isId (b, "inst") || isId (b, "INST") || isId (b, "cue ")
                                 || isId (b, "axml") || isId (b, "iXML") || isId (b, "LIST") || isId (b, "acid") || isId (b, "Trkn");
                // Kept from when such chunks were read: one that runs past the end is damage.
                if (parsed && pos + 8 + length > total)
                    return fail (irio::messages::readFailed);
                if (length > 0)
                    hideChunk (view, pos);
                else if (! parsed)
                    break; // the reader stops at an empty chunk it does not know
            }
            if (span > total)
                break;
            pos += 8 + span + (span & 1);
        }
        if (! format)
            return fail (irio::messages::notAudio);
        return audio ? juce::Result::ok() : fail (irio::messages::noAudio);
    }

    // The same for AIFF and AIFC: the reader sees the header, "COMM", "SSND" and "FVER".
    juce::Result showAiffAudioOnly (FileView& view)
    {
        const auto total = view.getTotalLength();
        unsigned char b[30];
        if (! view.readAt (0, b, 12))
            return fail (irio::messages::notAudio);
        const juce::int64 end = 8 + (juce::int64) (juce::int32) be32 (b + 4);
        bool version = false, format = false, audio = false;
        juce::int64 pos = 12;
        for (int chunks = 0; pos < end && view.readAt (pos, b, 8); )
        {
            if (++chunks > maxChunks)
                return fail (irio::messages::readFailed);
            const auto chunkEnd = pos + 8 + (juce::int64) be32 (b + 4);
            if (isId (b, "FVER"))
            {
                version = true;
                unsigned char v[4] {};
                view.readAt (pos + 8, v, 4);
                if (be32 (v) != 0 && be32 (v) != 0xa2805140u)
                    break; // as the reader does
            }
            else if (isId (b, "COMM"))
            {
                // The reader stops at a rate or a compression it does not take.
                format = view.readAt (pos + 8, b + 8, 22) || (chunkEnd <= pos + 26 && view.readAt (pos + 8, b + 8, 18));
                const int e0 = b[16], e1 = b[17];
                if (! format || (e0 & 0x80) != 0 || e0 <= 0x3f || e0 > 0x40 || (e0 == 0x40 && e1 > 0x1c))
                {
                    format = false;
                    break;
                }
                if (chunkEnd > pos + 26
                    && ! (isId (b + 26, "NONE") || isId (b + 26, "twos") || isId (b + 26, "sowt") || isId (b + 26, "fl32") || isId (b + 26, "FL32")))
                {
                    format = false;
                    break;
                }
            }
            else if (isId (b, "SSND"))
                audio = true;
            else
            {
                if (isId (b, "INST") && chunkEnd > total)
                    return fail (irio::messages::readFailed);
                hideChunk (view, pos);
                if ((version && audio && format) || pos + 8 >= total)
                    break; // as the reader does
            }
            pos = chunkEnd + (chunkEnd & 1);
        }
        if (! format)
            return fail (irio::messages::notAudio);
        return audio ? juce::Result::ok() : fail (irio::messages::noAudio);
    }

    // Counts a FLAC stream's samples by decoding it through libFLAC from the start, read
    // as the framework's FLAC reader has it read, until "wanted" samples or the end.
    class FlacCount
    {
    public:
        static juce::uint64 samples (FileView& view, juce::uint64 wanted)
        {
            FlacCount c { view, wanted };
            auto* decoder = FLAC__stream_decoder_new();
            if (decoder == nullptr)
                return 0;
            view.setPosition (0);
            if (FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, eof, write, metadata, error, &c)
                == FLAC__STREAM_DECODER_INIT_STATUS_OK)
                FLAC__stream_decoder_process_until_end_of_stream (decoder);
            FLAC__stream_decoder_delete (decoder);
            return c.count;
        }

    private:
        FlacCount (FileView& v, juce::uint64 w) : view (v), wanted (w) {}

        static FileView& in (void* c) { return static_cast<FlacCount*> (c)->view; }

        static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* c)
        {
            *bytes = (size_t) in (c).read (buffer, (int) std::min<size_t> (*bytes, 1u << 20));
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }
        static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 at, void* c)
        {
            in (c).setPosition ((juce::int64) at);
            return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
        }
        static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* at, void* c)
        {
            *at = (FLAC__uint64) in (c).getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }
        static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* n, void* c)
        {
            *n = (FLAC__uint64) in (c).getTotalLength();
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }
        static FLAC__bool eof (const FLAC__StreamDecoder*, void* c) { return in (c).isExhausted(); }
        static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* c)
        {
            auto& self = *static_cast<FlacCount*> (c);
            self.count += frame->header.blocksize;
            return self.count >= self.wanted ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        FileView& view;
        const juce::uint64 wanted;
        juce::uint64 count = 0;
    };

    // FLAC: after any ID3v2 tags, "fLaC" and the STREAMINFO block first. The decoder sees no
    // other block it would read (a later STREAMINFO, a SEEKTABLE) and no more of the audio
    // than the samples kept can fill. A stream whose STREAMINFO gives no length is counted
    // here only as far as those samples, and shown with that length: the framework's
    // reader would otherwise decode all of it.
    juce::Result showFlacAudioOnly (FileView& view)
    {
        const auto blockLength = [] (const unsigned char* h) { return (juce::int64) ((juce::uint32) h[1] << 16 | (juce::uint32) h[2] << 8 | h[3]); };
        unsigned char h[10], si[18];
        juce::int64 pos = 0;
        int blocks = 0;
        for (; view.readAt (pos, h, 10) && std::memcmp (h, "ID3", 3) == 0; pos += 10 + (h[6] & 0x7f) * 2097152 + (h[7] & 0x7f) * 16384 + (h[8] & 0x7f) * 128 + (h[9] & 0x7f))
            if (++blocks > maxChunks)
                return fail (irio::messages::readFailed);
        if (! view.readAt (pos, h, 4) || ! isId (h, "fLaC"))
            return fail (irio::messages::notAudio);
        pos += 4;
        if (! view.readAt (pos, h, 4) || (h[0] & 0x7f) != 0 || ! view.readAt (pos + 4, si, 18))
            return fail (irio::messages::notAudio);

        const auto info = pos + 4;
        const auto rate = (juce::uint32) si[10] << 12 | (juce::uint32) si[11] << 4 | (juce::uint32) si[12] >> 4;
        const auto channels = ((si[12] >> 1) & 7u) + 1;
        auto total = (juce::uint64) (si[13] & 0x0f) << 32 | be32 (si + 14);
        if (rate == 0)
            return fail (irio::messages::notAudio);
        if (! rateInRange (rate))
            return fail (irio::messages::badRate);

        while ((h[0] & 0x80) == 0)
        {
            if (! view.readAt (pos + 4 + blockLength (h), h, 4))
                break;
            pos += 4 + blockLength (h);
            if (++blocks > maxChunks)
                return fail (irio::messages::readFailed);
            if ((h[0] & 0x7f) == 0 || (h[0] & 0x7f) == 3)
            {
                const char padding = (char) ((h[0] & 0x80) | 1);
                view.patch (pos, &padding, 1);
            }
        }
        const auto audioStart = pos + 4 + blockLength (h);

        // No frame holds more than 33 bits a sample a channel and a few bytes a subframe
        // and frame, and frames have at least 16 samples but the last.
        const auto kept = (juce::uint64) std::ceil (3.0 * rate);
        const auto needed = std::min (total > 0 ? total : kept, kept) + 65536;
        view.endAt (audioStart + (juce::int64) (needed * (5u * channels + 4u)) + 65536);

        if (total == 0)
        {
            total = FlacCount::samples (view, kept);
            if (total == 0)
                return fail (irio::messages::noAudio);
            const char length[5] = { (char) ((si[13] & 0xf0) | (total >> 32)), (char) (total >> 24), (char) (total >> 16),
                                     (char) (total >> 8), (char) total };
            view.patch (info + 13, length, 5);
        }
        return juce::Result::ok();
    }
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

    // The file is read by the one reader its first bytes name, which sees only the chunks
    // or blocks that audio needs.
    auto view = std::make_unique<FileView> (std::move (stream));
    unsigned char head[12] {};
    view->readAt (0, head, 12);
    std::unique_ptr<juce::AudioFormat> format;
    juce::Result shown = fail (messages::notAudio);
    if ((isId (head, "RIFF") || isId (head, "RF64")) && isId (head + 8, "WAVE"))
    {
        format = std::make_unique<juce::WavAudioFormat>();
        shown = showWavAudioOnly (*view, isId (head, "RF64"));
    }
    else if (isId (head, "FORM") && (isId (head + 8, "AIFF") || isId (head + 8, "AIFC")))
    {
        format = std::make_unique<juce::AiffAudioFormat>();
        shown = showAiffAudioOnly (*view);
    }
    else
    {
        format = std::make_unique<juce::FlacAudioFormat>();
        shown = showFlacAudioOnly (*view);
    }
    if (shown.failed())
        return shown;
    view->setPosition (0);

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (view.release(), true));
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
