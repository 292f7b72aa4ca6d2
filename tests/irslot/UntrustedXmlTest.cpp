// Texts the framework's XML parser never returns from are refused before parsing.
#include "IrSlotSupport.h"
#include "XmlGuard.h"

TEST (UntrustedXml, TextsTheParserMishandlesAreRefused)
{
    const char* hangs[] = { "<STATE><?\?>?</STATE>", "<STATE a=\"1\"><?x y?>text</STATE>", "<3><?\?>?",
                            "<:>.&#x5", "<a b=\"&#x41", "<a>&amp</a>" };
    for (const char* text : hangs)
        EXPECT_EQ (mk::parseUntrustedXml (text, std::strlen (text), 1000), nullptr) << text;

    // A leading declaration is still fine.
    const char* ok = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE a=\"&lt;1&#x41;&#65;\"><PARAM id=\"gain\" value=\"3\"/></STATE>";
    auto doc = mk::parseUntrustedXml (ok, std::strlen (ok), 1000);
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
