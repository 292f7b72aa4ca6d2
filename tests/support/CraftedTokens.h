#pragma once
// Documents as large as an entry point takes, filled with one kind of content that costs a
// reader more than its bytes suggest: character references it must put back (also after a
// character of each block its stand-ins may come from), a single token as long as the
// document (expat scans an unfinished token again with each piece of text),
// attributes by the thousand, and names or values the writer escapes into longer text. Each
// holds a gain of 7 that a preset or state read from it sets, unless it is refused.

#include "rkamp/irio/Irio.h"

#include <string>
#include <vector>

namespace crafted
{
struct Filled
{
    std::string name, head, unit, tail;
    bool loads = true; // as a state or a preset
};

// head + as many units as fit in `bytes` + tail.
inline std::string filled (const Filled& f, size_t bytes)
{
    std::string s = f.head;
    const size_t room = bytes - f.head.size() - f.tail.size();
    s.reserve (bytes);
    for (size_t n = room / f.unit.size(); n > 0; --n)
        s += f.unit;
    return s + f.tail;
}

// A short impulse response element with the name "@": its text before and after the name.
inline std::pair<std::string, std::string> irAroundName()
{
    rkamp::IrData ir;
    ir.buffer.setSize (1, 2);
    ir.buffer.clear();
    ir.sampleRate = 48000.0;
    ir.name = "@";
    juce::XmlElement parent ("P");
    rkamp::irio::toXml (ir, parent);
    const auto text = parent.getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    const auto at = text.find ("name=\"@\"") + 6;
    return { text.substr (0, at), text.substr (at + 1) };
}

inline std::vector<Filled> filledPatterns()
{
    const std::string gain = "<PARAM id=\"gain\" value=\"7\"/>";
    const std::string open = "<STATE>" + gain, close = "</STATE>";
    const auto x64 = [] (const std::string& s) { std::string r; while (r.size() < 64) r += s; return r; };
    std::string attributes = "<PARAM id=\"gain\" value=\"7\"";
    for (int i = 0; i < 250; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";
    attributes += "/>";
    const auto [irHead, irTail] = irAroundName();
    // One character of each block of 64 of the private-use planes 15 and 16.
    std::string everyBlock;
    for (juce::uint32 c = 0xf0001; c < 0x110000; c += 64)
        everyBlock += juce::String::charToString ((juce::juce_wchar) c).toStdString();

    return {
        { "references &#1; in text", open, "&#1;", close },
        { "references &#xFFFE; in text", open, "&#xFFFE;", close },
        { "references &#1; in an attribute", "<STATE presetName=\"", "&#1;", "\">" + gain + close },
        { "references &#55296; in an attribute", "<STATE presetName=\"", "&#55296;", "\">" + gain + close },
        { "references &#983041; beside &#1; in text", open + "&#1;", "&#983041;", close },
        { "U+F0001 beside &#1; in an attribute", "<STATE presetName=\"&#1;", "\xf3\xb0\x80\x81", "\">" + gain + close },
        { "every private-use block beside &#1; in an attribute", "<STATE presetName=\"&#1;", everyBlock, "\">" + gain + close },
        { "every private-use block, then references &#1; in an attribute", "<STATE presetName=\"" + everyBlock, "&#1;",
          "\">" + gain + close },
        { "one long attribute value", "<STATE presetName=\"", x64 ("v"), "\">" + gain + close },
        { "one long attribute name", "<STATE a", x64 ("a"), "=\"1\">" + gain + close },
        { "one long element name", open + "<n", x64 ("n"), "/>" + close, false },
        { "one long comment", open + "<!--", x64 ("c"), "-->" + close },
        { "one long instruction", open + "<?pi ", x64 ("p"), "?>" + close },
        { "one long number", "<STATE><PARAM id=\"gain\" value=\"", x64 ("0"), "7\"/>" + close },
        { "many attributes", "<STATE>", attributes, close, false },
        { "preset name of >", "<STATE presetName=\"", x64 (">"), "\">" + gain + close },
        { "preset folder of \xc3\xa9", "<STATE presetName=\"n\" presetFolder=\"", x64 ("\xc3\xa9"), "\">" + gain + close },
        { "value of >", "<STATE><PARAM id=\"gain\" value=\"7", x64 (">"), "\"/>" + close },
        { "impulse response name of >", open + irHead, x64 (">"), irTail + close },
        { "impulse response name of \xc3\xa9", open + irHead, x64 ("\xc3\xa9"), irTail + close },
    };
}
} // namespace crafted
