#pragma once
#include <juce_core/juce_core.h>
#include <algorithm>
#include <cstring>

namespace rkamp
{
    // The framework's XML parser recurses once per nesting level, and its UTF-8
    // reading runs past the end of a malformed sequence. Untrusted bytes reach it
    // only as valid UTF-8 of limited size whose elements nest at most this deep, as
    // the parser would see them. Our own documents nest three levels.
    constexpr int maxXmlDepth = 64;

    namespace xmlguard
    {
        // Index just past the first `end` at or after `from`, or `size` when there is none.
        inline size_t skipPast (const char* text, size_t size, size_t from, const char* end)
        {
            const size_t n = std::strlen (end);
            for (size_t i = from; i + n <= size; ++i)
                if (std::memcmp (text + i, end, n) == 0)
                    return i + n;
            return size;
        }

        inline bool startsWith (const char* text, size_t size, size_t at, const char* what)
        {
            const size_t n = std::strlen (what);
            return at + n <= size && std::memcmp (text + at, what, n) == 0;
        }

        // Walks the markup as the parser does: comments, CDATA, quoted attribute values and
        // processing instructions are skipped, "<x" opens an element, "</" and "/>" close one.
        // Refuses what the parser mishandles: a processing instruction inside an element,
        // which it never returns from ("<a><?x?>b"); a document type, whose entities expand
        // into markup the text does not show; nesting deeper than maxXmlDepth.
        inline bool markupIsSafe (const char* text, size_t size)
        {
            int depth = 0;
            for (size_t i = 0; i < size;)
            {
                if (text[i] != '<')
                {
                    ++i;
                    continue;
                }
                if (startsWith (text, size, i, "<!--"))
                {
                    i = skipPast (text, size, i + 4, "-->");
                    continue;
                }
                if (startsWith (text, size, i, "<![CDATA["))
                {
                    i = skipPast (text, size, i + 9, "]]>");
                    continue;
                }
                if (startsWith (text, size, i, "<!"))
                    return false;
                if (startsWith (text, size, i, "<?"))
                {
                    if (depth > 0)
                        return false;
                    i = skipPast (text, size, i + 2, "?>");
                    continue;
                }
                if (startsWith (text, size, i, "</"))
                {
                    depth = std::max (0, depth - 1);
                    i = skipPast (text, size, i + 2, ">");
                    continue;
                }

                // An element's tag, up to its closing '>' outside quotes.
                if (++depth > maxXmlDepth)
                    return false;
                for (++i; i < size;)
                {
                    const char c = text[i];
                    if (c == '"' || c == '\'')
                    {
                        const char quote[] = { c, 0 };
                        i = skipPast (text, size, i + 1, quote);
                    }
                    else if (startsWith (text, size, i, "<!--"))
                    {
                        i = skipPast (text, size, i + 4, "-->");
                    }
                    else if (startsWith (text, size, i, "<?"))
                    {
                        return false;
                    }
                    else if (c == '>' || startsWith (text, size, i, "/>"))
                    {
                        if (c == '/')
                        {
                            --depth;
                            ++i;
                        }
                        ++i;
                        break;
                    }
                    else
                    {
                        ++i;
                    }
                }
            }
            return true;
        }
    } // namespace xmlguard

    // True when the text (up to its first zero byte, as the parser sees it) may be given to
    // the framework's parser. The parser reads past the end of a character reference left
    // open at the end ("&#x5"): every '&' must be closed by a ';' within the next 12 characters.
    inline bool xmlTextIsSafe (const char* bytes, size_t size)
    {
        size = (size_t) (std::find (bytes, bytes + size, '\0') - bytes);
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] == '&' && std::find (bytes + i + 1, bytes + std::min (size, i + 14), ';') == bytes + std::min (size, i + 14))
                return false;
        return xmlguard::markupIsSafe (bytes, size) && juce::CharPointer_UTF8::isValidString (bytes, (int) size);
    }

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
        if (! xmlTextIsSafe (bytes, size))
            return {};
        size = (size_t) (std::find (bytes, bytes + size, '\0') - bytes);
        return juce::parseXML (juce::String::fromUTF8 (bytes, (int) size));
    }
}
