#pragma once
// The Teffle lever's brush: two pure image functions that bend the bristles
// towards the lever and spring angles and lay the bristles over the stalk.
// Images are ARGB software images with premultiplied colour.
#include <JuceHeader.h>

namespace pedalbrush
{
// How bendBrush pulls and drags the picture; lengths in the caller's plane.
struct BrushBend
{
    juce::Rectangle<float> rect;   // area covered by the output, the picture and the mask
    juce::Point<float> leverTip;   // tip of the lever's stalk
    juce::Point<float> springTip;  // where the tip would be at the spring's angle
    juce::Point<float> stalk;      // from the tip along the stalk towards the pivot
    juce::Point<float> side;       // unit vector across the lever
    juce::Point<float> along;      // unit vector from the pivot towards the tip
    float strength = 0.0f;         // pull towards the lever's stalk line, at the line
    float pullWidth = 1.0f;        // Gaussian falloff of every pull
    float alongScale = 1.35f;      // weight of distances along the lever in the pull
    float dragWidth = 1.0f;        // Gaussian falloff of the drag around the lever tip
    float unit = 1.0f;             // length unit of shading, coverage and the lag cap
    bool maskRed = false;          // the mask's red scales every effect
    juce::Colour shadow;           // laid where the pull thins the picture out
};

// Renders the back layer: the picture pulled towards the lever and spring stalk lines,
// dragged around the tip by their lag, shaded near the lines. Fills `output` entirely.
void bendBrush (const juce::Image& brush, const juce::Image& mask, juce::Image& output, const BrushBend& bend);

// Renders the front layer from the back layer: bristles spilling over the stalk's edges,
// a smear at its root and the stalk's contact shadow. Fills `output` entirely.
void teffleFront (const juce::Image& bent, const juce::Image& mask, juce::Image& output,
                  const juce::Rectangle<float>& rect, juce::Point<float> stalkPoint,
                  juce::Point<float> side, juce::Point<float> along,
                  float halfWidth, float unit, float behind);
} // namespace pedalbrush
