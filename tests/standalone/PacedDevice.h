#pragma once
// An audio device type for in-process tests: one device whose thread runs the callback
// at the pace of real time (a deadline timer per block), feeding a sine of a settable
// level and recording the output peak. Added to a device manager before it is
// initialised, it is the only type the manager knows, so no ALSA device is touched.

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace juce
{
// The framework's own step of its message loop (Linux).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_support
{
class PacedDevice : public juce::AudioIODevice
{
public:
    explicit PacedDevice (const juce::String& name) : juce::AudioIODevice (name, "Paced") {}
    ~PacedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int block) override
    {
        activeIns = ins;
        activeIns.setRange (2, 30, false);
        activeOuts = outs;
        activeOuts.setRange (2, 30, false);
        sampleRate = rate > 0 ? rate : 48000.0;
        bufferSize = block > 0 ? block : getDefaultBufferSize();
        isOpened = true;
        return {};
    }
    void close() override
    {
        if (onClose)
            onClose();
        stop();
        isOpened = false;
    }
    bool isOpen() override { return isOpened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || running.load())
            return;
        callback = cb;
        callback->audioDeviceAboutToStart (this);
        running = true;
        thread = std::thread ([this] { run(); });
    }
    void stop() override
    {
        if (! running.exchange (false))
            return;
        thread.join();
        if (auto* cb = callback)
            cb->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return running.load(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    std::atomic<float> inputLevel { 0.3f };
    std::atomic<long> blocks { 0 };
    std::atomic<float> outputPeak { 0.0f }; // of the last block
    std::function<void()> onClose;          // called (on the message thread) as each close begins

private:
    void run()
    {
        const int ins = activeIns.countNumberOfSetBits();
        const int outs = activeOuts.countNumberOfSetBits();
        juce::AudioBuffer<float> in (juce::jmax (1, ins), bufferSize), out (juce::jmax (1, outs), bufferSize);
        const auto period = std::chrono::duration<double> (bufferSize / sampleRate);
        auto deadline = std::chrono::steady_clock::now();
        double phase = 0.0;
        while (running.load())
        {
            const float level = inputLevel.load();
            for (int i = 0; i < bufferSize; ++i)
            {
                const float x = level * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 196.0 / sampleRate;
                for (int c = 0; c < in.getNumChannels(); ++c)
                    in.setSample (c, i, x);
            }
            out.clear();
            juce::AudioIODeviceCallbackContext context;
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), ins, out.getArrayOfWritePointers(),
                                                        outs, bufferSize, context);
            float peak = 0.0f;
            for (int c = 0; c < outs; ++c)
                peak = juce::jmax (peak, out.getMagnitude (c, 0, bufferSize));
            outputPeak = peak;
            ++blocks;

            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (deadline);
        }
    }

    juce::BigInteger activeIns, activeOuts;
    double sampleRate = 48000.0;
    int bufferSize = 256;
    bool isOpened = false;
    std::atomic<bool> running { false };
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
};

class PacedDeviceType : public juce::AudioIODeviceType
{
public:
    PacedDeviceType() : juce::AudioIODeviceType ("Paced") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? names.indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        const auto name = out.isNotEmpty() ? out : in;
        if (name.isNotEmpty() && ! names.contains (name))
            return nullptr;
        auto* d = new PacedDevice (name.isNotEmpty() ? name : names[0]);
        last = d;
        return d;
    }

    juce::StringArray names { "Paced null" }; // the first is the default

    PacedDevice* last = nullptr; // the device made last (owned by the manager)
};

// Runs the message loop for ms milliseconds, or until cond holds; returns cond(). The
// default limit only ends a test that would hang, far from what a loaded machine needs.
template <typename Cond>
bool pumpUntil (Cond cond, int ms = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! cond() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return cond();
}

inline void pump (int ms = 50)
{
    pumpUntil ([] { return false; }, ms);
}
} // namespace testing_support
