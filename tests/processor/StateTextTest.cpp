// The state text LV2 hosts and the standalone program keep: the blob in the framework's
// size-prefixed Base64, read only as its encoder writes it and within the state limit.
#include "processor/PluginProcessor.h"
#include "RtGuard.h"
#include "rkamp/xml/StateText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Texts no encoder wrote. The framework's decoder sizes its buffer from the number before
// the dot: -1, 2^32 - 1 and 2^31 ask it for gigabytes, and the largest overflows.
const char* const sizesFromNowhere[] = { "-1.AAAA", "4294967295.AAAA", "2147483648.AAAA", "-2147483648.",
                                         "99999999999999999999.AAAA" };
} // namespace

TEST (StateText, ReadsTheEncodersTextAndNothingElse)
{
    const juce::MemoryBlock blob ("marlock state", 13);
    const auto text = blob.toBase64Encoding().toStdString();

    const std::string kept[] = { text, " " + text + "\n", "\t" + text + "\r\n", text + std::string (1, '\0') + "junk" };
    for (const auto& form : kept)
    {
        juce::MemoryBlock out;
        EXPECT_TRUE (rkamp::readStateText (form.data(), form.size(), out)) << form;
        EXPECT_EQ (out, blob) << form;
    }

    std::vector<std::string> refused (std::begin (sizesFromNowhere), std::end (sizesFromNowhere));
    for (const auto& other : { std::string(), text + "!!", "x" + text, text.substr (0, text.size() - 1), "13 " + text.substr (2) })
        refused.push_back (other);
    for (const auto& form : refused)
    {
        juce::MemoryBlock out ("left over", 9);
        EXPECT_FALSE (rkamp::readStateText (form.data(), form.size(), out)) << form;
        EXPECT_TRUE (out.isEmpty()) << form;
    }
}

TEST (StateText, SizeIsCheckedAgainstTheLimitBeforeAnythingIsAllocated)
{
    // Eight characters of 'A' (the value 1) are six bytes; the limit is 8 MiB of state.
    const size_t limit = 8 * 1024 * 1024;
    const auto textOf = [] (size_t bytes) { return std::to_string (bytes) + "." + std::string ((bytes * 8 + 5) / 6, 'A'); };
    const auto atLimit = textOf (limit);
    const auto pastLimit = textOf (limit + 1);

    juce::MemoryBlock out;
    EXPECT_TRUE (rkamp::readStateText (atLimit.data(), atLimit.size(), out));
    EXPECT_EQ (out.getSize(), limit);

    std::vector<std::string> refused { pastLimit };
    refused.insert (refused.end(), std::begin (sizesFromNowhere), std::end (sizesFromNowhere));
    for (const auto& text : refused)
    {
        juce::MemoryBlock none;
        rtguard::Scope scope;
        const bool read = rkamp::readStateText (text.data(), text.size(), none);
        const auto counts = scope.counts();
        EXPECT_FALSE (read) << text.substr (0, 24);
        EXPECT_EQ (counts.allocations, 0u) << text.substr (0, 24);
    }
}

// The framework's tree reads an attribute named "base64:..." with the same decoder: no state
// hands it one, the rest of the state loads, and none is saved again.
TEST (StateText, BinaryAttributesNeverReachTheTree)
{
    const std::string xml = "<STATE presetName=\"KEPT\" base64:a=\"-1.AAAA\">"
                            "<PARAM id=\"treble\" value=\"7.0\" base64:b=\"4294967295.AAAA\"/>"
                            "<PARAM id=\"bass\" base64:value=\"2147483648.AAAA\" value=\"2.0\" base64:c=\"3.AAAA\"/>"
                            "</STATE>";
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356); // the framework's XML-to-binary tag
    blob.writeInt ((int) xml.size() + 1);
    blob.write (xml.data(), xml.size() + 1);

    MarlockProcessor p;
    EXPECT_NO_THROW (p.setStateInformation (blob.getData(), (int) blob.getDataSize()));
    const auto valueOf = [&] (const char* id) { return p.apvts.getParameter (id)->convertFrom0to1 (p.apvts.getParameter (id)->getValue()); };
    EXPECT_FLOAT_EQ (valueOf ("treble"), 7.0f);
    EXPECT_FLOAT_EQ (valueOf ("bass"), 2.0f);
    {
        const juce::ScopedLock sl (p.presetLock);
        EXPECT_EQ (p.presetName, "KEPT");
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto text = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString();
    EXPECT_FALSE (text.contains ("base64")) << text;
}
