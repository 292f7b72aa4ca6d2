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
// The bytes a name holds on disk or in a device list, and what the product keeps of them: each
// byte that starts no well-formed UTF-8 sequence becomes U+FFFD, every character stays. Each
// name also holds a control character after them ("\x01z"), which a document spells as a
// character reference. Files and folders so named are listed and open by their bytes.
// An earlier version's strings decoded such bytes otherwise: its writer spelled what it
// decoded of them (surrogates, code points above U+10FFFF) as references, and ended a name at
// a zero it decoded.
struct Ending
{
    const char* what;
    std::string bytes, kept;
    const char* written = nullptr; // what an earlier version wrote of bytes + "\x01z", where it differs from this one
    const char* earlier = nullptr; // what its document gives back of them, where not what is kept + "\x01z"
    // What the version before the framework's UTF-8 reading was mended kept of bytes + "\x01z"
    // (rkamp::validName then) and wrote into settings and states, where not what is kept +
    // "\x01z": one U+FFFD for each sequence its strings read as one character (a surrogate, a
    // value above U+10FFFF, an overlong form, a zero), where each byte now reads as one.
    const char* before = nullptr;
};

inline const std::vector<Ending>& endings()
{
    static const std::string r = "\xef\xbf\xbd"; // U+FFFD
    static const std::vector<Ending> list = {
        { "C0 controls", "\x01\x1f\t", "\x01\x1f\t" },
        { "a high surrogate", "\xed\xa0\x80", r + r + r, "&#55296;&#1;z", "\xef\xbf\xbd\x01z",
          "\xef\xbf\xbd\x01z" },
        { "a low surrogate", "\xed\xb0\x80", r + r + r, "&#56320;&#1;z", "\xef\xbf\xbd\x01z",
          "\xef\xbf\xbd\x01z" },
        { "a surrogate pair in two", "\xed\xa0\xbd\xed\xb8\x80", r + r + r + r + r + r, "&#55357;&#56832;&#1;z",
          "\xef\xbf\xbd\xef\xbf\xbd\x01z", "\xef\xbf\xbd\xef\xbf\xbd\x01z" },
        { "above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r, "&#1114112;&#1;z", "\xef\xbf\xbd\x01z",
          "\xef\xbf\xbd\x01z" },
        { "a five-byte form", "\xf8\x88\x80\x80\x80", r + r + r + r + r, "&#2129920;", "\xef\xbf\xbd",
          "\xef\xbf\xbd\xef\xbf\xbd\x01z" },
        { "a six-byte form", "\xfc\x84\x80\x80\x80\x80", r + r + r + r + r + r, "&#3162112;", "\xef\xbf\xbd",
          "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\x01z" },
        { "an overlong form of /", "\xe0\x80\xaf", r + r + r, "/&#1;z", "/\x01z", "\xef\xbf\xbd\x01z" },
        { "a zero in two bytes", "\xc0\x80", r + r, "", "", "\xef\xbf\xbd\x01z" },
        { "a stray byte 80 (a euro sign in Windows-1252)", "\x80", r, "", "" },
        { "a Latin-1 letter (e acute)", "\xe9", r, "&#9;&#1;z", "\t\x01z" },
        { "a cut sequence", "\xed ", r + " ", "&#13; &#1;z", "\r \x01z" },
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

// What the version before the framework's mend kept of the ending alone.
inline std::string endingBefore (const Ending& e)
{
    if (e.before == nullptr)
        return e.kept;
    const std::string before (e.before);
    return before.substr (0, before.size() - std::string ("\x01z").size());
}

// A file of these bytes at the path whose bytes are given; the file as the framework names it.
inline juce::File writeRaw (const std::string& path, const void* data, size_t size)
{
    std::ofstream (path, std::ios::binary).write (static_cast<const char*> (data), (std::streamsize) size);
    return juce::File (asGiven (path));
}

// Removes a folder and all it holds, whatever their names.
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

// The state blob of a document.
inline juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryOutputStream framed;
    framed.writeInt (0x21324356);
    framed.writeInt ((int) text.size() + 1);
    framed.write (text.data(), text.size());
    framed.writeByte (0);
    return framed.getMemoryBlock();
}

// The document inside a state blob, as text.
inline std::string documentOf (const juce::MemoryBlock& blob)
{
    return blob.getSize() > 9 ? std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9) : std::string();
}

// A name "<prefix><ending>\x01z" as given to this version, to write a document an earlier
// version wrote: where it spelled the ending otherwise, this version is given a placeholder
// that asEarlierWrote then replaces in the document's text.
inline const std::string placeholder = "ENDING-AS-WRITTEN";

inline juce::String givenName (const char* prefix, const Ending& e)
{
    return e.written != nullptr ? juce::String (prefix + placeholder) : asGiven (name (prefix, e.bytes));
}

inline std::string asEarlierWrote (std::string text, const Ending& e)
{
    if (e.written != nullptr)
        for (size_t at; (at = text.find (placeholder)) != std::string::npos;)
            text.replace (at, placeholder.size(), e.written);
    return text;
}

// The session an earlier version saved after taking these bytes as the names of the impulse
// response, the loaded preset and its folder, with treble at 7: its writer spelled what it
// decoded of them as character references ("&#55296;", "&#1114112;").
inline juce::MemoryBlock earlierState (const Ending& e)
{
    MarlockProcessor p;
    auto* treble = p.apvts.getParameter ("treble");
    treble->setValueNotifyingHost (treble->convertTo0to1 (7.0f));
    p.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f);
    p.setIr (smallIr (givenName ("Cab ", e)), {});
    {
        const juce::ScopedLock sl (p.presetLock);
        p.presetName = givenName ("Tone ", e);
        p.presetFolder = givenName ("Folder ", e);
    }
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return stateBlob (asEarlierWrote (documentOf (blob), e));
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
} // namespace outside_names
