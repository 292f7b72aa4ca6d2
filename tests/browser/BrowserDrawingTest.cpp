// The lettering from the two glyph sheets and the marks of the drawn panel, measured on
// rendered pixels.
#include "BrowserRig.h"

using namespace browsertest;
using Align = Browser::Painter::Align;

namespace
{
const juce::Colour cream (0xfffae2a4), yellow (0xffe8b923), ink (0xff1c0e06);

// Text drawn with the browser's lettering onto a transparent image at 1x.
struct Lettering
{
    rk::ArtStore store { catalogue() };
    rk::Skin skin = store.makeSkin();
    Browser::Glyphs glyphs;
    Browser::Slices slices;

    juce::Image draw (const juce::String& text, float x, float size, Align align, float maxWidth, float deviceScale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (320 * deviceScale), juce::roundToInt (30 * deviceScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        Browser::Painter p { g, skin, { 0.0f, 0.0f, 1152.0f, 768.0f }, 1.0f, glyphs, deviceScale, deviceScale, slices };
        p.text (text, x, 10.0f, size, cream, align, maxWidth);
        return image;
    }
};

bool same (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Columns and rows holding ink (alpha above 40, as the sheets are measured).
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    int x0 = image.getWidth(), x1 = -1, y0 = image.getHeight(), y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                x0 = juce::jmin (x0, x);
                x1 = juce::jmax (x1, x);
                y0 = juce::jmin (y0, y);
                y1 = juce::jmax (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 12;
}
} // namespace

TEST (BrowserDrawing, TextIsCutWithTwoDots)
{
    Lettering l;
    // Size 10: W(n) = 8.32 n - 1.92, so 12 characters fit in 100 and 13 do not.
    EXPECT_TRUE (same (l.draw ("ABCDEFGHIJKL", 10, 10, Align::left, 100), l.draw ("ABCDEFGHIJKL", 10, 10, Align::left, 0)));
    EXPECT_TRUE (same (l.draw ("ABCDEFGHIJKLM", 10, 10, Align::left, 100), l.draw ("ABCDEFGHIJ..", 10, 10, Align::left, 0)));
    EXPECT_TRUE (same (l.draw ("ABCDEFGHI JKLM", 10, 10, Align::left, 100), l.draw ("ABCDEFGHI..", 10, 10, Align::left, 0)))
        << "a space before the cut is trimmed";
    EXPECT_TRUE (inkBounds (l.draw ("   ", 10, 10, Align::left, 0)).isEmpty());
    EXPECT_LE (inkBounds (l.draw ("ABCDEFGHIJKLMNOPQRS", 10, 10, Align::left, 100)).getRight(), 110);
}

TEST (BrowserDrawing, CentredOnTheInk)
{
    Lettering l;
    for (const char* text : { "AB", "OK", "CANCEL", "1", "W.W" })
    {
        const auto image = l.draw (text, 160, 10, Align::centre, 0);
        const auto ink = inkBounds (image);
        ASSERT_FALSE (ink.isEmpty()) << text;
        EXPECT_NEAR ((ink.getX() + ink.getRight()) / 2.0, 160.0, 1.0) << text;
        EXPECT_TRUE (same (l.draw (juce::String ("  ") + text + "   ", 160, 10, Align::centre, 0), image))
            << "spaces around a centred caption do not move it: " << text;
    }
    // Right alignment ends the last advance at x; a character takes 8.32 at size 10.
    EXPECT_NEAR (inkBounds (l.draw ("MMM", 300, 10, Align::right, 0)).getRight(), 300.0, 2.0);
    EXPECT_NEAR (inkBounds (l.draw ("MMM", 20, 10, Align::left, 0)).getX(), 20.0, 2.0);
}

TEST (BrowserDrawing, CapitalsOnlyAndBlankAdvances)
{
    Lettering l;
    EXPECT_TRUE (same (l.draw ("tone two", 10, 10, Align::left, 0), l.draw ("TONE TWO", 10, 10, Align::left, 0)));
    EXPECT_TRUE (same (l.draw ("A'B", 10, 10, Align::left, 0), l.draw ("A B", 10, 10, Align::left, 0)));
    EXPECT_TRUE (same (l.draw (juce::String::fromUTF8 ("A\xc3\xa9" "B"), 10, 10, Align::left, 0), l.draw ("A B", 10, 10, Align::left, 0)));
}

TEST (BrowserDrawing, SignsComeFromTheirCellsAtTheirAdvances)
{
    // Glyph order of the sheets; character j of a left-aligned text at (x, y), size 10, is
    // its cell placed at (x + 8.32 j, y - 3) design pixels, the cell one sheet pixel per
    // device pixel. The cells of a sheet are its width / 41 wide.
    const juce::String order ("0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const juce::String text ("-+%.");
    Lettering l;
    for (const auto& [scale, id] : { std::pair (1, "presetsGlyphsLarge1x_png"), std::pair (2, "presetsGlyphsLarge2x_png") })
    {
        SCOPED_TRACE (scale);
        int size = 0;
        const char* data = RKArt::getNamedResource (id, size);
        const auto sheet = juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (sheet.isValid());
        const int cell = sheet.getWidth() / 41;

        const auto drawn = l.draw (text, 10, 10, Align::left, 0, (float) scale);
        juce::Image expected (juce::Image::SingleChannel, drawn.getWidth(), drawn.getHeight(), true);
        for (int j = 0; j < text.length(); ++j)
        {
            const int k = order.indexOfChar (text[j]);
            const int left = juce::roundToInt ((10.0 + 8.32 * j) * scale), top = juce::roundToInt (7.0 * scale);
            int inked = 0;
            for (int y = 0; y < sheet.getHeight(); ++y)
                for (int x = 0; x < cell; ++x)
                    if (sheet.getPixelAt (k * cell + x, y).getAlpha() > 40)
                    {
                        expected.setPixelAt (left + x, top + y, juce::Colours::white);
                        ++inked;
                    }
            EXPECT_GT (inked, 0) << "the sheet has ink for " << text.substring (j, j + 1);
        }

        juce::String wrong;
        int wrongCount = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if ((drawn.getPixelAt (x, y).getAlpha() > 40) != (expected.getPixelAt (x, y).getAlpha() > 0)
                    && ++wrongCount <= 8)
                    wrong << " (" << x << ", " << y << ")";
        EXPECT_EQ (wrongCount, 0) << "pixels inked differently from the sheet's cells:" << wrong;
    }
}

TEST (BrowserDrawing, SheetsBySizeAndScale)
{
    Lettering l;
    // Size 9 letters from the small sheet (cell 12.8 high), size 10 from the large one (16).
    const auto small = inkBounds (l.draw ("H", 10, 9, Align::left, 0));
    const auto large = inkBounds (l.draw ("H", 10, 10, Align::left, 0));
    EXPECT_LT (small.getHeight(), large.getHeight());
    EXPECT_EQ (l.glyphs.small.cellWidth, 9);
    EXPECT_EQ (l.glyphs.large.cellWidth, 11);
    EXPECT_EQ (l.glyphs.tints.size(), 1u) << "measuring a sheet empties the tints of both";
    l.draw ("H", 10, 9, Align::left, 0);
    EXPECT_EQ (l.glyphs.tints.size(), 2u) << "one tint per sheet and colour";

    // A display of another scale: the sheet of that variant is measured and the tints emptied.
    const auto& s2 = l.glyphs.sheet (l.skin, true, 2.0f);
    EXPECT_EQ (s2.cellWidth, 19);
    EXPECT_EQ (s2.cellHeight, 32);
    EXPECT_EQ (s2.scale, 2.0f);
    EXPECT_TRUE (l.glyphs.tints.empty());
    const auto& s3 = l.glyphs.sheet (l.skin, false, 2.6f);
    EXPECT_EQ (s3.cellWidth, 22);
    EXPECT_EQ (s3.scale, 3.0f);

    // Drawn at 2x the letters keep their design size.
    const auto at2 = inkBounds (l.draw ("H", 10, 10, Align::left, 0, 2.0f));
    EXPECT_NEAR (at2.getHeight() / 2.0, large.getHeight(), 1.0);
}

TEST (BrowserDrawing, MarksOfThePanel)
{
    Rig rig;
    rig.home.preset ("Rock", "Crunch");
    rig.home.preset ("Rock", "Lead");
    ASSERT_TRUE (rig.processor->loadUserPreset (rig.home.root().getChildFile ("Rock/Crunch.marlock")));
    auto& b = *rig.browser;
    b.openBrowser();
    auto shot = rig.snapshot();

    // The loaded preset and the open folder sit on the yellow bar; other presets have none.
    const auto loaded = rig.row (rig.find (Kind::preset, "Crunch")).getBounds();
    const auto other = rig.row (rig.find (Kind::preset, "Lead")).getBounds();
    const auto folder = rig.row (rig.find (Kind::folder, "Rock")).getBounds();
    EXPECT_TRUE (near (shot.getPixelAt (loaded.getRight() - 4, loaded.getCentreY()), yellow));
    EXPECT_TRUE (near (shot.getPixelAt (folder.getRight() - 30, folder.getY() + 2), yellow));
    EXPECT_FALSE (near (shot.getPixelAt (other.getRight() - 4, other.getCentreY()), yellow));

    // The name field's caret: after the typed character at the caret, and at the end of a long name.
    b.startStep (Browser::Step::rename);
    rig.key (juce::KeyPress::endKey);
    rig.type ("X");
    rig.key (juce::KeyPress::leftKey);
    b.caretOn = true;
    const auto& S = b.geometry.sheet;
    shot = rig.snapshot();
    const int caretX = juce::roundToInt (S.getX() + 14 + 6 * 8.32f - 0.96f + 1.0f);
    EXPECT_TRUE (near (shot.getPixelAt (caretX, (int) S.getY() + 38), cream)) << "caret after CRUNCH";

    rig.type ("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    rig.key (juce::KeyPress::homeKey);
    shot = rig.snapshot();
    const int endX = juce::roundToInt (S.getX() + 14 + 22 * 8.32f - 0.96f + 1.0f);
    EXPECT_TRUE (near (shot.getPixelAt (endX, (int) S.getY() + 38), cream)) << "a cut name puts the caret at its end";
    EXPECT_FALSE (near (shot.getPixelAt (juce::roundToInt (S.getX() + 14 - 0.96f + 1.0f), (int) S.getY() + 38), cream));

    // Select-all with the caret off shows the yellow underline.
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    b.caretOn = false;
    shot = rig.snapshot();
    EXPECT_TRUE (near (shot.getPixelAt ((int) S.getX() + 30, (int) S.getY() + 46), yellow));
}

TEST (BrowserDrawing, WithoutPicturesNothingBreaks)
{
    // A skin without any art: no glyphs, no slices; rows, keys and texts still work.
    Rig rig (1.0f, false);
    rig.skin.store = nullptr;
    Browser bare (*rig.processor, rig.skin);
    bare.setBounds (0, 0, 1152, 768);
    bare.setDesignArea ({ 0, 0, 1152, 768 }, 1.0f);
    bare.openBrowser();
    bare.startStep (Browser::Step::save);
    juce::Image image (juce::Image::ARGB, 1152, 768, true);
    {
        juce::Graphics g (image);
        bare.paintEntireComponent (g, true);
    }
    EXPECT_EQ (bare.tabButton->art, nullptr);
    EXPECT_EQ (bare.actionKeys[0]->getTitle(), "Save preset");
    EXPECT_FALSE (inkBounds (image).isEmpty()) << "the bars and the name box are still drawn";
}
