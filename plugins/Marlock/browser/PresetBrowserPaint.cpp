// The open panel drawn from stretchable pictures and lettered from two glyph sheets.
#include "PresetBrowser.h"
#include "rk_common/ArtImage.h"
#include "rk_common/LargeImage.h"
#include "rk_common/Skin.h"
#include "rkamp/names/Names.h"

#include <cmath>
#include <cstring>

namespace mk
{
namespace
{
    // Fixed panel colours: kInk for text and arrows on tape and yellow rows, kCream for text on
    // dark fields, red keys and the caret, kYellow for active rows, sheet titles and the selection
    // underline, kCaption for the hint line, kField for the name box, and kRule for spacer lines.
    const juce::Colour kInk (0xff1c0e06);
    const juce::Colour kCream (0xfffae2a4);
    const juce::Colour kYellow (0xffe8b923);
    const juce::Colour kCaption (0xffbea06e);
    const juce::Colour kField (0xff140a05);
    const juce::Colour kRule (0xffce9a3a);

    using Align = PresetBrowser::Painter::Align;

    // True when every pixel of the area is the same; that colour in `colour`.
    bool oneColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour& colour)
    {
        // The area is first clipped to the image, so an area lying wholly outside it reports false
        // and the caller falls back to resampling.
        area = area.getIntersection (image.getBounds());
        if (area.isEmpty())
            return false;
        const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        const auto* first = pixels.getPixelPointer (0, 0);
        // Each pixel's raw bytes, pixelStride of them, are compared with the first pixel's bytes,
        // so the match is exact in the image's own pixel format; getLinePointer handles any row
        // padding.
        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* p = pixels.getLinePointer (y);
            for (int x = 0; x < pixels.width; ++x, p += pixels.pixelStride)
                if (std::memcmp (p, first, (size_t) pixels.pixelStride) != 0)
                    return false;
        }
        // Read only after every pixel has matched, so `colour` is left untouched on a false
        // return.
        colour = pixels.getPixelColour (0, 0);
        return true;
    }

    // Width in design pixels of n glyphs of a size: n advances less the last one's gap.
    float glyphWidth (int n, float size)
    {
        // g is one glyph's inked width and p the advance. At size 10, g is 6.4 and p is 8.32, so
        // three glyphs take 3 × 8.32 − 1.92 = 23.04. Zero or negative n gives 0.
        const float g = 0.64f * size, p = 1.3f * g;
        return n > 0 ? (float) n * p - (p - g) : 0.0f;
    }

    // Standing hints, and a shorter wording for a sheet too narrow for the first.
    struct StandingHint
    {
        const char* full;
        const char* shorter;
    };

    // Rename and no step get empty wordings. Save, new folder and replace use the same text for
    // both wordings, so only delete has a shorter form.
    StandingHint standingHint (PresetBrowser::Step s)
    {
        switch (s)
        {
            case PresetBrowser::Step::save:      return { "FACTORY FOLDERS ARE READ ONLY", "FACTORY FOLDERS ARE READ ONLY" };
            case PresetBrowser::Step::newFolder: return { "A FOLDER FOR YOUR OWN PRESETS", "A FOLDER FOR YOUR OWN PRESETS" };
            case PresetBrowser::Step::remove:    return { "THE PRESET IS REMOVED FOR GOOD", "THIS REMOVES IT FOR GOOD" };
            case PresetBrowser::Step::replace:   return { "THIS REPLACES IT", "THIS REPLACES IT" };
            default:                             return { "", "" };
        }
    }

    // No step gives an empty title, which text() draws as nothing.
    const char* stepTitle (PresetBrowser::Step s)
    {
        switch (s)
        {
            case PresetBrowser::Step::save:      return "SAVE AS";
            case PresetBrowser::Step::newFolder: return "NEW FOLDER";
            case PresetBrowser::Step::rename:    return "RENAME";
            case PresetBrowser::Step::remove:    return "DELETE";
            case PresetBrowser::Step::replace:   return "REPLACE";
            default:                             return "";
        }
    }
}

