#pragma once
#include <JuceHeader.h>

namespace mk
{
    // The framework's XML parser recurses once per nesting level, so untrusted
    // text is parsed only when its size and its count of '<' (a hard bound on
    // the nesting depth, whatever the text holds) are small enough.
    // Our own documents need a few dozen elements.
    constexpr int maxXmlMarkup = 512;

    inline std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxChars)
    {
        if (text.length() > maxChars)
            return {};
        int markup = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && ++markup > maxXmlMarkup)
                return {};
        return juce::parseXML (text);
    }
}
