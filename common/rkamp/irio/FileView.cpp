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
    filled = 0;
    bufferStart = at;
    if (! source->setPosition (at))
        return false;
    filled = std::max (0, source->read (buffer.data(), (int) std::min<juce::int64> (bufferSize, length - at)));
    return filled > 0;
}
} // namespace rkamp::irio