//==============================================================================
const PresetBrowser::Glyphs::Sheet& PresetBrowser::Glyphs::sheet (const rk::Skin& skin, bool wantLarge, float artScale)
{
    // Each size keeps its own slot. A missing picture or an invalid image at this scale returns
    // the slot as it stands, possibly still an empty Sheet whose invalid image text() checks for.
    auto& slot = wantLarge ? large : small;
    const auto* art = skin.art (wantLarge ? "presetsGlyphsLarge" : "presetsGlyphsSmall");
    if (art == nullptr)
        return slot;
    const auto& image = art->forScale (artScale);
    if (! image.isValid())
        return slot;
    // A cached sheet counts as current while it has the same pixel data and width, so the ink scan
    // below runs only when the picture for this scale changes.
    if (slot.image.isValid() && slot.image.getPixelData() == image.getPixelData() && slot.image.getWidth() == image.getWidth())
        return slot;

    slot = Sheet {};
    slot.image = image;
    // The sheet is `count` equal cells in a row. Integer division drops any leftover columns, and
    // a sheet narrower than `count` pixels gives a zero cell width.
    slot.cellWidth = image.getWidth() / count;
    slot.cellHeight = image.getHeight();
    // Sheet pixels per design pixel, rounded to a whole number. A large cell is 16 design units
    // high and a small one 12.8, which is 1.6 times the text sizes 10 and 8. A large sheet 32
    // pixels high gives 2.
    slot.scale = (float) juce::roundToInt ((float) slot.cellHeight / (wantLarge ? 16.0f : 12.8f));

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // For each cell, every column is scanned top to bottom until a pixel with alpha above 40 is
    // found. The break leaves only the y loop, so inkLeft ends up as the first inked column and
    // inkRight as the last. A cell with no ink keeps −1 and hasInk false.
    for (int k = 0; k < count; ++k)
    {
        slot.inkLeft[(size_t) k] = slot.inkRight[(size_t) k] = -1;
        slot.hasInk[(size_t) k] = false;
        for (int x = 0; x < slot.cellWidth; ++x)
            for (int y = 0; y < slot.cellHeight; ++y)
                if (pixels.getPixelColour (k * slot.cellWidth + x, y).getAlpha() > 40)
                {
                    if (slot.inkLeft[(size_t) k] < 0)
                        slot.inkLeft[(size_t) k] = x;
                    slot.inkRight[(size_t) k] = x;
                    slot.hasInk[(size_t) k] = true;
                    break;
                }
    }
    // Tints are cut from the sheet images, so a rescanned sheet makes all of them stale. The one
    // map serves both sizes, so it is emptied whole.
    tints.clear();
    return slot;
}

