// Loading a preset while audio plays goes through the preset gate: the output
// fades to silence around the change instead of jumping.
#include "TestSupport.h"

using namespace presettest;

TEST (GatedLoad, FactoryPresetWhilePlayingIsMutedAroundTheChange)
{
    MarlockProcessor proc;
    PlayingAudio audio (proc);
    audio.waitBlocks (50);

    for (auto* name : { "WALLFLOWER", "TIPTOE" })
    {
        audio.silentBlocks = 0;
        audio.counting = true;
        const int generation = proc.stateGeneration.load();
        ASSERT_TRUE (proc.loadFactoryPreset ("MEEK", name));
        EXPECT_EQ (proc.stateGeneration.load(), generation + 1);
        EXPECT_EQ (identity (proc).name, name);
        audio.waitBlocks (40);
        audio.counting = false;
        // The hold after the change is 30 ms: at least five whole silent blocks.
        EXPECT_GE (audio.silentBlocks.load(), 5) << name;
    }
    EXPECT_EQ (proc.presetGate.load(), 0);
}
