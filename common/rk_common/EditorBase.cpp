/*
 * Base editor that fits a fixed design size into a resizable window. It fetches the shared art
 * store for its catalogue, builds a Skin from it and installs a look-and-feel that points at that
 * skin. The design area is the largest centred rectangle with the design's aspect ratio inside the
 * window; placement, the content area, the logo and painting all scale from it, with manifest
 * "layout" rects overriding built-in defaults. Sizing runs through setDefaultSize on opening and
 * setScaleFactor when the host changes scale, both choosing a scale from the screen room.
 * Subclasses place their controls in layoutContent, which resized calls last.
 */
#include "EditorBase.h"

#include <cmath>

namespace rk
{
namespace
{
const juce::String makerName ("Kestrow Audio");

juce::String productName() { return JucePlugin_Name; }
juce::String productVersion() { return JucePlugin_VersionString; }
// Only the host part of the configured website is kept; the about panel uses it as the button
// label and to build the link.
juce::String makerHost() { return juce::URL (JucePlugin_ManufacturerWebsite).getDomain(); }

juce::Rectangle<float> clampedSize (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}
} // namespace

//==============================================================================
EditorBase::EditorBase (juce::AudioProcessor& processor, const ArtSource& catalogue, int w, int h)
    : juce::AudioProcessorEditor (processor),
      skin (artCache->forSource (catalogue)->makeSkin()),
      logoBadge (makerName)
{
    // The look-and-feel and the badge both point at this editor's own skin member, which lives
    // exactly as long as the editor.
    lookAndFeel.skin = &skin;
    designWidth = w;
    designHeight = h;
    setLookAndFeel (&lookAndFeel);

    logoBadge.skin = &skin;
    logoBadge.setTitle (makerName);
    logoBadge.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoBadge.onClick = [this] { logoClicked(); };
    addChildComponent (logoBadge);
    setOpaque (true);
}

// A default ArtSource has null names, so the store is built empty and the skin finds no pictures,
// which leaves the vector fallbacks in use.
EditorBase::EditorBase (juce::AudioProcessor& processor, int w, int h)
    : EditorBase (processor, ArtSource {}, w, h)
{
}

EditorBase::~EditorBase()
{
    // Detached before the lookAndFeel member is destroyed, so this editor is not left referring to
    // a destroyed look-and-feel.
    setLookAndFeel (nullptr);
}

void EditorBase::layoutContent (juce::Rectangle<int>) {}

//==============================================================================
float EditorBase::openingScaleForRoom (float roomWidth, float roomHeight, int w, int h)
{
    // A zero design size gives 1 and unknown room gives 1.5.
    if (w <= 0 || h <= 0)
        return 1.0f;
    if (roomWidth <= 0.0f || roomHeight <= 0.0f)
        return 1.5f;
    // The first try allows 70% of the height and 90% of the width, capped at 1.5: room 1920x1080
    // with design 800x500 gives min(1.512, 2.16), which is capped to 1.5.
    const float s = juce::jmin (0.7f * roomHeight / (float) h, 0.9f * roomWidth / (float) w);
    if (s >= 1.0f)
        return juce::jmin (s, 1.5f);
    // When the first try falls below 1, up to 90% of the height is allowed. If the design then
    // fits, it opens at 1; otherwise it shrinks, but never below 0.6. Room 1280x720 with design
    // 800x600 gives 0.84 first, then 1.08, so 1.0.
    const float s2 = juce::jmin (0.9f * roomHeight / (float) h, 0.9f * roomWidth / (float) w);
    if (s2 >= 1.0f)
        return 1.0f;
    return s2 > 0.6f ? s2 : 0.6f;
}

float EditorBase::openingScale (int w, int h, float scale)
{
    if (w <= 0 || h <= 0)
        return 1.0f;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    int roomWidth = 0, roomHeight = 0;
    // Takes the smaller width and height of the primary display and the display under the mouse,
    // so the window fits on either. Displays with an empty user area are skipped; if both are
    // skipped the room stays 0 and the result is 1.5.
    auto count = [&] (const juce::Displays::Display* display)
    {
        if (display == nullptr)
            return;
        const auto area = display->userArea;
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            return;
        roomWidth = roomWidth > 0 ? juce::jmin (roomWidth, area.getWidth()) : area.getWidth();
        roomHeight = roomHeight > 0 ? juce::jmin (roomHeight, area.getHeight()) : area.getHeight();
    };
    count (displays.getPrimaryDisplay());
    count (displays.getDisplayForPoint (juce::Desktop::getMousePosition()));
    if (! isUsableHostScale (scale))
        scale = 1.0f;
    // The room is divided by the host scale because editor sizes are counted before that scale
    // applies: 1920 px at scale 2 is 960 units.
    return openingScaleForRoom ((float) roomWidth / scale, (float) roomHeight / scale, w, h);
}

void EditorBase::setDefaultSize()
{
    setResizable (true, true);
    // The minimum of 60% of the design size matches the lowest scale openingScaleForRoom can
    // return.
    setResizeLimits (juce::roundToInt (0.6f * (float) designWidth), juce::roundToInt (0.6f * (float) designHeight),
                     6000, 6000);
    const float s = designWidth >= 1 && designHeight >= 1 ? openingScale (designWidth, designHeight, hostScale) : 1.0f;
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
    // Kept so that setScaleFactor can tell whether the window still has its opening size.
    sizedAtScale = s;
}

bool EditorBase::isUsableHostScale (double scale)
{
    // Wide enough for any screen there is; beyond it sizes in window pixels would overflow.
    return std::isfinite (scale) && scale >= 0.25 && scale <= 8.0;
}

void EditorBase::setScaleFactor (float newScale)
{
    if (! isUsableHostScale (newScale))
        return;
    const bool changed = newScale != hostScale;
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    if (! changed || designWidth < 1 || designHeight < 1 || sizedAtScale <= 0.0f)
        return;

    const float before = sizedAtScale;
    const float after = openingScale (designWidth, designHeight, newScale);
    sizedAtScale = after;
    const auto atOpening = [this] (float s)
    { return juce::Point<int> (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s)); };
    const auto opened = atOpening (before);
    // A window still at the opening size for the old scale takes the new opening size exactly. A
    // user-resized window is scaled by the ratio of the new to the old opening scale and kept
    // within limits: 1000x600 going from 1.5 to 1.0 becomes 667x400.
    if (getWidth() == opened.x && getHeight() == opened.y)
    {
        const auto size = atOpening (after);
        setSize (size.x, size.y);
        return;
    }
    const float ratio = after / before;
    setBoundsConstrained (getBounds().withSize (juce::roundToInt ((float) getWidth() * ratio),
                                                juce::roundToInt ((float) getHeight() * ratio)));
}

