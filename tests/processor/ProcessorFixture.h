/*
 * Builds, configures and drives a processor for the tests. makeProcessor sets the bus layout, then
 * the rate and block size, then calls prepareToPlay, so the processor is prepared for the final
 * channel counts. setParam writes a parameter by its plain value. run feeds fixed-size blocks
 * through processBlock, or processBlockBypassed, and collects each output channel.
 */
#pragma once
// Shared helpers for the processor tests.
#include "processor/PluginProcessor.h"
#include "JuceTestEnvironment.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace testing_support
{
// A count of 1 gives a mono bus and any other count gives a stereo bus.
inline std::unique_ptr<MarlockProcessor> makeProcessor (double rate = 48000.0, int block = 512,
                                                        int ins = 1, int outs = 2)
{
    auto p = std::make_unique<MarlockProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (outs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

inline void setParam (MarlockProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // In this void function ASSERT returns at once on a missing id, so a misspelled id fails the
    // test instead of dereferencing null.
    ASSERT_NE (param, nullptr) << id;
    // convertTo0to1 maps the plain value, such as 0 or 1 for ampPower, into the normalised range
    // the parameter takes.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A deterministic guitar-like test signal.
inline std::vector<float> testSignal (int n, double rate, float amp = 0.2f, int seed = 1)
{
    std::vector<float> x ((size_t) n);
    juce::Random rng (seed);
    // A 196 Hz sine plus noise at 5% of amp, centred on zero by the -0.5; the same seed gives the
    // same samples.
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * i / rate)
                        + 0.05f * amp * (rng.nextFloat() - 0.5f);
    return x;
}

// Runs `input` (one channel per entry) through the processor in blocks of `block`
// samples; returns the output channels.
inline std::vector<std::vector<float>> run (MarlockProcessor& p, const std::vector<std::vector<float>>& input,
                                            int block, bool bypassed = false)
{
    const int ins = p.getTotalNumInputChannels();
    const int outs = p.getTotalNumOutputChannels();
    // The length of the first channel sets the total, so every input channel must be at least that
    // long.
    const int total = (int) input[0].size();
    std::vector<std::vector<float>> out ((size_t) outs, std::vector<float> ((size_t) total));
    // The buffer has as many channels as the wider side, so stereo output from mono input has
    // room; channels past the inputs stay cleared.
    juce::AudioBuffer<float> buffer (juce::jmax (ins, outs), block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += block)
    {
        // The last block takes the rest: total 400 in blocks of 128 runs as 128, 128, 128, 16.
        const int n = juce::jmin (block, total - pos);
        // The last argument (avoidReallocating) keeps the allocation when the last block shrinks
        // the buffer.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int c = 0; c < ins; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + pos, n);
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int c = 0; c < outs; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[(size_t) c].begin() + pos);
    }
    return out;
}
} // namespace testing_support
