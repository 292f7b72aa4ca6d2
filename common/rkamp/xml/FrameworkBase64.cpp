/*
 * Reads the framework's size-prefixed Base64 strictly. frameworkBase64Parts checks the prefix and
 * the data length, decodeFrameworkBase64 maps characters to bytes, and readFrameworkBase64 joins
 * the two, allocating only after the size has passed maxBytes. A compile-time table gives each
 * byte its six-bit value or -1.
 */
#include "rkamp/xml/FrameworkBase64.h"

#include <algorithm>
#include <cstring>

namespace rkamp
{
namespace
{
constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Each byte's value in the alphabet, or -1 (bytes of non-ASCII characters included).
struct Values
{
    signed char of[256];

    constexpr Values() : of()
    {
        for (auto& v : of)
            v = -1;
        for (int i = 0; alphabet[i] != 0; ++i)
            of[(unsigned char) alphabet[i]] = (signed char) i;
    }
};
constexpr Values values;

// Six bits per character, rounded up: 4 bytes take (32 + 5) / 6 = 6 characters, and 3 bytes take
// 4.
constexpr size_t charactersFor (size_t bytes) noexcept { return ((bytes << 3) + 5) / 6; }
} // namespace

std::optional<FrameworkBase64> frameworkBase64Parts (const char* text, size_t length) noexcept
{
    // The dot is sought only in the first 11 characters, room for ten digits. A text starting with
    // the dot has no prefix and is refused.
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', std::min<size_t> (length, 11)));
    if (dot == nullptr || dot == text)
        return {};

    size_t bytes = 0;
    for (auto* p = text; p < dot; ++p)
    {
        if (*p < '0' || *p > '9')
            return {};
        bytes = bytes * 10 + (size_t) (*p - '0');
    }
    const char* const data = dot + 1;
    if (length - (size_t) (data - text) != charactersFor (bytes))
        return {};
    return FrameworkBase64 { data, bytes };
}

bool decodeFrameworkBase64 (const FrameworkBase64& parts, unsigned char* out) noexcept
{
    const auto* in = reinterpret_cast<const unsigned char*> (parts.data);
    int bad = 0;
    size_t done = 0;
    for (; done + 3 <= parts.bytes; done += 3, in += 4)
    {
        const int a = values.of[in[0]], b = values.of[in[1]], c = values.of[in[2]], d = values.of[in[3]];
        // Valid values are 0 to 63, so OR-ing in any -1 makes bad negative; a single sign test at
        // the end catches every bad character.
        bad |= a | b | c | d;
        const auto bits = (unsigned) (a & 63) | (unsigned) (b & 63) << 6 | (unsigned) (c & 63) << 12 | (unsigned) (d & 63) << 18;
        out[done] = (unsigned char) bits;
        out[done + 1] = (unsigned char) (bits >> 8);
        out[done + 2] = (unsigned char) (bits >> 16);
    }

    // One or two bytes left, in two or three characters; bits past the last byte are dropped.
    unsigned bits = 0;
    // For 4 bytes, the loop used 4 of 6 characters, leaving 2; their 12 bits give the last byte,
    // and the 4 spare bits are dropped.
    const size_t left = charactersFor (parts.bytes) - (size_t) (in - reinterpret_cast<const unsigned char*> (parts.data));
    for (size_t i = 0; i < left; ++i)
    {
        bad |= values.of[in[i]];
        bits |= (unsigned) (values.of[in[i]] & 63) << (6 * i);
    }
    for (; done < parts.bytes; ++done, bits >>= 8)
        out[done] = (unsigned char) bits;
    return bad >= 0;
}

bool readFrameworkBase64 (const char* text, size_t length, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    const auto parts = frameworkBase64Parts (text, length);
    // The prefix size is checked against maxBytes before setSize allocates anything.
    if (! parts || parts->bytes > maxBytes)
        return false;
    out.setSize (parts->bytes);
    if (decodeFrameworkBase64 (*parts, static_cast<unsigned char*> (out.getData())))
        return true;
    out.reset();
    return false;
}
} // namespace rkamp
