#include "rkamp/irio/FileView.h"

#include <algorithm>
#include <cstring>

namespace rkamp::irio
{
FileView::FileView (std::unique_ptr<juce::InputStream> s)
    : source (std::move (s)), length (std::max<juce::int64> (0, source->getTotalLength())), end (length)
{
}

int FileView::read (void* dest, int bytes)
{
    const auto want = (int) std::min<juce::int64> (std::max (0, bytes), end - position);
    if (want <= 0)
        return 0;
    auto* out = static_cast<char*> (dest);
    int got = 0;
    if (want >= bufferSize)
        got = readSource (position, out, want);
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

    showPatches (position, out, got);
    position += got;
    return got;
}

bool FileView::readApart (juce::int64 at, void* dest, int n)
{
    if (at < 0 || n < 0 || n > end - at)
        return false;
    auto* out = static_cast<char*> (dest);
    const int got = readSource (at, out, n);
    showPatches (at, out, got);
    return got == n;
}

// The patched bytes among the n read from "at" into out.
void FileView::showPatches (juce::int64 at, char* out, int n)
{
    for (auto p = firstPatchFrom (at); p != patches.end() && p->first < at + n; ++p)
        out[p->first - at] = p->second;
}

// Reads n bytes at "at" from the source. A read may give fewer bytes than asked for and
// the rest later (one interrupted by a signal, or from a network or FUSE file system), so
// it is asked again. The view ends short of its length only where the source's length,
// asked again, says the source now ends (the file was cut short meanwhile), or where the
// source gives nothing though its length says there is more (it cannot be read): a reader
// waiting for those bytes would otherwise wait for ever.
int FileView::readSource (juce::int64 at, char* out, int n)
{
    constexpr int triesWithoutBytes = 3;
    int got = 0;
    if (source->setPosition (at))
        for (int idle = 0; got < n && idle < triesWithoutBytes;)
        {
            const int r = source->read (out + got, n - got);
            if (r > 0)
            {
                got += r;
                idle = 0;
            }
            else if (source->getTotalLength() <= at + got)
                break;
            else
                ++idle;
        }
    if (got < n)
    {
        // Where the view already ends sooner (endAt), it stays there.
        length = at + got;
        end = std::min (end, length);
        sourceFailed = true;
    }
    return got;
}

void FileView::patch (juce::int64 at, const char* bytes, int n)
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

std::vector<std::pair<juce::int64, char>>::iterator FileView::firstPatchFrom (juce::int64 at)
{
    return std::lower_bound (patches.begin(), patches.end(), at, [] (const auto& p, juce::int64 x) { return p.first < x; });
}

bool FileView::fill (juce::int64 at)
{
    bufferStart = at;
    filled = at < length ? readSource (at, buffer.data(), (int) std::min<juce::int64> (bufferSize, length - at)) : 0;
    return filled > 0;
}
} // namespace rkamp::irio
