// Files whose metadata is cheap to write but was costly to read: each loads the audio of the
// same file without its metadata, or is refused, and the work a load does does not grow with
// what the metadata claims.
#include "IrTestSupport.h"
#include "RtGuard.h"
#include "rkamp/irio/FileView.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace rkamp;
using irtest::TempDir;

namespace
{
const irio::Reference& ref() { static const auto r = irtest::flatReference(); return r; }

std::string le32 (uint32_t v) { std::string b; for (int i = 0; i < 4; ++i) b.push_back ((char) (v >> (8 * i))); return b; }
std::string be32 (uint32_t v) { std::string b; for (int i = 3; i >= 0; --i) b.push_back ((char) (v >> (8 * i))); return b; }
std::string be16 (uint16_t v) { return { (char) (v >> 8), (char) v }; }

std::string wavChunk (const std::string& id, const std::string& body) { return id + le32 ((uint32_t) body.size()) + body + std::string (body.size() & 1, '\0'); }
std::string aiffChunk (const std::string& id, const std::string& body) { return id + be32 ((uint32_t) body.size()) + body + std::string (body.size() & 1, '\0'); }
std::string repeated (const std::string& s, int n) { std::string r; for (int i = 0; i < n; ++i) r += s; return r; }

// A stereo response of decaying noise, 3000 samples at 48 kHz.
ir::ChannelSet response()
{
    juce::Random noise (41);
    ir::ChannelSet set (2, std::vector<float> (3000));
    for (auto& ch : set)
        for (size_t i = 0; i < ch.size(); ++i)
            ch[i] = (noise.nextFloat() - 0.5f) * std::exp (-(float) i / 500.0f);
    return set;
}

std::string written (const TempDir& tmp, const char* name, const ir::ChannelSet& set, double rate = 48000.0)
{
    const auto f = tmp.file (name);
    EXPECT_TRUE (irtest::writeAudio (f, rate, set));
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return { (const char*) mb.getData(), mb.getSize() };
}

// The file with chunks put after its 12-byte header and at its end, its length field mended.
std::string withChunks (std::string file, const std::string& front, const std::string& back, bool bigEndian)
{
    file = file.substr (0, 12) + front + file.substr (12) + back;
    file.replace (4, 4, bigEndian ? be32 ((uint32_t) file.size() - 8) : le32 ((uint32_t) file.size() - 8));
    return file;
}

// The file without the chunk of the given id (12-byte header, then chunks).
std::string without (const std::string& file, const char* id, bool bigEndian)
{
    for (size_t pos = 12; pos + 8 <= file.size();)
    {
        const auto* b = (const unsigned char*) file.data() + pos + 4;
        const size_t length = bigEndian ? ((size_t) b[0] << 24 | (size_t) b[1] << 16 | (size_t) b[2] << 8 | b[3])
                                        : ((size_t) b[3] << 24 | (size_t) b[2] << 16 | (size_t) b[1] << 8 | b[0]);
        const auto span = 8 + length + (length & 1);
        if (file.compare (pos, 4, id) == 0)
            return withChunks (file.substr (0, pos) + file.substr (pos + span), "", "", bigEndian);
        pos += span;
    }
    return file;
}

// FLAC: the STREAMINFO block is the first, right after "fLaC"; its total length is at 21-25.
std::string flacWithoutLength (std::string file)
{
    file[21] = (char) (file[21] & 0xf0);
    file.replace (22, 4, std::string (4, '\0'));
    return file;
}

std::string flacWithBlock (std::string file, int type, const std::string& body)
{
    const bool infoWasLast = (file[4] & 0x80) != 0;
    file[4] = (char) (file[4] & 0x7f);
    const auto n = (uint32_t) body.size();
    const std::string block = std::string (1, (char) ((infoWasLast ? 0x80 : 0) | type)) + be32 (n).substr (1) + body;
    return file.insert (42, block);
}

// Noise at 8 kHz, one channel.
ir::ChannelSet noiseAt8k (int seconds, int seed)
{
    juce::Random noise (seed);
    ir::ChannelSet set (1, std::vector<float> ((size_t) seconds * 8000));
    for (auto& v : set[0])
        v = noise.nextFloat() - 0.5f;
    return set;
}

struct Outcome
{
    juce::String message;
    IrData ir;
    size_t allocations = 0;
};

Outcome load (const TempDir& tmp, const std::string& bytes, const char* name)
{
    const auto f = tmp.file (name);
    EXPECT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
    Outcome out;
    rtguard::Scope scope;
    const auto r = irio::fromFile (f, out.ir, ref());
    out.allocations = scope.counts().allocations;
    out.message = r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
    return out;
}

void expectSameAudio (const IrData& a, const IrData& b)
{
    ASSERT_EQ (a.buffer.getNumChannels(), b.buffer.getNumChannels());
    ASSERT_EQ (a.buffer.getNumSamples(), b.buffer.getNumSamples());
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    for (int c = 0; c < a.buffer.getNumChannels(); ++c)
        for (int i = 0; i < a.buffer.getNumSamples(); ++i)
            ASSERT_EQ (a.buffer.getSample (c, i), b.buffer.getSample (c, i)) << c << " " << i;
}

// Loads the crafted file, which must give the audio the plain file gives.
Outcome loadAsPlain (const TempDir& tmp, const std::string& crafted, const std::string& plainBytes)
{
    const auto plain = load (tmp, plainBytes, "plain");
    EXPECT_EQ (plain.message, "ok");
    auto got = load (tmp, crafted, "crafted");
    EXPECT_EQ (got.message, "ok");
    expectSameAudio (got.ir, plain.ir);
    return got;
}

// A stream over bytes in memory that counts what is read from it.
struct CountingStream : juce::MemoryInputStream
{
    CountingStream (const std::string& s, size_t& reads, size_t& bytes)
        : juce::MemoryInputStream (s.data(), s.size(), true), readCalls (reads), bytesRead (bytes) {}
    int read (void* dest, int n) override
    {
        const int got = juce::MemoryInputStream::read (dest, n);
        ++readCalls;
        bytesRead += (size_t) std::max (0, got);
        return got;
    }
    size_t& readCalls;
    size_t& bytesRead;
};

// The WAV file as GStreamer streams it (RIFF and data lengths of 0x7fff0000), with chunks
// appended after the audio.
std::string asGStreamerStreams (std::string wav, const std::string& appended)
{
    const auto data = wav.find ("data");
    wav.replace (4, 4, le32 (0x7fff0024u));
    wav.replace (data + 4, 4, le32 (0x7fff0000u));
    return wav + appended;
}

// The empty "LIST" chunk GStreamer ends a stream with.
std::string emptyList() { return "LIST" + le32 (4) + "INFO"; }

// The bytes read from the file's bytes by a load, which must succeed.
size_t bytesLoading (const std::string& file)
{
    size_t reads = 0, bytesRead = 0;
    IrData ir;
    EXPECT_TRUE (irio::fromStream (std::make_unique<CountingStream> (file, reads, bytesRead), "x", ir, ref()).wasOk());
    return bytesRead;
}
} // namespace

