// The strict reader of the framework's size-prefixed Base64: what the framework's encoder
// writes decodes to the same bytes, at every length; anything else is refused.
#include "rkamp/xml/FrameworkBase64.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace rkamp;

namespace
{
// Parses the size prefix with frameworkBase64Parts, then decodes into a buffer one byte longer
// than the stated size and pre-filled with 0xee. The result is empty if either step refuses.
std::optional<std::vector<unsigned char>> decode (const std::string& text)
{
    const auto parts = frameworkBase64Parts (text.data(), text.size());
    if (! parts)
        return {};
    // The extra byte is a guard: a decoder that writes one byte beyond parts->bytes changes it
    // from 0xee, and the check below catches that before the guard is dropped.
    std::vector<unsigned char> out (parts->bytes + 1, 0xee);
    if (! decodeFrameworkBase64 (*parts, out.data()))
        return {};
    EXPECT_EQ (out.back(), 0xee) << "written past the end";
    out.pop_back();
    return out;
}
} // namespace

TEST (FrameworkBase64, ReadsWhatTheEncoderWritesAtEveryLength)
{
    juce::Random random (5);
    // Sizes 0 to 39 cover each remainder of the size modulo 3 many times, so every way the last
    // group of characters can end is decoded.
    for (int size = 0; size < 40; ++size)
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);
        const auto back = decode (block.toBase64Encoding().toStdString());
        ASSERT_TRUE (back.has_value());
        ASSERT_EQ (back->size(), (size_t) size);
        // An empty block has nothing to compare, so memcmp is skipped at size 0.
        EXPECT_TRUE (size == 0 || std::memcmp (back->data(), block.getData(), (size_t) size) == 0);
    }
    // Two bytes in three characters of 63: the last character's two bits past the end are dropped.
    EXPECT_EQ (decode ("2.+++"), (std::vector<unsigned char> { 0xff, 0xff }));
    // Six bits a character from the lowest bit up: "A" (1) then "." (0) is the byte 1.
    EXPECT_EQ (decode ("1.A."), (std::vector<unsigned char> { 1 }));
    // "A" is 1 in bits 0 to 5, and "B" is 2 shifted up six places, 0x80; together they make 0x81.
    EXPECT_EQ (decode ("1.AB"), (std::vector<unsigned char> { 0x81 })) << "B (2) gives the top two bits";
}

TEST (FrameworkBase64, RefusesAnythingElse)
{
    // Seven bytes are 56 bits, and 56 / 6 rounded up is 10 characters.
    const std::string good = juce::MemoryBlock ("marlock", 7).toBase64Encoding().toStdString(); // "7.<10 chars>"
    ASSERT_TRUE (decode (good).has_value());
    // Everything after the "7." prefix, so each case can pair the same characters with another
    // prefix.
    const std::string data = good.substr (2);
    // A size one off changes the number of characters required: 8 bytes need 11 characters (64
    // bits), 6 bytes need 8 (48 bits), and neither matches the 10 present. The non-ASCII case
    // swaps two characters for two bytes, and the zero-byte and alphabet cases swap one for one,
    // so the length stays right and only the alphabet check can refuse them.
    const struct { const char* name; std::string text; } cases[] = {
        { "empty", "" },
        { "no dot", data },
        { "no size", "." + data },
        { "size one too large", "8." + data },
        { "size one too small", "6." + data },
        { "a character short", good.substr (0, good.size() - 1) },
        { "a character long", good + "A" },
        { "a sign", "+7." + data },
        { "white space before", " " + good },
        { "white space after", good + " " },
        { "eleven-digit size", "00000000007." + data },
        { "a character outside the alphabet", good.substr (0, 4) + "/" + good.substr (5) },
        { "the last character outside the alphabet", good.substr (0, good.size() - 1) + "=" },
        { "a non-ASCII character", good.substr (0, 4) + "\xc3\xa9" + good.substr (6) },
        { "a zero byte", good.substr (0, 4) + std::string (1, '\0') + good.substr (5) },
    };
    // Each case is refused by both entry points. readFrameworkBase64 is given a generous limit of
    // 100 bytes and an output block that already holds data; on refusal that block must be
    // emptied, so a caller never sees stale bytes.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (decode (c.text).has_value()) << c.name;
        juce::MemoryBlock out ("left over", 9);
        EXPECT_FALSE (readFrameworkBase64 (c.text.data(), c.text.size(), 100, out)) << c.name;
        EXPECT_EQ (out.getSize(), 0u) << c.name;
    }
    // Leading zeros are accepted up to ten digits, while eleven are refused: what is bounded is
    // the digit count, not the value.
    EXPECT_TRUE (decode ("0000000007." + data).has_value()) << "ten digits";

    juce::MemoryBlock out;
    // A limit equal to the stated size is accepted, so the limit is inclusive.
    EXPECT_TRUE (readFrameworkBase64 (good.data(), good.size(), 7, out));
    EXPECT_EQ (out, juce::MemoryBlock ("marlock", 7));
    // The block held the seven decoded bytes from the call above; a refusal on the limit still
    // leaves it empty.
    EXPECT_FALSE (readFrameworkBase64 (good.data(), good.size(), 6, out)) << "more bytes than allowed";
    EXPECT_EQ (out.getSize(), 0u);
}
