// The Teffle pedal's Speed lever and the brush that follows it on a spring.
#include "editor/MarlockEditor.h"

pedalbrush::TeffleMotion::~TeffleMotion()
{
    // Releases all six images by assigning empty ones.
    brushSource = maskSource = brush = mask = back = front = juce::Image();
}

const juce::Image* pedalbrush::TeffleMotion::layer (const juce::Image&, const juce::Image&, float, float, bool)
{
    return nullptr;
}

float MarlockEditor::leverTurn() const
{
    const auto swing = rectOf ("pedalsChorusLeverSwing");
    auto& speed = const_cast<juce::Slider&> (leverKnob.slider); // the framework does not mark it const
    const auto p = (float) speed.valueToProportionOfLength (speed.getValue());
    // Interpolates from the rectangle's y at proportion 0 to its width at proportion 1, then
    // subtracts its x: y -30, width 30, x 0 at mid-travel gives 0.
    return swing.getY() + (swing.getWidth() - swing.getY()) * p - swing.getX();
}

bool MarlockEditor::onLever (juce::Point<float>) const
{
    return true;
}

void MarlockEditor::setUpTeffle()
{
    teffle.enabled = false;
}

void MarlockEditor::wakeTeffle() {}

void MarlockEditor::tickTeffle()
{
    teffleTimer.stopTimer();
}

void MarlockEditor::restTeffle()
{
    teffle.velocity = 0.0f;
    // Restores the field's initial none-rendered value.
    teffle.renderedLever = -1000000.0f;
    // The turn is in degrees; the factor is pi / 180.
    teffle.angle = leverTurn() * 0.017453292f;
}

void MarlockEditor::paintChorusLever (juce::Graphics&, float) {}

void MarlockEditor::paintTeffleBrush (juce::Graphics&, float, bool) {}

void MarlockEditor::speedChanged()
{
    // Only repaints and wakes the brush once constructed and on page 1.
    if (constructed && page == 1)
    {
        repaint();
        wakeTeffle();
    }
}
