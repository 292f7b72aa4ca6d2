#include "rkamp/irio/Irio.h"
#include "rkamp/xml/FrameworkBase64.h"
#include "rkamp/names/Names.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rkamp::irio
{
namespace
{
    constexpr int maxCode = 8388607;
    constexpr int minCode = -8388608;
    constexpr double topQ = 8388607.0 / 8388608.0;
    constexpr double peakCode = 8380219.0; // lround(0.999 x 2^23)

    int quantise (float sample, double scale) noexcept
    {
        if (! std::isfinite (sample))
            return 0;
        const double q = (double) sample / scale;
        if (q < -1.0)
            return minCode;
        if (q > topQ)
            return maxCode;
        return (int) std::lround (8388608.0 * q);
    }

    // The framework's number text does not always read back as the same double. Writing
    // the nearby value that does means a response read back writes the same element.
    void setDouble (juce::XmlElement& e, const char* name, double x)
    {
        juce::XmlElement probe ("n");
        for (int i = 0; i < 8 && std::isfinite (x); ++i)
        {
            probe.setAttribute ("v", x);
            const double y = probe.getDoubleAttribute ("v");
            if (y == x)
                break;
            x = y;
        }
        e.setAttribute (name, x);
    }

    juce::Result damaged()
    {
        return juce::Result::fail (messages::damaged);
    }

    // Reads an integer attribute as the framework does (white space, an optional minus,
    // digits up to the first other character), but false where the framework's value would
    // wrap: "4294972096" is not 4800.
    bool readInt (const juce::XmlElement& e, const char* name, int& out)
    {
        out = e.getIntAttribute (name, 0);
        auto t = e.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
        const bool negative = *t == '-';
        if (negative)
            ++t;
        juce::uint64 magnitude = 0;
        const juce::uint64 limit = negative ? 0x80000000ULL : 0x7fffffffULL;
        for (auto c = *t; c >= '0' && c <= '9'; c = *++t)
            if ((magnitude = magnitude * 10 + (juce::uint64) (c - '0')) > limit)
                return false;
        return true;
    }

    bool readFinite (const juce::XmlElement& e, const char* name, double fallback, double& out)
    {
        out = e.hasAttribute (name) ? e.getDoubleAttribute (name, fallback) : fallback;
        return std::isfinite (out);
    }

    juce::uint64 fnv1a64From (juce::uint64 h, const unsigned char* p, size_t size) noexcept
    {
        for (size_t i = 0; i < size; ++i)
        {
            h ^= p[i];
            h *= 0x100000001b3ULL;
        }
        return h;
    }

    constexpr juce::uint64 fnvOffsetBasis = 0xcbf29ce484222325ULL;
} // namespace

juce::uint64 fnv1a64 (const void* data, size_t size) noexcept
{
    return fnv1a64From (fnvOffsetBasis, static_cast<const unsigned char*> (data), size);
}

void toXml (const IrData& ir, juce::XmlElement& parent)
{
    const int channels = ir.buffer.getNumChannels();
    const int length = ir.buffer.getNumSamples();
    if (channels <= 0 || length <= 0 || ! (ir.sampleRate > 0.0) || ! std::isfinite (ir.sampleRate))
        return;

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float v = ir.buffer.getSample (c, i);
            if (std::isfinite (v))
                peak = std::max (peak, std::abs (v));
        }

    // The peak lands exactly on the code of 0.999, and decodes back to the same
    // float, so writing what was read gives the same element again.
    // Kept below the reading limit so that whatever is saved loads again;
    // a response louder than that saturates.
    double scale = (double) peak > 0.999 ? (double) peak * 8388608.0 / peakCode : 1.0;
    scale = std::min (scale, scaleLimit - 1.0);

    juce::MemoryBlock pcm ((size_t) length * (size_t) channels * 3);
    auto* out = static_cast<unsigned char*> (pcm.getData());
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto code = (juce::uint32) quantise (ir.buffer.getSample (c, i), scale);
            *out++ = (unsigned char) (code & 0xff);
            *out++ = (unsigned char) ((code >> 8) & 0xff);
            *out++ = (unsigned char) ((code >> 16) & 0xff);
        }

    auto* e = parent.createNewChildElement ("IR");
    setDouble (*e, "scale", scale);
    e->setAttribute ("v", 1);
    e->setAttribute ("name", ir.name);
    setDouble (*e, "rate", ir.sampleRate);
    e->setAttribute ("channels", channels);
    e->setAttribute ("length", length);
    setDouble (*e, "gainDb", ir.gainDb);
    setDouble (*e, "lawDb", ir.lawDb);
    e->setAttribute ("truncated", ir.truncated ? 1 : 0);
    e->setAttribute ("sum", juce::String::toHexString ((juce::int64) fnv1a64 (pcm.getData(), pcm.getSize())));
    e->addTextElement (pcm.toBase64Encoding());
}

