// One recording (1.5 s, 48 kHz, stereo, 24-bit) in the layouts that encoders, taggers and
// editors write: each loads exactly the samples of the plain WAV, or, damaged, is refused.
#include "IrLayouts.h"
#include "IrTestSupport.h"

#include <gtest/gtest.h>

using namespace rkamp;
using namespace irlayout;
using irtest::TempDir;

namespace
{
const irio::Reference& ref() { static const auto r = irtest::flatReference(); return r; }

const Recording& take() { static const auto r = recording (72000); return r; }

const Flac& encoded (bool withSeekTable)
{
    static const auto with = encodeFlac (take(), true), without = encodeFlac (take(), false);
    return withSeekTable ? with : without;
}

struct Layout
{
    std::string name; // its extension is the file's
    std::string bytes;
    const char* refusal = nullptr; // nullptr: loads the plain WAV's samples, or the twin's
    std::string twin = {};         // a plain WAV of the samples expected, if not the whole recording
};

juce::String load (const TempDir& tmp, const std::string& name, const std::string& bytes, IrData& ir)
{
    const auto f = tmp.file (name);
    EXPECT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
    const auto r = irio::fromFile (f, ir, ref());
    f.deleteFile();
    return r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
}

const IrData& plain()
{
    static const auto ir = [] {
        TempDir tmp;
        IrData p;
        EXPECT_EQ (load (tmp, "plain.wav", wav (take()), p), "ok");
        return p;
    }();
    return ir;
}

void expectLayouts (const std::vector<Layout>& layouts)
{
    TempDir tmp;
    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.name);
        IrData twin;
        if (! l.twin.empty())
            ASSERT_EQ (load (tmp, "twin.wav", l.twin, twin), "ok");
        const auto& expected = l.twin.empty() ? plain() : twin;
        IrData got;
        const auto message = load (tmp, l.name, l.bytes, got);
        if (l.refusal != nullptr)
        {
            EXPECT_EQ (message, l.refusal);
            continue;
        }
        ASSERT_EQ (message, "ok");
        ASSERT_EQ (got.buffer.getNumChannels(), expected.buffer.getNumChannels());
        ASSERT_EQ (got.buffer.getNumSamples(), expected.buffer.getNumSamples());
        EXPECT_EQ (got.sampleRate, expected.sampleRate);
        EXPECT_EQ (got.gainDb, expected.gainDb);
        EXPECT_EQ (got.truncated, expected.truncated);
        for (int c = 0; c < got.buffer.getNumChannels(); ++c)
            for (int i = 0; i < got.buffer.getNumSamples(); ++i)
                ASSERT_EQ (got.buffer.getSample (c, i), expected.buffer.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}

// The bytes with n bytes at "at" replaced.
std::string withLength (std::string s, size_t at, const std::string& bytes) { return s.replace (at, bytes.size(), bytes); }

std::string repeated (const std::string& s, int n) { std::string r; for (int i = 0; i < n; ++i) r += s; return r; }

// A comment block of the encoder's vendor and the given tags.
std::string tagged (const std::vector<std::string>& tags) { return comments (encoded (true).vendor, tags); }

// A tag of exactly n bytes.
std::string tagOf (size_t n) { return n < 6 ? std::string (n, 'X') : "TITLE=" + std::string (n - 6, 't'); }
} // namespace

TEST (IrLayout, ThePlainWavLoadsTheRecording)
{
    // Sound from the first sample: nothing trimmed, cut to one second with a 20 ms fade.
    const auto& ir = plain();
    ASSERT_EQ (ir.buffer.getNumChannels(), 2);
    ASSERT_EQ (ir.buffer.getNumSamples(), 48000);
    EXPECT_TRUE (ir.truncated);
    const auto& r = take();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000 - 960; ++i)
            ASSERT_NEAR (ir.buffer.getSample (c, i), r.samples[(size_t) (2 * i + c)] / 8388608.0, 2e-7) << c << " " << i;
}

