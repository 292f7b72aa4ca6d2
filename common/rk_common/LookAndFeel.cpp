/*
 * Draws the kit's controls from the skin's pictures when a matching picture draws, and otherwise
 * in a vector look built from the palette colours. Each drawing override first asks the skin (when
 * `skin` is set) for a picture and a frame count from its manifest, and returns as soon as a
 * picture reports that it drew; only then does it stroke and fill paths. The free functions below
 * draw value text from a glyph sheet, paint read-out backgrounds and hand out the property
 * identifiers that controls carry. notifyAccessibleValueChanged passes a value change to the
 * component's accessibility handler and then to the optional observer.
 */
#include "LookAndFeel.h"
#include "ArtStore.h"

namespace rk
{
namespace
{

// Pulls each side in by one pixel so that a 1-px outline stays inside the bounds; width and height
// clamp at zero, so a 1x1 rectangle becomes 0x0 at (x+1, y+1) rather than a negative size.
juce::Rectangle<float> insetOne (juce::Rectangle<float> r)
{
    return { r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
             juce::jmax (0.0f, r.getHeight() - 2.0f) };
}
} // namespace

LookAndFeel::LookAndFeel()
{
    using namespace colours;
    // Stock colour IDs get the palette so that the parts not drawn by the overrides here, such as
    // text boxes, popup menus and combo boxes, still use the kit's colours.
    const std::pair<int, juce::Colour> table[] = {
        { juce::ResizableWindow::backgroundColourId, background },
        { juce::Slider::rotarySliderFillColourId, accent },
        { juce::Slider::rotarySliderOutlineColourId, accentSoft },
        { juce::Slider::thumbColourId, text },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, text },
        { juce::TextButton::buttonColourId, panel },
        { juce::TextButton::buttonOnColourId, accent },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, background },
        { juce::ToggleButton::textColourId, text },
        { juce::ToggleButton::tickColourId, accent },
        { juce::ComboBox::backgroundColourId, panel },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, outline },
        { juce::PopupMenu::backgroundColourId, panel },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::highlightedBackgroundColourId, accent },
        { juce::PopupMenu::highlightedTextColourId, background },
    };
    for (auto& [id, colour] : table)
        setColour (id, colour);
}

juce::Font LookAndFeel::bodyFont (float height) { return juce::Font (height); }

