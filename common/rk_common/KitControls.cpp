/*
 * Implements the kit's small display controls: a lamp, a meter lane, a combo box selector and a
 * developer read-out that draws nothing. Each drawing control paints a frame of its skin's film
 * strip when artOf finds one and drawFrame succeeds, and otherwise draws vectors in the shared
 * colours.
 */
#include "KitControls.h"
#include "ArtStore.h"

#include <cmath>

namespace rk
{
namespace
{
// Shared by Lamp and Lane, which report the static-text role; their description carries the value
// a screen reader speaks.
std::unique_ptr<juce::AccessibilityHandler> staticTextHandler (juce::Component& c)
{
    return std::make_unique<juce::AccessibilityHandler> (c, juce::AccessibilityRole::staticText);
}
} // namespace

//==============================================================================
Lamp::Lamp (const juce::String& title)
{
    setTitle (title);
    setDescription (title + ": off");
    setInterceptsMouseClicks (false, false);
}

void Lamp::setState (State newState, const juce::String& spokenText)
{
    const auto description = getTitle() + ": " + (spokenText.isNotEmpty() ? spokenText : juce::String ("off"));
    // Skips the repaint and the accessibility announcement when neither the state nor the spoken
    // text changed, so repeated identical updates stay quiet.
    if (newState == state && description == getDescription())
        return;
    state = newState;
    setDescription (description);
    notifyAccessibleValueChanged (*this);
    repaint();
}

void Lamp::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    if (auto* strip = artOf (skin, "lamp"))
    {
        // The strip has three frames unless the manifest says otherwise; with three frames lit3 is
        // clamped to the last frame, so it looks like lit2.
        const int n = skin->manifest.frames ("lamp", 3);
        if (strip->drawFrame (g, b, skin->pixelScale (g), juce::jmin ((int) state, n - 1), n))
            return;
    }

    // Indexed by State: off, lit1, lit2, lit3.
    const juce::Colour byState[] = { colours::outline, colours::warn, colours::good, colours::accent };
    const auto colour = byState[juce::jlimit (0, 3, (int) state)];
    const float d = juce::jmin (b.getWidth(), b.getHeight());
    const auto square = juce::Rectangle<float> (d, d).withCentre (b.getCentre());
    // The disk fills 76% of the square, and lit states add a halo 14% of the side wider on each
    // edge: d = 20 gives a 15.2 px disk and a 20.8 px halo.
    const auto disk = square.reduced (0.12f * d);
    g.setColour (colour);
    g.fillEllipse (disk);
    if (state != off)
    {
        g.setColour (colour.withAlpha (0.25f));
        g.fillEllipse (disk.expanded (0.14f * d));
    }
    g.setColour (colours::background.withAlpha (0.6f));
    g.drawEllipse (disk, juce::jmax (1.0f, 0.06f * d));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler() { return staticTextHandler (*this); }

//==============================================================================
Lane::Lane (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

void Lane::setValue (float newValue, const juce::String& spokenText)
{
    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    // Changes under 0.002 with no spoken text are dropped to spare repaints; any spoken text
    // forces the update.
    if (std::abs (newValue - value) < 0.002f && spokenText.isEmpty())
        return;
    value = newValue;
    if (spokenText.isNotEmpty())
        setDescription (getTitle() + ": " + spokenText);
    repaint();
}

void Lane::setMark (int index, float position, juce::Colour colour, const juce::String& label)
{
    if (index < 0 || index > 3)
        return;
    marks[index] = { juce::jlimit (0.0f, 1.0f, position), colour, label, true };
    repaint();
}

void Lane::clearMarks()
{
    for (auto& mark : marks)
        mark = {};
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float scale = skin != nullptr ? skin->pixelScale (g) : 1.0f;

    paintReadoutBackground (g, skin, b, scale, 3.0f);

    // The bar sits inside a margin of 22% of the height on every side; a lane too small for it
    // draws only the background.
    const float inset = 0.22f * b.getHeight();
    const juce::Rectangle<float> inner (b.getX() + inset, b.getY() + inset, b.getWidth() - 2.0f * inset,
                                        b.getHeight() - 2.0f * inset);
    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return;

    g.setColour (barColour);
    if (! centred)
    {
        g.fillRect (inner.withWidth (juce::jmax (0.0f, value * inner.getWidth())));
    }
    else
    {
        const float from = inner.getCentreX();
        // In centred mode 0.5 is empty and the bar runs either way from the middle: value 0.8 on a
        // 100 px inner width spans 30 px to the right.
        const float to = from + (value - 0.5f) * inner.getWidth();
        g.fillRect (juce::jmin (from, to), inner.getY(), std::abs (to - from), inner.getHeight());
    }

    for (auto& mark : marks)
        if (mark.shown)
        {
            g.setColour (mark.colour);
            // Each mark is a 2 px line over the full height, centred on its position within the
            // inner bar.
            g.fillRect (inner.getX() + mark.position * inner.getWidth() - 1.0f, 0.0f, 2.0f, (float) getHeight());
        }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler() { return staticTextHandler (*this); }

//==============================================================================
Selector::Selector (const juce::String& title, Mode m) : mode (m)
{
    setTitle (title);
    setDescription (title);
}

bool Selector::hasArt() const { return artOf (skin, artName) != nullptr; }

void Selector::setSkin (const Skin* newSkin, const juce::String& newArtName)
{
    skin = newSkin;
    artName = newArtName;
    // The combo box's own label text is made transparent when a strip draws the selection, so the
    // two do not overlap.
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : colours::text);
    repaint();
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    if (mode == cycle && ! e.mods.isRightButtonDown() && getNumItems() > 0)
    {
        // Steps forward and wraps from the last item to the first, notifying listeners at once; a
        // right click still opens the list.
        setSelectedItemIndex ((getSelectedItemIndex() + 1) % getNumItems(), juce::sendNotificationSync);
        return;
    }
    juce::ComboBox::mouseDown (e);
}

void Selector::paint (juce::Graphics& g)
{
    if (auto* strip = artOf (skin, artName))
    {
        // One frame per item unless the manifest says otherwise; an index of -1, with nothing
        // selected, is clamped to frame 0.
        const int n = skin->manifest.frames (artName, juce::jmax (1, getNumItems()));
        const int frame = juce::jlimit (0, n - 1, getSelectedItemIndex());
        if (strip->drawFrame (g, getLocalBounds().toFloat(), skin->pixelScale (g), frame, n))
            return;
    }
    juce::ComboBox::paint (g);
}

//==============================================================================
DevReadout::DevReadout()
{
    setVisible (false);
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}
} // namespace rk