//==============================================================================
juce::Rectangle<int> EditorBase::getDesignArea() const
{
    const auto b = getLocalBounds();
    if (designWidth <= 0 || designHeight <= 0)
        return b;
    // Window 1200x500 with design 800x400 gives s = min(1.25, 1.5) = 1.25, so a 1000x500 area at
    // (100, 0).
    const float s = juce::jmin ((float) b.getHeight() / (float) designHeight, (float) b.getWidth() / (float) designWidth);
    const int w = juce::roundToInt ((float) designWidth * s);
    const int h = juce::roundToInt ((float) designHeight * s);
    return { b.getX() + b.getWidth() / 2 - w / 2, b.getY() + b.getHeight() / 2 - h / 2, w, h };
}

float EditorBase::getUiScale() const
{
    if (designWidth <= 0)
        return 1.0f;
    const auto b = getLocalBounds();
    if (designHeight <= 0)
        return (float) b.getWidth() / (float) designWidth;
    const float s = juce::jmin ((float) b.getHeight() / (float) designHeight, (float) b.getWidth() / (float) designWidth);
    // Rounded the same way as getDesignArea, so the result equals the design-area width divided by
    // the design width exactly.
    return (float) juce::roundToInt ((float) designWidth * s) / (float) designWidth;
}

float EditorBase::designFactor() const
{
    return designWidth <= 0 ? 1.0f : (float) getDesignArea().getWidth() / (float) designWidth;
}

juce::Point<int> EditorBase::designOrigin() const
{
    return designWidth <= 0 ? getLocalBounds().getPosition() : getDesignArea().getPosition();
}

juce::Rectangle<int> EditorBase::place (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const float k = designFactor();
    const auto origin = designOrigin();
    const auto r = skin.manifest.rect (name, fallback);
    // Each component of the manifest or fallback rect is scaled and rounded separately, then
    // offset by the design origin.
    return { origin.x + juce::roundToInt (r.getX() * k), origin.y + juce::roundToInt (r.getY() * k),
             juce::roundToInt (r.getWidth() * k), juce::roundToInt (r.getHeight() * k) };
}

juce::Rectangle<int> EditorBase::getContentArea() const
{
    // With a panel or an explicit "content" rect, layout follows the manifest.
    if (skin.panel != nullptr || skin.manifest.hasRect ("content"))
        return place ("content", { 12.0f, 30.0f, (float) designWidth - 24.0f, (float) designHeight - 42.0f });

    // Without them, margins are 12 design units on the sides and bottom, and a 30-unit header plus
    // the margin on top: at factor 1 an 800x600 area gives (12, 42, 776, 546).
    const float k = designFactor();
    const auto a = getDesignArea();
    const int m = juce::roundToInt (12.0f * k);
    const int t = juce::roundToInt (30.0f * k);
    return { a.getX() + m, a.getY() + t + m, juce::jmax (0, a.getWidth() - 2 * m),
             juce::jmax (0, juce::jmax (0, a.getHeight() - t) - 2 * m) };
}

