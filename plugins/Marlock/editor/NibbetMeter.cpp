// The nibbet's reaction to the output and the rack meter's needle.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

#include <cmath>

namespace
{
// Level in dB of a linear peak, never below -100.
float levelDb (float x)
{
    return x > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (x)) : -100.0f;
}

// The rack level that puts the needle one unit along its scale.
constexpr double meterFullScale = 4.3506156232;

const juce::Colour needleDark { 0xff0d0b08 };
const juce::Colour needleBody { 0xffe6dcc4 };
} // namespace

void MarlockEditor::updateNibbetTimer()
{
    updateRackMeter();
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
    const float x = processor.outputPeak.exchange (0.0f);
    peak = juce::jmax (0.8f * peak, x);
    const float level = levelDb (peak);
    const float slow = levelDb (slowPeak);

    int frame = 0;
    if (cabName() == mk::face::cabNames[4]) // Torn; the IR cab borrows other looks, never this one
    {
        const int f = nibbetFrame;
        if (level > -6.0f || (f == 3 && level > -8.0f))
            frame = 3;
        else if (level > -14.0f || ((f == 2 || f == 3) && level > -16.0f))
            frame = 2;
        else
            frame = 1;
        nodTicks = nodRest = 0;
    }
    else
    {
        if (nodTicks > 0)
            --nodTicks;
        else if (nodRest > 0)
            --nodRest;

        if (nodTicks == 0 && nodRest == 0 && level > -36.0f && level > slow + 6.0f)
        {
            nodTicks = 3;
            nodRest = 4;
            frame = 4;
        }
        else
        {
            frame = nodTicks > 0 ? 4 : 0;
        }
    }

    slowPeak = juce::jmax (0.96f * slowPeak, peak);

    if (frame != nibbetFrame)
    {
        nibbetFrame = frame;
        if (faceMode && page == 0)
            repaintDesignPatch (rectOf ("stageNibbetTorn"));
    }
}

juce::String MarlockEditor::nibbetLayer (int frame)
{
    return mk::face::nibbetLayer (frame);
}

void MarlockEditor::repaintDesignPatch (juce::Rectangle<float> r)
{
    const float s = getUiScale();
    const auto a = getDesignArea();
    const auto near = [] (float v) { return (int) std::nearbyint (v); }; // halves to even
    repaint (near (r.getX() * s + (float) a.getX()) - 2, near (r.getY() * s + (float) a.getY()) - 2,
             juce::jmax (0, near (r.getWidth() * s) + 4), juce::jmax (0, near (r.getHeight() * s) + 4));
}

void MarlockEditor::readRackMeter()
{
    const auto v = (float) ((double) processor.rackLevel.load() / meterFullScale);
    if (std::abs (v - meterLevel) < 0.001f)
        return;
    meterLevel = v;
    repaint (toScreenF (rectOf (page == 0 ? "stageRackMeter" : "rackMeter")).getSmallestIntegerContainer());
}

void MarlockEditor::drawRackNeedle (juce::Graphics& g, juce::Rectangle<float> window, juce::Rectangle<float> pivotRect) const
{
    const float s = getUiScale();
    const float angle = juce::degreesToRadians (juce::jmin (57.0f * meterLevel - 29.0f, 31.0f));
    const float k = s * window.getWidth() / 116.0f;
    const float length = s * pivotRect.getWidth();
    const auto pivot = toScreenF (pivotRect).getPosition();

    juce::Path needle;
    needle.startNewSubPath (-2.6f * k, 0.0f);
    needle.lineTo (2.6f * k, 0.0f);
    needle.lineTo (0.45f * k, -length);
    needle.lineTo (-0.45f * k, -length);
    needle.closeSubPath();
    needle.applyTransform (juce::AffineTransform::rotation (angle).translated (pivot));

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (toScreenF (window).getSmallestIntegerContainer());
    g.setColour (needleDark.withAlpha (0.28f));
    g.fillPath (needle, juce::AffineTransform::translation (1.6f * k, 0.8f * k));
    g.setColour (needleDark);
    g.strokePath (needle, juce::PathStrokeType (1.1f * k));
    g.setColour (needleBody);
    g.fillPath (needle);
}
