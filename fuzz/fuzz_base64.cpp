// The strict reader of the framework's Base64 against the framework's own decoder: whatever
// the strict reader accepts, the framework reads as the same bytes.
#include "FuzzSupport.h"
#include "rkamp/xml/FrameworkBase64.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto parts = rkamp::frameworkBase64Parts (text, size);
    if (! parts)
        return 0;
    fuzz::require (parts->data > text && parts->data <= text + size);
    std::vector<unsigned char> ours (parts->bytes);
    if (! rkamp::decodeFrameworkBase64 (*parts, ours.data()))
        return 0;

    juce::MemoryBlock theirs;
    theirs.fromBase64Encoding (juce::String (text, size));
    fuzz::require (theirs.getSize() == ours.size());
    fuzz::require (ours.empty() || std::memcmp (theirs.getData(), ours.data(), ours.size()) == 0);
    return 0;
}
