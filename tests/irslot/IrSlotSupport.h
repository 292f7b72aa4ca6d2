/*
 * Test helpers that build a processor with a mono input, drive audio through it block by block,
 * and collect each output channel. They also make synthetic impulse responses, wait for the
 * processor's loader pool to go idle, and write WAV files for tests to load. Each test calls
 * makeProcessor first, then prepareToPlay itself, because only the rate and block size are set
 * here. After that it uses block or run to get output.
 */
#pragma once
// Helpers for the impulse-response slot and switch-fade tests.
#include "processor/PluginProcessor.h"
#include "JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace irslot
{
using testing_support::JuceEnvironment;

// Any outs other than 1 gives a stereo output. A rejected layout fails the test but still returns
// the processor.
inline std::unique_ptr<MarlockProcessor> makeProcessor (double rate, int block, int outs = 2)
{
    auto p = std::make_unique<MarlockProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (outs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, block);
    return p;
}

// The value is in the parameter's own range, for example cab 5.0, and is normalised before it is
// set. A missing id ends only this helper.
inline void setParam (MarlockProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A repeatable 220 Hz sine of amplitude 0.2 plus noise within ±0.01 from the seeded generator.
inline std::vector<float> signal (int n, double rate, int seed = 3)
{
    std::vector<float> x ((size_t) n);
    juce::Random rng (seed);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate)
                        + 0.02f * (rng.nextFloat() - 0.5f);
    return x;
}

// One block of mono input through the processor; returns the output channels.
inline std::vector<std::vector<float>> block (MarlockProcessor& p, const float* in, int n)
{
    const int outs = p.getTotalNumOutputChannels();
    // Output channels past the first start cleared, because the mono input goes only to channel 0.
    juce::AudioBuffer<float> buffer (juce::jmax (1, outs), n);
    buffer.clear();
    buffer.copyFrom (0, 0, in, n);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    std::vector<std::vector<float>> out ((size_t) outs);
    for (int c = 0; c < outs; ++c)
        out[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    return out;
}

// The whole signal in blocks of the given size.
inline std::vector<std::vector<float>> run (MarlockProcessor& p, const std::vector<float>& x, int blockSize)
{
    std::vector<std::vector<float>> out ((size_t) p.getTotalNumOutputChannels());
    for (size_t pos = 0; pos < x.size(); pos += (size_t) blockSize)
    {
        // The last block can be short: 1000 samples in blocks of 300 run as 300, 300, 300, 100.
        const int n = (int) std::min<size_t> ((size_t) blockSize, x.size() - pos);
        const auto o = block (p, x.data() + pos, n);
        for (size_t c = 0; c < o.size(); ++c)
            out[c].insert (out[c].end(), o[c].begin(), o[c].end());
    }
    return out;
}

// A response of delayed impulses, one list of (delay, amplitude) per channel.
inline std::unique_ptr<rkamp::IrData> impulses (double rate, const std::vector<std::vector<std::pair<int, float>>>& taps,
                                                double gainDb = 0.0, const juce::String& name = "taps")
{
    auto ir = std::make_unique<rkamp::IrData>();
    // The response is always 256 samples long, so tap delays must be from 0 to 255.
    ir->buffer.setSize ((int) taps.size(), 256);
    ir->buffer.clear();
    for (size_t c = 0; c < taps.size(); ++c)
        for (auto [at, amp] : taps[c])
            ir->buffer.setSample ((int) c, at, amp);
    ir->sampleRate = rate;
    ir->name = name;
    ir->gainDb = ir->lawDb = gainDb;
    return ir;
}

inline bool waitForLoader (MarlockProcessor& p)
{
    // Polls every 5 ms, up to 4000 times, which is about 20 s. It returns false if jobs are still
    // queued.
    for (int i = 0; i < 4000 && p.loaderPool->getNumJobs() > 0; ++i)
        juce::Thread::sleep (5);
    return p.loaderPool->getNumJobs() == 0;
}

inline bool writeWav (const juce::File& f, double rate, const std::vector<std::vector<float>>& channels)
{
    f.deleteFile();
    auto out = f.createOutputStream();
    if (out == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), rate, (unsigned) channels.size(), 24, {}, 0));
    if (w == nullptr)
        return false;
    // The writer now owns the stream. If writer creation failed, the unique_ptr still frees it.
    out.release();
    // Every channel is taken to be as long as the first, and the list must not be empty.
    juce::AudioBuffer<float> b ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        b.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
    return w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}
} // namespace irslot
