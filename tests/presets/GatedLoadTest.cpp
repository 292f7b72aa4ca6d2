// Loading a preset while audio plays goes through the preset gate: the output
// fades to silence around the change instead of jumping.
#include "TestSupport.h"
#include <thread>

using namespace presettest;

TEST (GatedLoad, FactoryPresetWhilePlayingIsMutedAroundTheChange)
{
    MarlockProcessor proc;
    const double rate = 48000.0;
    const int block = 256;
    proc.setRateAndBufferSizeDetails (rate, block);
    proc.prepareToPlay (rate, block);

    std::atomic<bool> stop { false }, loaded { false };
    std::atomic<int> silentBlocksAfterLoad { 0 }, blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop)
        {
            for (int i = 0; i < block; ++i, ++n)
                buffer.setSample (0, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * n / rate));
            buffer.clear (1, 0, block);
            proc.processBlock (buffer, midi);
            ++blocks;
            if (loaded && buffer.getMagnitude (0, 0, block) == 0.0f)
                ++silentBlocksAfterLoad;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });
    while (blocks < 50)
        std::this_thread::yield();

    const int generation = proc.stateGeneration.load();
    ASSERT_TRUE (proc.loadFactoryPreset ("MEEK", "WALLFLOWER"));
    loaded = true;
    EXPECT_EQ (proc.stateGeneration.load(), generation + 1);
    EXPECT_EQ (value (proc, "chorusSpeed"), 1.5f);
    const int until = blocks + 40;
    while (blocks < until)
        std::this_thread::yield();
    stop = true;
    audio.join();
    // The hold after the change is 30 ms: at least five whole silent blocks.
    EXPECT_GE (silentBlocksAfterLoad.load(), 5);
    EXPECT_EQ (proc.presetGate.load(), 0);
}