TEST (IrLayout, WavWithMetadataAnywhereExtensibleAndRf64)
{
    const auto& r = take();
    std::string all;
    for (int k = 0; k < 7; ++k)
        all += wavMetadata (k);
    const auto odd = wavChunk ("abcd", "xyz") + wavChunk ("LIST", "INFO" + wavChunk ("ICMT", "odd")) + wavChunk ("efgh", "12345");
    // A trailing chunk whose pad byte the writer left out, and one it cut short.
    const auto unpadded = "LIST" + le (9, 4) + "INFOabcde";
    const auto cutList = "LIST" + le (400, 4) + "INFO" + wavChunk ("INAM", std::string (80, 'n'));
    const auto pcmBytes = pcm (r, false);
    const auto data = wavChunk ("data", pcmBytes);
    const auto body = [] (const std::string& chunks) { return "RIFF" + le (chunks.size() + 4, 4) + "WAVE" + chunks; };
    const auto fmt = wavFormat (r, false);
    // RF64 of closed length whose "ds64" gives the audio 0 bytes, the data chunk's own length all ones.
    const auto rf64EmptyData = [&fmt] (const std::string& after)
    {
        const auto tail = fmt + "data" + le (0xffffffffu, 4) + after;
        return "RF64" + le (0xffffffffu, 4) + "WAVE" + "ds64" + le (28, 4) + le (4 + 36 + tail.size(), 8) + le (0, 8) + le (0, 8) + le (0, 4) + tail;
    };

    std::vector<Layout> layouts = {
        { "plain.wav", wav (r) },
        { "before.wav", wav (r, all) },
        { "between.wav", wav (r, {}, all) },
        { "after.wav", wav (r, {}, {}, all) },
        { "everywhere.wav", wav (r, all, all, all) },
        { "junk-first.wav", wav (r, wavChunk ("JUNK", std::string (28, '\0'))) },
        { "odd.wav", wav (r, odd, odd, odd) },
        { "unpadded-end.wav", wav (r, {}, {}, wavMetadata (0) + unpadded) },
        { "list-cut-short.wav", wav (r, wavMetadata (1), {}, cutList) },
        { "extensible.wav", wav (r, {}, {}, {}, true) },
        { "extensible-tagged.wav", wav (r, all, odd, all, true) },
        { "rf64.wav", rf64 (r) },
        { "rf64-tagged.wav", rf64 (r, all + odd, all + unpadded) },
        // The format running past the end, the format or the audio named twice; a cut chunk before them.
        // (Audio running past the end is a writer's placeholder or a stop: see below.)
        { "two-data.wav", body (fmt + data + data), irio::messages::readFailed },
        // An empty audio chunk where the file's length goes on is no placeholder: the audio is named twice.
        { "empty-data-first.wav", body (fmt + wavChunk ("data", "") + data), irio::messages::readFailed },
        { "empty-data-first-riff-open.wav", "RIFF" + le (0x7f00004cu, 4) + "WAVE" + fmt + wavChunk ("data", "") + data, irio::messages::readFailed },
        // ... nor where other chunks lie between it and the real audio, in a file of open length.
        { "empty-data-then-cue-riff-open.wav", "RIFF" + le (0x7f00004cu, 4) + "WAVE" + fmt + wavChunk ("data", "") + wavChunk ("cue ", std::string (28, '\0')) + data, irio::messages::readFailed },
        { "rf64-open-empty-data-then-cue.wav", withLength (withLength (rf64 (r, wavChunk ("data", "") + wavChunk ("cue ", std::string (28, '\0'))), 20, le (~0ull, 8)), 28, le (0, 8)), irio::messages::readFailed },
        // An empty audio chunk with a well-formed chunk right after it is empty, whatever the
        // file's length: no audio.
        { "rf64-empty-data-then-list.wav", rf64EmptyData (wavMetadata (0)), irio::messages::noAudio },
        { "riff-open-empty-data-then-list.wav", "RIFF" + le (0xffffffffu, 4) + "WAVE" + fmt + wavChunk ("data", "") + wavMetadata (0), irio::messages::noAudio },
        { "riff-36-empty-data-then-id3.wav", "RIFF" + le (36, 4) + "WAVE" + fmt + wavChunk ("data", "") + wavMetadata (6), irio::messages::noAudio },
        { "riff-zero-empty-data-then-bext.wav", "RIFF" + le (0, 4) + "WAVE" + fmt + wavChunk ("data", "") + wavMetadata (1), irio::messages::noAudio },
        // ... and with the audio's chunk right after it, the audio named twice.
        { "rf64-empty-data-then-data.wav", rf64EmptyData ("data" + le (0xffffffffu, 4) + pcmBytes), irio::messages::readFailed },
        { "two-format.wav", body (fmt + fmt + data), irio::messages::readFailed },
        // The reader stops at an empty chunk it does not know, having taken the first audio chunk.
        { "other-data-first.wav", body (fmt + wavChunk ("data", std::string (pcmBytes.rbegin(), pcmBytes.rend())) + wavChunk ("abcd", "") + data), irio::messages::readFailed },
        // RF64 takes the audio's length from "ds64": an empty "data" chunk first would be read as the audio.
        { "rf64-empty-data-first.wav", rf64 (r, wavChunk ("data", "")), irio::messages::readFailed },
        { "rf64-other-data-length.wav", withLength (rf64 (r), rf64 (r).size() - pcmBytes.size() - 4, le (12345, 4)), irio::messages::readFailed },
        { "cut-before-audio.wav", body (cutList + fmt + data), irio::messages::readFailed },
        { "format-cut-short.wav", body ("fmt " + le (16, 4) + fmt.substr (8, 10)), irio::messages::readFailed },
    };
    expectLayouts (layouts);
}

