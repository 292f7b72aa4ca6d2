// Texts the framework's XML parser never returns from are refused before parsing.
#include "IrSlotSupport.h"
#include "XmlGuard.h"

TEST (UntrustedXml, ProcessingInstructionInsideAnElementIsRefused)
{
    const char* hangs[] = { "<STATE><??>?</STATE>", "<STATE a=\"1\"><?x y?>text</STATE>", "<3><??>?" };
    for (const char* text : hangs)
        EXPECT_EQ (mk::parseUntrustedXml (text, std::strlen (text), 1000), nullptr) << text;

    // A leading declaration is still fine.
    const char* ok = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE a=\"1\"><PARAM id=\"gain\" value=\"3\"/></STATE>";
    auto doc = mk::parseUntrustedXml (ok, std::strlen (ok), 1000);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getChildByName ("PARAM")->getDoubleAttribute ("value"), 3.0);

    // Through the host state: the blob is ignored and nothing changes.
    auto p = irslot::makeProcessor (48000.0, 256);
    const std::string text = "<STATE><??>?</STATE>";
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) text.size() + 1);
    blob.write (text.c_str(), text.size() + 1);
    const float before = p->apvts.getRawParameterValue ("gain")->load();
    p->setStateInformation (blob.getData(), (int) blob.getDataSize());
    EXPECT_EQ (p->apvts.getRawParameterValue ("gain")->load(), before);
}