const PresetBrowser::Glyphs::Tint& PresetBrowser::Glyphs::tint (const Sheet& s, juce::Colour colour)
{
    // The key is the sheet's size packed as width × 1000 + height, plus the colour. A 960 × 32
    // sheet in one colour keys as (960032, ARGB).
    const auto key = std::make_pair ((juce::int64) s.image.getWidth() * 1000 + s.image.getHeight(), colour.getARGB());
    auto found = tints.find (key);
    if (found != tints.end())
        return found->second;

    Tint t;
    // A transparent ARGB image the size of the sheet.
    t.image = juce::Image (juce::Image::ARGB, s.image.getWidth(), s.image.getHeight(), true);
    {
        const juce::Image::BitmapData src (s.image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (t.image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < s.image.getHeight(); ++y)
            for (int x = 0; x < s.image.getWidth(); ++x)
            {
                const auto a = src.getPixelColour (x, y).getAlpha();
                // Only the sheet's alpha is used. Each inked pixel takes the tint colour at that
                // alpha, which replaces the colour's own alpha.
                dst.setPixelColour (x, y, a > 0 ? colour.withAlpha (a) : juce::Colours::transparentBlack);
            }
    }
    // One clipped image per glyph cell, so drawing a glyph needs no source rectangle.
    for (int k = 0; k < count; ++k)
        t.cells[(size_t) k] = t.image.getClippedImage ({ k * s.cellWidth, 0, s.cellWidth, s.cellHeight });
    return tints.emplace (key, std::move (t)).first->second;
}

//==============================================================================
juce::Rectangle<float> PresetBrowser::Painter::snapped (juce::Rectangle<float> d) const
{
    // Each edge is mapped and snapped separately, so rectangles that share a design edge also
    // share a device-pixel edge, with no seam or overlap.
    return juce::Rectangle<float>::leftTopRightBottom (snap (toX (d.getX())), snap (toY (d.getY())),
                                                       snap (toX (d.getRight())), snap (toY (d.getBottom())));
}

void PresetBrowser::Painter::fill (juce::Rectangle<float> design, juce::Colour colour)
{
    graphics.setColour (colour);
    graphics.fillRect (snapped (design));
}

void PresetBrowser::Painter::triangle (juce::Point<float> centre, juce::Point<float> a, juce::Point<float> b,
                                       juce::Point<float> c, juce::Colour colour)
{
    // The points are offsets from `centre` in design units. They are mapped to screen coordinates
    // but not snapped.
    auto at = [this, centre] (juce::Point<float> p) { return juce::Point<float> (toX (centre.x + p.x), toY (centre.y + p.y)); };
    juce::Path path;
    path.addTriangle (at (a), at (b), at (c));
    graphics.setColour (colour);
    graphics.fillPath (path);
}

// Nine-slice drawing. nominalW and nominalH are the picture's design size, and left, top, right
// and bottom are border widths in design units. Borders keep their design size while the middle
// row and column stretch over `dest`.
void PresetBrowser::Painter::slice (const juce::String& picture, float nominalW, float nominalH,
                                    float left, float top, float right, float bottom, juce::Rectangle<float> dest)
{
    const auto* art = skin.art (picture);
    if (art == nullptr)
        return;
    const auto& image = art->forScale (artScale);
    if (! image.isValid())
        return;

    // The picture may be drawn at a higher resolution than its design size. Source cuts are scaled
    // by kx and ky: presetsBorder, nominally 64, with 20-unit borders on a 128-pixel image, cuts
    // at {0, 40, 88, 128}.
    const float kx = (float) image.getWidth() / nominalW, ky = (float) image.getHeight() / nominalH;
    const int sx[] = { 0, juce::roundToInt (left * kx), juce::roundToInt ((nominalW - right) * kx), juce::roundToInt (nominalW * kx) };
    const int sy[] = { 0, juce::roundToInt (top * ky), juce::roundToInt ((nominalH - bottom) * ky), juce::roundToInt (nominalH * ky) };
    const float dx[] = { snap (toX (dest.getX())), snap (toX (dest.getX() + left)),
                         snap (toX (dest.getRight() - right)), snap (toX (dest.getRight())) };
    const float dy[] = { snap (toY (dest.getY())), snap (toY (dest.getY() + top)),
                         snap (toY (dest.getBottom() - bottom)), snap (toY (dest.getBottom())) };

    // Snapped edges are whole device pixels: the nine cells are drawn once into an image of
    // the slice's device size, and every later draw of the same slice is a plain copy.
    int ix[4], iy[4];
    for (int k = 0; k < 4; ++k)
    {
        ix[k] = juce::roundToInt (dx[k] * deviceScale);
        iy[k] = juce::roundToInt (dy[k] * deviceScale);
    }
    // A slice with no width or height in device pixels draws nothing.
    if (ix[3] <= ix[0] || iy[3] <= iy[0])
        return;

    // The key is the source image (pixel data and width) and the cell edges relative to the
    // slice's origin. Slices of equal device size share one cached image wherever they are placed.
    const Slices::Key key { (juce::int64) (juce::pointer_sized_int) image.getPixelData(), image.getWidth(),
                            ix[1] - ix[0], ix[2] - ix[0], ix[3] - ix[0], iy[1] - iy[0], iy[2] - iy[0], iy[3] - iy[0] };
    auto found = slices.images.find (key);
    if (found == slices.images.end())
    {
        // At 64 cached slices the cache is emptied whole rather than trimmed.
        if (slices.images.size() >= 64)
            slices.images.clear();
        auto drawn = rk::makeLargeImage (juce::Image::ARGB, ix[3] - ix[0], iy[3] - iy[0]);
        drawn.clear (drawn.getBounds());
        juce::Graphics cells (drawn);
        cells.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                const int sw = sx[c + 1] - sx[c], sh = sy[r + 1] - sy[r];
                const int dw = ix[c + 1] - ix[c], dh = iy[r + 1] - iy[r];
                // Cells with zero size are skipped. This covers zero borders, as in the tape
                // pictures, and a middle left with no room when dest is narrower than its borders.
                if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                    continue;
                // A cell of one colour stretches to that colour: filled, not resampled.
                juce::Colour flat;
                if (oneColour (image, { sx[c], sy[r], sw, sh }, flat))
                {
                    cells.setColour (flat);
                    cells.fillRect (ix[c] - ix[0], iy[r] - iy[0], dw, dh);
                    continue;
                }
                // Each cell is stretched from its source size to its device size, then placed at
                // its offset in the cached image.
                cells.drawImageTransformed (image.getClippedImage ({ sx[c], sy[r], sw, sh }),
                                            juce::AffineTransform::scale ((float) dw / (float) sw, (float) dh / (float) sh)
                                                .translated ((float) (ix[c] - ix[0]), (float) (iy[r] - iy[0])));
            }
        found = slices.images.emplace (key, drawn).first;
    }
    // The cached image is in device pixels. It is scaled back by 1/deviceScale and placed at the
    // snapped top-left.
    graphics.drawImageTransformed (found->second,
                                   juce::AffineTransform::scale (1.0f / deviceScale).translated (dx[0], dy[0]));
}

