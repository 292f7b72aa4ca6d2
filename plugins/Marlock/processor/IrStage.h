#pragma once
// The user impulse response on its way to the audio thread, and what the editor sees of it.
#include <JuceHeader.h>
#include "rkamp/irio/IrData.h"

#include <array>
#include <atomic>

namespace rkamp
{
// The convolution and its lock-free hand-over slots. The message side puts a prepared
// copy into pendingIr; the audio thread moves its samples into the convolution and
// parks the emptied holder in a free retired slot, for the message side to free.
//
// The convolution is made with the first usable response: each one runs a background thread
// of its own that wakes every 10 ms, which a processor without a response does not need.
// (The framework's queue cannot be shared between processors: it takes commands from one
// thread only, and every processor's audio thread sends some.)
struct IrStage
{
    IrStage() = default;
    ~IrStage();

    // Off the audio thread: makes the convolution, prepared as the last prepare() asked.
    void ensureConvolution();
    // prepareToPlay: the size every convolution made from now on is prepared for.
    void prepare (double rate, int maximumBlock);

    // What the audio thread convolves with; null until the first response.
    std::atomic<juce::dsp::Convolution*> convolution { nullptr };
    std::atomic<IrData*> pendingIr { nullptr };
    std::array<std::atomic<IrData*>, 4> retiredIrs {};
    bool irLoaded = false; // the convolution holds a usable response (audio thread)
    bool irStereo = false; // that response has two channels (audio thread)
    int convBlock = 512;
    juce::AudioBuffer<float> scratch;

private:
    juce::CriticalSection makeLock; // guards what follows, never taken on the audio thread
    std::unique_ptr<juce::dsp::Convolution> made;
    juce::dsp::ProcessSpec spec {};
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (IrStage)
};
} // namespace rkamp

// The editor's view of the current impulse response.
struct IrInfo
{
    juce::String name;
    juce::String error;
    bool truncated = false;
    double gainDb = 0.0;
    double lawDb = 0.0;
    int speakers = 3; // 1, 2, or 3 for four or more (or unknown)

    // The cabinet size a file name suggests ("Room A 4x12" gives 3, "cab 212" gives 2).
    static int speakersFromName (const juce::String& name);
};
