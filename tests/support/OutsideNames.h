#pragma once
// Names as other programs, other systems and old archives leave them, one for each class of
// code point, with the name the product keeps for each; and the sessions that earlier versions
// saved with such names.

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace outside_names
{
// The bytes a name holds on disk or in a device list, and what the product keeps of them: a
// character that is no Unicode scalar value becomes U+FFFD, every other stays. Each name also
// holds a control character after them ("\x01z"), which a document spells as a character
// reference. Bytes the framework's strings do not hold whole (rkamp::isReadWhole) are kept
// as U+FFFD in a device's name, and a file or folder so named is neither listed nor opened.
// What an earlier version wrote of them differs: its writer ends a name at a zero it decodes,
// and spells what it decodes from a cut sequence.
struct Ending
{
    const char* what;
    std::string bytes, kept;
    bool heldWhole = true;
    const char* earlier = nullptr; // what an earlier version's document gives back of bytes + "\x01z", when not kept + "\x01z"
};

inline const std::vector<Ending>& endings()
{
    static const std::string r = "\xef\xbf\xbd"; // U+FFFD
    static const std::vector<Ending> list = {
        { "C0 controls", "\x01\x1f\t", "\x01\x1f\t" },
        { "a high surrogate", "\xed\xa0\x80", r },
        { "a low surrogate", "\xed\xb0\x80", r },
        { "a surrogate pair in two", "\xed\xa0\xbd\xed\xb8\x80", r + r },
        { "above U+10FFFF", "\xf4\x90\x80\x80", r },
        { "a five-byte form", "\xf8\x88\x80\x80\x80", r + r, false, "\xef\xbf\xbd" },
        { "a zero in two bytes", "\xc0\x80", r, false, "" },
        { "a stray byte 80 (a euro sign in Windows-1252)", "\x80", r, false, "" },
        { "a cut sequence", "\xed ", r + " ", false, "\r \x01z" },
        { "the stand-ins' block", "\xf3\xb0\x80\x80\xf3\xb0\x80\x81\xf3\xb0\x80\xbf", "\xf3\xb0\x80\x80\xf3\xb0\x80\x81\xf3\xb0\x80\xbf" },
        { "U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf", "\xef\xbf\xbe\xef\xbf\xbf" },
        { "other noncharacters", "\xef\xb7\x90\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf", "\xef\xb7\x90\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf" },
        { "four-byte UTF-8", "\xf0\x9f\x8e\xb8", "\xf0\x9f\x8e\xb8" },
    };
    return list;
}

// The bytes as the framework holds a name it was given (a file's path, a device's name).
inline juce::String asGiven (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

inline juce::String utf8 (const std::string& valid)
{
    return juce::String::fromUTF8 (valid.data(), (int) valid.size());
}

// The name "<prefix><ending>\x01z".
inline std::string name (const char* prefix, const std::string& ending) { return prefix + ending + "\x01z"; }

// What is kept of that name with e's ending; of an earlier version's document, what it kept.
inline juce::String keptName (const char* prefix, const Ending& e, bool earlier = false)
{
    if (earlier && e.earlier != nullptr)
        return utf8 (prefix + std::string (e.earlier));
    return utf8 (name (prefix, e.kept));
}

// A file of these bytes at the path whose bytes are given; the file as the framework names it.
inline juce::File writeRaw (const std::string& path, const void* data, size_t size)
{
    std::ofstream (path, std::ios::binary).write (static_cast<const char*> (data), (std::streamsize) size);
    return juce::File (asGiven (path));
}

// Removes a folder and all it holds, whatever their names (the framework's own listing
// overruns its memory on some of those names).
inline void removeAll (const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
}

// A small stereo impulse response.
inline std::unique_ptr<rkamp::IrData> smallIr (const juce::String& name)
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c)
            ir->buffer.setSample (c, i, 0.8f * std::exp (-0.02f * (float) i) * (i % (3 + c) == 0 ? 1.0f : -0.3f));
    ir->sampleRate = 48000.0;
    ir->name = name;
    ir->gainDb = 1.5;
    ir->lawDb = -0.5;
    return ir;
}

// The session an earlier version saved after taking these bytes as the names of the impulse
// response, the loaded preset and its folder, with treble at 7: the framework's writer spells
// what it decoded of them as character references ("&#55296;", "&#1114112;").
inline juce::MemoryBlock earlierState (const std::string& ending)
{
    MarlockProcessor p;
    auto* treble = p.apvts.getParameter ("treble");
    treble->setValueNotifyingHost (treble->convertTo0to1 (7.0f));
    p.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f);
    p.setIr (smallIr (asGiven (name ("Cab ", ending))), {});
    {
        const juce::ScopedLock sl (p.presetLock);
        p.presetName = asGiven (name ("Tone ", ending));
        p.presetFolder = asGiven (name ("Folder ", ending));
    }
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// The session earlierState saved, as the processor holds it once restored: with treble at 7,
// the cabinet on the impulse response, and the names with what is kept of the ending.
inline void expectSessionOf (MarlockProcessor& p, const Ending& e, bool earlier = true)
{
    auto* treble = p.apvts.getParameter ("treble");
    EXPECT_FLOAT_EQ (treble->convertFrom0to1 (treble->getValue()), 7.0f);
    EXPECT_EQ (p.apvts.getParameter ("cab")->getValue(), 1.0f);
    EXPECT_EQ (p.getIrInfo().name, keptName ("Cab ", e, earlier));
    EXPECT_TRUE (p.getIrInfo().error.isEmpty());
    const juce::ScopedLock sl (p.presetLock);
    EXPECT_EQ (p.presetName, keptName ("Tone ", e, earlier));
    EXPECT_EQ (p.presetFolder, keptName ("Folder ", e, earlier));
    EXPECT_FALSE (p.presetFactory);
}

// The document inside a state blob, as text.
inline std::string documentOf (const juce::MemoryBlock& blob)
{
    return blob.getSize() > 8 ? std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 8) : std::string();
}
} // namespace outside_names
