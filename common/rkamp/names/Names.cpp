#include "rkamp/names/Names.h"

#include <string>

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

namespace
{
// The next character as the framework decodes it, and whether it took all the bytes its first
// byte announces and is written again in as many bytes (see isReadWhole).
juce::juce_wchar nextCharacter (juce::CharPointer_UTF8& p, bool& whole) noexcept
{
    const auto lead = (unsigned char) *p.getAddress();
    const size_t length = lead < 0x80 ? 1 : lead < 0xc0 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    const auto* from = p.getAddress();
    const auto c = p.getAndAdvance();
    whole = c != 0 && (size_t) (p.getAddress() - from) == length && juce::CharPointer_UTF8::getBytesRequiredFor (c) == length;
    return c;
}

bool isScalarValue (juce::juce_wchar c) noexcept
{
    const auto u = (juce::uint32) c;
    return u <= 0x10ffff && (u < 0xd800 || u > 0xdfff);
}
} // namespace

juce::String validName (const juce::String& name)
{
    bool valid = true, whole = true;
    for (auto p = name.getCharPointer(); valid && ! p.isEmpty();)
        valid = isScalarValue (nextCharacter (p, whole)) && whole;
    if (valid)
        return name;

    std::u32string kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = nextCharacter (p, whole);
        kept += whole && isScalarValue (c) ? (char32_t) c : U'\ufffd';
    }
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (kept.c_str())));
}

bool isReadWhole (const char* utf8)
{
    bool whole = true;
    for (juce::CharPointer_UTF8 p (utf8); whole && ! p.isEmpty();)
        nextCharacter (p, whole);
    return whole;
}

juce::String keptFileName (const juce::String& name)
{
    return clippedName (validName (name));
}
} // namespace rkamp
