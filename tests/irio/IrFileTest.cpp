// Reading impulse-response files: formats, limits, trimming and every refusal.
#include "IrTestSupport.h"
#include "FuzzedXml.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>

using namespace rkamp;
using irtest::TempDir;

namespace
{
// Built once, on the first call, and shared by every load in this file.
const irio::Reference& ref() { static const auto r = irtest::flatReference(); return r; }

// Every channel is zeros except sample `at`, which holds amp / (c + 1): channel 0 gets amp,
// channel 1 gets amp / 2, and so on. This lets tests tell the channels apart. `at` must be below
// `length`, since the index is not checked.
ir::ChannelSet impulseSet (int channels, int length, int at, float amp)
{
    ir::ChannelSet set ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    for (int c = 0; c < channels; ++c)
        set[(size_t) c][(size_t) at] = amp / (float) (c + 1);
    return set;
}

// Folds success and failure into one string, so each test compares a single value against "ok" or
// one of the fixed messages.
juce::String load (const juce::File& f, IrData& ir)
{
    const auto r = irio::fromFile (f, ir, ref());
    return r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
}

// True only for the fixed refusal messages listed here, so a damaged file refused with any other
// text fails the test.
bool isFileMessage (const juce::String& m)
{
    for (auto* text : { irio::messages::notAudio, irio::messages::badRate, irio::messages::noAudio,
                        irio::messages::readFailed, irio::messages::silent, irio::messages::aLaw, irio::messages::muLaw,
                        irio::messages::imaAdpcm, irio::messages::msAdpcm, irio::messages::gsm, irio::messages::compressed })
        if (m == text)
            return true;
    return false;
}
} // namespace

TEST (IrFile, ReadsEachFormatWithItsRateChannelsAndName)
{
    // keptChannels is what the loader keeps: the four-channel file keeps its first two.
    struct Case { const char* file; double rate; int channels; int keptChannels; };
    const Case cases[] = { { "Mono Cab.wav", 48000.0, 1, 1 },  { "Stereo 2x12.aiff", 44100.0, 2, 2 },
                           { "room.flac", 96000.0, 2, 2 },      { "quad.wav", 22050.0, 4, 2 },
                           { "low.wav", 8000.0, 1, 1 },         { "high.wav", 384000.0, 2, 2 } };
    TempDir tmp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto f = tmp.file (c.file);
        // Each file has 2000 samples with the impulse at sample 0, so nothing is trimmed and
        // nothing is capped.
        ASSERT_TRUE (irtest::writeAudio (f, c.rate, impulseSet (c.channels, 2000, 0, 0.8f)));

        IrData ir;
        ASSERT_EQ (load (f, ir), "ok");
        EXPECT_EQ (ir.buffer.getNumChannels(), c.keptChannels);
        // 8000 and 384000 are the lowest and highest rates that load; 7999 and 400000 are refused
        // below.
        EXPECT_EQ (ir.sampleRate, c.rate);
        EXPECT_EQ (ir.name, f.getFileNameWithoutExtension());
        EXPECT_FALSE (ir.truncated);
        EXPECT_TRUE (ir.isValid());
        // The file's first channels in order (channel c holds 0.8 / (c + 1) at the onset).
        for (int ch = 0; ch < c.keptChannels; ++ch)
            EXPECT_NEAR (ir.buffer.getSample (ch, 0), 0.8f / (float) (ch + 1), 1e-4f);
        // The gain must be finite and within plus or minus 24 dB.
        EXPECT_TRUE (std::isfinite (ir.gainDb) && std::isfinite (ir.lawDb));
        EXPECT_GE (ir.gainDb, -24.0);
        EXPECT_LE (ir.gainDb, 24.0);
    }
}

