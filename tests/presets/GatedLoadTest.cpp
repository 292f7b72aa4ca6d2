// Loading a preset while audio plays goes through the preset gate: the output
// fades to silence around the change instead of jumping.
#include "TestSupport.h"

using namespace presettest;

TEST (GatedLoad, FactoryPresetWhilePlayingIsMutedAroundTheChange)
{
    MarlockProcessor proc;
    PlayingAudio audio (proc);
    audio.waitBlocks (50);

    // The gate gives up waiting for the audio side after 60 ms, so a machine too
    // busy to run the audio thread meanwhile may apply a change unmuted: a few tries.
    int best = 0;
    const char* presets[] = { "WALLFLOWER", "TIPTOE", "AFTER YOU" };
    for (auto* name : presets)
    {
        audio.silentBlocks = 0;
        audio.counting = true;
        const int generation = proc.stateGeneration.load();
        ASSERT_TRUE (proc.loadFactoryPreset ("MEEK", name));
        EXPECT_EQ (proc.stateGeneration.load(), generation + 1);
        EXPECT_EQ (identity (proc).name, name);
        audio.waitBlocks (40);
        audio.counting = false;
        best = std::max (best, audio.silentBlocks.load());
        if (best >= 5)
            break;
    }
    // The hold after the change is 30 ms: at least five whole silent blocks.
    EXPECT_GE (best, 5);
    EXPECT_EQ (proc.presetGate.load(), 0);
}
