// Opening and closing the tuner and its 40 Hz analysis step.
#include "editor/MarlockEditor.h"
#include "browser/PresetBrowser.h"

void MarlockEditor::openTuner()
{
    // A missing or already visible overlay is left alone, so a repeat call neither resets the
    // tuner nor restarts its timer.
    if (tunerOverlay == nullptr || tunerOverlay->isVisible())
        return;
    if (browser != nullptr)
        browser->closeBrowser(); // the tuner and the browser exclude each other
    processor.tunerReset.store (true);
    processor.tunerOpen.store (true);
    tunerOverlay->setBounds (getLocalBounds());
    tunerOverlay->setVisible (true);
    tunerOverlay->toFront (false);
    if (tunerButton != nullptr)
    {
        tunerButton->toFront (false);
        tunerButton->setToggleState (true, juce::dontSendNotification);
    }
    tunerOverlay->grabKeyboardFocus();
    tunerTimer.startTimerHz (40);
}

void MarlockEditor::closeTuner()
{
    // The flag and timer are cleared before the visibility check, so they stop even when the
    // overlay is already hidden or missing.
    processor.tunerOpen.store (false);
    tunerTimer.stopTimer();
    if (tunerOverlay == nullptr || ! tunerOverlay->isVisible())
        return;
    tunerOverlay->setVisible (false);
    if (tunerButton != nullptr)
        tunerButton->setToggleState (false, juce::dontSendNotification);
    // Keyboard focus returns to the editor once the overlay is hidden.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    repaint();
}

bool MarlockEditor::isTunerOpen() const
{
    return tunerOverlay != nullptr && tunerOverlay->isVisible();
}

void MarlockEditor::tunerTick()
{
    // Closes the overlay once the processor's tunerOpen flag is cleared; closeTuner also stops
    // this timer.
    if (! processor.tunerOpen.load())
        closeTuner();
}
