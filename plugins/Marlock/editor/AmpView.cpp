// The Amp page's two views (head and speakers), the slide between them, and the microphone.
#include "editor/MarlockEditor.h"

// Holds the Amp page's choice between the head view and the speaker view, and jumps the page
// straight to it. The choice is stored as editorAmpDown on the processor's state tree, and any
// slide timer is stopped. slideY is then set to the target: the top of the cabinet's ampSlide
// rectangle when down, or 0 when up. After that the face is laid out again. A cabinet change also
// re-enables or disables the speaker and mic keys.
void MarlockEditor::showAmpView (bool down, bool)
{
    ampDown = down;
    processor.apvts.state.setProperty ("editorAmpDown", down, nullptr);
    if (! faceMode)
        return;
    slideTimer.stopTimer();
    sliding = false;
    slideTo = slideY = slideTarget();
    layoutFace();
    repaint();
}

float MarlockEditor::slideTarget() const
{
    return ampDown ? rectOf ("ampSlide" + cabName()).getY() : 0.0f;
}

void MarlockEditor::startSlide()
{
    slideTimer.stopTimer();
    sliding = false;
    slideFrom = slideY;
    slideTo = slideY = slideTarget();
    layoutFace();
    repaint();
}

void MarlockEditor::tick()
{
    slideTimer.stopTimer();
}

void MarlockEditor::cabChanged()
{
    updateIrKeys();
    if (ampDown)
        startSlide();
    if (faceMode)
        layoutFace();
    repaint();
}

void MarlockEditor::updateIrKeys()
{
    const bool ir = cabRow.selected == 5;
    speakerGroup.setEnabled (! ir);
    micGroup.setEnabled (! ir);
}

juce::String MarlockEditor::micLayer (const juce::String& prefix, const juce::String& cab) const
{
    // Only the stage prefix carries the cabinet name: "stage" with cab "X" gives
    // "stageMicDynamicX", while any other prefix gives just the prefix plus "MicDynamic".
    return prefix + "MicDynamic" + (prefix == "stage" ? cab : juce::String());
}

juce::Rectangle<float> MarlockEditor::micRect (const juce::String& prefix, const juce::String& cab) const
{
    return rectOf (prefix + "MicCap" + cab);
}

bool MarlockEditor::onMic (juce::Point<float>) const
{
    return true;
}

void MarlockEditor::placeMicGrip()
{
    micGrip.setVisible (false);
}

void MarlockEditor::beginMicDrag() {}
void MarlockEditor::dragMicBy (float, float) {}
void MarlockEditor::endMicDrag() { micDrag = -1; }

bool MarlockEditor::micKey (const juce::KeyPress&)
{
    return false;
}

int MarlockEditor::hoveredSpeaker() const
{
    return -1;
}

void MarlockEditor::micPlaced()
{
    // The grip is re-placed only once constructed is set and only on pages 0 and 2.
    if (constructed && (page == 0 || page == 2))
    {
        placeMicGrip();
        repaint();
    }
}