juce::Rectangle<int> EditorBase::logoBounds() const
{
    // The manifest's logo rect is used only with a panel; otherwise the logo is a 24-unit square
    // 36 units in from the right and 3 down.
    if (skin.panel != nullptr && skin.manifest.hasRect ("logo"))
        return place ("logo", {});

    const float k = designFactor();
    const auto a = getDesignArea();
    const int side = juce::roundToInt (24.0f * k);
    return { a.getX() + juce::roundToInt ((float) (designWidth - 36) * k), a.getY() + juce::roundToInt (3.0f * k),
             side, side };
}

//==============================================================================
void EditorBase::resized()
{
    // Shares the design factor with layout, so skin drawing and control placement scale together.
    skin.uiScale = designWidth < 1 ? 1.0f : (float) getDesignArea().getWidth() / (float) designWidth;

    if (aboutPanel != nullptr)
        aboutPanel->setBounds (getLocalBounds());

    if (picture ("logo") != nullptr)
    {
        logoBadge.setBounds (logoBounds());
        logoBadge.setVisible (true);
    }
    else
    {
        logoBadge.setVisible (false);
    }

    // Called last, so a subclass sees the updated uiScale and badge bounds.
    layoutContent (getContentArea());
}

void EditorBase::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    const auto a = getDesignArea();

    if (skin.panel == nullptr)
    {
        const float k = designFactor();
        const int m = juce::roundToInt (12.0f * k);
        const int hh = juce::jlimit (0, a.getHeight(), juce::roundToInt (30.0f * k));
        // The vector header shows the product name on the left and the version on the right, with
        // a line under the header.
        const juce::Rectangle<int> header (a.getX() + m, a.getY(), juce::jmax (0, a.getWidth() - 2 * m), hh);

        g.setColour (colours::text);
        g.setFont (LookAndFeel::titleFont (16.0f * k));
        g.drawText (productName(), header, juce::Justification::centredLeft, true);

        auto box = header;
        if (logoBadge.isVisible())
        {
            const int right = logoBadge.getX() - juce::roundToInt (6.0f * k);
            // Taking the minimum keeps the box width at zero or above when the badge sits left of
            // the header's start.
            const int x = juce::jmin (right, header.getX());
            box = { x, header.getY(), right - x, header.getHeight() };
        }
        g.setColour (colours::textDim);
        g.setFont (LookAndFeel::bodyFont (12.0f * k));
        g.drawText ("v" + productVersion(), box, juce::Justification::centredRight, true);

        g.setColour (colours::outline);
        g.drawHorizontalLine (a.getY() + hh, (float) box.getX(), (float) box.getRight());
        return;
    }

    // The backdrop goes first, then the panel is stretched over the design area, then the
    // lettering on top of it.
    paintBackdrop (g);
    if (a.isEmpty())
        return;
    const float scale = skin.pixelScale (g);
    skin.panel->draw (g, a.toFloat(), scale, juce::RectanglePlacement::stretchToFit);
    if (skin.lettering != nullptr)
        skin.lettering->draw (g, a.toFloat(), scale, juce::RectanglePlacement::stretchToFit);
}

void EditorBase::paintBackdrop (juce::Graphics& g)
{
    auto* backdrop = picture ("backdrop");
    if (backdrop == nullptr)
        return;
    const auto& image = backdrop->forScale (skin.pixelScale (g));
    if (! image.isValid())
        return;

    g.setTiledImageFill (image, 0, 0, 1.0f);
    g.fillAll();

    const auto bounds = getLocalBounds().toFloat();
    const auto area = getDesignArea().toFloat();
    const float dArea = 0.5f * std::hypot (area.getWidth(), area.getHeight());
    const float dWin = 0.5f * std::hypot (bounds.getWidth(), bounds.getHeight());
    // The vignette is drawn only when the window's half-diagonal exceeds the design area's by more
    // than 2%, that is, when margins show around the panel. It stays clear out to the design
    // area's share of the radius and darkens from there to the window's edge.
    if (dArea * 1.02f < dWin)
    {
        const auto centre = bounds.getCentre();
        juce::ColourGradient vignette (juce::Colours::transparentBlack, centre, juce::Colour (0x4d000000),
                                       centre.translated (dWin, 0.0f), true);
        // Clamped so that the extra stop lies strictly between the gradient's two end colours.
        vignette.addColour (juce::jlimit (0.001, 0.999, (double) (dArea / dWin)), juce::Colours::transparentBlack);
        g.setGradientFill (vignette);
        g.fillAll();
    }
}