TEST (IrLayout, AiffAndAifcWithEditorChunksAndASoundOffset)
{
    const auto& r = take();
    std::string all;
    for (int k = 0; k < 5; ++k)
        all += aiffMetadata (k);
    const auto cut = "ANNO" + be (300, 4) + std::string (40, 'a');
    const auto pcmBytes = pcm (r, true);
    std::vector<Layout> layouts;
    for (bool aifc : { false, true })
    {
        const std::string ext = aifc ? ".aifc" : ".aiff";
        const auto add = [&] (const std::string& name, std::string bytes, const char* refusal = nullptr) { layouts.push_back ({ name + ext, std::move (bytes), refusal }); };
        add ("plain", aiff (r, {}, {}, {}, aifc));
        add ("before", aiff (r, all, {}, {}, aifc));
        add ("between", aiff (r, {}, all, {}, aifc));
        add ("after", aiff (r, {}, {}, all, aifc));
        add ("everywhere", aiff (r, all, all, all, aifc));
        add ("offset", aiff (r, all, {}, all, aifc, 8));
        add ("odd-offset", aiff (r, {}, aiffMetadata (0), {}, aifc, 3));
        add ("cut-at-end", aiff (r, all, {}, cut, aifc));
        const auto whole = aiff (r, {}, {}, {}, aifc);
        add ("cut-before-audio", aiff (r, cut, {}, {}, aifc).substr (0, aifc ? 12 + 12 + 48 : 12 + 48), irio::messages::readFailed);
        add ("sound-without-offset-first", aiff (r, aiffChunk ("SSND", std::string ("\xfe\x01\0\0\0", 5)), aiffChunk ("NAME", ""), {}, aifc), irio::messages::readFailed);
        auto farOffset = whole;
        farOffset.replace (farOffset.size() - pcmBytes.size() - 8, 4, be (0xffffff00u, 4));
        add ("negative-offset", farOffset, irio::messages::readFailed);
        // AIFC: the reader stops at the first other chunk once it has the version, format and sound.
        add ("other-sound-first", aiff (r, {}, aiffChunk ("SSND", be (0, 8) + std::string (pcmBytes.rbegin(), pcmBytes.rend())) + aiffMetadata (0), {}, aifc), irio::messages::readFailed);
        add ("empty-sound-first", aiff (r, {}, aiffChunk ("SSND", ""), {}, aifc), irio::messages::readFailed);
        add ("open-empty-sound-then-name", withLength (aiff (r, {}, aiffChunk ("SSND", "") + aiffChunk ("NAME", "amp"), {}, aifc), 4, be (0, 4)), irio::messages::readFailed);
        add ("two-commons", aiff (r, {}, aiff (r, {}, {}, {}, aifc).substr (aifc ? 24 : 12, aifc ? 46 : 26), {}, aifc), irio::messages::readFailed);
        // A common chunk too short for its fields; a version chunk too short for a version,
        // which the reader would read from the next chunk's header (found by fuzz_irlayout).
        const auto common = whole.find ("COMM");
        add ("common-too-short", whole.substr (0, common) + aiffChunk ("COMM", whole.substr (common + 8, 4)) + whole.substr (whole.find ("SSND")), irio::messages::readFailed);
        add ("version-too-short", aiff (r, {}, aiffChunk ("FVER", "") + aiffChunk (std::string (4, '\0'), std::string (9565, '\0')), {}, aifc));
        // An empty sound with a well-formed chunk right after it, in a file of open length or
        // one that ends with the sound's header: no audio.
        const auto head = whole.substr (0, whole.find ("SSND"));
        const auto emptySound = [&head] (uint32_t form, const std::string& after) { return withLength (head + aiffChunk ("SSND", "") + after, 4, be (form, 4)); };
        add ("open-empty-sound-then-name-only", emptySound (0, aiffMetadata (0)), irio::messages::noAudio);
        add ("closed-empty-sound-then-id3", emptySound ((uint32_t) head.size(), aiffChunk ("ID3 ", std::string (30, 'i'))), irio::messages::noAudio);
    }
    expectLayouts (layouts);
}

