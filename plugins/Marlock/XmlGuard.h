#pragma once
#include <JuceHeader.h>
#include <algorithm>

namespace mk
{
    // The framework's XML parser recurses once per nesting level, and its UTF-8
    // reading runs past the end of a malformed sequence. Untrusted bytes reach it
    // only as valid UTF-8 of limited size whose count of '<' (a hard bound on the
    // nesting depth, whatever the text holds) is small. Our own documents need a
    // few dozen elements.
    constexpr int maxXmlMarkup = 512;

    inline std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, size_t maxBytes)
    {
        if (data == nullptr || size > maxBytes)
            return {};
        auto* bytes = static_cast<const char*> (data);
        if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
        {
            bytes += 3; // byte order mark
            size -= 3;
        }
        // The parser also never returns from a processing instruction followed by text
        // inside an element ("<a><?x?>b"): none is allowed but a leading declaration.
        // And it reads past the end of a character reference left open at the end
        // ("&#x5"): every '&' must be closed by a ';' within the next 12 characters.
        // The text ends at its first zero byte, as the parser sees it.
        size = (size_t) (std::find (bytes, bytes + size, '\0') - bytes);
        int markup = 0;
        for (size_t i = 0; i < size; ++i)
        {
            if (bytes[i] == '<' && (++markup > maxXmlMarkup || (i > 0 && i + 1 < size && bytes[i + 1] == '?')))
                return {};
            if (bytes[i] == '&' && std::find (bytes + i + 1, bytes + std::min (size, i + 14), ';') == bytes + std::min (size, i + 14))
                return {};
        }
        if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
            return {};
        return juce::parseXML (juce::String::fromUTF8 (bytes, (int) size));
    }
}
