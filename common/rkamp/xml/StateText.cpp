/*
 * Trims white space around the text, reads it with the strict reader under maxStateTextBytes, and
 * hands a non-empty blob to the processor, turning any exception into false.
 */
#include "rkamp/xml/StateText.h"

#include "rkamp/xml/FrameworkBase64.h"

#include <cstring>

namespace rkamp
{
namespace
{
bool isWhiteSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

bool readStateText (const char* text, size_t length, juce::MemoryBlock& blob)
{
    blob.reset();
    if (text == nullptr)
        return false;
    const char* first = text;
    // Stops at the first NUL within length.
    const char* end = text + strnlen (text, length);
    while (first < end && isWhiteSpace (*first))
        ++first;
    while (end > first && isWhiteSpace (end[-1]))
        --end;
    return readFrameworkBase64 (first, (size_t) (end - first), maxStateTextBytes, blob);
}

bool restoreFromStateText (juce::AudioProcessor& processor, const char* text, size_t length) noexcept
{
    try
    {
        juce::MemoryBlock blob;
        // "0." decodes to an empty blob and is refused here, so setStateInformation never sees
        // zero bytes.
        if (! readStateText (text, length, blob) || blob.isEmpty())
            return false;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace rkamp
