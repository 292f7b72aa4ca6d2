// The "IR" state element: exact round trips and refusal of every damaged form.
#include "IrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace rkamp;

namespace
{
// Fills every channel with a decaying sine no larger than peak in magnitude, then sets channel 0's
// first sample to exactly peak, so peak is the largest magnitude. The name holds a quote, angle
// brackets and an ampersand to exercise XML escaping, and the decibel values are exact binary
// fractions.
IrData makeIr (int channels, int length, double rate, float peak)
{
    IrData ir;
    ir.buffer.setSize (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            ir.buffer.setSample (c, i, peak * (float) std::sin (0.37 * i + c) * std::exp (-(float) i / 300.0f));
    ir.buffer.setSample (0, 0, peak);
    ir.sampleRate = rate;
    ir.name = "Room \"A\" <4x12> & more";
    ir.gainDb = -3.25;
    ir.lawDb = -3.25;
    ir.truncated = true;
    return ir;
}

// Serialises into a throwaway STATE parent and returns the whole text, so two saves can be
// compared character for character.
juce::String xmlText (const IrData& ir)
{
    juce::XmlElement state ("STATE");
    irio::toXml (ir, state);
    return state.toString();
}

// Returns a copy of the IR child, or null when toXml wrote none, as for an empty record or one
// without a rate.
std::unique_ptr<juce::XmlElement> irElement (const IrData& ir)
{
    juce::XmlElement state ("STATE");
    irio::toXml (ir, state);
    auto* e = state.getChildByName ("IR");
    return e != nullptr ? std::make_unique<juce::XmlElement> (*e) : nullptr;
}

// The element with its text replaced.
void setText (juce::XmlElement& e, const juce::String& text)
{
    // Removing every text child first keeps old data from surviving beside the new.
    e.deleteAllTextElements();
    e.addTextElement (text);
}
} // namespace

// Each record is written to text, parsed as a fresh document, read, compared with the source and
// written again.
TEST (IrXml, RoundTripsByteExactlyThroughText)
{
    // Peaks above 0.999 exercise the scale attribute; those at or below it keep scale 1.
    for (int channels : { 1, 2 })
        for (float peak : { 0.5f, 0.999f, 1.0f, 2.0f, 3.7f, 1234.5f })
        {
            SCOPED_TRACE (juce::String (channels) + " ch, peak " + juce::String (peak));
            const auto ir = makeIr (channels, 1000, 44100.0, peak);
            const auto first = xmlText (ir);

            auto parsed = juce::parseXML (first);
            ASSERT_NE (parsed, nullptr);
            auto* e = parsed->getChildByName ("IR");
            ASSERT_NE (e, nullptr);

            IrData back;
            ASSERT_TRUE (irio::fromXml (*e, back).wasOk());
            EXPECT_EQ (back.name, ir.name);
            EXPECT_EQ (back.sampleRate, 44100.0);
            EXPECT_EQ (back.gainDb, ir.gainDb);
            EXPECT_EQ (back.lawDb, ir.lawDb);
            EXPECT_TRUE (back.truncated);
            ASSERT_EQ (back.buffer.getNumChannels(), channels);
            ASSERT_EQ (back.buffer.getNumSamples(), 1000);

            // Within half a 24-bit step of the (scaled) full range.
            const double scale = peak > 0.999f ? peak / 0.999 : 1.0;
            // For peak 2.0 the expected scale is 2.0 / 0.999, about 2.002; the tolerance is
            // relative because scale goes through number text.
            EXPECT_NEAR (e->getDoubleAttribute ("scale"), scale, scale * 1e-7);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 1000; ++i)
                    ASSERT_NEAR (back.buffer.getSample (c, i), ir.buffer.getSample (c, i), scale * 0.5 / 8388608.0 + 1e-7 * peak);

            // Written again, the element is the same text.
            EXPECT_EQ (xmlText (back), first);
        }
}

