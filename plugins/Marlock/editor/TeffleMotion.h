#pragma once
// The Teffle lever's brush spring and its cached brush layers.
#include <JuceHeader.h>

namespace pedalbrush
{
// The bristles follow the lever through a damped spring; the bent back and front layers are
// rendered from the brush picture and its mask and kept until an angle or the size changes.
struct TeffleMotion
{
    ~TeffleMotion();

    // The back or front layer for the lever angle (radians) at the pixel scale; null when a
    // picture is missing or the brush has no area.
    const juce::Image* layer (const juce::Image& brushPicture, const juce::Image& maskPicture, float scale,
                              float leverAngle, bool front);

    bool enabled = false;
    juce::Point<float> pivot;
    float lipRadius = 0.0f;
    float halfWidth = 0.0f;
    float size = 1.0f;
    float lipInset = -0.3f;
    float tipOffset = 0.0f;
    float pullFactor = 0.55f;
    float widthFactor = 6.0f;
    float stalkFactor = 2.0f;
    float behind = 1.5f;
    juce::Rectangle<float> brushRect;
    float angle = 0.0f;    // radians clockwise from straight up
    float velocity = 0.0f; // radians per second
    double time = 0.0;     // seconds, clock of the last spring step
    juce::Image brushSource, maskSource;
    juce::Image brush, mask;
    juce::Image back, front;
    float renderedLever = -1000000.0f; // none rendered
    float renderedSpring = 0.0f;
};
} // namespace pedalbrush
