/*
 * Builds the audio files that the irio tests read. TempDir gives a test a folder that exists for
 * as long as the object does. writeAudio encodes a ChannelSet through JUCE's own writers. RawWav
 * and RawAiff assemble headers byte by byte, so tests can make layouts those writers will not
 * produce. appendFloat fills RawWav data with float samples, and flatReference supplies a
 * Reference with every entry of r set to 1.
 */
#pragma once
// Small audio files written by the tests themselves.

#include "rkamp/irio/Irio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <string>
#include <vector>
#include <unistd.h>

namespace irtest
{
// A private folder, removed with the object.
struct TempDir
{
    // The member initializer picks an unused name, suffixed with the process id, before the
    // constructor body creates the folder.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("marlock-irio-test-" + juce::String ((int) getpid()), "", false);
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
};

// Writes channels with the framework's writer for "wav", "aiff" or "flac".
inline bool writeAudio (const juce::File& f, double rate, const rkamp::ir::ChannelSet& set, int bits = 24)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = f.getFileExtension().toLowerCase();
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aiff" || ext == ".aif")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::FlacAudioFormat>();

    // A JUCE file output stream on an existing file writes from its end, so the old file is
    // removed first; otherwise its bytes would precede the new header.
    f.deleteFile();
    auto out = f.createOutputStream();
    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (out.get(), rate, (unsigned int) set.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer takes the stream only once it exists; if creation failed above, out still owns
    // the stream and frees it.
    out.release(); // the writer owns the stream now

    // Length comes from channel 0, so every channel must hold at least that many samples. With no
    // samples nothing is written and the header alone counts as success.
    const int n = set.empty() ? 0 : (int) set[0].size();
    juce::AudioBuffer<float> buffer ((int) set.size(), n);
    for (size_t c = 0; c < set.size(); ++c)
        std::copy (set[c].begin(), set[c].end(), buffer.getWritePointer ((int) c));
    return n == 0 || writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

// A WAV file put together byte by byte, for headers the framework's writer will not make.
struct RawWav
{
    uint16_t format = 1; // 1 PCM, 3 float
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    std::vector<uint8_t> data;
    int64_t dataSizeField = -1; // -1: the real size

    std::string bytes() const
    {
        std::string s;
        auto u32 = [&s] (uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back ((char) ((v >> (8 * i)) & 0xff)); };
        auto u16 = [&s] (uint16_t v) { s.push_back ((char) (v & 0xff)); s.push_back ((char) (v >> 8)); };
        // The override lets a test claim a data size other than the bytes present; the RIFF size
        // written below still follows the real data.
        const uint32_t dataSize = dataSizeField >= 0 ? (uint32_t) dataSizeField : (uint32_t) data.size();
        s += "RIFF";
        u32 ((uint32_t) (36 + data.size()));
        s += "WAVEfmt ";
        u32 (16);
        u16 (format);
        u16 (channels);
        u32 (rate);
        // Byte rate and block align use whole bytes per sample: 48000 Hz, one channel and 16 bits
        // give 96000 and 2.
        u32 (rate * channels * (bits / 8u));
        u16 ((uint16_t) (channels * (bits / 8u)));
        u16 (bits);
        s += "data";
        u32 (dataSize);
        s.append (data.begin(), data.end());
        return s;
    }

    bool writeTo (const juce::File& f) const
    {
        const auto b = bytes();
        return f.replaceWithData (b.data(), b.size());
    }
};

// An AIFF file put together byte by byte (big-endian, 80-bit rate of 44100 Hz).
struct RawAiff
{
    uint16_t channels = 1;
    // Written as given, independent of how much data follows.
    uint32_t frames = 64;
    uint16_t bits = 16;
    // The default 128 bytes match the default header: 64 frames of one 16-bit channel.
    std::vector<uint8_t> data = std::vector<uint8_t> (128, 0x11);
    bool dataFirst = false; // sound chunk before the common chunk

    std::string bytes() const
    {
        std::string s;
        auto u32 = [&s] (uint32_t v) { for (int i = 3; i >= 0; --i) s.push_back ((char) ((v >> (8 * i)) & 0xff)); };
        auto u16 = [&s] (uint16_t v) { s.push_back ((char) (v >> 8)); s.push_back ((char) (v & 0xff)); };
        s += "FORM";
        // Covers the AIFF tag (4), the COMM chunk with its header (8 + 18 = 26) and the SSND
        // header with offset and block size (16), plus the data.
        u32 ((uint32_t) (4 + 26 + 16 + data.size()));
        s += "AIFF";
        std::string comm = "COMM", ssnd = "SSND";
        // Swapping s with a chunk string lets the same appending lambdas build COMM, then SSND, on
        // their own; each swap back restores the FORM header in s.
        std::swap (s, comm);
        u32 (18);
        u16 (channels);
        u32 (frames);
        u16 (bits);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        s.append ((const char*) rate44100, 10);
        std::swap (s, comm);
        std::swap (s, ssnd);
        u32 ((uint32_t) (8 + data.size()));
        u32 (0);
        u32 (0);
        s.append (data.begin(), data.end());
        std::swap (s, ssnd);
        // The chunks follow the FORM header in either order, so tests can place the sound data
        // before the common chunk.
        s += dataFirst ? ssnd + comm : comm + ssnd;
        return s;
    }
};

inline void appendFloat (std::vector<uint8_t>& data, float v)
{
    uint32_t u;
    // Copies the float's bit pattern and appends it low byte first, the little-endian order RawWav
    // data uses.
    std::memcpy (&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        data.push_back ((uint8_t) ((u >> (8 * i)) & 0xff));
}

// A neutral reference: every band weighted, cabinet rows all 1.
inline rkamp::irio::Reference flatReference()
{
    rkamp::irio::Reference ref;
    for (auto& v : ref.r)
        v = 1.0;
    return ref;
}
} // namespace irtest