TEST (IrFile, LongFileIsReadForThreeSecondsAndCappedAtOneWithAFade)
{
    TempDir tmp;
    const double rate = 48000.0;
    // 5 s of a steady level from the first sample.
    ir::ChannelSet set (1, std::vector<float> (5 * 48000, 0.5f));
    const auto f = tmp.file ("long.wav");
    ASSERT_TRUE (irtest::writeAudio (f, rate, set));

    IrData ir;
    ASSERT_EQ (load (f, ir), "ok");
    EXPECT_TRUE (ir.truncated);
    // Three seconds are read, but the kept part is capped at 48000 samples, one second. The fade
    // is 20 ms, 960 samples at 48 kHz; step j of m has gain 0.5 (1 + cos(pi j / m)), so the last
    // step, j = m, gives exactly 0.
    ASSERT_EQ (ir.buffer.getNumSamples(), 48000);
    const float* x = ir.buffer.getReadPointer (0);
    EXPECT_NEAR (x[48000 - 961], 0.5f, 1e-4f);                 // before the 960-sample fade
    EXPECT_NEAR (x[48000 - 480 - 1], 0.25f, 1e-4f);            // halfway: cos(pi/2)
    EXPECT_EQ (x[47999], 0.0f);                                 // fades to exactly 0
    // The fade never rises; 1e-7 allows for float rounding.
    for (int i = 48000 - 960; i < 48000; ++i)
        ASSERT_LE (x[i], x[i - 1] + 1e-7f);

    // Sound that starts only after 3 s is never read.
    ir::ChannelSet late (1, std::vector<float> (4 * 48000, 0.0f));
    // Sample 168000 is 3.5 s, beyond the 144000 samples (3 s) that are read, so everything read is
    // zero and the file is refused as silent.
    late[0][(size_t) (3.5 * 48000)] = 0.9f;
    const auto g = tmp.file ("late.wav");
    ASSERT_TRUE (irtest::writeAudio (g, rate, late));
    IrData ir2;
    EXPECT_EQ (load (g, ir2), irio::messages::silent);
}

TEST (IrFile, ShortResponseIsKeptWholeAndLeadingSilenceTrimmed)
{
    TempDir tmp;
    // 0.8 s at 48 kHz starting at once: untouched.
    {
        // 38400 samples are 0.8 s, under the one-second cap, and the decay starts at sample 0, so
        // there is no trim and no cap.
        ir::ChannelSet set (1, std::vector<float> (38400, 0.0f));
        for (size_t i = 0; i < set[0].size(); ++i)
            set[0][i] = 0.5f * std::exp (-(float) i / 4000.0f);
        const auto f = tmp.file ("short.wav");
        ASSERT_TRUE (irtest::writeAudio (f, 48000.0, set));
        IrData ir;
        ASSERT_EQ (load (f, ir), "ok");
        EXPECT_FALSE (ir.truncated);
        EXPECT_EQ (ir.buffer.getNumSamples(), 38400);
        EXPECT_NEAR (ir.buffer.getSample (0, 38399), set[0][38399], 1e-6f);
    }
    // 100 ms of silence at 44.1 kHz: all but the last 5 ms of it removed.
    {
        const int total = 30000;
        // The impulse at 4410 is 100 ms at 44.1 kHz.
        auto set = impulseSet (2, total, 4410, 0.7f);
        const auto f = tmp.file ("gap.aiff");
        ASSERT_TRUE (irtest::writeAudio (f, 44100.0, set));
        IrData ir;
        ASSERT_EQ (load (f, ir), "ok");
        // 5 ms at 44.1 kHz is 220.5 samples, and the loader keeps 221 of them. That gives a length
        // of 30000 - (4410 - 221) = 25811, with the impulse now at index 221. Channel 1 holds
        // 0.35, which is 0.7 / 2.
        EXPECT_EQ (ir.buffer.getNumSamples(), total - (4410 - 221));
        EXPECT_NEAR (ir.buffer.getSample (0, 221), 0.7f, 1e-4f);
        EXPECT_NEAR (ir.buffer.getSample (1, 221), 0.35f, 1e-4f);
    }
}

