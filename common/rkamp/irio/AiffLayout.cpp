#include "rkamp/irio/FileLayout.h"
#include "rkamp/irio/SampleFormats.h"

#include <algorithm>
#include <cmath>

namespace rkamp::irio
{
// AIFF and AIFC: the reader sees the header, "COMM", "SSND" and "FVER". A chunk other than
// the sound that runs past the end of the file ends the list, as in a WAV file, and where
// the reader stops walking the rest is still looked through for a second "COMM" or "SSND".
// The reader takes the number of frames from "COMM" and the start of the samples from the
// offset in "SSND", and reads on past the end of that chunk: it is shown no more frames than
// lie inside it.
//
// A writer that streams to a pipe leaves placeholders where it cannot go back (a FORM and
// sound length of 0 or past the end, a frame count of 0 or more than follow), and one that
// stopped names more frames than it wrote. The sound is then the whole frames that lie in
// the file, up to the chunks its writers appended (audioEnd), and the reader is shown
// the lengths and the frame count the file has. A sound length of 0 is a placeholder only
// where FORM's is one too, or ends with the sound's header, where no well-formed chunk comes
// right after it, and no format or sound chunk follows along the list; elsewhere the sound
// is empty.
juce::Result showAiffAudioOnly (FileView& view, SampleChunks& found)
{
    const auto total = view.getTotalLength();
    unsigned char b[30];
    if (! view.readAt (0, b, 12))
        return fail (irio::messages::notAudio);
    const auto form = (juce::int64) be32 (b + 4);
    const bool formPlaceholder = form == 0 || form > total - 8;
    const juce::int64 end = formPlaceholder ? total : 8 + form;
    if (formPlaceholder) // the reader takes the length as signed
        patchNumber (view, 4, (juce::uint64) std::min<juce::int64> (total - 8, 0x7fffffff), 4, true);

    bool version = false, format = false, audio = false, cut = false, stopped = false;
    juce::int64 frameBytes = 0, framesNamed = 0, soundBytes = 0; // from "COMM"; what "SSND" holds
    double rate = 0.0;
    juce::int64 pos = 12;
    for (int chunks = 0; pos < end && view.readAt (pos, b, 8); )
    {
        if (++chunks > maxChunks)
            return fail (irio::messages::readFailed);
        const auto declared = (juce::int64) be32 (b + 4);
        const auto room = total - pos - 8;
        const bool past = declared > room;
        const bool sound = isId (b, "SSND");
        // The sound's length past the end, or a placeholder 0: the sound is the rest of the file
        // up to the chunks its writers appended. (Unless a well-formed chunk comes right after it, or
        // a chunk of the format or the sound further along the list: then it is empty.)
        const bool soundToEnd = sound && ! stopped
                             && (past
                                 || (declared == 0 && (formPlaceholder || end <= pos + 8)
                                     && ! wellFormedChunkAt (view, pos + 8, true)
                                     && ! chunkFollows (view, pos + 8, std::min (end, total), true, "SSND", "COMM")));
        auto chunkEnd = pos + 8 + declared;
        if (soundToEnd && ! audio)
        {
            // The file ends with the sound for the reader too. What it may read lies after the
            // offset and block size and as far again as the offset says.
            unsigned char offset[4] {};
            view.readAt (pos + 8, offset, 4);
            const auto read = format && rateInRange (rate) && (be32 (offset) & 0x80000000u) == 0
                                ? 8 + (juce::int64) be32 (offset) + ((juce::int64) std::ceil (3.0 * rate) + 1) * frameBytes
                                : 0;
            chunkEnd = audioEnd (view, pos + 8, read, true);
            view.endAt (chunkEnd);
        }
        // The format cut short or too short for the fields the reader reads from it (it would
        // read them from the next chunk's header), or the format or the sound named twice (the
        // reader would take the last, or the first where it stopped walking).
        if ((isId (b, "COMM") && (format || (! stopped && (past || declared < 18)))) || (sound && audio))
            return fail (irio::messages::readFailed);
        if (past && ! soundToEnd)
        {
            if (! stopped)
                hideChunk (view, pos);
            cut = ! stopped;
            break;
        }
        if (stopped)
            ; // only looked through
        else if (isId (b, "FVER") && declared >= 4) // a shorter one holds no version: it is hidden
        {
            version = true;
            unsigned char v[4] {};
            view.readAt (pos + 8, v, 4);
            stopped = be32 (v) != 0 && be32 (v) != 0xa2805140u; // as the reader does
        }
        else if (isId (b, "COMM"))
        {
            // The reader stops at a rate it does not take. The sample formats it lacks are the
            // loader's own to read or name (SampleFormats.h).
            format = view.readAt (pos + 8, b + 8, 22) || (chunkEnd <= pos + 26 && view.readAt (pos + 8, b + 8, 18));
            const int e0 = b[16], e1 = b[17];
            if (! format || (e0 & 0x80) != 0 || e0 <= 0x3f || e0 > 0x40 || (e0 == 0x40 && e1 > 0x1c))
            {
                format = false;
                break;
            }
            found.formatAt = pos + 8;
            found.formatLength = chunkEnd - pos - 8;
            const int channels = b[8] << 8 | b[9], bits = b[14] << 8 | b[15];
            frameBytes = (juce::int64) channels * aiffSamples (chunkEnd > pos + 26 ? b + 26 : nullptr).bytes (bits);
            framesNamed = (juce::int64) be32 (b + 10);
            rate = aiffRate (b + 8);
        }
        else if (sound)
        {
            audio = true;
            found.dataAt = pos + 8;
            found.dataLength = chunkEnd - pos - 8;
            // An empty sound has no offset and block size to read.
            unsigned char offset[4];
            if (chunkEnd > pos + 8 && (chunkEnd < pos + 16 || ! view.readAt (pos + 8, offset, 4) || (be32 (offset) & 0x80000000u) != 0))
                return fail (irio::messages::readFailed);
            soundBytes = chunkEnd > pos + 8 ? chunkEnd - pos - 16 - (juce::int64) be32 (offset) : 0;
            if (soundToEnd)
                patchNumber (view, pos + 4, (juce::uint64) std::min<juce::int64> (found.dataLength, 0xffffffff), 4, true);
        }
        else
        {
            hideChunk (view, pos);
            stopped = (version && audio && format) || pos + 8 >= total; // as the reader does
        }
        pos = chunkEnd + (chunkEnd & 1);
    }
    if (format && audio)
    {
        // The reader takes the frame count as signed.
        const auto present = std::min<juce::int64> (frameBytes > 0 ? std::max<juce::int64> (0, soundBytes) / frameBytes : 0, 0x7fffffff);
        if (framesNamed == 0 || framesNamed > present)
            patchNumber (view, found.formatAt + 2, (juce::uint64) present, 4, true);
    }
    return afterChunks (format, audio, cut);
}
} // namespace rkamp::irio
