#include "rkamp/names/Names.h"

#include <limits>

namespace rkamp
{
juce::String clippedName (const juce::String& name)
{
    const auto bytes = name.getNumBytesAsUTF8();
    if (bytes <= (size_t) maxNameBytes)
        return name;
    const char* utf8 = name.toRawUTF8();
    size_t n = maxNameBytes;
    while (n > 0 && (utf8[n] & 0xc0) == 0x80)
        --n;
    return juce::String::fromUTF8 (utf8, (int) n);
}

juce::String validName (const juce::String& name)
{
    if (juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), std::numeric_limits<int>::max()))
        return name;
    // The characters the framework reads, written again.
    return juce::String (name.toUTF32());
}

bool sameWithReplacementRunsAsOne (const char* a, const char* b) noexcept
{
    // U+FFFD in UTF-8; a zero ends the test on its first byte, so nothing is read past a name.
    const auto atReplacement = [] (const char* p)
    { return p[0] == '\xef' && p[1] == '\xbf' && p[2] == '\xbd'; };
    for (;;)
    {
        if (atReplacement (a) && atReplacement (b))
        {
            while (atReplacement (a))
                a += 3;
            while (atReplacement (b))
                b += 3;
            continue;
        }
        if (*a != *b)
            return false;
        if (*a == 0)
            return true;
        ++a;
        ++b;
    }
}

juce::String keptFileName (const juce::String& name)
{
    return clippedName (validName (name));
}
} // namespace rkamp
