#include "rkamp/irio/FileLayout.h"

namespace rkamp::irio
{
// AIFF and AIFC: the reader sees the header, "COMM", "SSND" and "FVER". A chunk that
// runs past the end of the file ends the list, as in a WAV file, and where the reader
// stops walking the rest is still looked through for a second "COMM" or "SSND". The reader
// takes the number of frames from "COMM" and the start of the samples from the offset in
// "SSND", and reads on past the end of that chunk: the frames must lie inside it.
juce::Result showAiffAudioOnly (FileView& view, SampleChunks& found)
{
    const auto total = view.getTotalLength();
    unsigned char b[30];
    if (! view.readAt (0, b, 12))
        return fail (irio::messages::notAudio);
    const juce::int64 end = 8 + (juce::int64) (juce::int32) be32 (b + 4);
    bool version = false, format = false, audio = false, cut = false, stopped = false;
    juce::int64 framesBytes = 0, soundBytes = 0; // what "COMM" names, what "SSND" holds
    juce::int64 pos = 12;
    for (int chunks = 0; pos < end && view.readAt (pos, b, 8); )
    {
        if (++chunks > maxChunks)
            return fail (irio::messages::readFailed);
        const auto chunkEnd = pos + 8 + (juce::int64) be32 (b + 4);
        const bool past = chunkEnd > total;
        // The format or the audio cut short, or named twice (the reader would take the last,
        // or the first where it stopped walking).
        if ((isId (b, "COMM") && (format || (past && ! stopped))) || (isId (b, "SSND") && (audio || (past && ! stopped))))
            return fail (irio::messages::readFailed);
        if (past)
        {
            if (! stopped)
                hideChunk (view, pos);
            cut = ! stopped;
            break;
        }
        if (stopped)
            ; // only looked through
        else if (isId (b, "FVER"))
        {
            version = true;
            unsigned char v[4] {};
            view.readAt (pos + 8, v, 4);
            stopped = be32 (v) != 0 && be32 (v) != 0xa2805140u; // as the reader does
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
            // The 64-bit float and companded kinds are the loader's own to read or name.
            if (chunkEnd > pos + 26
                && ! (isId (b + 26, "NONE") || isId (b + 26, "twos") || isId (b + 26, "sowt") || isId (b + 26, "fl32") || isId (b + 26, "FL32")
                      || isId (b + 26, "fl64") || isId (b + 26, "FL64") || isId (b + 26, "alaw") || isId (b + 26, "ALAW")
                      || isId (b + 26, "ulaw") || isId (b + 26, "ULAW")))
            {
                format = false;
                break;
            }
            found.formatAt = pos + 8;
            found.formatLength = chunkEnd - pos - 8;
            // A-law and mu-law samples take a byte each, whatever size they decode to.
            const bool companded = chunkEnd > pos + 26 && (isId (b + 26, "alaw") || isId (b + 26, "ALAW") || isId (b + 26, "ulaw") || isId (b + 26, "ULAW"));
            const int channels = b[8] << 8 | b[9], bits = b[14] << 8 | b[15];
            framesBytes = (juce::int64) be32 (b + 10) * channels * (companded ? 1 : (bits + 7) / 8);
        }
        else if (isId (b, "SSND"))
        {
            audio = true;
            found.dataAt = pos + 8;
            found.dataLength = chunkEnd - pos - 8;
            unsigned char offset[4];
            if (chunkEnd < pos + 16 || ! view.readAt (pos + 8, offset, 4) || (be32 (offset) & 0x80000000u) != 0)
                return fail (irio::messages::readFailed);
            soundBytes = chunkEnd - pos - 16 - (juce::int64) be32 (offset);
        }
        else
        {
            hideChunk (view, pos);
            stopped = (version && audio && format) || pos + 8 >= total; // as the reader does
        }
        pos = chunkEnd + (chunkEnd & 1);
    }
    if (format && audio && framesBytes > soundBytes)
        return fail (irio::messages::readFailed);
    return afterChunks (format, audio, cut);
}
} // namespace rkamp::irio
