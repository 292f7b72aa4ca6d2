// The impulse-response strip: the loaded IR's name, its messages and the LOAD key.
#include "editor/MarlockEditor.h"

MarlockEditor::IrStrip::IrStrip (MarlockEditor& owner) : editor (owner)
{
    setTitle ("IR");
    setDescription ("The impulse response loaded as the cab");
    setHelpText ("The impulse response the IR cab uses: its name, from the file. Choose IR under Cab to hear it.");
    loadKey.setHelpText ("Loads an impulse response (a WAV, AIFF or FLAC file, mono or stereo, any sample rate) as the "
                         "cab, in place of the cabinet, speaker and microphone, and chooses IR under Cab. It is kept "
                         "inside the session, so the file is not needed again. Up to one second is used, and its "
                         "level is matched to the 1x12.");
    loadKey.onStateChange = [this] { repaint(); };
    loadKey.onClick = [this] { editor.chooseIrFile(); };
    addAndMakeVisible (loadKey);
}

void MarlockEditor::IrStrip::paint (juce::Graphics& g)
{
    const float s = (float) getWidth() / irStripArea.getWidth();
    g.setColour (stripFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f * s);
    g.setColour (windowFill);
    g.fillRoundedRectangle ({ 62.0f * s, 7.0f * s, 452.0f * s, 36.0f * s }, 4.0f * s);
    mk::drawLettered (g, editor.skin, editor.irWindowText(), { 74.0f * s, 15.0f * s, 428.0f * s, 20.0f * s },
                      juce::Justification::centredLeft, editor.skin.pixelScale (g), windowText);
    g.setColour (loadFill);
    g.fillRoundedRectangle ({ 528.0f * s, 7.0f * s, 150.0f * s, 36.0f * s }, 5.0f * s);
    mk::drawLettered (g, editor.skin, "LOAD", { 538.0f * s, 15.0f * s, 130.0f * s, 20.0f * s },
                      juce::Justification::centred, editor.skin.pixelScale (g), ink);
}

void MarlockEditor::IrStrip::resized()
{
    const float s = (float) getWidth() / irStripArea.getWidth();
    loadKey.setBounds (juce::Rectangle<float> (528.0f * s, 7.0f * s, 150.0f * s, 36.0f * s).getSmallestIntegerContainer());
}

juce::String MarlockEditor::irWindowText() const
{
    if (irInfo.name.isNotEmpty())
        return irInfo.name.toUpperCase();
    return irInfo.error.isNotEmpty() ? "CANNOT LOAD" : "NO IR";
}

void MarlockEditor::irChanged()
{
    irInfo = processor.getIrInfo();
    cabLook = irInfo.speakers;
    if (irPanel != nullptr)
        irPanel->loadKey.setDescription ("Load an impulse response. Now: "
                                         + (irInfo.name.isNotEmpty() ? irInfo.name : juce::String ("none")));
    if (constructed)
        repaint();
}

void MarlockEditor::chooseIrFile() {}

void MarlockEditor::irMessageTick()
{
    irMessageTimer.stopTimer();
    if (irPanel != nullptr)
        irPanel->repaint();
}
