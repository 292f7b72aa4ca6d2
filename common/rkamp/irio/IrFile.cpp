#include "rkamp/irio/FileLayout.h"
#include "rkamp/irio/SampleFormats.h"
#include "rkamp/irio/Irio.h"
#include "rkamp/names/Names.h"
#include "rk_common/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rkamp
{
namespace irio::messages
{
    const char* const notAudio = "Not a WAV, AIFF or FLAC file this can read.";
    const char* const badRate = "The file's sample rate is outside 8 kHz to 384 kHz.";
    const char* const noAudio = "The file has no audio in it.";
    const char* const readFailed = "The file could not be read.";
    const char* const silent = "The file is silent.";
    const char* const aLaw = "The file's samples are A-law, which this cannot read.";
    const char* const muLaw = "The file's samples are mu-law, which this cannot read.";
    const char* const imaAdpcm = "The file's samples are IMA ADPCM, which this cannot read.";
    const char* const msAdpcm = "The file's samples are MS ADPCM, which this cannot read.";
    const char* const gsm = "The file's samples are GSM 6.10, which this cannot read.";
    const char* const compressed = "The file's samples are compressed in a way this cannot read.";
    const char* const damaged = "The session's IR is damaged.";
} // namespace irio::messages

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr unsigned int maxFileChannels = 64;

    // A regular file read by descriptor at the stream's position. A read that gives fewer
    // bytes than asked for is the view's to ask again; its length is the file's size now.
    class RegularFileStream : public juce::InputStream
    {
    public:
        explicit RegularFileStream (int descriptor) : fd (descriptor) {}
        ~RegularFileStream() override { ::close (fd); }

        juce::int64 getTotalLength() override
        {
            struct stat info {};
            return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
        }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 p) override
        {
            position = std::max<juce::int64> (0, p);
            return true;
        }
        int read (void* dest, int bytes) override
        {
            if (bytes <= 0)
                return 0;
            ssize_t got;
            do
                got = ::pread (fd, dest, (size_t) bytes, (off_t) position);
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                return 0;
            position += got;
            return (int) got;
        }

    private:
        const int fd;
        juce::int64 position = 0;
    };
} // namespace

bool ir::trimAndCap (ChannelSet& set, double rate)
{
    if (set.empty() || set[0].empty())
        return false;

    float peak = 0.0f;
    for (const auto& ch : set)
        for (float v : ch)
            peak = std::max (peak, std::abs (v));
    if (peak == 0.0f)
        return false;

    const float threshold = 0.001f * peak;
    size_t onset = set[0].size();
    for (const auto& ch : set)
        for (size_t i = 0; i < std::min (onset, ch.size()); ++i)
            if (std::abs (ch[i]) >= threshold)
            {
                onset = i;
                break;
            }

    const auto lead = (size_t) std::max (0L, std::lround (0.005 * rate));
    const size_t start = onset > lead ? onset - lead : 0;
    if (start > 0)
        for (auto& ch : set)
            ch.erase (ch.begin(), ch.begin() + (std::ptrdiff_t) std::min (start, ch.size()));

    const auto cap = (size_t) std::max (0L, std::lround (rate));
    bool truncated = false;
    for (auto& ch : set)
        if (ch.size() > cap)
        {
            ch.resize (cap);
            truncated = true;
        }

    if (truncated)
    {
        const size_t m = std::min (cap, (size_t) std::max (0L, std::lround (0.02 * rate)));
        for (size_t j = 1; j <= m; ++j)
        {
            const auto g = (float) (0.5 * (1.0 + std::cos (pi * (double) j / (double) m)));
            for (auto& ch : set)
                ch[cap - m + j - 1] *= g;
        }
    }
    return truncated;
}

