// Opening and closing the tuner and its 40 Hz analysis step.
#include "editor/MarlockEditor.h"
#include "browser/PresetBrowser.h"

namespace
{
double millisecondsNow()
{
    return MarlockEditor::tunerClock ? MarlockEditor::tunerClock() : juce::Time::getMillisecondCounterHiRes();
}
} // namespace

void MarlockEditor::openTuner()
{
    if (tunerOverlay == nullptr || tunerOverlay->isVisible())
        return;
    if (browser != nullptr)
        browser->closeBrowser(); // the tuner and the browser exclude each other
    processor.tunerReset.store (true);
    processor.tunerOpen.store (true);
    tunerAnalyser.open (processor.tunerWritten.load (std::memory_order_acquire));
    tunerOverlay->reading.open (millisecondsNow());
    tunerOverlay->speak();

    tunerOverlay->repaint();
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
    processor.tunerOpen.store (false);
    tunerTimer.stopTimer();
    if (tunerOverlay == nullptr || ! tunerOverlay->isVisible())
        return;
    tunerOverlay->setVisible (false);
    if (tunerButton != nullptr)
        tunerButton->setToggleState (false, juce::dontSendNotification);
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
    if (! processor.tunerOpen.load())
    {
        closeTuner();
        return;
    }
    if (tunerOverlay == nullptr)
        return;

    tunerAnalyser.analyse (processor.tunerRing, processor.tunerWritten, processor.tunerRate);
    auto& overlay = *tunerOverlay;
    const auto before = overlay.reading;
    if (overlay.reading.update (tunerAnalyser, millisecondsNow()))
        overlay.speak();
    overlay.repaintChanges (before);
}
