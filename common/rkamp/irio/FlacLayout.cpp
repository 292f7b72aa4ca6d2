#include "rkamp/irio/FileLayout.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>

namespace rkamp::irio
{
namespace
{
// Decodes a FLAC stream through libFLAC from the start, read as the framework's FLAC reader
// has it read, until "wanted" samples or the end: the samples of the frames that decode, of
// the first "keep" channels, as the framework's reader gives them (the code left-justified in
// an int, times the single-precision 1 / 0x7fffffff).
class FlacDecode
{
public:
    static void samples (FileView& view, juce::uint64 wanted, int bits, ir::ChannelSet& set)
    {
        FlacDecode d { view, wanted, 32 - bits, set };
        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return;
        view.setPosition (0);
        if (FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, eof, write, metadata, error, &d)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
        FLAC__stream_decoder_delete (decoder);
    }

private:
    FlacDecode (FileView& v, juce::uint64 w, int s, ir::ChannelSet& out) : view (v), wanted (w), shift (s), set (out) {}

    static FileView& in (void* c) { return static_cast<FlacDecode*> (c)->view; }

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
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* c)
    {
        auto& self = *static_cast<FlacDecode*> (c);
        const auto n = (size_t) std::min<juce::uint64> (frame->header.blocksize, self.wanted - self.count);
        const auto channels = std::max (1u, frame->header.channels);
        for (size_t ch = 0; ch < self.set.size(); ++ch)
        {
            // A frame of fewer channels than the stream repeats its last one.
            const auto* src = buffer[std::min<size_t> (ch, channels - 1)];
            auto& dest = self.set[ch];
            for (size_t i = 0; i < n; ++i)
                dest.push_back ((float) (juce::int32) ((juce::uint32) src[i] << self.shift) * (1.0f / (float) 0x7fffffff));
        }
        self.count += n;
        return self.count >= self.wanted ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FileView& view;
    const juce::uint64 wanted;
    const int shift;
    ir::ChannelSet& set;
    juce::uint64 count = 0;
};
} // namespace

// FLAC: "fLaC", after at most one ID3v2 tag, and the STREAMINFO block first. The decoder
// sees every later block as padding, which it passes over by its length whatever it was
// (it would read a seek table or a second STREAMINFO, and stop at an application block
// shorter than its id), and no more of the audio than the samples kept can fill. The
// samples are those of the frames that decode, as far as the loader keeps them: a stream
// cut short (a writer that stopped) loads the frames before the cut, not silence after
// them up to STREAMINFO's length, and one whose STREAMINFO gives no length is not decoded
// past them.
juce::Result readFlac (FileView& view, ir::ChannelSet& set, double& rate)
{
    const auto blockLength = [] (const unsigned char* h) { return (juce::int64) ((juce::uint32) h[1] << 16 | (juce::uint32) h[2] << 8 | h[3]); };
    const auto fileLength = view.getTotalLength();
    unsigned char h[10], si[18];
    juce::int64 pos = 0;
    // libFLAC passes over one ID3v2 tag (a 10-byte header whose last four bytes give the
    // size of the rest, seven bits a byte) if "fLaC" follows it at once; a second tag, or
    // anything else before "fLaC", it does not take.
    if (view.readAt (0, h, 10) && std::memcmp (h, "ID3", 3) == 0)
        pos = 10 + (h[6] & 0x7f) * 2097152 + (h[7] & 0x7f) * 16384 + (h[8] & 0x7f) * 128 + (h[9] & 0x7f);
    if (! view.readAt (pos, h, 4) || ! isId (h, "fLaC"))
        return fail (irio::messages::notAudio);
    pos += 4;
    if (! view.readAt (pos, h, 4) || (h[0] & 0x7f) != 0 || blockLength (h) < 34 || ! view.readAt (pos + 4, si, 18))
        return fail (irio::messages::notAudio);

    const auto streamRate = (juce::uint32) si[10] << 12 | (juce::uint32) si[11] << 4 | (juce::uint32) si[12] >> 4;
    const auto channels = ((si[12] >> 1) & 7u) + 1;
    const auto bits = (int) (((si[12] & 1u) << 4 | (juce::uint32) si[13] >> 4) + 1);
    const auto total = (juce::uint64) (si[13] & 0x0f) << 32 | be32 (si + 14);
    if (streamRate == 0)
        return fail (irio::messages::notAudio);
    if (! rateInRange (streamRate))
        return fail (irio::messages::badRate);

    // h is the header of the block at pos; the next one follows its body.
    for (int blocks = 1; (h[0] & 0x80) == 0; ++blocks)
    {
        pos += 4 + blockLength (h);
        if (blocks >= maxChunks || ! view.readAt (pos, h, 4))
            return fail (irio::messages::readFailed);
        const char padding = (char) ((h[0] & 0x80) | 1);
        view.patch (pos, &padding, 1);
    }
    const auto audioStart = pos + 4 + blockLength (h);
    if (audioStart > fileLength)
        return fail (irio::messages::readFailed);
    if (audioStart == fileLength)
        return fail (irio::messages::noAudio);

    // No frame holds more than 33 bits a sample a channel and a few bytes a subframe
    // and frame, and frames have at least 16 samples but the last.
    const auto kept = (juce::uint64) std::ceil (3.0 * streamRate);
    const auto wanted = std::min (total > 0 ? total : kept, kept);
    view.endAt (audioStart + (juce::int64) ((wanted + 65536) * (5u * channels + 4u)) + 65536);

    // Samples of 8 bits and more, as from WAV and AIFF files.
    if (bits < 8)
        return fail (irio::messages::readFailed);
    set.assign (channels <= 1 ? 1 : 2, {});
    for (auto& ch : set)
        ch.reserve ((size_t) wanted);
    FlacDecode::samples (view, wanted, bits, set);
    if (set[0].empty())
        return fail (irio::messages::noAudio);
    rate = streamRate;
    return juce::Result::ok();
}
} // namespace rkamp::irio
