// Files as streaming and interrupted writers leave them, written by the tools themselves
// (streamed/make.sh): sox, ffmpeg and GStreamer to a pipe, arecord stopped with Ctrl-C, a FLAC
// cut short, the layouts ecasound and libsndfile choose, and the compressed encodings those
// tools write. Each loads the samples of the same tool's seekable output or of libsndfile's
// decode, cut ones the whole frames they hold; the rest are refused by name.
#include "IrTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace rkamp;
using irtest::TempDir;

namespace
{
const irio::Reference& ref() { static const auto r = irtest::flatReference(); return r; }

std::string fixture (const char* name)
{
    juce::MemoryBlock mb;
    EXPECT_TRUE (testpaths::file (IRIO_STREAMED_FILES).getChildFile (name).loadFileAsData (mb)) << name;
    return { (const char*) mb.getData(), mb.getSize() };
}

struct Loaded
{
    juce::String message;
    IrData ir;
};

Loaded load (const TempDir& tmp, const std::string& bytes, const juce::String& name)
{
    Loaded l;
    const auto f = tmp.file (name);
    EXPECT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
    const auto r = irio::fromFile (f, l.ir, ref());
    l.message = r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
    f.deleteFile();
    return l;
}

// The first "frames" samples of every channel of the twin, and no more. The recordings have
// sound from their first sample and last less than a second, so nothing is trimmed or faded.
void expectFrames (const IrData& got, const IrData& twin, int frames)
{
    ASSERT_EQ (got.buffer.getNumChannels(), twin.buffer.getNumChannels());
    ASSERT_EQ (got.buffer.getNumSamples(), frames);
    ASSERT_LE (frames, twin.buffer.getNumSamples());
    EXPECT_EQ (got.sampleRate, twin.sampleRate);
    for (int c = 0; c < got.buffer.getNumChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (got.buffer.getSample (c, i), twin.buffer.getSample (c, i)) << "channel " << c << ", sample " << i;
}

uint64_t le64 (const std::string& s, size_t at) { uint64_t v = 0; for (int i = 7; i >= 0; --i) v = v << 8 | (uint8_t) s[at + (size_t) i]; return v; }
uint32_t le32 (const std::string& s, size_t at) { return (uint32_t) (uint8_t) s[at] | (uint32_t) (uint8_t) s[at + 1] << 8 | (uint32_t) (uint8_t) s[at + 2] << 16 | (uint32_t) (uint8_t) s[at + 3] << 24; }
uint32_t be32 (const std::string& s, size_t at) { return (uint32_t) (uint8_t) s[at + 3] | (uint32_t) (uint8_t) s[at + 2] << 8 | (uint32_t) (uint8_t) s[at + 1] << 16 | (uint32_t) (uint8_t) s[at] << 24; }

// The length a chunk's header gives, the first chunk of that id.
uint32_t chunkLength (const std::string& file, const char* id)
{
    const bool iff = file.compare (0, 4, "FORM") == 0;
    for (size_t pos = 12; pos + 8 <= file.size();)
    {
        const auto length = iff ? be32 (file, pos + 4) : le32 (file, pos + 4);
        if (file.compare (pos, 4, id) == 0)
            return length;
        pos += 8 + length + (length & 1);
    }
    ADD_FAILURE() << "no " << id;
    return 0;
}
} // namespace

TEST (IrStreamed, PipedAndStoppedWritersLoadTheSamplesOfTheirSeekableTwins)
{
    // 50 ms at 48 kHz, stereo; the newer files 20 ms.
    struct Case
    {
        const char* streamed;
        const char* twin;
        int frameBytes;
        const char* audio;      // the audio chunk, whose length is a placeholder
        uint32_t placeholder; // 0: 0 or past the end of the file, whatever its value
        int frames = 2400;
        size_t tail = 0;        // bytes after the audio, in the streamed file and its twin
    };
    const Case cases[] = {
        { "ffmpeg-pipe-s16le.wav", "ffmpeg-file-s16le.wav", 4, "data", 0xffffffffu },
        { "ffmpeg-pipe-s24le.wav", "ffmpeg-file-s24le.wav", 6, "data", 0xffffffffu },
        { "ffmpeg-pipe-f32le.wav", "ffmpeg-file-f32le.wav", 8, "data", 0xffffffffu },
        // RF64: "ds64" all 0 (checked below).
        { "ffmpeg-pipe-rf64.wav", "ffmpeg-file-rf64.wav", 6, "data", 0xffffffffu, 960 },
        { "sox-pipe-signed-16.wav", "sox-file-signed-16.wav", 4, "data", 0 },
        { "sox-pipe-signed-24.wav", "sox-file-signed-24.wav", 6, "data", 0 },
        { "sox-pipe-floating-point-32.wav", "sox-file-floating-point-32.wav", 8, "data", 0 },
        // GStreamer: an empty "LIST" chunk of 12 bytes after the audio (checked below).
        { "gstreamer-pipe-s16le.wav", "gstreamer-file-s16le.wav", 4, "data", 0x7fff0000u, 960, 12 },
        { "gstreamer-pipe-s24le.wav", "gstreamer-file-s24le.wav", 6, "data", 0x7fff0000u, 960, 12 },
        { "gstreamer-pipe-f32le.wav", "gstreamer-file-f32le.wav", 8, "data", 0x7fff0000u, 960, 12 },
        { "arecord-stopped.wav", "arecord-twin.wav", 4, "data", 0x80000000u },
        // sox: FORM 0x7F00004C-ish and 0x152AAAAA frames; ffmpeg: FORM, frames and sound all 0.
        { "sox-pipe.aiff", "sox-file.aiff", 6, "SSND", 0 },
        { "sox-pipe.aifc", "sox-file.aifc", 6, "SSND", 0 },
        { "ffmpeg-pipe.aiff", "ffmpeg-file.aiff", 4, "SSND", 0 },
    };
    TempDir tmp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.streamed);
        const auto streamed = fixture (c.streamed), twinBytes = fixture (c.twin);
        const auto ext = juce::File (c.streamed).getFileExtension();
        const auto name = juce::String (c.streamed);
        // The files are what their class says: the audio's length a placeholder or past the end.
        const auto named = chunkLength (streamed, c.audio);
        if (c.placeholder != 0)
            EXPECT_EQ (named, c.placeholder);
        else
            EXPECT_TRUE (named == 0 || named > streamed.size());
        if (name == "ffmpeg-pipe.aiff") // and its FORM length and frame count
            EXPECT_EQ (be32 (streamed, 4) | be32 (streamed, 22), 0u);
        if (name.startsWith ("ffmpeg-pipe-rf64")) // the file's and the audio's lengths and the frame count
            EXPECT_EQ (streamed.compare (12, 4, "ds64") | (int) (le64 (streamed, 20) | le64 (streamed, 28) | le64 (streamed, 36)), 0);
        if (name.startsWith ("gstreamer"))
            EXPECT_EQ (streamed.substr (streamed.size() - c.tail), std::string ("LIST\x04\0\0\0INFO", 12));
        EXPECT_NE (streamed, twinBytes);

