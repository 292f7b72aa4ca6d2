#pragma once
// The LV2 UI's own X window carries the editor's size limits and its present size as
// WM_NORMAL_HINTS (minimum, maximum and base size), which X11 embedders read to size the
// socket they give it. The framework's LV2 client writes no limits there.
#include <JuceHeader.h>

#include "Lv2UiHints.h"

namespace lv2ui
{
// Keeps the hints of the window the editor lands in up to date for the editor's life.
void keepSizeHints (juce::AudioProcessorEditor& editor);

// The hints for the editor's window in physical pixels: the editor's limits, through its
// transform and the window's scale, and the window's size (never below the minimum).
SizeHints sizeHintsFor (juce::AudioProcessorEditor& editor, const juce::Component& window, double scale);
} // namespace lv2ui
