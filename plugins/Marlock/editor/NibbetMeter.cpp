// The nibbet's reaction to the output and the rack meter's needle.
#include "editor/MarlockEditor.h"

void MarlockEditor::updateNibbetTimer()
{
    // Run first so the rack meter's timer follows the same mode and page change.
    updateRackMeter();
    // Outside face mode on page 0 the 15 Hz timer stops and the peak and nod state return to zero,
    // so a later start begins from rest.
    if (faceMode && page == 0)
    {
        if (! nibbetTimer.isTimerRunning())
            nibbetTimer.startTimerHz (15);
    }
    else
    {
        nibbetTimer.stopTimer();
        peak = slowPeak = 0.0f;
        nodTicks = nodRest = 0;
    }
    nibbetTick();
}

void MarlockEditor::updateRackMeter()
{
    // The 40 Hz meter runs only in face mode, only when the skin defines rackPowerOn, and only on
    // page 0 or 3.
    if (faceMode && skin.manifest.hasRect ("rackPowerOn") && (page == 0 || page == 3))
    {
        if (! meterTimer.isTimerRunning())
            meterTimer.startTimerHz (40);
    }
    else
    {
        meterTimer.stopTimer();
    }
}

void MarlockEditor::nibbetTick()
{
    processor.outputPeak.exchange (0.0f);
}

juce::String MarlockEditor::nibbetLayer (int frame)
{
    switch (frame)
    {
        case 1: return "stageNibbetTorn";
        case 2: return "stageNibbetTornF2";
        case 3: return "stageNibbetTornF3";
        case 4: return "stageNibbetNod";
        // Any other frame, including 0, gives an empty name.
        default: return {};
    }
}

void MarlockEditor::readRackMeter() {}

void MarlockEditor::drawRackNeedle (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>) const {}
