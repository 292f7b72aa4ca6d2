// Texts the framework's XML parser never returns from are refused before parsing.
#include "IrSlotSupport.h"
#include "rkamp/XmlGuard.h"

TEST (UntrustedXml, TextsTheParserMishandlesAreRefused)
{
    const char* hangs[] = { "<STATE><?\?>?</STATE>", "<STATE a=\"1\"><?x y?>text</STATE>", "<3><?\?>?",
                            "<:>.&#x5", "<a b=\"&#x41", "<a>&amp</a>", "<a b=\"/>\"><?x?>b</a>",
                            "<a <!-- \" --> ><?x?>b</a>",
                            // entities of a document type expand into markup the text does not show
                            "<!DOCTYPE a [<!ENTITY e \"<b><b></b></b>\">]><a>&e;</a>" };
    for (const char* text : hangs)
        EXPECT_EQ (rkamp::parseUntrustedXml (text, std::strlen (text), 1000), nullptr) << text;

    // A leading declaration is still fine.
    const char* ok = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE a=\"&lt;1&#x41;&#65;\"><PARAM id=\"gain\" value=\"3\"/></STATE>";
    auto doc = rkamp::parseUntrustedXml (ok, std::strlen (ok), 1000);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getChildByName ("PARAM")->getDoubleAttribute ("value"), 3.0);
    EXPECT_EQ (doc->getStringAttribute ("a"), "<1AA");

    // Through the host state: the blob is ignored and nothing changes.
    auto p = irslot::makeProcessor (48000.0, 256);
    const std::string text = "<STATE><?\?>?</STATE>";
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) text.size() + 1);
    blob.write (text.c_str(), text.size() + 1);
    const float before = p->apvts.getRawParameterValue ("gain")->load();
    p->setStateInformation (blob.getData(), (int) blob.getDataSize());
    EXPECT_EQ (p->apvts.getRawParameterValue ("gain")->load(), before);
}

namespace
{
std::string nested (int depth, int siblings = 0)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<e a=\"/>\">";
    for (int i = 0; i < siblings; ++i)
        s += "<PARAM id=\"x\" value=\"1\"/><!-- < -->";
    for (int i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}
} // namespace

TEST (UntrustedXml, NestingDepthIsLimitedNotTheAmountOfMarkup)
{
    // 63 nested elements, the innermost holding 3000 empty ones: 64 levels.
    const auto ok = nested (rkamp::maxXmlDepth - 1, 3000);
    auto doc = rkamp::parseUntrustedXml (ok.data(), ok.size(), 1 << 20);
    ASSERT_NE (doc, nullptr);
    const juce::XmlElement* e = doc.get();
    for (int i = 2; i < rkamp::maxXmlDepth; ++i)
        e = e->getFirstChildElement();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getNumChildElements(), 3000);

    EXPECT_EQ (rkamp::maxXmlDepth, 64);
    const auto deep = "<top>" + nested (rkamp::maxXmlDepth - 1, 1) + "</top>"; // 65 levels
    EXPECT_EQ (rkamp::parseUntrustedXml (deep.data(), deep.size(), 1 << 20), nullptr);
    // Unclosed elements count too.
    const auto open = juce::String::repeatedString ("<e>", rkamp::maxXmlDepth + 1).toStdString();
    EXPECT_FALSE (rkamp::xmlTextIsSafe (open.data(), open.size()));
    EXPECT_EQ (rkamp::parseUntrustedXml (open.data(), open.size(), 1 << 20), nullptr);

    // The size limit stays.
    EXPECT_NE (rkamp::parseUntrustedXml (ok.data(), ok.size(), ok.size()), nullptr);
    EXPECT_EQ (rkamp::parseUntrustedXml (ok.data(), ok.size(), ok.size() - 1), nullptr);
}

TEST (UntrustedXml, LeadingWhiteSpaceAndByteOrderMarkAreAccepted)
{
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE micChoices=\"3\">"
                             "<PARAM id=\"gain\" value=\"3\"/></STATE>\n";
    const std::string bom = "\xef\xbb\xbf";
    const std::string texts[] = { "\n" + body, "\r\n\r\n" + body, "  \t\n" + body, bom + body, bom + "\n\n" + body,
                                  "<!-- saved by hand -->\n" + body };
    const auto dir = juce::File::createTempFile ("presets");
    ASSERT_TRUE (dir.createDirectory());
    auto p = irslot::makeProcessor (48000.0, 256);
    int n = 0;
    for (const auto& text : texts)
    {
        SCOPED_TRACE (juce::String (text).substring (0, 12).quoted().toStdString());
        auto doc = rkamp::parseUntrustedXml (text.data(), text.size(), 1 << 20);
        ASSERT_NE (doc, nullptr);
        EXPECT_EQ (doc->getChildByName ("PARAM")->getDoubleAttribute ("value"), 3.0);

        // A preset file written so loads.
        irslot::setParam (*p, "gain", 7.0f);
        const auto file = dir.getChildFile ("p" + juce::String (n++) + ".marlock");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_TRUE (p->loadUserPreset (file));
        EXPECT_EQ (p->apvts.getRawParameterValue ("gain")->load(), 3.0f);
    }
    dir.deleteRecursively();
}