TEST (IrCrafted, MetadataIsNeverReadAndAFileWithoutAudioIsRefused)
{
    TempDir tmp;
    const auto set = response();
    const auto wav = written (tmp, "plain.wav", set);
    const auto aiff = written (tmp, "plain.aiff", set);
    const auto flac = written (tmp, "plain.flac", set);

    // Cue points: id, position, "data", chunk start, block start, offset.
    const auto cue = [] (int n) { return wavChunk ("cue ", le32 ((uint32_t) n) + repeated (le32 (1) + le32 (0) + "data" + le32 (0) + le32 (0) + le32 (0), n)); };
    const auto tenByte = [] (int n) { return repeated (wavChunk ("abcd", "xy"), n); };
    const auto comments = aiffChunk ("COMT", be16 (65535) + std::string (8, '\0'));
    const auto markers = aiffChunk ("MARK", be16 (65535) + std::string (8, '\0'));
    const auto noAudio = irio::messages::noAudio, notAudio = irio::messages::notAudio, readFailed = irio::messages::readFailed;
    const std::string tag = "ID3\x04" + std::string (2, '\0') + std::string ("\0\0\1\0", 4) + std::string (128, '\0');

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* refusal; // nullptr: loads the plain file's audio
    };
    const Case cases[] = {
        // A cue chunk of 2,000 cue points, before the format and after the audio.
        { "cue.wav", withChunks (wav, cue (2000), cue (2000), false), nullptr },
        // Label and note entries of no length, which once made the reader read the rest of the file each.
        { "labels.wav", withChunks (wav, wavChunk ("LIST", "adtl" + repeated ("labl" + le32 (0), 2000) + repeated ("note" + le32 (0), 10)), "", false), nullptr },
        { "regions.wav", withChunks (wav, wavChunk ("LIST", "adtl" + repeated ("ltxt" + le32 (0), 2000)), "", false), nullptr },
        { "loops.wav", withChunks (wav, wavChunk ("smpl", std::string (28, '\0') + le32 (0xffffffffu) + std::string (8, '\0')), "", false), nullptr },
        { "info.wav", withChunks (wav, wavChunk ("LIST", "INFO" + repeated (wavChunk ("ICMT", ""), 2000)), "", false), nullptr },
        { "others.wav", withChunks (wav, wavChunk ("bext", std::string (700, 'b')) + wavChunk ("acid", std::string (24, '\xff')) + wavChunk ("inst", "\x7f")
                                             + wavChunk ("Trkn", "t") + wavChunk ("id3 ", std::string (40, 'i')), "", false), nullptr },
        // Known chunks of no length are passed over; the reader stops at an unknown one, as it always has.
        { "empty-known.wav", withChunks (wav, wavChunk ("LIST", "") + wavChunk ("cue ", "") + wavChunk ("bext", ""), "", false), nullptr },
        { "empty-unknown.wav", withChunks (wav, wavChunk ("abcd", ""), "", false), notAudio },
        { "hundred-chunks.wav", withChunks (wav, tenByte (100), "", false), nullptr },
        // A hundred thousand chunks is no audio file: refused after a fixed number.
        { "many-chunks.wav", withChunks (wav, tenByte (100000), "", false), readFailed },
        { "no-data.wav", without (wav, "data", false), noAudio },
        { "no-format.wav", without (wav, "fmt ", false), notAudio },
        // AIFF comments and markers claiming 65,535 entries in ten bytes.
        { "comments.aiff", withChunks (aiff, repeated (comments, 10), "", true), nullptr },
        { "markers.aiff", withChunks (aiff, repeated (markers, 10) + aiffChunk ("MARK", ""), comments, true), nullptr },
        { "others.aiff", withChunks (aiff, aiffChunk ("INST", std::string (20, '\x7f')) + aiffChunk ("basc", std::string (10, 'b')) + aiffChunk ("cate", std::string (50, 'c'))
                                              + aiffChunk ("ANNO", "note") + aiffChunk ("ID3 ", std::string (30, 'i')), "", true), nullptr },
        { "many-chunks.aiff", withChunks (aiff, repeated (aiffChunk ("abcd", "xy"), 100000), "", true), readFailed },
        // A common chunk and no sound chunk: no audio, rather than audio from an undefined place.
        { "no-sound.aiff", without (aiff, "SSND", true), noAudio },
        { "no-common.aiff", without (aiff, "COMM", true), notAudio },
        // FLAC with no length in its STREAMINFO, with large and repeated blocks, after an ID3 tag.
        { "no-length.flac", flacWithoutLength (flac), nullptr },
        { "blocks.flac", flacWithBlock (flacWithBlock (flac, 6, std::string (1 << 20, 'p')), 4, std::string (5000, 'v')), nullptr },
        { "second-info.flac", flacWithBlock (flac, 0, flacWithoutLength (flac).substr (8, 34)), nullptr },
        { "seektable.flac", flacWithBlock (flac, 3, std::string (18 * 1000, '\xff')), nullptr },
        { "tagged.flac", tag + flac, nullptr },
        { "junk-first.flac", std::string (100, 'j') + flac, notAudio },
    };

    const auto plainWav = load (tmp, wav, "plain.wav");
    const auto plainAiff = load (tmp, aiff, "plain.aiff");
    const auto plainFlac = load (tmp, flac, "plain.flac");
    ASSERT_EQ (plainWav.message, "ok");
    ASSERT_EQ (plainAiff.message, "ok");
    ASSERT_EQ (plainFlac.message, "ok");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = load (tmp, c.bytes, c.name);
        const auto ext = juce::File (c.name).getFileExtension();
        const auto& plain = ext == ".wav" ? plainWav : ext == ".aiff" ? plainAiff : plainFlac;
        if (c.refusal != nullptr)
        {
            EXPECT_EQ (got.message, c.refusal);
            continue;
        }
        ASSERT_EQ (got.message, "ok");
        expectSameAudio (got.ir, plain.ir);
        // Metadata read would be thousands of allocations; hiding it takes a few.
        EXPECT_LE (got.allocations, plain.allocations + 100);
    }
}