void PresetBrowser::Painter::text (const juce::String& textIn, float x, float y, float size, juce::Colour colour,
                                   Align align, float maxWidth)
{
    // The glyph sheets are looked up by glyphOrder, so text is drawn in capitals.
    auto t = textIn.toUpperCase();
    // The advance per character, as in glyphWidth: 8.32 at size 10.
    const float p = 1.3f * 0.64f * size;

    // Overlong text is cut until it plus two more glyph cells fits, then trailing spaces are
    // dropped and ".." is added. At size 10 with maxWidth 50, a length of six fits (8.32 × 6 −
    // 1.92 = 48), so four characters are kept before "..".
    if (maxWidth > 0.0f && t.isNotEmpty() && glyphWidth (t.length(), size) > maxWidth)
    {
        while (t.isNotEmpty() && glyphWidth (t.length() + 2, size) > maxWidth)
            t = t.dropLastCharacters (1);
        t = t.trimEnd() + "..";
    }
    // Empty or blank text draws nothing.
    if (t.trim().isEmpty())
        return;

    // Text above size 9 uses the large sheet, so in this panel size 10 is large and size 8 is
    // small.
    const auto& s = glyphs.sheet (skin, size > 9.0f, artScale);
    if (! s.image.isValid() || s.cellWidth == 0)
        return;

    const juce::String order (glyphOrder);
    const int n = t.length();
    float start = x;
    // For right alignment, x is the end of the last glyph's ink cell.
    if (align == Align::right)
        start = x - glyphWidth (n, size);
    else if (align == Align::centre)
    {
        // Centring uses the visible ink, not the advances. Characters with no cell or no ink, such
        // as spaces, add nothing at either end. Text with no ink at all draws nothing.
        int first = -1, last = -1;
        for (int j = 0; j < n; ++j)
        {
            const int k = order.indexOfChar (t[j]);
            if (k >= 0 && s.hasInk[(size_t) k])
            {
                if (first < 0)
                    first = j;
                last = j;
            }
        }
        if (first < 0)
            return;
        // a and b are the design-unit edges of the first and last ink. inkLeft, and inkRight + 1,
        // are divided by the sheet's scale to turn sheet pixels into design units.
        const float a = (float) first * p + (float) s.inkLeft[(size_t) order.indexOfChar (t[first])] / s.scale;
        const float b = (float) last * p + (float) (s.inkRight[(size_t) order.indexOfChar (t[last])] + 1) / s.scale;
        start = x - (a + b) / 2.0f;
    }

    const auto& tinted = glyphs.tint (s, colour);
    // Sheet pixels to screen units: design-to-screen divided by sheet pixels per design unit.
    const float k = uiScale / s.scale;
    // The glyph top sits 0.3 × size above y and is snapped once for the whole line.
    const float top = snap (toY (y - 0.3f * size));
    for (int j = 0; j < n; ++j)
    {
        const int g = order.indexOfChar (t[j]);
        // An unknown or inkless character still takes its advance, since j keeps counting.
        if (g < 0 || ! s.hasInk[(size_t) g])
            continue;
        graphics.drawImageTransformed (tinted.cells[(size_t) g],
                                       juce::AffineTransform::scale (k).translated (snap (toX (start + (float) j * p)), top));
    }
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    // A closed browser paints nothing, not even its shadow.
    if (! open)
        return;
    // A new Painter is built for each paint, carrying the device's physical pixel scale and shared
    // caches for glyphs and slices.
    Painter painter { g, skin, designArea, uiScale, *glyphs,
                      g.getInternalContext().getPhysicalPixelScaleFactor(), skin.pixelScale (g), *slices };
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintPanel (painter);
    // The step sheet is drawn last, over the panel, and only while a step is open.
    if (step != Step::none)
        paintSheet (painter);
}