TEST (IrFile, RefusesWithTheFixedMessages)
{
    TempDir tmp;
    struct Case { const char* name; std::function<bool (const juce::File&)> make; const char* message; };

    // Returns a maker that writes a 100-sample mono impulse at the given rate, so only the rate
    // differs between cases.
    auto wavAt = [] (double rate) {
        return [rate] (const juce::File& f) { return irtest::writeAudio (f, rate, impulseSet (1, 100, 0, 0.5f)); };
    };
    // The RawWav is captured by value, so each maker writes its own copy.
    auto raw = [] (irtest::RawWav w) { return [w] (const juce::File& f) { return w.writeTo (f); }; };

    irtest::RawWav nanWav;
    // Format 3 is IEEE float in WAV. Its 64 NaN samples become 0, which makes the file silent
    // rather than broken.
    nanWav.format = 3;
    nanWav.bits = 32;
    for (int i = 0; i < 64; ++i)
        irtest::appendFloat (nanWav.data, std::nanf (""));
    // No data at all gives noAudio, which is distinct from the all-zero silent file below.
    irtest::RawWav emptyWav; // zero frames
    irtest::RawWav zeroWav;
    zeroWav.data.assign (200, 0);

    // The maker for "missing.wav" creates nothing, so a path that does not exist must be refused
    // like the empty and text files.
    const Case cases[] = {
        { "text.wav", [] (const juce::File& f) { return f.replaceWithText ("this is not audio at all"); }, irio::messages::notAudio },
        { "empty.wav", [] (const juce::File& f) { return f.create().wasOk(); }, irio::messages::notAudio },
        { "missing.wav", [] (const juce::File&) { return true; }, irio::messages::notAudio },
        { "rate7999.wav", wavAt (7999.0), irio::messages::badRate },
        { "rate400k.wav", wavAt (400000.0), irio::messages::badRate },
        { "zeroframes.wav", raw (emptyWav), irio::messages::noAudio },
        { "nan.wav", raw (nanWav), irio::messages::silent },
        { "zeros.wav", raw (zeroWav), irio::messages::silent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = tmp.file (c.name);
        ASSERT_TRUE (c.make (f));
        IrData ir;
        EXPECT_EQ (load (f, ir), c.message);
    }
}

TEST (IrFile, OnlyRegularFilesAreOpenedAndNothingWaits)
{
    TempDir tmp;
    const auto good = tmp.file ("good.wav");
    ASSERT_TRUE (irtest::writeAudio (good, 48000.0, impulseSet (1, 100, 0, 0.5f)));
    const auto pipe = tmp.file ("pipe.wav");
    // Opening a named pipe for reading blocks until a writer appears, so a loader that opened it
    // plainly would hang.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (tmp.file ("folder.wav").createDirectory());
    // Device files, a dangling link and a folder are all refused. A symlink to a regular file is
    // followed and loads.
    ASSERT_EQ (symlink ("/dev/zero", tmp.file ("device.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/dev/null", tmp.file ("null.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("nowhere.wav", tmp.file ("dangling.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (good.getFullPathName().toRawUTF8(), tmp.file ("link.wav").getFullPathName().toRawUTF8()), 0);

    const std::pair<const char*, const char*> cases[] = {
        { "pipe.wav", irio::messages::notAudio },   { "folder.wav", irio::messages::notAudio },
        { "device.wav", irio::messages::notAudio }, { "null.wav", irio::messages::notAudio },
        { "dangling.wav", irio::messages::notAudio }, { "link.wav", "ok" },
    };
    for (const auto& [name, message] : cases)
    {
        SCOPED_TRACE (name);
        // Each load runs on its own thread, so a hang shows up as a timeout instead of a stuck
        // test run.
        auto loaded = std::async (std::launch::async, [f = tmp.file (name)] { IrData ir; return load (f, ir); });
        const bool answered = loaded.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
        if (! answered)
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); // lets a waiting open go on
        ASSERT_TRUE (answered) << "the load waits";
        EXPECT_EQ (loaded.get(), message);
    }
}

TEST (IrFile, DamagedAndAbsurdFilesNeverCrash)
{
    TempDir tmp;
    std::vector<std::pair<juce::String, std::string>> files;

    // A good file cut at every length up to and inside its data.
    {
        const auto f = tmp.file ("whole.wav");
        ASSERT_TRUE (irtest::writeAudio (f, 48000.0, impulseSet (2, 400, 10, 0.5f)));
        juce::MemoryBlock mb;
        ASSERT_TRUE (f.loadFileAsData (mb));
        // The cut points run from inside the RIFF header through the last byte of the data.
        for (size_t cut : { (size_t) 4, (size_t) 12, (size_t) 30, (size_t) 44, (size_t) 60, mb.getSize() - 1 })
            files.emplace_back ("cut" + juce::String ((int) cut) + ".wav", std::string ((const char*) mb.getData(), cut));
    }
    // Headers that claim too much or too little.
    irtest::RawWav w;
    // 64 bytes of 0x40 give the header cases below some data to describe.
    w.data.assign (64, 0x40);
    // Each variant is copied in, so changing one field never touches the base RawWav w.
    auto add = [&files] (const char* name, irtest::RawWav v) { files.emplace_back (name, v.bytes()); };
    { auto v = w; v.dataSizeField = 0xffffffffLL; add ("hugedata.wav", v); }
    { auto v = w; v.channels = 0; add ("nochannels.wav", v); }
    { auto v = w; v.channels = 4000; add ("manychannels.wav", v); }
    { auto v = w; v.bits = 0; add ("nobits.wav", v); }
    { auto v = w; v.bits = 200; add ("wildbits.wav", v); }
    { auto v = w; v.rate = 0; add ("norate.wav", v); }
    { auto v = w; v.rate = 0xffffffffu; add ("hugerate.wav", v); }
    { auto v = w; v.format = 0x1234; add ("oddformat.wav", v); }
    // Metadata chunks claiming more than the file holds.
    {
        auto good = w.bytes();
        // Inserts, right after the 12-byte header, a chunk whose little-endian length field claims
        // `claimed` bytes but carries only `real` of them. The RIFF length at bytes 4 to 7 is left
        // as it was.
        auto withChunk = [&good] (const char* id, uint32_t claimed, size_t real)
        {
            std::string chunk (id, 4);
            for (int i = 0; i < 4; ++i)
                chunk.push_back ((char) ((claimed >> (8 * i)) & 0xff));
            chunk.append (real, 'm');
            return good.substr (0, 12) + chunk + good.substr (12);
        };
        // Only "smallcue.wav" carries as many bytes as it claims (28); each of the others claims
        // more than follows it.
        const std::pair<const char*, std::string> cases[] = {
            { "hugecue.wav", withChunk ("cue ", 0x6d6d6d6du, 64) },
            { "hugebext.wav", withChunk ("bext", 0xfffffff0u, 16) },
            { "hugelist.wav", withChunk ("LIST", 4u << 20, 1u << 20) },
            { "smallcue.wav", withChunk ("cue ", 28, 28) },
        };
        irtest::RawAiff inst;
        auto aiff = inst.bytes();
        // An AIFF INST chunk whose big-endian length claims 0xfffffff0 bytes, followed by only 20.
        aiff.insert (12, std::string ("INST\xff\xff\xff\xf0", 8) + std::string (20, '\0'));
        for (const auto& [name, bytes] : cases)
        {
            const auto f = tmp.file (name);
            ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
            IrData ir;
            // A chunk claiming more than the file holds is a read failure; the one that fits
            // loads.
            EXPECT_EQ (load (f, ir), juce::String (name) == "smallcue.wav" ? "ok" : irio::messages::readFailed) << name;
        }
        const auto f = tmp.file ("hugeinst.aiff");
        ASSERT_TRUE (f.replaceWithData (aiff.data(), aiff.size()));
        IrData ir;
        EXPECT_EQ (load (f, ir), irio::messages::readFailed);
    }
    // Frames wider than the framework reads at once, or narrower than a byte.
    irtest::RawAiff a;
    files.emplace_back ("plain.aiff", a.bytes());
    a.dataFirst = true; // the frame count then comes unchecked from the common chunk
    files.emplace_back ("datafirst.aiff", a.bytes());
    { auto v = a; v.channels = 4608; files.emplace_back ("widechannels.aiff", v.bytes()); }
    { auto v = a; v.channels = 2; v.bits = 40000; files.emplace_back ("widebits.aiff", v.bytes()); }
    { auto v = a; v.bits = 0; files.emplace_back ("nobits.aiff", v.bytes()); }
    { auto v = a; v.bits = 4; files.emplace_back ("halfbyte.aiff", v.bytes()); }
    { auto v = a; v.channels = 0; files.emplace_back ("nochannels.aiff", v.bytes()); }
    { auto v = a; v.frames = 0xffffffffu; files.emplace_back ("hugeframes.aiff", v.bytes()); }

    // Either outcome is allowed: a damaged file must either be refused with a fixed message or
    // give a valid response.
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        const auto f = tmp.file (name);
        ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
        IrData ir;
        const auto m = load (f, ir);
        if (m != "ok")
            EXPECT_TRUE (isFileMessage (m)) << m;
        else
            EXPECT_TRUE (ir.isValid());
    }
}

TEST (IrFile, MetadataChunksOfAnySizeThatFitAreRead)
{
    // Real files carry big comments, broadcast descriptions and iXML: whatever fits inside
    // the file is fine, however big.
    TempDir tmp;
    const auto plain = tmp.file ("plain.wav");
    ASSERT_TRUE (irtest::writeAudio (plain, 48000.0, impulseSet (1, 400, 10, 0.5f)));
    juce::MemoryBlock mb;
    ASSERT_TRUE (plain.loadFileAsData (mb));
    const std::string good ((const char*) mb.getData(), mb.getSize());

    auto le32 = [] (size_t v)
    {
        std::string b;
        for (int i = 0; i < 4; ++i)
            b.push_back ((char) ((v >> (8 * i)) & 0xff));
        return b;
    };
    auto addChunk = [&] (const std::string& file, const std::string& id, const std::string& body)
    {
        // The chunk goes right after the 12-byte header, with an odd body padded by one zero byte.
        // The RIFF length at bytes 4 to 7 is then set to the new total minus 8.
        auto bytes = file.substr (0, 12) + id + le32 (body.size()) + body + std::string (body.size() % 2, '\0') + file.substr (12);
        bytes.replace (4, 4, le32 (bytes.size() - 8));
        return bytes;
    };
    auto withChunk = [&] (const std::string& id, const std::string& body) { return addChunk (good, id, body); };
    // An RF64 file gives the length of its data chunk in its "ds64" chunk: 400 frames of
    // 16-bit mono, 0.5 at frame 10.
    auto rf64WithChunkAfterData = [&] (const std::string& id, const std::string& body)
    {
        // 800 bytes are 400 frames of 16-bit mono. Frame 10 occupies bytes 20 and 21,
        // little-endian, so byte 21 = 0x40 makes it 0x4000, which is 16384 of 32768, or 0.5.
        std::string pcm (800, '\0');
        pcm[21] = 0x40;
        // PCM (format 1), one channel, 48000 Hz, 96000 bytes a second, 2-byte frames of 16 bits.
        const std::string fmt = "fmt " + le32 (16) + std::string ("\1\0\1\0", 4) + le32 (48000) + le32 (96000) + std::string ("\2\0\x10\0", 4);
        // The data length field is 0xffffffff, so the real length must come from ds64; the
        // metadata chunk follows the samples.
        const std::string tail = fmt + "data" + le32 (0xffffffffu) + pcm + id + le32 (body.size()) + body + std::string (body.size() % 2, '\0');
        // 4 bytes for "WAVE" plus 36 for the ds64 chunk (8-byte header and 28-byte body), plus
        // everything after it.
        const size_t riffSize = 4 + 36 + tail.size();
        // The 28-byte body holds the RIFF size, data size and sample count, each as a low and a
        // high word, then a table length of 0.
        const std::string ds64 = "ds64" + le32 (28) + le32 (riffSize) + le32 (0) + le32 (pcm.size()) + le32 (0) + le32 (400) + le32 (0) + le32 (0);
        return "RF64" + le32 (0xffffffffu) + "WAVE" + ds64 + tail;
    };
    // The claimed 2^21 + 1 bytes are 2^21 'c' and a terminating zero; the second zero pads the odd
    // length.
    const std::string comment = "ICMT" + le32 ((2u << 20) + 1) + std::string (2u << 20, 'c') + '\0' + '\0';
    const auto big = std::string (1u << 20, ' ');
    // The text of "iXML" and "axml" chunks is never parsed: XML the framework's parser would
    // never return from, or read past the end of, is as harmless as any other.
    using fuzzed::loopingXml, fuzzed::overreadingXml;
    // `big` pushes each XML chunk past a megabyte.
    const std::pair<const char*, std::string> cases[] = {
        { "comment.wav", withChunk ("LIST", "INFO" + comment) },
        { "bext.wav", withChunk ("bext", std::string (1500000, ' ')) },
        { "ixml.wav", withChunk ("iXML", "<?xml version=\"1.0\"?>\n<BWFXML><IXML_VERSION>2.1</IXML_VERSION>"
                                         + std::string (1200000, ' ') + "</BWFXML>") },
        { "loop-ixml.wav", withChunk ("iXML", loopingXml) },
        { "loop-axml.wav", withChunk ("axml", loopingXml) },
        { "overread-ixml.wav", withChunk ("iXML", overreadingXml) },
        { "overread-axml.wav", withChunk ("axml", overreadingXml) },
        { "pi.wav", withChunk ("iXML", "<BWFXML><?x?>b</BWFXML>" + big) },
        { "deep.wav", withChunk ("axml", juce::String::repeatedString ("<a>", 400000).toStdString()) },
        { "utf8.wav", withChunk ("iXML", "<BWFXML a=\"\xf0\x9f\"/>" + big) },
        { "both.wav", addChunk (withChunk ("iXML", loopingXml + big), "axml", overreadingXml) },
        { "after-rf64-data.wav", rf64WithChunkAfterData ("iXML", loopingXml) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto f = tmp.file (name);
        ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
        IrData ir;
        ASSERT_EQ (load (f, ir), "ok");
        // The response itself: 5 ms of lead before the impulse at sample 10 is kept whole.
        ASSERT_EQ (ir.buffer.getNumChannels(), 1);
        // At 48 kHz, 5 ms is 240 samples, so an onset at sample 10 is trimmed by nothing and stays
        // at index 10.
        EXPECT_NEAR (ir.buffer.getSample (0, 10), 0.5f, 1e-4f);
        EXPECT_EQ (ir.buffer.getSample (0, 11), 0.0f);
    }
}

TEST (IrTrim, CutsLeadingSilenceAndCapsWithARaisedCosine)
{
    // Nothing to do on an empty or all-zero set.
    ir::ChannelSet empty;
    // The return value is whether the set was capped, so it is false here, and the all-zero set
    // keeps its 100 samples.
    EXPECT_FALSE (ir::trimAndCap (empty, 48000.0));
    ir::ChannelSet zeros (2, std::vector<float> (100, 0.0f));
    EXPECT_FALSE (ir::trimAndCap (zeros, 48000.0));
    EXPECT_EQ (zeros[0].size(), 100u);

    // The onset is found on any channel; samples under 0.001 x peak do not count.
    ir::ChannelSet set (2, std::vector<float> (2000, 0.0f));
    set[0][100] = 0.0009f; // below the threshold
    set[1][1000] = 1.0f;
    set[0][1500] = 0.5f;
    // Sample 100 (0.0009) is under 0.001 times the peak of 1.0, so the onset is sample 1000 on
    // channel 1. The cut starts 40 samples earlier, at 960, leaving 1040 samples and moving sample
    // 1500 to 540. 1040 is under the cap of 8000 (1 s at 8 kHz), so nothing is capped.
    EXPECT_FALSE (ir::trimAndCap (set, 8000.0)); // 5 ms = 40 samples
    ASSERT_EQ (set[0].size(), 2000u - 960u);
    EXPECT_EQ (set[1][40], 1.0f);
    EXPECT_EQ (set[0][540], 0.5f);

    // Capping at a rate whose 20 ms fade is m = 160 samples.
    ir::ChannelSet longSet (1, std::vector<float> (9000, 1.0f));
    // 9000 samples exceed 8000, so the set is capped to 8000 and the call returns true.
    EXPECT_TRUE (ir::trimAndCap (longSet, 8000.0));
    ASSERT_EQ (longSet[0].size(), 8000u);
    // At j = 160 the cosine is -1, so the last sample is exactly 0, while the sample just before
    // the fade stays 1.
    for (int j = 1; j <= 160; ++j)
        ASSERT_EQ (longSet[0][(size_t) (8000 - 160 + j - 1)],
                   (float) (0.5 * (1.0 + std::cos (3.14159265358979323846 * j / 160.0))));
    EXPECT_EQ (longSet[0][8000 - 161], 1.0f);
}

TEST (IrBuild, CleansAndChecksChannelSets)
{
    IrData ir;
    // More than two channels: the first two are kept; non-finite samples become 0.
    ir::ChannelSet set (3, std::vector<float> (50, 0.0f));
    set[0][0] = 0.5f;
    set[1][0] = std::numeric_limits<float>::infinity();
    set[1][1] = 0.25f;
    set[2][0] = 0.9f;
    ASSERT_TRUE (irio::build (set, 48000.0, "x", ir, ref()).wasOk());
    ASSERT_EQ (ir.buffer.getNumChannels(), 2);
    EXPECT_EQ (ir.buffer.getSample (1, 0), 0.0f);
    EXPECT_EQ (ir.buffer.getSample (1, 1), 0.25f);

    const ir::ChannelSet nans (1, std::vector<float> (10, std::nanf ("")));
    EXPECT_EQ (irio::build (nans, 48000.0, "x", ir, ref()).getErrorMessage(), irio::messages::silent);
    // An empty set and a set holding one empty channel both give noAudio.
    EXPECT_EQ (irio::build ({}, 48000.0, "x", ir, ref()).getErrorMessage(), irio::messages::noAudio);
    EXPECT_EQ (irio::build ({ {} }, 48000.0, "x", ir, ref()).getErrorMessage(), irio::messages::noAudio);
    // The accepted rates run from 8000 to 384000, so 7999 and 384001 are refused, and so are NaN
    // and infinity.
    for (double bad : { 7999.0, 384001.0, std::nan (""), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (irio::build ({ { 1.0f } }, bad, "x", ir, ref()).getErrorMessage(), irio::messages::badRate);
}
