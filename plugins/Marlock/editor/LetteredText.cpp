// Short capital lettering painted onto pictures.
#include "editor/MarlockEditor.h"

#include <cmath>

namespace
{
// The text as the glyph sheet can letter it: capitals, characters the sheet lacks as spaces,
// one space between words, none at the ends.
juce::String letterable (const juce::String& text, const juce::String& order)
{
    juce::String kept;
    const auto upper = text.toUpperCase();
    for (auto p = upper.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        kept += order.containsChar (c) ? c : (juce::juce_wchar) ' ';
    }
    while (kept.contains ("  "))
        kept = kept.replace ("  ", " ");
    return kept.trim();
}
} // namespace

void mk::drawLettered (juce::Graphics& g, const rk::Skin& skin, const juce::String& text, juce::Rectangle<float> rect,
                       juce::Justification justification, float scale, juce::Colour colour)
{
    const juce::Image sheet = skin.glyphs != nullptr ? skin.glyphs->forScale (scale) : juce::Image();
    if (! sheet.isValid())
    {
        g.setColour (colour);
        rk::drawValueText (g, skin, text, rect, justification, colour, scale);
        return;
    }

    const auto order = skin.manifest.glyphOrder ("0123456789.-+ ");
    auto shown = letterable (text, order);
    if (shown.isEmpty() || order.isEmpty() || rect.getWidth() <= 0.0f || rect.getHeight() <= 0.0f)
        return;

    const float aspect = (float) (sheet.getWidth() / order.length()) / (float) sheet.getHeight();
    if (aspect <= 0.0f)
        return;
    float h = juce::jmin (rect.getWidth() / ((float) shown.length() * aspect), rect.getHeight());
    if (h < 0.6f * rect.getHeight())
    {
        // Never smaller than 60 % of the height: what does not fit is dropped from the end.
        h = 0.6f * rect.getHeight();
        shown = shown.substring (0, juce::jmax (1, (int) (rect.getWidth() / (aspect * h))));
    }

    const int w = juce::jmax (1, (int) std::nearbyint (scale * rect.getWidth()));
    const int hh = juce::jmax (1, (int) std::nearbyint (scale * rect.getHeight()));
    juce::Image letters (juce::Image::ARGB, w, hh, true);
    {
        juce::Graphics lg (letters);
        lg.addTransform (juce::AffineTransform::scale ((float) w / rect.getWidth(), (float) hh / rect.getHeight()));
        rk::drawValueText (lg, skin, shown, { 0.0f, (rect.getHeight() - h) / 2.0f, rect.getWidth(), h }, justification,
                           colour, scale);
    }
    // The letters take the colour whatever colours the sheet has: their alpha is the mask.
    g.setColour (colour);
    g.drawImage (letters, rect, juce::RectanglePlacement::stretchToFit, true);
}