juce::Rectangle<int> PresetBrowser::panelArea() const
{
    const auto& panel = geometry.panel;
    // The same rectangle as the shadow slice in paintPanel, joined with the panel, so repaints
    // cover the shadow as well.
    return toScreenInt (panel.expanded (20.0f).translated (3.0f, 4.0f).getUnion (panel));
}

void PresetBrowser::repaintPanel()
{
    // Repaints the old and new areas together, so a panel that closes or moves is erased where it
    // was. lastPanelArea remembers the area for the next call.
    const auto now = open ? panelArea() : juce::Rectangle<int>();
    const auto both = lastPanelArea.isEmpty() ? now : now.isEmpty() ? lastPanelArea : now.getUnion (lastPanelArea);
    if (! both.isEmpty())
        repaint (both);
    lastPanelArea = now;
}

void PresetBrowser::paintPanel (Painter& p)
{
    const auto& panel = geometry.panel;
    // The draw order sets the layering: shadow, border, column windows, rows, then action keys.
    p.slice ("presetsShadow", 140, 140, 44, 44, 44, 44, panel.expanded (20.0f).translated (3.0f, 4.0f));
    p.slice ("presetsBorder", 64, 64, 20, 20, 20, 20, panel);
    for (int c = 0; c < geometry.columnCount; ++c)
        p.slice ("presetsWindow", 32, 32, 8, 8, 8, 8, geometry.columns[(size_t) c]);

    // The tape pictures have 6-unit ends and no top or bottom border, so they stretch only
    // sideways.
    auto tape = [&p] (const char* name, juce::Rectangle<float> r) { p.slice (name, 128, 18, 6, 0, 6, 0, r); };

    for (const auto& e : entries)
    {
        const auto& c = geometry.columns[(size_t) e.column];
        // A row is inset 6 units from the column sides and starts 8 below its top, on a 22-unit
        // pitch at 18 units high. Row 2 starts 52 units below the column top.
        const juce::Rectangle<float> R { c.getX() + 6.0f, c.getY() + 8.0f + (float) e.row * 22.0f, c.getWidth() - 12.0f, 18.0f };

        if (e.kind == RowKind::spacer)
            p.fill ({ R.getX(), R.getY() + 8.5f, R.getWidth(), 1.0f }, kRule);
        else if (e.kind == RowKind::folder)
        {
            const auto& f = folders[(size_t) e.folder];
            // An active folder is a plain yellow bar. Otherwise user folders get their own tape
            // picture.
            if (e.active)
                p.fill (R, kYellow);
            else
                tape (f.user ? "presetsTapeUser" : "presetsTape", R);
            // Disclosure arrows appear only in the narrow width: pointing down when expanded,
            // right when collapsed.
            if (width == Width::narrow)
            {
                const juce::Point<float> centre (R.getX() + 10.0f, R.getY() + 9.0f);
                if (e.expanded)
                    p.triangle (centre, { -4.0f, -2.5f }, { 4.0f, -2.5f }, { 0.0f, 3.0f }, kInk);
                else
                    p.triangle (centre, { -2.5f, -4.0f }, { -2.5f, 4.0f }, { 3.0f, 0.0f }, kInk);
            }
            // The name is cut 50 units short of the row so it stays clear of the preset count
            // drawn right-aligned 8 units from the end.
            p.text (f.name, R.getX() + 22.0f, R.getY() + 4.0f, 10.0f, kInk, Align::left, R.getWidth() - 50.0f);
            p.text (juce::String (f.presets.size()), R.getRight() - 8.0f, R.getY() + 5.0f, 8.0f, kInk, Align::right, 0.0f);
        }
        else if (e.kind == RowKind::preset)
        {
            if (e.active)
                p.fill (R, kYellow);
            p.text (folders[(size_t) e.folder].presets[e.preset], R.getX() + 12.0f, R.getY() + 4.0f, 10.0f,
                    e.active ? kInk : kCream, Align::left, R.getWidth() - 20.0f);
        }
        else
        {
            // Every other kind of row is a scroll row: scrollUp gets an up arrow and its label,
            // and any other kind a down arrow.
            tape ("presetsTape", R);
            juce::Point<float> centre (R.getCentreX(), R.getY() + 9.0f);
            if (e.kind == RowKind::scrollUp)
            {
                // A long label would run into the arrow: the arrow moves into the space left of it.
                const float labelLeft = R.getRight() - 8.0f - glyphWidth (e.label.length(), 8.0f);
                if (centre.x + 5.0f + 6.0f > labelLeft)
                    centre.x = (R.getX() + labelLeft) / 2.0f;
                p.triangle (centre, { -5.0f, 2.5f }, { 5.0f, 2.5f }, { 0.0f, -3.0f }, kInk);
                p.text (e.label, R.getRight() - 8.0f, R.getY() + 5.0f, 8.0f, kInk, Align::right, 0.0f);
            }
            else
                p.triangle (centre, { -5.0f, -2.5f }, { 5.0f, -2.5f }, { 0.0f, 3.0f }, kInk);
        }
    }

    // labels runs parallel to actionKeys. The first key is red with a cream label, and the rest
    // are tape with ink labels. Hidden keys are skipped.
    for (size_t i = 0; i < actionKeys.size(); ++i)
    {
        const auto& key = *actionKeys[i];
        if (! key.isVisible())
            continue;
        const auto& B = key.designBounds;
        if (i == 0)
            p.slice ("presetsKeyRed", 96, 30, 10, 0, 10, 0, B);
        else
            p.slice ("presetsKeyTape", 96, 30, 10, 0, 10, 0, B);
        p.text (labels[i], B.getCentreX(), B.getY() + 10.0f, 10.0f, i == 0 ? kCream : kInk, Align::centre, 0.0f);
    }
}

