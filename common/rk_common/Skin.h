#pragma once
#include "ArtManifest.h"

namespace rk
{
class ArtImage;
class ArtStore;

// What an editor and its controls draw with: the nine standard pictures of the kit's
// controls (null when the catalogue has none), a copy of the layout manifest, the shared
// store for every other picture and the editor's current UI scale.
struct Skin
{
    const ArtImage* knob = nullptr;
    const ArtImage* toggle = nullptr;
    const ArtImage* button = nullptr;
    const ArtImage* lamp = nullptr;
    const ArtImage* bezel = nullptr;
    const ArtImage* glyphs = nullptr;
    const ArtImage* panel = nullptr;
    const ArtImage* lettering = nullptr;
    const ArtImage* selector = nullptr;
    ArtManifest manifest;
    ArtStore* store = nullptr;
    float uiScale = 1.0f; // editor pixels per design pixel

    // The picture of that base name in the store; null without a store or picture.
    const ArtImage* art (const juce::String& baseName) const;
    // Physical pixels per design pixel for drawing into g.
    float pixelScale (juce::Graphics& g) const;
};

// The picture of that name in the skin's store; null without a skin, store or picture.
const ArtImage* artOf (const Skin* skin, const juce::String& baseName);
} // namespace rk