TEST (IrCrafted, ChunkHeadersAreReadThroughABuffer)
{
    TempDir tmp;
    const auto wav = written (tmp, "plain.wav", response());
    // 500 chunks of ten bytes: not one read of the source per chunk.
    const auto crafted = withChunks (wav, repeated (wavChunk ("abcd", "xy"), 500), "", false);
    for (const auto* bytes : { &wav, &crafted })
    {
        size_t reads = 0, bytesRead = 0;
        IrData ir;
        ASSERT_TRUE (irio::fromStream (std::make_unique<CountingStream> (*bytes, reads, bytesRead), "x", ir, ref()).wasOk());
        EXPECT_LE (reads, 20u);
    }
}

TEST (IrCrafted, FlacWithoutLengthIsDecodedOnlyAsFarAsTheLoaderKeeps)
{
    TempDir tmp;
    // 60 s of noise at 8 kHz: the loader keeps 3 s of it (then 1 s).
    const auto flac = written (tmp, "long.flac", noiseAt8k (60, 3), 8000.0);
    const auto crafted = flacWithoutLength (flac);
    EXPECT_TRUE (loadAsPlain (tmp, crafted, flac).ir.truncated);
    // 3 s of 60 are decoded, with some read ahead.
    EXPECT_LT (bytesLoading (crafted), crafted.size() / 4);
}