void PresetBrowser::paintSheet (Painter& p)
{
    const auto& S = geometry.sheet;
    const float x0 = S.getX() + 8.0f;
    p.slice ("presetsWindowSheet", 32, 32, 8, 8, 8, 8, S);
    p.text (stepTitle (step), x0, S.getY() + 9.0f, 8.0f, kYellow, Align::left, 0.0f);

    p.fill ({ x0, S.getY() + 26.0f, S.getWidth() - 16.0f, 24.0f }, kField);
    // Text in the field gets 14 units of inset on each side.
    const float fieldWidth = S.getWidth() - 28.0f;
    // Steps that take typing show the field's own text. Text too long for the field keeps its end,
    // where typing happens, by dropping characters from the front and prefixing "..". This is the
    // reverse of text()'s truncation, so maxWidth 0 is passed.
    if (step == Step::save || step == Step::newFolder || step == Step::rename)
    {
        auto shown = nameField->text.toUpperCase();
        const bool whole = glyphWidth (shown.length(), 10.0f) <= fieldWidth;
        if (! whole)
        {
            while (shown.isNotEmpty() && glyphWidth (shown.length() + 2, 10.0f) > fieldWidth)
                shown = shown.substring (1);
            shown = ".." + shown;
        }
        p.text (shown, S.getX() + 14.0f, S.getY() + 33.0f, 10.0f, kCream, Align::left, 0.0f);

        const bool caretDrawn = nameField->hasKeyboardFocus (false) && caretOn;
        if (caretDrawn)
        {
            // Text that fits puts the caret at the field's caret index. Cut text puts it after the
            // last character shown.
            const int i = whole ? nameField->caret : shown.length();
            // 8.32 is the size-10 advance and 0.96 half the 1.92 gap between glyphs, so the caret
            // sits in the gap before character i, nudged right by 1.
            p.fill ({ S.getX() + 14.0f + (float) i * 8.32f - 0.96f + 1.0f, S.getY() + 32.0f, 1.2f, 12.0f }, kCream);
        }
        else if (nameField->allSelected)
            p.fill ({ S.getX() + 14.0f, S.getY() + 46.0f,
                      juce::jmin (glyphWidth (shown.length(), 10.0f), fieldWidth), 1.0f }, kYellow);
    }
    else
    {
        // Delete shows the loaded preset's name and replace the typed name. Neither can be edited,
        // so text() cuts them to the field.
        const auto& shown = step == Step::remove ? loadedName : nameField->text;
        p.text (shown, S.getX() + 14.0f, S.getY() + 33.0f, 10.0f, kCream, Align::left, fieldWidth);
    }

    if (step == Step::save)
    {
        p.text ("INTO", x0, S.getY() + 58.0f, 8.0f, kYellow, Align::left, 0.0f);
        const auto names = userFolderNames();
        const int into = chosenFolder (names);
        for (size_t j = 0; j < chipButtons.size(); ++j)
        {
            const auto& chip = *chipButtons[j];
            if (! chip.isVisible())
                continue;
            const auto& C = chip.designBounds;
            // Chips 0 to 7 show user folders from chipFirst onward, with the index held to the
            // last name. The chosen folder gets its own tape. Chip 8 is a left arrow, chip 9 a
            // right arrow, and any later chip the new-folder key.
            if (j < 8)
            {
                const int index = juce::jmin ((int) j + chipFirst, names.size() - 1);
                p.slice (index == into ? "presetsTapeChip" : "presetsTape", 128, 18, 6, 0, 6, 0, C);
                p.text (rkamp::keptFileName (names[index]), C.getCentreX(), C.getY() + 5.0f, 8.0f, kInk, Align::centre, C.getWidth() - 8.0f);
            }
            else
            {
                p.slice ("presetsTape", 128, 18, 6, 0, 6, 0, C);
                if (j == 8)
                    p.triangle (C.getCentre(), { 2.5f, -4.0f }, { 2.5f, 4.0f }, { -3.0f, 0.0f }, kInk);
                else if (j == 9)
                    p.triangle (C.getCentre(), { -2.5f, -4.0f }, { -2.5f, 4.0f }, { 3.0f, 0.0f }, kInk);
                else
                    p.text ("+ NEW", C.getCentreX(), C.getY() + 5.0f, 8.0f, kInk, Align::centre, C.getWidth() - 8.0f);
            }
        }
    }

    // The standing hint in a shorter wording where the sheet is too narrow for the first one.
    const float hintWidth = S.getWidth() - 16.0f;
    // A hint set by setHint or confirmSave takes the place of the standing hint.
    juce::String line = hint;
    if (line.isEmpty())
    {
        const auto standing = standingHint (step);
        // strlen gives the glyph count here because the wordings are plain ASCII.
        line = glyphWidth ((int) std::strlen (standing.full), 8.0f) <= hintWidth ? standing.full : standing.shorter;
    }
    p.text (line, x0, S.getY() + 94.0f, 8.0f, kCaption, Align::left, hintWidth);

    const auto& K = okButton->designBounds;
    p.slice ("presetsKeyRedSlim", 96, 26, 10, 0, 10, 0, K);
    // The confirm key's label follows the step.
    p.text (step == Step::remove ? "DELETE" : step == Step::replace ? "REPLACE" : "OK", K.getCentreX(), K.getY() + 8.0f,
            10.0f, kCream, Align::centre, 0.0f);
    const auto& C = cancelButton->designBounds;
    p.slice ("presetsKeyTapeSlim", 96, 26, 10, 0, 10, 0, C);
    p.text ("CANCEL", C.getCentreX(), K.getY() + 8.0f, 10.0f, kInk, Align::centre, 0.0f);
}
} // namespace mk