juce::Font LookAndFeel::titleFont (float height) { return juce::Font (height, juce::Font::bold); }

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto r = insetOne (button.getLocalBounds().toFloat());

    if (skin != nullptr && skin->button != nullptr)
    {
        const int n = skin->manifest.frames ("button", 2);
        // Frame 1 shows pressed or toggled on, frame 2 shows hover only when the strip has more
        // than two frames, and frame 0 shows otherwise. With n = 2 and hover, the frame stays 0.
        int frame = down || button.getToggleState() ? 1 : (n > 2 && highlighted ? 2 : 0);
        // With a one-frame strip, pressed and toggled-on both fall back to frame 0.
        frame = juce::jmin (frame, n - 1);
        if (skin->button->drawFrame (g, r, skin->pixelScale (g), frame, n))
            return;
    }

    // Vector look: the accent fill when toggled on and the panel fill otherwise. Pressing darkens
    // it by 0.2 and hover brightens it by 0.08, and pressing wins over hover.
    auto fill = button.getToggleState() ? colours::accent : colours::panel;
    if (down)
        fill = fill.darker (0.2f);
    else if (highlighted)
        fill = fill.brighter (0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat();

    if (skin != nullptr && skin->toggle != nullptr)
    {
        const int n = skin->manifest.frames ("toggle", 2);
        const int frame = juce::jmin (button.getToggleState() ? 1 : 0, n - 1);
        const float scale = skin->pixelScale (g);
        if (skin->toggle->drawFrame (g, r, scale, frame, n))
        {
            // A faint text-coloured wash marks hover over the picture, but not while the button is
            // pressed.
            if (highlighted && ! down)
            {
                g.setColour (colours::text.withAlpha (0.08f));
                g.fillRoundedRectangle (r, 4.0f);
            }
            // Only when the skin has no panel picture is the label drawn over the toggle picture,
            // in the middle 40 % of its height and 2 px in from each side. A 30-px-tall toggle
            // gets text from y+9, 12 px high.
            if (skin->panel == nullptr)
            {
                const juce::Rectangle<float> area (r.getX() + 2.0f, r.getY() + 0.3f * r.getHeight(),
                                                   juce::jmax (0.0f, r.getWidth() - 4.0f),
                                                   juce::jmax (0.0f, r.getHeight() - 0.6f * r.getHeight()));
                drawValueText (g, *skin, button.getButtonText(), area, juce::Justification::centred,
                               colours::text, scale);
            }
            return;
        }
    }

    // The fallback reuses the button background for the toggle state. The text takes the
    // background colour when the toggle is on so that it reads against the accent fill.
    drawButtonBackground (g, button, juce::Colours::transparentBlack, highlighted, down);
    g.setColour (button.getToggleState() ? colours::background : colours::text);
    g.setFont (bodyFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    // The margin is read as a double and cast to float; without the property it is 6 px. The knob
    // area is inset by the margin on every side and clamped at zero.
    const float m = props.contains (knobMarginProperty()) ? (float) (double) props[knobMarginProperty()] : 6.0f;
    const juce::Rectangle<float> a ((float) x + m, (float) y + m, juce::jmax (0.0f, (float) width - 2.0f * m),
                                    juce::jmax (0.0f, (float) height - 2.0f * m));
    const auto c = a.getCentre();
    const float radius = 0.5f * juce::jmin (a.getWidth(), a.getHeight());
    // The angle is linear between the two ends; for example, position 0.5 between -2.5 and 2.5 rad
    // gives 0.
    const float angle = startAngle + position * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();

    {
        const juce::String artName = props.contains (knobArtProperty()) ? props[knobArtProperty()].toString() : "knob";
        if (auto* picture = artOf (skin, artName))
        {
            const float scale = skin->pixelScale (g);
            // With more than one frame listed under "frames.<name>", the frame is the position
            // scaled to n-1 and rounded (n = 101 at 0.5 gives frame 50). Otherwise the single
            // picture is rotated by the angle inside a square of the knob's radius.
            const int n = (int) skin->manifest.lookup ("frames." + artName);
            juce::Rectangle<float> drawn;
            bool drew = false;
            if (n > 1)
            {
                drawn = a;
                drew = picture->drawFrame (g, a, scale, juce::roundToInt ((float) (n - 1) * position), n);
            }
            else
            {
                drawn = { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
                drew = picture->drawRotated (g, drawn, scale, angle);
            }
            if (drew)
            {
                // A disabled knob gets a 55 % background-coloured wash over exactly the area the
                // picture took.
                if (! enabled)
                {
                    g.setColour (colours::background.withAlpha (0.55f));
                    g.fillRect (drawn);
                }
                return;
            }
        }
    }

    // The stroke width is 14 % of the radius, at least 3 px, and the arc's radius is pulled in by
    // half the stroke so that the stroke stays inside the circle. A radius of 40 gives sw 5.6 and
    // tr 37.2.
    const float t = 0.14f * radius;
    const float sw = t > 3.0f ? t : 3.0f;
    const float tr = radius - sw / 2.0f;
    const juce::PathStrokeType stroke (sw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (c.x, c.y, tr, tr, 0.0f, startAngle, endAngle, true);
    g.setColour (enabled ? colours::accentSoft : colours::outline);
    g.strokePath (track, stroke);

    // The value arc is drawn only past the start, so no zero-length arc is stroked at position 0.
    if (position > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, tr, tr, 0.0f, startAngle, angle, true);
        g.setColour (enabled ? colours::accent : colours::textDim);
        g.strokePath (value, stroke);
    }

    // The body sits 1.4 strokes inside the arc; with radius 40 that gives br = 37.2 - 7.84 =
    // 29.36.
    const float br = tr - 1.4f * sw;
    g.setColour (colours::panel);
    g.fillEllipse (c.x - br, c.y - br, 2.0f * br, 2.0f * br);
    g.setColour (colours::outline);
    g.drawEllipse (c.x - br, c.y - br, 2.0f * br, 2.0f * br, 1.5f);

    // The pointer width is 12 % of the body radius, at least 3 px. The pointer is built pointing
    // up from the origin, from 4 px below the rim for 0.45·br, then rotated by the angle and moved
    // to the centre, so angle 0 points straight up.
    const float pw = 0.12f * br > 3.0f ? 0.12f * br : 3.0f;
    juce::Path pointer;
    pointer.addRoundedRectangle (-pw / 2.0f, 4.0f - br, pw, 0.45f * br, pw / 2.0f);
    g.setColour (colours::text);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (c.x, c.y));
}

// An explicit parent wins. Otherwise the walk climbs from the target to the nearest
// AudioProcessorEditor so that the menu opens inside the editor; when no editor is found it
// returns null.
juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;
    for (auto* c = options.getTargetComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return c;
    return nullptr;
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
    auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return options;
    // The list height is estimated as the item count times the label height (at least 1), plus
    // twice the menu border plus 8. Only when it fits within the editor's height less 31 px is the
    // first item forced visible. For example, 10 items of 20 px with a 4-px border give 216, which
    // needs an editor taller than 247 px.
    const int listHeight = box.getNumItems() * juce::jmax (1, label.getHeight())
                           + 2 * getPopupMenuBorderSizeWithOptions (options) + 8;
    return listHeight < editor->getHeight() - 31 ? options.withItemThatMustBeVisible (0) : options;
}

// Returns the label's own font, so a font set on a label is kept rather than replaced by the
// look's.
juce::Font LookAndFeel::getLabelFont (juce::Label& label) { return label.getFont(); }

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (bodyFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

// The glyph sheet is one strip cut into equal cells, one for each character of the manifest's
// glyph order. Each glyph is scaled to the area's height, keeping the cell's aspect. A 280x40
// sheet with 14 characters has 20-px cells; in a 20-px-high area each glyph is 10 px wide, so
// "12.5" takes 40.
float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, juce::Colour colour, float displayScale)
{
    if (skin.glyphs != nullptr && text.isNotEmpty())
    {
        const auto order = skin.manifest.glyphOrder ("0123456789.-+ ");
        const auto& sheet = skin.glyphs->forScale (displayScale);
        const int count = order.length();
        const int cw = count > 0 ? sheet.getWidth() / count : 0;
        const int ch = sheet.getHeight();
        if (sheet.isValid() && cw > 0 && ch > 0)
        {
            const float gw = area.getHeight() / (float) ch * (float) cw;
            const float total = gw * (float) text.length();
            float x = area.getX();
            // Centring and right alignment are worked out from the total width, which may be
            // larger than the area; x then starts left of the area.
            if (justification.testFlags (juce::Justification::horizontallyCentred))
                x += (area.getWidth() - total) / 2.0f;
            else if (justification.testFlags (juce::Justification::right))
                x += area.getWidth() - total;

            juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            for (auto p = text.getCharPointer(); ! p.isEmpty(); x += gw)
            {
                const auto c = p.getAndAdvance();
                int i = order.indexOfChar (c);
                // A character missing from the order, even after uppercasing, leaves a blank cell
                // but still moves x on, so the returned width is always length times glyph width.
                if (i < 0)
                    i = order.indexOfChar (juce::CharacterFunctions::toUpperCase (c));
                if (i >= 0)
                    g.drawImage (sheet.getClippedImage ({ i * cw, 0, cw, ch }), { x, area.getY(), gw, area.getHeight() },
                                 juce::RectanglePlacement::stretchToFit);
            }
            return total;
        }
    }

    // The fallback returns the whole area width, not the measured width of the text.
    g.setColour (colour);
    g.setFont (LookAndFeel::bodyFont (area.getHeight()));
    g.drawText (text, area, justification, false);
    return area.getWidth();
}

void paintReadoutBackground (juce::Graphics& g, const Skin* skin, juce::Rectangle<float> b, float scale, float corner)
{
    // The bezel is used only for non-empty bounds and when its draw succeeds. A skin with a panel
    // picture but no usable bezel leaves the background untouched.
    if (auto* bezel = artOf (skin, "bezel"))
        if (b.getWidth() > 0.0f && b.getHeight() > 0.0f && bezel->draw (g, b, scale, juce::RectanglePlacement::stretchToFit))
            return;
    if (artOf (skin, "panel") != nullptr)
        return;
    g.setColour (colours::background.darker (0.4f));
    g.fillRoundedRectangle (b, corner);
    g.setColour (colours::outline);
    // The outline is inset by half a pixel so that the 1-px line falls on whole pixels.
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                            juce::jmax (0.0f, b.getHeight() - 1.0f), corner, 1.0f);
}

void drawAsioNotice (juce::Graphics&, juce::Rectangle<int>, juce::Colour) {}

const juce::Identifier& knobArtProperty()
{
    // Function-local statics build each identifier once, on first use, and share it with every
    // caller, so no other file's static initialisation can see it unbuilt.
    static const juce::Identifier id ("rkKnobArt");
    return id;
}

const juce::Identifier& knobMarginProperty()
{
    static const juce::Identifier id ("rkKnobMargin");
    return id;
}

const juce::Identifier& controlParameterProperty()
{
    static const juce::Identifier id ("rkControlParameterIndex");
    return id;
}

std::function<void (juce::Component&)> accessibleValueObserver;

void notifyAccessibleValueChanged (juce::Component& component)
{
    // A component without an accessibility handler skips the event, but the observer is still
    // told.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    if (accessibleValueObserver)
        accessibleValueObserver (component);
}
} // namespace rk
