#include "rkamp/irio/FileLayout.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace rkamp::irio
{
// The places of the window are looked at from its end backwards, each once: whether a chain
// runs from a place depends only on where the chunk there leads, which lies further on and so
// is known already (a bit a place), or lies past the window. Past it, chunks are followed from
// header to header, each header read once (past the view's buffer) and what it came to
// remembered, and no more than maxChunks headers in all: the chunks writers append are a few,
// and what lies past the window costs next to nothing whatever the file holds there.
juce::int64 audioEnd (FileView& view, juce::int64 from, juce::int64 limit, bool bigEndian)
{
    constexpr int step = 16384;
    const auto total = view.getTotalLength();
    const auto window = std::clamp<juce::int64> (limit, 0, maxAudioEndWindow);
    const auto last = std::min (total - 8, from + window); // the last place looked at
    if (last < from)
        return total;

    // Where a chunk at "at" leads: to the end of the file (it ends there, its pad byte there or
    // not), to the next chunk's place, or nowhere (-1).
    const auto leadsTo = [total, bigEndian] (juce::int64 at, const unsigned char* h) -> juce::int64
    {
        const auto length = (juce::int64) (bigEndian ? be32 (h + 4) : le32 (h + 4));
        const auto room = total - at - 8;
        if (length > room || ! printableId (h))
            return -1;
        if (length == room || (length + 1 == room && (length & 1) != 0))
            return total;
        const auto next = at + 8 + length + (length & 1);
        return next <= total - 8 ? next : -1;
    };

    int headersLeft = maxChunks;
    std::unordered_map<juce::int64, bool> pastWindow; // whether a chain runs from there
    std::vector<juce::int64> walked;
    const auto chainPastWindow = [&] (juce::int64 at)
    {
        walked.clear();
        bool reaches = false;
        for (unsigned char h[8];;)
        {
            if (const auto known = pastWindow.find (at); known != pastWindow.end())
            {
                reaches = known->second;
                break;
            }
            if (headersLeft <= 0 || ! view.readApart (at, h, 8))
                return false; // not known: taken as no chain
            --headersLeft;
            walked.push_back (at);
            at = leadsTo (at, h);
            if (at < 0 || at == total)
            {
                reaches = at == total;
                break;
            }
        }
        for (const auto w : walked)
            pastWindow[w] = reaches;
        return reaches;
    };

    std::vector<bool> runsFrom ((size_t) (last - from + 1)); // whether a chain runs from a place of the window
    auto end = total;
    unsigned char block[step + 7];
    for (auto at = from + (last - from) / step * step; at >= from; at -= step)
    {
        const int places = (int) std::min<juce::int64> (step, last - at + 1);
        if (! view.readAt (at, block, (int) std::min<juce::int64> (step + 7, total - at)))
            return total;
        for (int i = places - 1; i >= 0; --i)
        {
            const auto next = leadsTo (at + i, block + i);
            const bool chain = next == total || (next > last ? chainPastWindow (next) : next >= 0 && runsFrom[(size_t) (next - from)]);
            if (chain)
            {
                runsFrom[(size_t) (at + i - from)] = true;
                end = at + i;
            }
        }
    }
    return end;
}
} // namespace rkamp::irio
