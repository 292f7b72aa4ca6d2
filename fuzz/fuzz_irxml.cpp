// Feeds documents from outside to the product's XML reader, and arbitrary "IR" elements
// to the state-element reader.
//
// The first byte picks the form: even, the rest is XML text read as any document from
// outside, and every "IR" element in it is read; odd, the rest builds an element whose
// text and checksum match its payload, so the fuzzer reaches the sample decoding behind
// the checksum.
#include "FuzzSupport.h"
#include "rkamp/xml/UntrustedXml.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace
{
int levels (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* c : e.getChildIterator())
        deepest = std::max (deepest, levels (*c));
    return deepest + 1;
}

void readAll (const juce::XmlElement& e, int depth)
{
    if (depth > rkamp::maxXmlDepth)
        return;
    if (e.hasTagName ("IR"))
    {
        rkamp::IrData ir;
        const auto r = rkamp::irio::fromXml (e, ir);
        if (r.wasOk())
        {
            fuzz::checkRecord (ir);
            fuzz::checkSaveLoad (ir);
        }
        else
        {
            fuzz::require (r.getErrorMessage() == rkamp::irio::messages::damaged);
            fuzz::require (! ir.isValid());
        }
    }
    for (auto* c : e.getChildIterator())
        readAll (*c, depth + 1);
}

struct Reader
{
    const uint8_t* p;
    size_t left;
    uint8_t byte() { if (left == 0) return 0; --left; return *p++; }
    juce::String text()
    {
        const size_t n = std::min<size_t> (byte() % 24, left);
        const auto s = juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) n);
        p += n;
        left -= n;
        return s;
    }
};

void buildAndRead (const uint8_t* data, size_t size)
{
    Reader in { data, size };
    const int channels = in.byte() % 4;
    const int length = (int) (in.byte() | (in.byte() << 8)) % 4000;
    static const char* rates[] = { "48000", "8000", "384000", "44100.5", "7999", "nan", "inf", "1e308", "-48000", "8000.0001" };
    const juce::String rate = (in.byte() & 1) ? juce::String (rates[in.byte() % 10]) : in.text();
    const juce::String scale = in.text();
    const juce::String gain = in.text();
    const juce::String law = in.text();
    const uint8_t flags = in.byte();

    juce::MemoryBlock pcm ((size_t) std::max (0, length) * (size_t) std::max (0, channels) * 3, true);
    for (size_t i = 0; i < pcm.getSize(); ++i)
        static_cast<uint8_t*> (pcm.getData())[i] = in.byte();

    juce::XmlElement e ("IR");
    if (flags & 1) e.setAttribute ("scale", scale);
    e.setAttribute ("name", "fuzz");
    e.setAttribute ("rate", rate);
    e.setAttribute ("channels", channels);
    e.setAttribute ("length", length);
    if (flags & 2) e.setAttribute ("gainDb", gain);
    if (flags & 4) e.setAttribute ("lawDb", law);
    e.setAttribute ("truncated", (flags >> 3) & 1);
    e.setAttribute ("sum", juce::String::toHexString ((juce::int64) rkamp::irio::fnv1a64 (pcm.getData(), pcm.getSize())));
    e.addTextElement (pcm.toBase64Encoding());
    readAll (e, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
    {
        buildAndRead (data + 1, size - 1);
        return 0;
    }
    // The rest is a document from outside, read by the product's reader.
    const auto xml = rkamp::parseUntrustedXml (data + 1, size - 1, size);
    if (xml == nullptr)
        return 0;
    fuzz::require (levels (*xml) <= rkamp::maxXmlDepth);

    // What is written of a tree read (as a property holds it) reads back, and after one
    // round the tree stays as it is (blank text and neighbouring texts settle in the first).
    const auto once = rkamp::singleLineXml (*xml);
    const auto first = rkamp::parseUntrustedXml (once.toRawUTF8(), once.getNumBytesAsUTF8(), std::numeric_limits<size_t>::max());
    fuzz::require (first != nullptr);
    const auto twice = rkamp::singleLineXml (*first);
    const auto second = rkamp::parseUntrustedXml (twice.toRawUTF8(), twice.getNumBytesAsUTF8(), std::numeric_limits<size_t>::max());
    fuzz::require (second != nullptr && second->isEquivalentTo (first.get(), false));

    readAll (*xml, 0);
    return 0;
}
