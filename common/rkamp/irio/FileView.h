#pragma once
// The stream the impulse-response file readers read through.
//
// The framework's readers (JUCE 7.0.5: WavAudioFormat, AiffAudioFormat, FlacAudioFormat)
// take a juce::InputStream and read all of it that their headers name. This view lets the
// chunk walkers (FileLayout.h) show those readers only the bytes audio needs: it reads
// through a buffer, knows its length without asking the file again, shows some bytes
// changed (a chunk's id, a FLAC block's type), and may end before its source does (the
// FLAC reader otherwise reads to the end of the stream). What the readers do with its
// length and end is described in FileLayout.h.

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace rkamp::irio
{
class FileView : public juce::InputStream
{
public:
    explicit FileView (std::unique_ptr<juce::InputStream> s);

    juce::int64 getTotalLength() override { return end; }
    bool isExhausted() override { return position >= end; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = juce::jlimit<juce::int64> (0, end, p);
        return true;
    }

    int read (void* dest, int bytes) override;

    // Reads n bytes at an offset; false when the stream holds fewer.
    bool readAt (juce::int64 at, void* dest, int n)
    {
        setPosition (at);
        return at >= 0 && read (dest, n) == n;
    }

    // The same, past the buffer, which keeps what it holds: for a few bytes far from where
    // reading goes on.
    bool readApart (juce::int64 at, void* dest, int n);

    // From now on the bytes at "at" read as "bytes".
    void patch (juce::int64 at, const char* bytes, int n);

    // Ends the stream at the given offset, or where the source ends if that is sooner.
    void endAt (juce::int64 at) { end = juce::jlimit<juce::int64> (0, length, at); }

    // True once the source gave fewer bytes than its length promised: it could not be read,
    // or it was cut short while read. The view then ends where the bytes ended.
    bool failed() const noexcept { return sourceFailed; }

private:
    static constexpr int bufferSize = 16384;

    std::vector<std::pair<juce::int64, char>>::iterator firstPatchFrom (juce::int64 at);
    bool fill (juce::int64 at);
    int readSource (juce::int64 at, char* out, int n);
    void showPatches (juce::int64 at, char* out, int n);

    std::unique_ptr<juce::InputStream> source;
    juce::int64 length;
    juce::int64 end, position = 0;
    std::vector<char> buffer = std::vector<char> (bufferSize);
    juce::int64 bufferStart = 0;
    int filled = 0;
    std::vector<std::pair<juce::int64, char>> patches; // by offset
    bool sourceFailed = false;
};
} // namespace rkamp::irio