        const auto twin = load (tmp, twinBytes, "twin" + ext);
        ASSERT_EQ (twin.message, "ok");
        ASSERT_EQ (twin.ir.buffer.getNumSamples(), c.frames);
        const auto got = load (tmp, streamed, "streamed" + ext);
        ASSERT_EQ (got.message, "ok");
        expectFrames (got.ir, twin.ir, c.frames);

        // Stopped at a frame's end and inside a frame, the streamed file and its twin alike:
        // the whole frames there.
        for (const auto* bytes : { &streamed, &twinBytes })
        {
            const auto audioStart = bytes->size() - c.tail - (size_t) (c.frames * c.frameBytes);
            for (int cut : { 0, 1, c.frameBytes - 1 })
            {
                const int lost = c.frames / 3;
                const auto shorter = bytes->substr (0, audioStart + (size_t) ((c.frames - lost) * c.frameBytes - cut));
                const auto part = load (tmp, shorter, "cut" + ext);
                ASSERT_EQ (part.message, "ok") << cut;
                expectFrames (part.ir, twin.ir, c.frames - lost - (cut > 0 ? 1 : 0));
            }
            // Audio that stops before its first whole frame is no audio.
            EXPECT_EQ (load (tmp, bytes->substr (0, audioStart + (size_t) c.frameBytes - 1), "empty" + ext).message, irio::messages::noAudio);
        }
    }
}