void EditorBase::releaseArtMemory()
{
    // The store is shared by every editor of this catalogue, so this drops their decoded images
    // too. artReleased is called next, and a showing editor repaints so that its pictures decode
    // again.
    if (skin.store != nullptr)
        skin.store->releaseDecoded();
    artReleased();
    if (isShowing())
        repaint();
}

int EditorBase::getControlParameterIndex (juce::Component& component)
{
    // Only AAX hosts get an index; elsewhere the result is -1. The walk goes from the component up
    // to, but not including, the editor and returns the first control-parameter property it finds.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return -1;
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
    {
        const auto& value = c->getProperties()[controlParameterProperty()];
        if (! value.isVoid())
            return (int) value;
    }
    return -1;
}

void EditorBase::logoClicked()
{
    // The panel is made on the first click and kept; later clicks only show it again and bring it
    // to the front.
    if (aboutPanel == nullptr)
    {
        aboutPanel = std::make_unique<AboutPanel>();
        addChildComponent (*aboutPanel);
    }
    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setVisible (true);
    aboutPanel->toFront (true);
}

//==============================================================================
EditorBase::LogoBadge::LogoBadge (const juce::String& name) : juce::Button (name)
{
    setButtonText (name);
}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto* logo = skin != nullptr ? skin->art ("logo") : nullptr;
    if (logo == nullptr)
        return;

    auto r = getLocalBounds().toFloat();
    if (down)
    {
        // A pressed logo shrinks by 4% of its width on each side.
        const float d = 0.04f * r.getWidth();
        r = clampedSize (r.getX() + d, r.getY() + d, r.getWidth() - 2.0f * d, r.getHeight() - 2.0f * d);
    }
    if (! r.isEmpty())
    {
        const auto& image = logo->forScale (skin->pixelScale (g));
        if (image.isValid())
            g.drawImage (image, r, juce::RectanglePlacement::stretchToFit);
    }
    if (highlighted && ! down)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (r);
    }
    if (hasKeyboardFocus (false))
    {
        g.setColour (colours::accent);
        g.drawEllipse (clampedSize (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f), 1.5f);
    }
}

//==============================================================================
EditorBase::AboutPanel::AboutPanel()
    : openLink ([] (const juce::URL& url) { url.launchInDefaultBrowser(); })
{
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);

    struct Line
    {
        juce::Label& label;
        juce::String text;
        juce::Font font;
        juce::Colour colour;
    };
    for (auto& line : { Line { titleLabel, productName(), LookAndFeel::titleFont (26.0f), colours::text },
                        Line { versionLabel, "Version " + productVersion(), LookAndFeel::bodyFont (13.0f), colours::textDim },
                        Line { makerLabel, "Free, from " + makerName + ".", LookAndFeel::bodyFont (14.0f), colours::textDim } })
    {
        line.label.setText (line.text, juce::dontSendNotification);
        line.label.setFont (line.font);
        line.label.setColour (juce::Label::textColourId, line.colour);
        line.label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (line.label);
    }

    const auto host = makerHost();
    websiteButton.setName (host);
    websiteButton.setButtonText (host);
    closeButton.setName ("Close");
    closeButton.setButtonText ("Close");
    closeButton.onClick = [this] { setVisible (false); };
    // The link is built from the host at construction; openLink defaults to the system browser.
    websiteButton.onClick = [this, host]
    {
        if (openLink)
            openLink (juce::URL ("https://" + host));
    };
    websiteButton.setTitle ("Open " + host);
    addAndMakeVisible (websiteButton);
    addAndMakeVisible (closeButton);
}

EditorBase::AboutPanel::~AboutPanel()
{
    setLookAndFeel (nullptr);
}

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    g.setColour (colours::accentSoft);
    // The 3 px accent stripe is clamped for a panel shorter than the stripe.
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 3));
    drawAsioNotice (g, getLocalBounds(), colours::textDim);
}

void EditorBase::AboutPanel::resized()
{
    const auto b = getLocalBounds();
    // Centres a column up to 300 wide (narrower windows keep 12 px each side) and 166 tall: a 38
    // px title, two 28 px lines, a 12 px gap, then two 28 px buttons 4 px apart.
    const int cw = juce::jmin (b.getWidth() - 24, 300);
    const int x0 = b.getX() + (b.getWidth() - cw) / 2;
    const int y0 = b.getY() + (b.getHeight() - 166) / 2;
    titleLabel.setBounds (x0, y0, cw, 38);
    versionLabel.setBounds (x0, y0 + 38, cw, 28);
    makerLabel.setBounds (x0, y0 + 66, cw, 28);
    websiteButton.setBounds (x0, y0 + 106, cw, 28);
    closeButton.setBounds (x0, y0 + 138, cw, 28);
}
} // namespace rk