TEST (IrLayout, FlacWithTagsOfEveryLengthWithAndWithoutASeekTable)
{
    // Each length of the comment block moves every block after it.
    std::vector<Layout> layouts;
    for (bool seek : { false, true })
        for (size_t n = 0; n < 64; ++n)
        {
            std::vector<std::pair<int, std::string>> blocks;
            if (seek)
                blocks.push_back ({ seekTable, encoded (true).seekTable });
            blocks.push_back ({ vorbisComment, tagged ({ tagOf (n) }) });
            blocks.push_back ({ picture, cover (1024) });
            blocks.push_back ({ padding, std::string (8192, '\0') });
            layouts.push_back ({ "tag" + std::to_string (n) + (seek ? "-seek" : "") + ".flac", encoded (seek).file (blocks) });
        }
    expectLayouts (layouts);
}

TEST (IrLayout, FlacWithPaddingPicturesCueSheetsApplicationsAndId3)
{
    const auto& f = encoded (true);
    const auto& bare = encoded (false);
    const std::pair<int, std::string> table { seekTable, f.seekTable }, tags { vorbisComment, tagged ({ "TITLE=Cab", "ARTIST=Kestrow" }) };
    using Blocks = std::vector<std::pair<int, std::string>>;
    std::vector<Layout> layouts = {
        { "encoder.flac", f.file ({ table, { vorbisComment, tagged ({}) } }) },
        { "bare.flac", bare.file ({}) },
        { "long-tags.flac", f.file ({ table, { vorbisComment, tagged ({ tagOf (64), tagOf (255), tagOf (256), tagOf (1000), tagOf (70000) }) } }) },
        { "huge-tag.flac", bare.file ({ { vorbisComment, tagged ({ tagOf (1u << 20) }) } }) },
        { "comment-last.flac", f.file ({ table, { padding, std::string (8192, '\0') }, tags }) },
        { "seek-table-last.flac", f.file ({ tags, { padding, std::string (100, '\0') }, table }) },
        { "big-seek-table.flac", bare.file ({ tags, { seekTable, repeated (std::string (8, '\xff') + std::string (10, '\0'), 58000) } }) },
        { "cue-sheet.flac", f.file ({ table, tags, { cueSheet, cues (72000) } }) },
        { "application.flac", f.file ({ table, tags, { application, "ATCH" + std::string (100, 'a') }, { padding, std::string (8192, '\0') } }) },
        { "application-id-only.flac", bare.file ({ { application, "RIFF" } }) },
        { "id3-first.flac", id3 (1000) + f.file ({ table, tags }) },
        { "empty-id3-first.flac", id3 (0) + bare.file ({}) },
        { "two-stream-infos.flac", f.file ({ { 0, f.streamInfo }, table, tags }) },
        { "reserved-types.flac", f.file ({ table, { 7, "seven" }, { 126, std::string (33, 'x') }, { 127, "" } }) },
        // Damaged: metadata running past the end, no frames after it, no STREAMINFO first.
        { "block-past-end.flac", f.file ({ table, tags, { padding, std::string (8192, '\0') } }).substr (0, 200), irio::messages::readFailed },
        { "no-frames.flac", f.file ({ table, tags }).substr (0, f.file ({ table, tags }).size() - f.frames.size()), irio::messages::noAudio },
        { "comment-first.flac", "fLaC" + std::string (1, '\x04') + be (tags.second.size(), 3) + tags.second + f.file ({}).substr (4), irio::messages::notAudio },
        // libFLAC passes over one ID3v2 tag right before "fLaC", and nothing else there.
        { "two-id3.flac", id3 (20) + id3 (20) + f.file ({ tags }), irio::messages::notAudio },
        { "id3-footer.flac", id3 (20) + "3DI\x04" + std::string (2, '\0') + std::string ("\0\0\0\x14", 4) + f.file ({ tags }), irio::messages::notAudio },
        { "junk-after-id3.flac", id3 (20) + "junk" + f.file ({ tags }), irio::messages::notAudio },
    };
    for (size_t n : { (size_t) 0, (size_t) 1, (size_t) 8192, (size_t) 1 << 20 })
        layouts.push_back ({ "padding" + std::to_string (n) + ".flac", f.file ({ table, tags, { padding, std::string (n, '\0') } }) });
    for (size_t n : { (size_t) 1024, (size_t) 100000, (size_t) 1 << 20, (size_t) 3 << 20 })
        layouts.push_back ({ "picture" + std::to_string (n) + ".flac", f.file (Blocks { table, tags, { picture, cover (n) }, { padding, std::string (8192, '\0') } }) });
    expectLayouts (layouts);
}