TEST (IrStreamed, UncompressedAifcAndAmbisonicFloatsLoadWhatLibsndfileDecodes)
{
    // ecasound's AIFC at 24 and 32 bits, both byte orders; libsndfile's unsigned 8-bit AIFC and
    // its B-format ambisonic WAV of floats. 20 ms at 48 kHz, stereo.
    const std::string ambisonicFloat ("\x03\0\0\0\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\0\0\0", 16);
    struct Case
    {
        const char* file;
        const char* decode;
        std::string kind; // AIFC: the compression type; WAV: the extensible format's subformat
    };
    const Case cases[] = {
        { "ecasound-in24.aiff", "libsndfile-decoded-24.wav", "in24" },
        { "ecasound-42n1.aiff", "libsndfile-decoded-24.wav", "42n1" },
        { "ecasound-in32.aiff", "libsndfile-decoded-32.wav", "in32" },
        { "ecasound-23ni.aiff", "libsndfile-decoded-32.wav", "23ni" },
        { "libsndfile-raw.aiff", "libsndfile-decoded-raw.wav", "raw " },
        { "libsndfile-ambisonic-float.wav", "libsndfile-decoded-32.wav", ambisonicFloat },
    };
    TempDir tmp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto bytes = fixture (c.file);
        const bool aiff = bytes.compare (0, 4, "FORM") == 0;
        EXPECT_EQ (aiff ? bytes.substr (bytes.find ("COMM") + 8 + 18, 4) : bytes.substr (bytes.find ("fmt ") + 8 + 24, 16), c.kind);
        const auto expected = load (tmp, fixture (c.decode), "decoded.wav");
        ASSERT_EQ (expected.message, "ok");
        const auto got = load (tmp, bytes, aiff ? "x.aiff" : "x.wav");
        ASSERT_EQ (got.message, "ok");
        expectFrames (got.ir, expected.ir, 960);
    }
}

TEST (IrStreamed, AFlacCutShortLoadsTheFramesThatDecode)
{
    // 30000 bytes of a 0.3 s stream: STREAMINFO names 14400 samples, the first frame of 4096
    // is whole and the second cut. ffmpeg decodes 4096.
    TempDir tmp;
    const auto cut = fixture ("flac-cut.flac");
    const auto decoded = load (tmp, fixture ("flac-cut-decoded.wav"), "decoded.wav");
    ASSERT_EQ (decoded.message, "ok");
    ASSERT_EQ (decoded.ir.buffer.getNumSamples(), 4096);
    const auto got = load (tmp, cut, "cut.flac");
    ASSERT_EQ (got.message, "ok");
    expectFrames (got.ir, decoded.ir, 4096);

    // Cut inside the first frame, which starts after the encoder's 8192 bytes of padding at
    // 8282: nothing decodes.
    EXPECT_EQ (load (tmp, cut.substr (0, 8282 + 200), "first.flac").message, irio::messages::noAudio);
}

TEST (IrStreamed, CompressedSamplesAreNamed)
{
    TempDir tmp;
    auto otherTag = fixture ("ima-adpcm.wav");
    otherTag[20] = 0x55; // MPEG layer 3
    auto otherType = fixture ("ima4.aifc");
    otherType.replace (otherType.find ("ima4"), 4, "QDM2");
    const std::pair<std::string, const char*> cases[] = {
        { fixture ("ima-adpcm.wav"), "The file's samples are IMA ADPCM, which this cannot read." },
        { fixture ("ms-adpcm.wav"), "The file's samples are MS ADPCM, which this cannot read." },
        { fixture ("gsm.wav"), "The file's samples are GSM 6.10, which this cannot read." },
        { otherTag, "The file's samples are compressed in a way this cannot read." },
        { fixture ("ima4.aifc"), "The file's samples are compressed in a way this cannot read." },
        { otherType, "The file's samples are compressed in a way this cannot read." },
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ (load (tmp, bytes, bytes.compare (0, 4, "FORM") == 0 ? "x.aifc" : "x.wav").message, message);
}
