/*
 * Wraps the Engine in a host processor with a mono input and a stereo output bus by default.
 * prepareToPlay must hand the engine its sample rate before processBlock, which passes each block
 * through in chunks of at most 64 samples.
 */
#include "PluginProcessor.h"

MarlockProcessor::MarlockProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::mono(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      engine (std::make_unique<mk::Engine>())
{
    // Reports a fixed latency of 5 samples to the host, whatever the sample rate.
    setLatencySamples (5);
}

MarlockProcessor::~MarlockProcessor() = default;

void MarlockProcessor::prepareToPlay (double sampleRate, int)
{
    engine->prepare (sampleRate);
}

bool MarlockProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Accepts mono or stereo on each side, four layouts in all.
    return (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo())
        && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void MarlockProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // At least one input channel is claimed even when the host gives none, and at most two outputs
    // are written.
    const int numIn = juce::jmax (1, getTotalNumInputChannels());
    const int numOut = juce::jmin (2, getTotalNumOutputChannels());
    auto* const* ch = buffer.getArrayOfWritePointers();
    // A block of 150 samples goes as chunks of 64, 64 and 22 at positions 0, 64 and 128.
    for (int pos = 0; pos < buffer.getNumSamples(); pos += 64)
        engine->processChunk (ch, numIn, numOut, pos, juce::jmin (64, buffer.getNumSamples() - pos));
}

juce::AudioProcessorEditor* MarlockProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarlockProcessor();
}