TEST (IrXml, NumbersReadBackAsWrittenSoASecondSaveIsTheSame)
{
    // Values whose plain number text reads back as a different double.
    for (double v : { -0.00014041778310578583, 0.00053078187738941863, 4.3993161027704717e-05, 0.3633199958942374 })
    {
        // Only the decibel values vary, so any difference in the second save comes from how
        // numbers are printed.
        auto ir = makeIr (1, 50, 48000.0, 0.5f);
        ir.gainDb = v;
        ir.lawDb = v * 3.0;
        const auto first = xmlText (ir);
        auto parsed = juce::parseXML (first);
        IrData back;
        ASSERT_TRUE (irio::fromXml (*parsed->getChildByName ("IR"), back).wasOk());
        // If the written text lost precision, back would hold a slightly different double and
        // print differently, failing the comparison below.
        EXPECT_NEAR (back.gainDb, v, std::abs (v) * 1e-13);
        EXPECT_EQ (xmlText (back), first) << v;
    }
}

TEST (IrXml, WritesTheDocumentedLayout)
{
    IrData ir;
    ir.buffer.setSize (2, 2);
    ir.buffer.setSample (0, 0, 0.75f);
    ir.buffer.setSample (1, 0, -0.75f);
    ir.buffer.setSample (0, 1, 0.5f);
    ir.buffer.setSample (1, 1, -0.25f);
    ir.sampleRate = 48000.0;
    ir.name = "x";
    auto e = irElement (ir);
    ASSERT_NE (e, nullptr);

    // Attribute order is part of the layout, so attributes are compared by position, not looked up
    // by name.
    const char* order[] = { "scale", "v", "name", "rate", "channels", "length", "gainDb", "lawDb", "truncated", "sum" };
    ASSERT_EQ (e->getNumAttributes(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (e->getAttributeName (i), order[i]);
    EXPECT_EQ (e->getIntAttribute ("v"), 1);
    // All samples lie within 0.75, so no scaling is applied.
    EXPECT_EQ (e->getDoubleAttribute ("scale"), 1.0);

    // Frame after frame, channel 0 first, signed 24-bit little-endian.
    juce::MemoryBlock pcm;
    // The text is JUCE's MemoryBlock base64 form: a decimal byte count, a dot, then the encoded
    // bytes.
    ASSERT_TRUE (pcm.fromBase64Encoding (e->getAllSubText()));
    const unsigned char expected[] = { 0x00, 0x00, 0x60, 0x00, 0x00, 0xa0,   // 0.75, -0.75
                                       0x00, 0x00, 0x40, 0x00, 0x00, 0xe0 }; // 0.5, -0.25
    // Two frames of two channels at 3 bytes each make 12 bytes.
    ASSERT_EQ (pcm.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (pcm.getData(), expected, sizeof (expected)), 0);

    // The extreme codes decode to -1 and 8388607 / 8388608.
    {
        const unsigned char ends[] = { 0x00, 0x00, 0x80, 0xff, 0xff, 0x7f };
        juce::MemoryBlock mb (ends, sizeof (ends));
        juce::XmlElement x ("IR");
        x.setAttribute ("scale", 1.0);
        x.setAttribute ("rate", 48000.0);
        x.setAttribute ("channels", 1);
        x.setAttribute ("length", 2);
        // The sum covers the raw PCM bytes, not the text, as the sum check further down also
        // shows.
        x.setAttribute ("sum", juce::String::toHexString ((juce::int64) irio::fnv1a64 (ends, sizeof (ends))));
        x.addTextElement (mb.toBase64Encoding());
        IrData back;
        ASSERT_TRUE (irio::fromXml (x, back).wasOk());
        EXPECT_EQ (back.buffer.getSample (0, 0), -1.0f);
        // Decoding divides by 8388608, so the lowest code reaches exactly -1 while the highest
        // stops one step short of 1.
        EXPECT_EQ (back.buffer.getSample (0, 1), (float) (8388607.0 / 8388608.0));
    }

    // FNV-1a 64 in lower-case hex without leading zeros.
    EXPECT_EQ (irio::fnv1a64 ("", 0), 0xcbf29ce484222325ULL);
    EXPECT_EQ (irio::fnv1a64 ("a", 1), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ (e->getStringAttribute ("sum"), juce::String::toHexString ((juce::int64) irio::fnv1a64 (expected, sizeof (expected))));
    // The sum is compared as text, so its case is part of the format.
    EXPECT_EQ (e->getStringAttribute ("sum"), e->getStringAttribute ("sum").toLowerCase());

    // Nothing is written for an empty record.
    juce::XmlElement state ("STATE");
    // IrData{} has no samples and noRate has samples but no rate; neither adds a child element.
    irio::toXml (IrData {}, state);
    IrData noRate;
    noRate.buffer.setSize (1, 10);
    irio::toXml (noRate, state);
    EXPECT_EQ (state.getNumChildElements(), 0);
}

TEST (IrXml, DefaultsAndClampsOnReading)
{
    const auto ir = makeIr (1, 100, 48000.0, 0.5f);
    {
        auto e = irElement (ir);
        // gainDb 40 is expected to clamp to 24, the missing lawDb to read as that same 24, the
        // missing name as empty and the missing truncated as false.
        e->removeAttribute ("lawDb");
        e->setAttribute ("gainDb", 40.0);
        e->removeAttribute ("name");
        e->removeAttribute ("truncated");
        IrData back;
        ASSERT_TRUE (irio::fromXml (*e, back).wasOk());
        EXPECT_EQ (back.gainDb, 24.0);
        EXPECT_EQ (back.lawDb, 24.0);
        EXPECT_EQ (back.name, "");
        EXPECT_FALSE (back.truncated);
    }
    {
        // length up to ceil(rate) + 1 is accepted.
        const auto big = makeIr (1, 8001, 8000.0, 0.5f);
        // At 8000 Hz the bound is 8001 samples; 8002 is refused further down.
        auto e = irElement (big);
        IrData back;
        EXPECT_TRUE (irio::fromXml (*e, back).wasOk());
    }
}

TEST (IrXml, RefusesEveryDamagedForm)
{
    const auto ir = makeIr (2, 200, 48000.0, 0.5f);
    const auto good = irElement (ir);
    ASSERT_NE (good, nullptr);
    const auto text = good->getAllSubText();
    // Keeps only what follows the dot, so cases can put their own byte count in front.
    const auto data = text.fromFirstOccurrenceOf (".", false, false);
    const auto sum = good->getStringAttribute ("sum");

    using Edit = std::function<void (juce::XmlElement&)>;
    auto attr = [] (const char* name, juce::String value) -> Edit {
        return [name, value] (juce::XmlElement& e) { e.setAttribute (name, value); };
    };
    auto body = [] (juce::String t) -> Edit { return [t] (juce::XmlElement& e) { setText (e, t); }; };

    // The damaged byte changes the decoded PCM but keeps the text well formed.
    auto flipped = text;
    // Index 20 lies past the five-character prefix 1200. (200 frames × 2 channels × 3 bytes), so
    // the edit hits encoded data; A and B both belong to the alphabet, so only the decoded bytes
    // and thus the sum differ.
    flipped = flipped.substring (0, 20) + (flipped[20] == 'A' ? "B" : "A") + flipped.substring (21);

    // Each case changes one thing in an otherwise good element, and each must fail with the
    // damaged message. When the sum has no letters, upper-casing leaves it unchanged, so a 0 is
    // appended instead to keep that case a real change.
    const std::pair<const char*, Edit> cases[] = {
        { "sum in upper case", attr ("sum", sum.toUpperCase() == sum ? sum + "0" : sum.toUpperCase()) },
        { "sum with a leading zero", attr ("sum", "0" + sum) },
        { "no sum", [] (juce::XmlElement& e) { e.removeAttribute ("sum"); } },
        { "a flipped data character", body (flipped) },
        { "channels 3", attr ("channels", "3") },
        { "channels 0", attr ("channels", "0") },
        { "no channels", [] (juce::XmlElement& e) { e.removeAttribute ("channels"); } },
        { "length 0", attr ("length", "0") },
        { "length -5", attr ("length", "-5") },
        { "rate 7000", attr ("rate", "7000") },
        { "rate 400000", attr ("rate", "400000") },
        { "rate nan", attr ("rate", "nan") },
        { "rate inf", attr ("rate", "inf") },
        { "scale 0", attr ("scale", "0") },
        { "scale -1", attr ("scale", "-1") },
        { "scale 1000000", attr ("scale", "1000000") },
        { "scale nan", attr ("scale", "nan") },
        { "scale inf", attr ("scale", "inf") },
        { "gainDb nan", attr ("gainDb", "nan") },
        { "gainDb -inf", attr ("gainDb", "-inf") },
        { "lawDb nan", attr ("lawDb", "NaN") },
        { "lawDb inf", attr ("lawDb", "inf") },
        { "no text", body ("") },
        { "no dot", body (data) },
        { "huge prefix", body ("99999999999999999999." + data) },
        { "4 GB prefix", body ("4294967295." + data) },
        { "negative prefix", body ("-1." + data) },
        { "prefix off by one", body (juce::String (200 * 2 * 3 + 1) + "." + data) },
        { "prefix with a sign", body ("+1200." + data) },
        { "data one character short", body (text.dropLastCharacters (1)) },
        { "data one character long", body (text + "A") },
        { "data with a foreign character", body (text.substring (0, 30) + "!" + text.substring (31)) },
        { "data with a non-ASCII character", body (text.substring (0, 30) + juce::String::charToString (0xe9) + text.substring (31)) },
        { "two data characters as one of two bytes", body (text.substring (0, 30) + juce::String::charToString (0xe9) + text.substring (32)) },
        { "last data character non-ASCII", body (text.dropLastCharacters (1) + juce::String::charToString (0x20ac)) },
        { "data with white space inside", body (text.substring (0, 30) + " " + text.substring (31)) },
        { "prefix only", body ("1200.") },
        { "non-ASCII digit in the prefix", body (juce::String::charToString (0x0661) + "200." + data) },
    };

    // target starts as a valid 7-sample, 8000 Hz record; a refusal must leave it as it was, so
    // fromXml must not write partial results into it.
    auto expectRefused = [&good] (const juce::String& name, const Edit& edit) {
        SCOPED_TRACE (name);
        juce::XmlElement e (*good);
        edit (e);
        IrData target = makeIr (1, 7, 8000.0, 0.1f);
        const auto r = irio::fromXml (e, target);
        EXPECT_EQ (r.getErrorMessage(), irio::messages::damaged);
        // The record is untouched.
        EXPECT_EQ (target.buffer.getNumSamples(), 7);
        EXPECT_EQ (target.sampleRate, 8000.0);
    };
    for (const auto& [name, edit] : cases)
        expectRefused (name, edit);

    // Every character outside the alphabet ('.', A-Z, a-z, 0-9, '+'), in the middle and last.
    for (int c = 1; c < 128; ++c)
    {
        // Dot, plus, letters and digits are the characters of JUCE's MemoryBlock base64 text, so
        // only the others must be refused. Each one is tried in the middle of the data and as the
        // final character.
        const bool inAlphabet = c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (inAlphabet)
            continue;
        const auto ch = juce::String::charToString ((juce::juce_wchar) c);
        expectRefused ("character " + juce::String (c) + " inside", body (text.substring (0, 30) + ch + text.substring (31)));
        expectRefused ("character " + juce::String (c) + " last", body (text.dropLastCharacters (1) + ch));
    }

    // Whole, self-consistent elements (matching text and sum) of a shape that is refused.
    for (const auto& bad : { makeIr (1, 8002, 8000.0, 0.5f), makeIr (3, 10, 48000.0, 0.5f),
                             makeIr (1, 10, 7000.0, 0.5f), makeIr (1, 10, 400000.0, 0.5f) })
    {
        // These elements come from toXml itself, with matching text and sum, so only the shape
        // check can refuse them: 8002 samples at 8000 Hz, three channels, and rates of 7000 and
        // 400000 Hz.
        auto e = irElement (bad);
        ASSERT_NE (e, nullptr);
        IrData back;
        EXPECT_EQ (irio::fromXml (*e, back).getErrorMessage(), irio::messages::damaged);
        // back was default-constructed and must stay invalid after a refusal.
        EXPECT_FALSE (back.isValid());
    }

    // Counts that wrap to the element's real ones when read as 32-bit integers, on elements
    // whose text and sum hold exactly that many samples.
    const std::tuple<int, const char*, const char*> wrapped[] = {
        { 1, "length", "4294972096" },          // 2^32 + 4800
        { 1, "length", "18446744073709556416" }, // 2^64 + 4800
        { 1, "length", "-4294962496" },         // -(2^32) + 4800
        { 1, "channels", "4294967297" },        // 2^32 + 1
        { 2, "channels", "-4294967294" },       // -(2^32) + 2
    };
    // Each element is first read successfully, showing that text and sum agree, so the later
    // refusal can only come from the out-of-range count.
    for (const auto& [channels, name, value] : wrapped)
    {
        SCOPED_TRACE (juce::String (name) + " " + value);
        auto e = irElement (makeIr (channels, 4800, 48000.0, 0.5f));
        ASSERT_NE (e, nullptr);
        IrData back;
        ASSERT_TRUE (irio::fromXml (*e, back).wasOk());
        // For example 4294972096 is 2^32 + 4800; cut to 32 bits it would match the 4800 samples
        // the text really holds.
        e->setAttribute (name, value);
        IrData target;
        EXPECT_EQ (irio::fromXml (*e, target).getErrorMessage(), irio::messages::damaged);
        EXPECT_FALSE (target.isValid());
    }

    // The unmodified element still reads.
    IrData back;
    EXPECT_TRUE (irio::fromXml (*good, back).wasOk());
}

TEST (IrXml, WhatSavesAlsoLoads)
{
    // A response far louder than any real one still saves in a form that loads.
    auto ir = makeIr (1, 50, 48000.0, 0.5f);
    // A sample of 5e9 must still save with a scale below irio::scaleLimit, so the element stays
    // loadable; reading it back only has to keep that sample above 0.9e6.
    ir.buffer.setSample (0, 3, 5.0e9f);
    auto e = irElement (ir);
    ASSERT_NE (e, nullptr);
    EXPECT_LT (e->getDoubleAttribute ("scale"), irio::scaleLimit);
    IrData back;
    ASSERT_TRUE (irio::fromXml (*e, back).wasOk());
    EXPECT_GT (back.buffer.getSample (0, 3), 0.9e6f);
    juce::XmlElement again ("STATE");
    irio::toXml (back, again);
    ASSERT_NE (again.getChildByName ("IR"), nullptr);
    // Saving what was loaded must reproduce the same element, so a response saved at that limit
    // stays the same over repeated saves.
    EXPECT_TRUE (again.getChildByName ("IR")->isEquivalentTo (e.get(), false));

    // Largest accepted geometry: two channels of one second plus one sample at 384 kHz.
    auto big = makeIr (2, 384001, 384000.0, 0.9f);
    // 384001 samples is ceil(384000) + 1, the length bound at the highest accepted rate.
    auto eb = irElement (big);
    ASSERT_NE (eb, nullptr);
    IrData backBig;
    EXPECT_TRUE (irio::fromXml (*eb, backBig).wasOk());
    EXPECT_EQ (backBig.buffer.getNumSamples(), 384001);
}
