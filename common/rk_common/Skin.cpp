/*
 * Looks pictures up in a skin's shared store, giving null when the skin or store is missing, and
 * turns the UI scale into physical pixels.
 */
#include "Skin.h"
#include "ArtStore.h"

namespace rk
{
const ArtImage* Skin::art (const juce::String& baseName) const
{
    return store != nullptr ? store->find (baseName) : nullptr;
}

const ArtImage* artOf (const Skin* skin, const juce::String& baseName)
{
    return skin != nullptr ? skin->art (baseName) : nullptr;
}

float Skin::pixelScale (juce::Graphics& g) const
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() * uiScale;
}
} // namespace rk