TEST (IrLayout, TheFilesOnceRefusedOrMisread)
{
    const auto& f = encoded (true);
    const auto& bare = encoded (false);
    const std::pair<int, std::string> table { seekTable, f.seekTable };
    const auto pad = [] (size_t n) { return std::pair<int, std::string> { padding, std::string (n, '\0') }; };
    // A tag of n characters in all: "COMMENT=" and the text.
    const auto tag = [] (size_t n) { return "COMMENT=" + std::string (n - 8, 'c'); };
    auto zeroFrameSizes = bare;
    zeroFrameSizes.streamInfo.replace (4, 6, std::string (6, '\0'));
    const auto& r = take();
    const auto cutList = "LIST" + le (400, 4) + "INFO" + wavChunk ("INAM", std::string (80, 'n'));
    expectLayouts ({
        { "encoder-1mb-padding-two-tags.flac", f.file ({ table, { vorbisComment, tagged ({ "TITLE=Cab 4x12", "ARTIST=Kestrow" }) }, pad (1u << 20) }) },
        { "cover-3mb.flac", f.file ({ table, { vorbisComment, tagged ({}) }, { picture, cover (3u << 20) }, pad (8192) }) },
        { "no-seek-25.flac", bare.file ({ { vorbisComment, tagged ({ tag (25) }) }, pad (8192) }) },
        { "no-seek-26.flac", bare.file ({ { vorbisComment, tagged ({ tag (26) }) }, pad (8192) }) },
        { "vendor-32-picture-100k.flac", f.file ({ table, { vorbisComment, comments (std::string (32, 'v'), {}) }, { picture, cover (100000) } }) },
        { "zero-frame-sizes.flac", zeroFrameSizes.file ({ pad (0) }) },
        { "zero-frame-sizes-tagged.flac", zeroFrameSizes.file ({ { vorbisComment, tagged ({}) }, pad (0) }) },
        { "list-cut-short.wav", wav (r, {}, {}, cutList) },
    });
}