TEST (IrCrafted, AChunkAfterOpenLengthAudioEndsItAndIsLookedForOnlyWhereSamplesAreRead)
{
    const auto streamed = [] (const std::string& wav) { return asGStreamerStreams (wav, emptyList()); };
    TempDir tmp;
    for (const int seconds : { 1, 60 })
    {
        SCOPED_TRACE (seconds);
        const auto wav = written (tmp, "plain.wav", noiseAt8k (seconds, 5), 8000.0);
        const auto crafted = streamed (wav);
        loadAsPlain (tmp, crafted, wav);
        // Of 60 s, 3 are read, and looked through for the chunk.
        if (seconds == 60)
            EXPECT_LT (bytesLoading (crafted), crafted.size() / 8);
    }
}

TEST (IrCrafted, AChainOfChunksAfterOpenLengthAudioIsFoundLookingAtEachPlaceOnce)
{
    TempDir tmp;
    const std::string emptyChunk = "JUNK" + le32 (0);
    // 1 s at 8 kHz (24-bit), then a chain of 5000 empty chunks and an empty "LIST": each place
    // is looked at once, however long the chain from it (a walk along it from each chunk would
    // read some 100 MB).
    const auto wav = written (tmp, "plain.wav", noiseAt8k (1, 7), 8000.0);
    const auto chain = asGStreamerStreams (wav, repeated (emptyChunk, 5000) + emptyList());
    loadAsPlain (tmp, chain, wav);
    EXPECT_LT (bytesLoading (chain), 3 * chain.size());

    // 60 s: a look-alike chunk in the samples leads past the 3 s looked through, into a chain
    // of 100000 empty chunks that ends in the samples. Past those 3 s, next to nothing more is
    // read than for the same file without them (a walk along the chain would read 800 kB).
    const auto long60 = written (tmp, "long.wav", noiseAt8k (60, 9), 8000.0);
    auto samples = long60;
    const auto data = samples.find ("data") + 8;
    const auto chainAt = data + 400000;
    samples.replace (data + 300, 8, "abcd" + le32 ((uint32_t) (chainAt - data - 308)));
    samples.replace (chainAt, 800008, repeated (emptyChunk, 100000) + std::string (8, '\0'));
    const auto past = asGStreamerStreams (samples, emptyList());
    loadAsPlain (tmp, past, samples);
    EXPECT_LT (bytesLoading (past), bytesLoading (asGStreamerStreams (long60, emptyList())) + 16384);
}

TEST (IrCrafted, GenuineFilesLoadWhatTheFrameworksReaderReads)
{
    // Three seconds and more of noise, so that every read crosses buffers.
    TempDir tmp;
    juce::Random noise (9);
    ir::ChannelSet set (2, std::vector<float> (4 * 44100));
    for (auto& ch : set)
        for (auto& v : ch)
            v = noise.nextFloat() - 0.5f;
    for (const char* name : { "noise.wav", "noise.aiff", "noise.flac" })
        for (int bits : { 16, 24 })
        {
            SCOPED_TRACE (juce::String (name) + " " + juce::String (bits));
            const auto f = tmp.file (name);
            ASSERT_TRUE (irtest::writeAudio (f, 44100.0, set, bits));

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
            ASSERT_NE (reader, nullptr);
            const int n = 3 * 44100;
            juce::AudioBuffer<float> b (2, n);
            ASSERT_TRUE (reader->read (b.getArrayOfWritePointers(), 2, 0, n));
            ir::ChannelSet direct (2);
            for (int c = 0; c < 2; ++c)
                direct[(size_t) c].assign (b.getReadPointer (c), b.getReadPointer (c) + n);
            IrData expected;
            ASSERT_TRUE (irio::build (direct, 44100.0, "noise", expected, ref()).wasOk());

            IrData ir;
            ASSERT_TRUE (irio::fromFile (f, ir, ref()).wasOk());
            expectSameAudio (ir, expected);
        }
}