juce::Result fromXml (const juce::XmlElement& e, IrData& ir)
{
    int channels = 0, length = 0;
    if (! readInt (e, "channels", channels) || ! readInt (e, "length", length))
        return damaged();
    const double rate = e.getDoubleAttribute ("rate", 0.0);

    if (channels < 1 || channels > 2 || length <= 0)
        return damaged();
    if (! std::isfinite (rate) || rate < minRate || rate > maxRate)
        return damaged();
    if ((double) length > std::ceil (rate) + 1.0)
        return damaged();

    const size_t expected = (size_t) length * (size_t) channels * 3;
    // "<size>.<data>" with size as expected, checked before anything is allocated.
    const auto text = e.getAllSubText().trim();
    const auto base64 = frameworkBase64Parts (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
    if (! base64 || base64->bytes != expected)
        return damaged();

    double scale = 1.0, gainDb = 0.0, lawDb = 0.0;
    if (! readFinite (e, "scale", 1.0, scale) || ! (scale > 0.0) || ! (scale < scaleLimit))
        return damaged();
    if (! readFinite (e, "gainDb", 0.0, gainDb))
        return damaged();
    gainDb = std::clamp (gainDb, -24.0, 24.0);
    if (! readFinite (e, "lawDb", gainDb, lawDb))
        return damaged();

    // Decoded, summed and converted a slice of frames at a time; four characters are three
    // bytes, so a slice starts on a character.
    juce::AudioBuffer<float> buffer (channels, length);
    auto* const* out = buffer.getArrayOfWritePointers();
    const double step = scale / 8388608.0;
    constexpr int sliceFrames = 1024;
    unsigned char pcm[sliceFrames * 2 * 3];
    juce::uint64 h = fnvOffsetBasis;
    for (int first = 0; first < length; first += sliceFrames)
    {
        const int frames = std::min (sliceFrames, length - first);
        const size_t bytes = (size_t) frames * (size_t) channels * 3;
        if (! decodeFrameworkBase64 ({ base64->data + (size_t) first * (size_t) channels * 4, bytes }, pcm))
            return damaged();
        h = fnv1a64From (h, pcm, bytes);

        const unsigned char* in = pcm;
        for (int i = first; i < first + frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                auto code = (juce::int32) ((juce::uint32) in[0] | ((juce::uint32) in[1] << 8) | ((juce::uint32) in[2] << 16));
                if (code & 0x800000)
                    code -= 0x1000000;
                out[c][i] = (float) (code * step);
                in += 3;
            }
    }
    if (juce::String::toHexString ((juce::int64) h) != e.getStringAttribute ("sum"))
        return damaged();

    ir.buffer = std::move (buffer);
    ir.sampleRate = rate;
    ir.name = clippedName (e.getStringAttribute ("name"));
    ir.gainDb = gainDb;
    ir.lawDb = lawDb;
    ir.truncated = e.getIntAttribute ("truncated", 0) != 0;
    return juce::Result::ok();
}
} // namespace rkamp::irio
