#include "rkamp/irio/FileLayout.h"

#include <algorithm>
#include <cmath>

namespace rkamp::irio
{
// The framework's readers turn every metadata chunk they know into metadata, looping
// as many times as a chunk claims. Only the header, "ds64", "fmt " and "data" are left
// for the WAV reader to see; the chunk list is walked as that reader walks it. A chunk
// other than the audio that runs past the end of the file ends the list (a writer cut it
// short); if it is the format, or the format or the audio comes twice, the file is damaged.
//
// A writer that streams to a pipe cannot go back to fill in the lengths: it leaves a
// placeholder (all ones, some large number, or 0), and one that stopped (a crash, a full
// disk, a recording interrupted) names more audio than follows. The audio is then the whole
// frames that lie in the file, up to the chunks its writers appended (audioEnd): the
// audio's length and a RIFF length of 0 are shown to the reader as the file has them. An
// audio length of 0 is a placeholder only where the file's length is one too, or ends with
// the audio's header, where no well-formed chunk comes right after it, and no format or audio
// chunk follows along the list: elsewhere it is an empty chunk, and what follows it other
// chunks (RF64: see sentToZero). Every length is compared with what is left of the file before it is added to
// anything.
namespace
{
// The most bytes of audio the loader reads after the format found: three seconds of its
// frames and one more, however the frame's size is reckoned; 0 with no format or a rate it
// refuses.
juce::int64 bytesRead (FileView& view, const SampleChunks& found)
{
    unsigned char f[16];
    if (found.formatAt < 0 || found.formatLength < 16 || ! view.readAt (found.formatAt, f, 16))
        return 0;
    const auto rate = (double) (juce::int32) le32 (f + 4);
    if (! rateInRange (rate))
        return 0;
    const juce::int64 channels = f[2] | f[3] << 8, align = f[12] | f[13] << 8, bits = f[14] | f[15] << 8;
    const auto frame = std::max ({ align, channels * ((bits + 7) / 8), (juce::int64) le32 (f + 8) / (juce::int64) rate });
    return ((juce::int64) std::ceil (3.0 * rate) + 1) * frame;
}
} // namespace

juce::Result showWavAudioOnly (FileView& view, bool rf64, SampleChunks& found)
{
    const auto total = view.getTotalLength();
    const auto left = [total] (juce::int64 at) { return (juce::uint64) std::max<juce::int64> (0, total - at); };
    unsigned char b[36];
    if (! view.readAt (0, b, 12))
        return fail (irio::messages::notAudio);
    juce::uint64 end = 0, dsData = 0; // where the list ends; the audio's length in "ds64"
    bool open = false;                // the file's length is a placeholder
    juce::int64 pos = 12;
    if (rf64)
    {
        // An RF64 file gives the file's and the data chunk's lengths in its "ds64" chunk, where
        // a writer to a pipe leaves 0s.
        if (! view.readAt (12, b, 36) || ! isId (b, "ds64") || le32 (b + 4) < 28)
            return fail (irio::messages::notAudio);
        const auto dsLength = le32 (b + 4);
        const auto riff = le64 (b + 8);
        dsData = le64 (b + 16);
        open = riff == 0 || riff > left (8);
        end = open ? (juce::uint64) total : riff + 8;
        if (open)
            patchNumber (view, 20, (juce::uint64) total - 8, 8, false);
        pos = 20 + (juce::int64) dsLength + (dsLength & 1);
    }
    else
    {
        const auto riff = (juce::uint64) le32 (b + 4);
        open = riff == 0 || riff > left (8);
        end = open ? (juce::uint64) total : riff + 8;
        if (riff == 0)
            patchNumber (view, 4, std::min<juce::uint64> (left (8), 0xffffffffu), 4, false);
    }

    // Where the reader stops walking, the rest of the list is still looked through for a
    // second format or audio chunk: the reader took the first, and which one holds the audio
    // is not known.
    bool format = false, audio = false, cut = false, stopped = false;
    for (int chunks = 0; (juce::uint64) pos < end && view.readAt (pos, b, 8); )
    {
        if (++chunks > maxChunks)
            return fail (irio::messages::readFailed);
        const bool isData = isId (b, "data");
        const auto length = (juce::uint64) le32 (b + 4);
        const auto claimed = rf64 && isData && dsData > 0 ? dsData : length;
        const auto room = left (pos + 8);
        // In RF64 the audio's own length all ones sends the reader to "ds64": a 0 there names
        // no length, as 0 does in the chunk itself.
        const bool sentToZero = rf64 && isData && dsData == 0 && length == 0xffffffff;
        const bool zero = isData && (claimed == 0 || sentToZero);
        // An audio length of 0 is a placeholder for the rest of the file where the file's length
        // is one too or ends with the audio's header (where RF64 sends the reader to "ds64",
        // wherever the file ends), unless the chunk shows itself empty: a well-formed chunk
        // right after it, or a chunk of the format or the audio further along the list.
        const bool placeholder = zero && (open || end <= (juce::uint64) pos + 8 || sentToZero)
                              && ! wellFormedChunkAt (view, pos + 8, false)
                              && ! chunkFollows (view, pos + 8, (juce::int64) std::min<juce::uint64> (end, (juce::uint64) total), false, "data", "fmt ");
        const bool past = ! zero && claimed > room; // a missing pad byte at the end is no loss
        // The audio's length past the end, or a placeholder: the audio is the rest of the file,
        // up to the chunks its writers appended.
        const bool toEnd = isData && (past || placeholder);
        auto span = zero ? 0 : claimed;
        if (toEnd && ! stopped && ! audio)
        {
            // The file ends with the audio for the reader too.
            const auto stop = audioEnd (view, pos + 8, bytesRead (view, found), false);
            view.endAt (stop);
            span = (juce::uint64) (stop - pos - 8);
        }
        if (isId (b, "fmt ") || isData)
        {
            auto& seen = isData ? audio : format;
            // In RF64 the audio's own length field is all ones or agrees with "ds64".
            const bool unsure = rf64 && isData && claimed != length && length != 0xffffffff && length != (claimed & 0xffffffff);
            if (seen || (! stopped && ((past && ! isData) || unsure)))
                return fail (irio::messages::readFailed);
            seen = ! stopped;
            if (stopped)
                ; // only looked through
            else if (! isData)
            {
                found.formatAt = pos + 8;
                found.formatLength = (juce::int64) length;
            }
            else
            {
                found.dataAt = pos + 8;
                found.dataLength = (juce::int64) span;
                if (rf64 && span != dsData)
                    patchNumber (view, 28, span, 8, false);
                else if (! rf64 && span != length)
                    patchNumber (view, pos + 4, std::min<juce::uint64> (span, 0xffffffffu), 4, false);
            }
        }
        else if (! stopped)
        {
            const bool parsed = isId (b, "bext") || isId (b, "smpl") || isId (b, "inst") || isId (b, "INST") || isId (b, "cue ")
                             || isId (b, "axml") || isId (b, "iXML") || isId (b, "LIST") || isId (b, "acid") || isId (b, "Trkn");
            if (length > 0)
                hideChunk (view, pos);
            else if (! parsed)
                stopped = true; // the reader stops at an empty chunk it does not know
            cut = past;
        }
        if (past)
            break;
        pos += 8 + (juce::int64) span + (juce::int64) (span & 1);
    }
    return afterChunks (format, audio, cut);
}
} // namespace rkamp::irio
