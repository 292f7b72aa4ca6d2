// The state text LV2 hosts and the standalone program keep: the blob in the framework's
// size-prefixed Base64, read only as its encoder writes it and within the state limit.
#include "RtGuard.h"
#include "StateText.h"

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
