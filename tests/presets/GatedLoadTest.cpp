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

    std::atomic<bool> stop { false }, counting { false };
    std::atomic<int> silentBlocks { 0 }, blocks { 0 };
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
            if (counting && buffer.getMagnitude (0, 0, block) == 0.0f)
                ++silentBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });
    auto waitBlocks = [&] (int count)
    {
        const int until = blocks + count;
        while (blocks < until)
            std::this_thread::yield();
    };

    // The gate gives up waiting for the audio side after 60 ms, so a machine too
    // busy to run the audio thread meanwhile may apply a change unmuted: a few tries.
    waitBlocks (50);
    int best = 0;
    const char* presets[] = { "WALLFLOWER", "TIPTOE", "AFTER YOU" };
    for (auto* name : presets)
    {
        silentBlocks = 0;
        counting = true;
        const int generation = proc.stateGeneration.load();
        ASSERT_TRUE (proc.loadFactoryPreset ("MEEK", name));
        EXPECT_EQ (proc.stateGeneration.load(), generation + 1);
        EXPECT_EQ (identity (proc).name, name);
        waitBlocks (40);
        counting = false;
        best = std::max (best, silentBlocks.load());
        if (best >= 5)
            break;
    }
    stop = true;
    audio.join();
    // The hold after the change is 30 ms: at least five whole silent blocks.
    EXPECT_GE (best, 5);
    EXPECT_EQ (proc.presetGate.load(), 0);
}
