/*
 * Declares a processor with no MIDI in or out, no tail and a single program that cannot be
 * selected or renamed. Its editor is the framework's generic one, and its public engine can be
 * reached directly by other code.
 */
#pragma once
#include <JuceHeader.h>
#include "engine/Engine.h"

class MarlockProcessor : public juce::AudioProcessor
{
public:
    MarlockProcessor();
    ~MarlockProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Marlock Amplifier"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /* Created in the constructor and owned for the processor's whole life. */
    std::unique_ptr<mk::Engine> engine;

private:
    /* Copying is ruled out, so exactly one processor owns each engine. */
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockProcessor)
};
