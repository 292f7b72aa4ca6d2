// Short capital lettering painted onto pictures.
#include "editor/MarlockEditor.h"

// Sets the colour on the context and passes the text, rect, justification, colour and scale to the
// kit's value-text painter.
void mk::drawLettered (juce::Graphics& g, const rk::Skin& skin, const juce::String& text, juce::Rectangle<float> rect,
                       juce::Justification justification, float scale, juce::Colour colour)
{
    g.setColour (colour);
    rk::drawValueText (g, skin, text, rect, justification, colour, scale);
}