TEST (IrLayout, StreamedAndStoppedWritersLoadTheWholeFramesPresent)
{
    // Placeholders writers leave where they cannot go back, and files stopped at or inside a
    // frame, for the recording and, stopped, for the frames before the stop. The lengths are
    // compared with the file before any sum: values near 2^63 and 2^64 too.
    const auto& r = take();
    const size_t frameBytes = 6, audio = (size_t) r.frames() * frameBytes;
    const auto plainWav = wav (r), plainRf64 = rf64 (r), plainAiff = aiff (r), plainAifc = aiff (r, {}, {}, {}, true);
    const auto wavData = plainWav.size() - audio - 4, rf64Data = (size_t) 28, rf64File = (size_t) 20;
    const auto ssnd = [] (const std::string& f) { return f.find ("SSND") + 4; };
    const auto comm = [] (const std::string& f) { return f.find ("COMM") + 10; };
    const auto twinOf = [] (uint32_t frames) { return wav (recording (frames)); };
    const auto ffmpegOf = [&] (const std::string& f) { return withLength (withLength (f, 4, le (0xffffffffu, 4)), wavData, le (0xffffffffu, 4)); };
    const auto ffmpegWav = ffmpegOf (plainWav);
    const auto soxAiff = [&] (const std::string& f) { return withLength (withLength (withLength (f, 4, be (0x7f00004cu, 4)), comm (f), be (0x152aaaaau, 4)), ssnd (f), be (0x7f000008u, 4)); };
    const auto ffmpegAiff = [&] (const std::string& f) { return withLength (withLength (withLength (f, 4, be (0, 4)), comm (f), be (0, 4)), ssnd (f), be (0, 4)); };
    // ffmpeg's RF64 to a pipe: the file's and the audio's lengths and the frame count all 0.
    const auto ffmpegRf64 = withLength (withLength (withLength (plainRf64, rf64File, le (0, 8)), rf64Data, le (0, 8)), 36, le (0, 8));
    // GStreamer's WAV to a pipe, and the empty "LIST" chunk it ends with.
    const auto gstreamerWav = withLength (withLength (plainWav, 4, le (0x7fff0024u, 4)), wavData, le (0x7fff0000u, 4));
    const auto emptyList = "LIST" + le (4, 4) + "INFO";
    const auto unpaddedList = "LIST" + le (9, 4) + "INFOabcde";
    const auto waveModule = withLength (withLength (plainWav, 4, le (36, 4)), wavData, le (0, 4));

    std::vector<Layout> layouts = {
        // WAV: ffmpeg, sox, arecord, python's wave to a pipe.
        { "ffmpeg.wav", ffmpegWav },
        { "sox.wav", withLength (withLength (plainWav, 4, le (0x7ffff024u, 4)), wavData, le (0x7ffff000u, 4)) },
        { "arecord.wav", withLength (withLength (plainWav, 4, le (0x80000024u, 4)), wavData, le (0x80000000u, 4)) },
        { "wave-module.wav", waveModule },
        { "riff-zero.wav", withLength (plainWav, 4, le (0, 4)) },
        { "riff-and-data-zero.wav", withLength (withLength (plainWav, 4, le (0, 4)), wavData, le (0, 4)) },
        { "data-one-past.wav", withLength (plainWav, wavData, le (audio + 1, 4)) },
        // RF64: the lengths in "ds64" 0, or past the end, up to 2^64 - 1.
        { "rf64-data-zero.wav", withLength (plainRf64, rf64Data, le (0, 8)) },
        { "rf64-file-zero.wav", withLength (plainRf64, rf64File, le (0, 8)) },
        { "ffmpeg-rf64.wav", ffmpegRf64 },
    };
    for (uint64_t huge : { (uint64_t) audio + 6, (uint64_t) 1 << 32, (uint64_t) 1 << 62, ((uint64_t) 1 << 63) - 1, (uint64_t) 1 << 63,
                           ((uint64_t) 1 << 63) + 7, ~(uint64_t) 0 - 7, ~(uint64_t) 0 })
    {
        const auto n = std::to_string (huge);
        layouts.push_back ({ "rf64-data-" + n + ".wav", withLength (plainRf64, rf64Data, le (huge, 8)) });
        layouts.push_back ({ "rf64-file-" + n + ".wav", withLength (plainRf64, rf64File, le (huge, 8)) });
        layouts.push_back ({ "rf64-both-" + n + ".wav", withLength (withLength (plainRf64, rf64File, le (huge, 8)), rf64Data, le (huge, 8)) });
    }
    // AIFF and AIFC: sox and ffmpeg to a pipe, a frame count past the sound or of 0.
    for (const auto* f : { &plainAiff, &plainAifc })
    {
        const std::string ext = f == &plainAiff ? ".aiff" : ".aifc";
        layouts.push_back ({ "sox" + ext, soxAiff (*f) });
        layouts.push_back ({ "ffmpeg" + ext, ffmpegAiff (*f) });
        layouts.push_back ({ "form-negative" + ext, withLength (*f, 4, be (0x80000000u, 4)) });
        layouts.push_back ({ "frames-one-more" + ext, withLength (*f, comm (*f), be (r.frames() + 1, 4)) });
        layouts.push_back ({ "frames-all-ones" + ext, withLength (*f, comm (*f), be (0xffffffffu, 4)) });
        layouts.push_back ({ "sound-one-past" + ext, withLength (*f, ssnd (*f), be (audio + 8 + 1, 4)) });
    }

    // Stopped after 30000 frames, at a frame's end and inside one; after no whole frame.
    const uint32_t kept = 30000;
    const auto stopped = [&] (const std::string& name, const std::string& f, size_t audioStart)
    {
        layouts.push_back ({ name, f.substr (0, audioStart + kept * frameBytes), nullptr, twinOf (kept) });
        layouts.push_back ({ "inside-" + name, f.substr (0, audioStart + kept * frameBytes + 4), nullptr, twinOf (kept) });
        layouts.push_back ({ "empty-" + name, f.substr (0, audioStart + frameBytes - 1), irio::messages::noAudio });
    };
    stopped ("stopped.wav", plainWav, plainWav.size() - audio);
    stopped ("stopped-ffmpeg.wav", ffmpegWav, plainWav.size() - audio);
    stopped ("stopped-rf64.wav", plainRf64, plainRf64.size() - audio);
    stopped ("stopped-rf64-huge.wav", withLength (plainRf64, rf64Data, le (~(uint64_t) 0, 8)), plainRf64.size() - audio);
    stopped ("stopped.aiff", plainAiff, plainAiff.size() - audio);
    stopped ("stopped.aifc", plainAifc, plainAifc.size() - audio);
    stopped ("stopped-sox.aiff", soxAiff (plainAiff), plainAiff.size() - audio);
    stopped ("stopped-ffmpeg-rf64.wav", ffmpegRf64, plainRf64.size() - audio);
    stopped ("stopped-gstreamer.wav", gstreamerWav, plainWav.size() - audio);

    // Open-length audio ends before a well-formed chunk that ends exactly at the end of the
    // file, its pad byte there or not, or before a chain of them, each after the one before and
    // its pad byte, the last ending exactly at the end (a tagger's chunks after a writer's).
    // The audio is cut to the frames kept, which the loader keeps whole: "inside" ends in the
    // next frame, which is dropped.
    const auto appended = [&] (const std::string& name, const std::string& f, size_t audioStart, const std::string& chunks, size_t inside = 0)
    {
        layouts.push_back ({ name, f.substr (0, audioStart + kept * frameBytes + inside) + chunks, nullptr, twinOf (kept) });
    };
    const auto wavStart = plainWav.size() - audio, rf64Start = plainRf64.size() - audio;
    const auto rf64Huge = withLength (plainRf64, rf64Data, le (~(uint64_t) 0, 8));
    const auto id3 = wavMetadata (6), aiffId3 = aiffChunk ("ID3 ", std::string (30, 'i'));
    appended ("gstreamer.wav", gstreamerWav, wavStart, emptyList);
    appended ("ffmpeg-then-id3.wav", ffmpegWav, wavStart, id3);
    appended ("wave-module-then-list.wav", waveModule, wavStart, wavMetadata (0));
    appended ("riff-zero-then-bext.wav", withLength (plainWav, 4, le (0, 4)), wavStart, wavMetadata (1));
    appended ("ffmpeg-then-unpadded.wav", ffmpegWav, wavStart, unpaddedList);
    appended ("ffmpeg-then-padded.wav", ffmpegWav, wavStart, unpaddedList + '\0');
    appended ("ffmpeg-rf64-then-list.wav", ffmpegRf64, rf64Start, emptyList);
    appended ("rf64-data-huge-then-list.wav", rf64Huge, rf64Start, emptyList);
    appended ("gstreamer-then-id3.wav", gstreamerWav, wavStart, emptyList + id3);
    appended ("ffmpeg-then-list-bext-id3.wav", ffmpegWav, wavStart, wavMetadata (0) + wavMetadata (1) + id3);
    appended ("ffmpeg-then-odd-list-unpadded.wav", ffmpegWav, wavStart, wavChunk ("abcd", "xyz") + emptyList + unpaddedList);
    appended ("ffmpeg-rf64-then-list-id3.wav", ffmpegRf64, rf64Start, emptyList + id3);
    appended ("rf64-data-huge-then-labels-odd-list.wav", rf64Huge, rf64Start, wavMetadata (4) + wavChunk ("abcd", "xyz") + emptyList);
    // The second chunk begins past the 3 s of samples the loader looks through.
    appended ("gstreamer-then-junk-id3.wav", gstreamerWav, wavStart, wavChunk ("JUNK", std::string (700000, '\0')) + id3);
    for (const auto* f : { &plainAiff, &plainAifc })
    {
        const std::string ext = f == &plainAiff ? ".aiff" : ".aifc";
        const auto start = f->size() - audio;
        appended ("sox-then-id3" + ext, soxAiff (*f), start, aiffId3);
        appended ("ffmpeg-then-name" + ext, ffmpegAiff (*f), start, aiffMetadata (0));
        appended ("ffmpeg-then-unpadded" + ext, ffmpegAiff (*f), start, "ANNO" + be (9, 4) + "unpadded.");
        appended ("sox-then-name-id3" + ext, soxAiff (*f), start, aiffMetadata (0) + aiffId3);
        appended ("ffmpeg-then-anno-odd-unpadded" + ext, ffmpegAiff (*f), start, aiffMetadata (1) + aiffChunk ("ANNO", "odd") + "ANNO" + be (9, 4) + "unpadded.");
    }
    appended ("inside-then-list.wav", gstreamerWav, wavStart, emptyList, 4);
    appended ("inside-then-list-id3.wav", gstreamerWav, wavStart, emptyList + id3, 4);
    appended ("inside-rf64-then-list.wav", ffmpegRf64, rf64Start, emptyList, 4);
    appended ("inside-rf64-then-list-id3.wav", ffmpegRf64, rf64Start, emptyList + id3, 4);
    appended ("inside-then-id3.aiff", soxAiff (plainAiff), plainAiff.size() - audio, aiffId3, 5);
    appended ("inside-then-name-anno-id3.aiff", soxAiff (plainAiff), plainAiff.size() - audio, aiffMetadata (0) + aiffMetadata (1) + aiffId3, 5);
    // Samples that end with look-alike chunks leading nowhere stay samples: "abcd" leads to
    // "efgh", whose odd length would lead to the chunks after the audio without its pad byte,
    // and with it leads one byte past their start.
    const auto lookAlikeTail = "abcd" + le (4, 4) + "wxyz" + "efgh" + le (3, 4) + "xyz";
    auto lookAlike = plainWav.substr (0, wavStart + kept * frameBytes);
    lookAlike.replace (lookAlike.size() - lookAlikeTail.size(), lookAlikeTail.size(), lookAlikeTail);
    layouts.push_back ({ "look-alike-then-list-id3.wav", ffmpegOf (lookAlike) + emptyList + id3, nullptr,
                         withLength (withLength (lookAlike, 4, le (lookAlike.size() - 8, 4)), wavData, le (kept * frameBytes, 4)) });
    expectLayouts (layouts);
}

TEST (IrLayout, AFlacCutInsideAFrameLoadsTheFramesBefore)
{
    // The encoder writes 4096 samples a frame: cut inside the last frame, the frames before
    // it load; cut inside the first, none does.
    const auto whole = encoded (false).file ({});
    const auto frames = encoded (false).frames.size();
    const auto audioStart = whole.size() - frames;
    expectLayouts ({
        { "cut-in-last-frame.flac", whole.substr (0, whole.size() - 10), nullptr, wav (recording (69632)) },
        { "cut-in-first-frame.flac", whole.substr (0, audioStart + 100), irio::messages::noAudio },
    });
}