juce::Result irio::build (ir::ChannelSet set, double rate, const juce::String& name,
                          IrData& ir, const Reference& ref)
{
    if (set.empty() || set[0].empty())
        return fail (messages::noAudio);
    if (! rateInRange (rate))
        return fail (messages::badRate);

    if (set.size() > 2)
        set.resize (2);

    // Every channel as long as the first; nothing but finite samples.
    for (auto& ch : set)
    {
        ch.resize (set[0].size(), 0.0f);
        for (auto& v : ch)
            if (! std::isfinite (v))
                v = 0.0f;
    }

    const bool truncated = ir::trimAndCap (set, rate);

    const bool silent = set[0].empty()
                     || std::all_of (set.begin(), set.end(), [] (const std::vector<float>& ch)
                                     { return std::all_of (ch.begin(), ch.end(), [] (float v) { return v == 0.0f; }); });
    if (silent)
        return fail (messages::silent);

    const int numChannels = (int) set.size();
    const int length = (int) set[0].size();
    ir.buffer.setSize (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        std::copy (set[(size_t) c].begin(), set[(size_t) c].end(), ir.buffer.getWritePointer (c));

    ir.sampleRate = rate;
    ir.name = name;
    ir.truncated = truncated;

    std::vector<const float*> channels;
    for (int c = 0; c < numChannels; ++c)
        channels.push_back (ir.buffer.getReadPointer (c));
    const auto level = measureLevel (channels, length, rate, ref);
    ir.gainDb = level.gainDb;
    ir.lawDb = level.lawDb;
    return juce::Result::ok();
}

juce::Result irio::fromStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                               IrData& ir, const Reference& ref)
{
    if (stream == nullptr)
        return fail (messages::notAudio);

    // The file is read by the one reader its first bytes name, which sees only the chunks
    // or blocks that audio needs.
    auto view = std::make_unique<FileView> (std::move (stream));
    unsigned char head[12] {};
    view->readAt (0, head, 12);
    std::unique_ptr<juce::AudioFormat> format;
    juce::Result shown = fail (messages::notAudio);
    SampleChunks chunks;
    const bool wav = (isId (head, "RIFF") || isId (head, "RF64")) && isId (head + 8, "WAVE");
    const bool aiff = isId (head, "FORM") && (isId (head + 8, "AIFF") || isId (head + 8, "AIFC"));
    if (wav)
    {
        format = std::make_unique<juce::WavAudioFormat>();
        shown = showWavAudioOnly (*view, isId (head, "RF64"), chunks);
    }
    else if (aiff)
    {
        format = std::make_unique<juce::AiffAudioFormat>();
        shown = showAiffAudioOnly (*view, chunks);
    }
    else
    {
        ir::ChannelSet set;
        double rate = 0.0;
        const auto read = readFlac (*view, set, rate);
        if (view->failed())
            return fail (messages::readFailed);
        return read.failed() ? read : build (std::move (set), rate, name, ir, ref);
    }
    if (view->failed())
        return fail (messages::readFailed);
    if (shown.failed())
        return shown;

    // Sample formats the framework's reader lacks are read here.
    {
        ir::ChannelSet set;
        double rate = 0.0;
        if (const auto own = readOwnSamples (*view, chunks, wav, set, rate))
            return own->failed() ? *own : build (std::move (set), rate, name, ir, ref);
    }
    view->setPosition (0);

    // The reader owns the view from here on; what it reads is whole only while the view
    // has not failed.
    auto& source = *view;
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (view.release(), true));
    if (reader == nullptr)
        return fail (messages::notAudio);

    const double rate = reader->sampleRate;
    if (! rateInRange (rate))
        return fail (messages::badRate);

    const auto n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) std::ceil (3.0 * rate));
    if (n <= 0 || reader->numChannels == 0)
        return fail (messages::noAudio);

    // The framework's readers divide by the frame size and read in frames of at most
    // 5760 bytes: a header with no whole byte per frame, or wider frames, would crash
    // or never finish.
    if (reader->numChannels > maxFileChannels || reader->bitsPerSample < 8 || reader->bitsPerSample > 64)
        return fail (messages::readFailed);

    const int keep = reader->numChannels <= 1 ? 1 : 2;
    juce::AudioBuffer<float> buffer (keep, n);
    buffer.clear();
    if (! reader->read (buffer.getArrayOfWritePointers(), keep, 0, n) || source.failed())
        return fail (messages::readFailed);

    ir::ChannelSet set ((size_t) keep);
    for (int c = 0; c < keep; ++c)
        set[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    buffer.setSize (0, 0);

    return build (std::move (set), rate, name, ir, ref);
}

juce::Result irio::fromFile (const juce::File& file, IrData& ir, const Reference& ref)
{
    // Only a regular file is opened, and without waiting: a pipe, a device or a folder is
    // refused at once (opening a pipe waits for a writer, and reading it may never end).
    // A path the framework's strings do not hold whole names no file that can be opened.
    if (! isReadWhole (file.getFullPathName().toRawUTF8()))
        return fail (messages::readFailed);
    const int fd = rk::openRegularFile (file);
    if (fd < 0)
        return fail (messages::notAudio);
    // Reads wait for their bytes as from any file, also on file systems that would honour
    // the open's O_NONBLOCK.
    if (const int flags = ::fcntl (fd, F_GETFL); flags != -1)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    return fromStream (std::make_unique<RegularFileStream> (fd), keptFileName (file.getFileNameWithoutExtension()), ir, ref);
}
} // namespace rkamp