TEST (IrCrafted, FlacClaimingAHugeLengthLoadsTheFramesItHas)
{
    // 2^36 - 1 samples claimed, 3,000 there: the loader reads those, and no silence after them.
    TempDir tmp;
    const auto flac = written (tmp, "plain.flac", response());
    auto crafted = flac;
    crafted[21] = (char) (crafted[21] | 0x0f);
    crafted.replace (22, 4, std::string (4, '\xff'));
    const auto plain = load (tmp, flac, "plain.flac");
    const auto got = load (tmp, crafted, "huge.flac");
    ASSERT_EQ (got.message, "ok");
    ASSERT_EQ (plain.ir.buffer.getNumSamples(), 3000);
    expectSameAudio (got.ir, plain.ir);
}

namespace
{
// The response as each format's file: FLAC with and without its length, WAV, AIFF.
std::vector<std::pair<const char*, std::string>> eachFormat (const TempDir& tmp)
{
    const auto flac = written (tmp, "plain.flac", response());
    return { { "flac", flac }, { "flac without length", flacWithoutLength (flac) },
             { "wav", written (tmp, "plain.wav", response()) }, { "aiff", written (tmp, "plain.aiff", response()) } };
}

// A file cut short while it is read: it still gives its old length, but no bytes past the cut,
// until it has been asked for them many times (then it has them again, so that a loader that
// waits for them ends anyway).
struct CutStream : juce::MemoryInputStream
{
    CutStream (const std::string& s, size_t cut, int& asked) : juce::MemoryInputStream (s.data(), s.size(), true), cutAt (cut), askedPastCut (asked) {}
    int read (void* dest, int n) override
    {
        const auto left = (juce::int64) cutAt - getPosition();
        if (left > 0)
            return juce::MemoryInputStream::read (dest, (int) std::min<juce::int64> (n, left));
        return ++askedPastCut < 10000 ? 0 : juce::MemoryInputStream::read (dest, n);
    }
    size_t cutAt;
    int& askedPastCut;
};
} // namespace

TEST (IrCrafted, AFileCutShortWhileReadEndsTheLoad)
{
    TempDir tmp;
    for (const auto& [name, bytes] : eachFormat (tmp))
    {
        SCOPED_TRACE (name);
        int asked = 0;
        IrData ir;
        const auto r = irio::fromStream (std::make_unique<CutStream> (bytes, bytes.size() / 2, asked), "x", ir, ref());
        EXPECT_LE (asked, 10);
        // Half a response is not loaded as if it were the whole.
        EXPECT_EQ (r.getErrorMessage(), irio::messages::readFailed);
    }
}

namespace
{
// A stream that gives a few bytes a read, and now and then none, while its length says
// there are more: reads interrupted by a signal, or from a network or FUSE file system.
struct ShortReadStream : juce::MemoryInputStream
{
    explicit ShortReadStream (const std::string& s) : juce::MemoryInputStream (s.data(), s.size(), true) {}
    int read (void* dest, int n) override
    {
        static constexpr int most[] = { 1, 0, 7, 300, 0, 0, 4093, 2, 20000, 0, 3 };
        return juce::MemoryInputStream::read (dest, std::min (n, most[calls++ % std::size (most)]));
    }
    size_t calls = 0;
};
} // namespace

TEST (IrCrafted, ShortReadsAreAskedAgainUntilTheFileEnds)
{
    TempDir tmp;
    for (const auto& [name, bytes] : eachFormat (tmp))
    {
        SCOPED_TRACE (name);
        IrData whole, shortReads;
        ASSERT_TRUE (irio::fromStream (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false), "x", whole, ref()).wasOk());
        const auto r = irio::fromStream (std::make_unique<ShortReadStream> (bytes), "x", shortReads, ref());
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        expectSameAudio (whole, shortReads);
    }
}

TEST (IrCrafted, AViewEndedSoonerStaysEndedWhenItsSourceIsCutShort)
{
    // The view ends at 40,000 of 100,000 bytes; the source gives nothing past 50,000. Reading
    // up to the view's end fills its buffer past it, up to the cut.
    const std::string bytes (100000, 'x');
    int asked = 0;
    irio::FileView view (std::make_unique<CutStream> (bytes, 50000, asked));
    view.endAt (40000);
    char b[200];
    view.setPosition (39900);
    EXPECT_EQ (view.read (b, 200), 100);
    EXPECT_TRUE (view.failed());
    EXPECT_EQ (view.getTotalLength(), 40000);
    view.setPosition (45000);
    EXPECT_EQ (view.read (b, 200), 0);
}
