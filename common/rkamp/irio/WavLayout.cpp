#include "rkamp/irio/FileLayout.h"

namespace rkamp::irio
{
// The framework's readers turn every metadata chunk they know into metadata, looping
// as many times as a chunk claims. Only the header, "ds64", "fmt " and "data" are left
// for the WAV reader to see; the chunk list is walked as that reader walks it. A chunk
// that runs past the end of the file ends the list (a writer cut it short); if it is the
// format or the audio, or either comes twice, the file is damaged.
juce::Result showWavAudioOnly (FileView& view, bool rf64, SampleChunks& found)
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

    // Where the reader stops walking, the rest of the list is still looked through for a
    // second format or audio chunk: the reader took the first, and which one holds the audio
    // is not known.
    bool format = false, audio = false, cut = false, stopped = false;
    for (int chunks = 0; (juce::uint64) pos < end && view.readAt (pos, b, 8); )
    {
        if (++chunks > maxChunks)
            return fail (irio::messages::readFailed);
        const auto length = (juce::int64) le32 (b + 4);
        const auto span = rf64 && isId (b, "data") && dataLength > 0 ? dataLength : length;
        const bool past = pos + 8 + span > total; // a missing pad byte at the end is no loss
        if (isId (b, "fmt ") || isId (b, "data"))
        {
            auto& seen = isId (b, "fmt ") ? format : audio;
            // In RF64 the audio's own length field is all ones or agrees with "ds64".
            const bool unsure = span != length && length != 0xffffffff && length != (span & 0xffffffff);
            if (seen || (! stopped && (past || unsure)))
                return fail (irio::messages::readFailed);
            seen = ! stopped;
            if (stopped)
                ; // only looked through
            else if (isId (b, "fmt "))
            {
                found.formatAt = pos + 8;
                found.formatLength = length;
            }
            else
            {
                found.dataAt = pos + 8;
                found.dataLength = span;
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
        pos += 8 + span + (span & 1);
    }
    return afterChunks (format, audio, cut);
}
} // namespace rkamp::irio
