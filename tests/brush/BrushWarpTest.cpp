// The Teffle brush's two image functions on small synthetic pictures. Expected pixels
// are worked out by hand from the warp's formulas (lengths in pixels, unit 1).
#include "editor/PedalBrush.h"

#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <functional>

namespace
{
using Px = std::array<int, 4>; // alpha, red, green, blue as stored (premultiplied)
constexpr juce::uint32 junk = 0xdeadbeef;
const juce::Colour shadow (0xbf0b0806);

juce::Image picture (int w, int h, const std::function<Px (int, int)>& f)
{
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const Px p = f (i, j);
            const auto v = (juce::uint32) ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
            std::memcpy (d.getPixelPointer (i, j), &v, sizeof (v));
        }
    return image;
}

juce::Image uniform (int w, int h, Px p)
{
    return picture (w, h, [p] (int, int) { return p; });
}

// An output image full of junk, so a pixel left unwritten shows.
juce::Image output (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            std::memcpy (d.getPixelPointer (i, j), &junk, sizeof (junk));
    return image;
}

Px at (const juce::Image& image, int i, int j)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    juce::uint32 v;
    std::memcpy (&v, d.getPixelPointer (i, j), sizeof (v));
    return { (int) (v >> 24), (int) ((v >> 16) & 255), (int) ((v >> 8) & 255), (int) (v & 255) };
}

// A channel premultiplied by a coverage of m / 255, rounded.
int under (int value, int m)
{
    return (int) ((float) value * ((float) m / 255.0f) + 0.5f);
}

// A lever standing upright with its tip at `tip`: the stalk runs 3 px down from the tip.
pedalbrush::BrushBend upright (juce::Point<float> tip, juce::Rectangle<float> rect = { 0, 0, 16, 8 })
{
    pedalbrush::BrushBend b;
    b.rect = rect;
    b.leverTip = b.springTip = tip;
    b.stalk = { 0.0f, 3.0f };
    b.side = { 1.0f, 0.0f };
    b.along = { 0.0f, -1.0f };
    b.pullWidth = 2.0f; // strength 0, unit 1, alongScale 1.35 and maskRed off as they come
    b.dragWidth = 1.5f;
    b.shadow = shadow;
    return b;
}

const Px shadowPx { 191, 8, 6, 4 }; // 0xbf0b0806 premultiplied
const Px brushPx { 255, 200, 160, 120 };

// The front layer's stalk: centred on column 8, its point at y = 14, pointing up.
void front (const juce::Image& bent, const juce::Image& mask, juce::Image& out)
{
    pedalbrush::teffleFront (bent, mask, out, { 0, 0, 16, 16 }, { 8.5f, 14.0f }, { 1.0f, 0.0f }, { 0.0f, -1.0f },
                             2.0f, 1.0f, 1.5f);
}
} // namespace

TEST (BendBrush, StillBrushIsThePictureUnderTheMaskAlpha)
{
    const auto brush = picture (16, 8, [] (int i, int j) { return Px { 255, 12 * i, 20 * j, 100 }; });
    // Column 0 outside the mask, the bottom row half covered; the mask's red is 0.
    const auto mask = picture (16, 8, [] (int i, int j) { return Px { i == 0 ? 0 : j == 7 ? 128 : 255, 0, 0, 0 }; });

    // Lever and spring at one angle without pull; and a strong pull and lag that the
    // mask's red (0: nothing is free) takes back entirely.
    auto still = upright ({ 8.5f, 2.5f });
    auto heldBack = still;
    heldBack.strength = 3.0f;
    heldBack.springTip = { 6.5f, 2.5f };
    heldBack.maskRed = true;
    for (const auto& bend : { still, heldBack })
    {
        auto out = output (16, 8);
        pedalbrush::bendBrush (brush, mask, out, bend);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i)
            {
                const int m = i == 0 ? 0 : j == 7 ? 128 : 255;
                const Px want = m == 0 ? Px { 0, 0, 0, 0 } : Px { m, under (12 * i, m), under (20 * j, m), under (100, m) };
                ASSERT_EQ (at (out, i, j), want) << i << "," << j << " maskRed " << bend.maskRed;
            }
    }
}

TEST (BendBrush, DragMovesThePictureByTheLagCappedAtFourAndAHalfUnits)
{
    const auto brush = picture (16, 8, [] (int i, int j) { return Px { 255, 12 * i, 20 * j, 100 }; });
    const auto mask = uniform (16, 8, { 255, 255, 0, 0 });
    struct Case
    {
        juce::Point<float> lag;
        Px tip; // the pixel under the lever tip samples the picture one lag back
    };
    for (const auto& c : { Case { { 2, 0 }, { 255, 72, 80, 100 } },   // from (6.5, 4.5)
                           Case { { 10, 0 }, { 255, 42, 80, 100 } },  // capped: from (4, 4.5), between pixels 3 and 4
                           Case { { 0, 3 }, { 255, 96, 20, 100 } } }) // from (8.5, 1.5)
    {
        SCOPED_TRACE (c.lag.toString());
        auto bend = upright ({ 8.5f, 4.5f });
        bend.springTip = bend.leverTip - c.lag;
        bend.dragWidth = 0.25f; // only the tip pixel moves noticeably
        auto out = output (16, 8);
        pedalbrush::bendBrush (brush, mask, out, bend);
        // Without pull nothing is shaded or shadowed: everything else is the picture.
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ (at (out, i, j), (i == 8 && j == 4 ? c.tip : Px { 255, 12 * i, 20 * j, 100 })) << i << "," << j;
    }
}

TEST (BendBrush, PullShadesNearTheStalkLineAndShadowsOnIt)
{
    const auto brush = uniform (16, 8, brushPx);
    auto bend = upright ({ 8.5f, 2.5f }); // stalk line x = 8.5 from y = 2.5 to 5.5
    bend.strength = 1.0f;
    auto out = output (16, 8);
    pedalbrush::bendBrush (brush, uniform (16, 8, { 255, 255, 0, 0 }), out, bend);
    EXPECT_EQ (at (out, 8, 4), shadowPx);                      // on the line: squeezed below -0.3 units
    EXPECT_EQ (at (out, 10, 4), (Px { 255, 169, 135, 101 }));  // 2 across: shade 0.84
    EXPECT_EQ (at (out, 8, 1), (Px { 255, 136, 109, 81 }));    // 1 past the tip, counted 1.35 along: shade 0.68
    EXPECT_EQ (at (out, 15, 4), brushPx);                      // far from the line
    EXPECT_EQ (at (out, 8, 7), brushPx);                       // 2 below the stalk's end, 2.7 as counted

    // A mask whose red is half its alpha halves every effect.
    bend.maskRed = true;
    pedalbrush::bendBrush (brush, uniform (16, 8, { 255, 128, 0, 0 }), out, bend);
    EXPECT_EQ (at (out, 8, 4), (Px { 223, 81, 65, 49 }));
    EXPECT_EQ (at (out, 15, 4), brushPx);
}

TEST (BendBrush, SpringPullIsFullFromThreeUnitsOfLag)
{
    // Lever lines to the right of column 5; the spring's line lies the capped lag to
    // their left. Strength 0.5: the spring pulls with 0.7 x 0.5 = 0.35 at full lag.
    const auto brush = uniform (16, 8, brushPx);
    const auto mask = uniform (16, 8, { 255, 255, 0, 0 });
    struct Case
    {
        float leverX, lag;
        Px onSpringLine;
    };
    for (const auto& c : { Case { 8.5f, 3.0f, shadowPx },                    // full pull: all shadow
                           Case { 7.0f, 1.5f, Px { 204, 29, 23, 17 } },      // half the lag, half the pull
                           Case { 10.0f, 6.0f, shadowPx } })                 // 6 capped to 4.5: the line is at 5.5
    {
        SCOPED_TRACE (c.lag);
        auto bend = upright ({ c.leverX, 2.5f });
        bend.springTip = { c.leverX - c.lag, 2.5f };
        bend.strength = 0.5f;
        bend.pullWidth = 0.5f;
        bend.dragWidth = 1.0f;
        auto out = output (16, 8);
        pedalbrush::bendBrush (brush, mask, out, bend);
        EXPECT_EQ (at (out, 5, 4), c.onSpringLine);
        if (c.lag > 4.5f) // a pixel 1 from the capped line is only shaded
            EXPECT_EQ (at (out, 4, 4), (Px { 255, 146, 117, 87 }));
    }
}

TEST (TeffleFront, ContactShadowRemainsWhereTheMaskIsEmpty)
{
    auto out = output (16, 16);
    front (uniform (16, 16, { 255, 255, 255, 255 }), uniform (16, 16, { 0, 0, 0, 0 }), out);
    EXPECT_EQ (at (out, 8, 13), (Px { 151, 6, 5, 4 })); // 0.5 ahead of the stalk point, on the centre line
    EXPECT_EQ (at (out, 8, 14), (Px { 16, 1, 1, 0 }));  // 0.5 behind: fading in
    EXPECT_EQ (at (out, 8, 11), (Px { 6, 0, 0, 0 }));   // 2.5 ahead: fading out
    EXPECT_EQ (at (out, 10, 13), (Px { 16, 1, 0, 0 })); // at the stalk's edge
    // Outside the shadow, and outside the band the front layer covers at all.
    for (auto p : { juce::Point<int> { 11, 13 }, { 12, 13 }, { 8, 10 }, { 8, 0 }, { 8, 15 }, { 0, 5 } })
        EXPECT_EQ (at (out, p.x, p.y), (Px { 0, 0, 0, 0 })) << p.toString();
}

TEST (TeffleFront, RootSmearReachesFurtherForBrighterBristles)
{
    const auto mask = uniform (16, 16, { 255, 255, 0, 0 });
    struct Case
    {
        Px bent, at15, at25, at05;
    };
    // Centre line, 1.5, 2.5 and 0.5 units ahead of the stalk point.
    for (const auto& c : { Case { { 255, 255, 255, 255 }, { 245, 242, 242, 242 }, { 144, 141, 141, 141 }, { 250, 243, 242, 242 } },
                           Case { { 255, 0, 0, 0 }, { 54, 2, 2, 1 }, { 6, 0, 0, 0 }, { 157, 6, 4, 3 } } })
    {
        SCOPED_TRACE (c.bent[1]);
        auto out = output (16, 16);
        front (uniform (16, 16, c.bent), mask, out);
        EXPECT_EQ (at (out, 8, 12), c.at15);
        EXPECT_EQ (at (out, 8, 11), c.at25);
        EXPECT_EQ (at (out, 8, 13), c.at05);
        EXPECT_EQ (at (out, 8, 10), (Px { 0, 0, 0, 0 })); // 3.5 ahead: past the brightest smear
    }
}

TEST (TeffleFront, RimCopiesFreeBristlesBesideTheStalk)
{
    // Bright bristles beside the stalk, dark over it.
    const auto bent = picture (16, 16, [] (int i, int) { return std::abs (i - 8) >= 3 ? Px { 255, 255, 255, 255 } : Px { 255, 0, 0, 0 }; });
    auto out = output (16, 16);
    front (bent, uniform (16, 16, { 255, 255, 0, 0 }), out); // red = alpha: free bristles
    EXPECT_EQ (at (out, 10, 10), (Px { 230, 207, 207, 207 })); // on the right edge, 3.5 ahead
    EXPECT_EQ (at (out, 6, 10), (Px { 230, 207, 207, 207 }));  // the left edge copies from the left
    EXPECT_EQ (at (out, 10, 8), (Px { 230, 207, 207, 207 }));
    EXPECT_EQ (at (out, 9, 10), (Px { 17, 12, 12, 12 }));      // a unit inside the edge: little spill

    front (bent, uniform (16, 16, { 255, 128, 0, 0 }), out); // half free: no tufts
    for (auto p : { juce::Point<int> { 10, 10 }, { 6, 10 }, { 10, 8 }, { 9, 10 } })
        EXPECT_EQ (at (out, p.x, p.y), (Px { 0, 0, 0, 0 })) << p.toString();
}

TEST (BrushWarps, OnePixelWideOrHighPicturesReadTheirOnlyColumnOrRow)
{
    // Positions are clamped into a single column or row, never beside it: each picture
    // here is a view into a wider one whose neighbouring pixels are green.
    const auto wide = picture (3, 8, [] (int i, int j) { return i == 1 ? Px { 255, 30 * j, 0, 0 } : Px { 255, 0, 255, 0 }; });
    const auto high = picture (16, 3, [] (int i, int j) { return j == 1 ? Px { 255, 12 * i, 0, 0 } : Px { 255, 0, 255, 0 }; });
    const auto dot = picture (3, 3, [] (int i, int j) { return i == 1 && j == 1 ? Px { 255, 90, 60, 30 } : Px { 255, 0, 255, 0 }; });
    const auto column = wide.getClippedImage ({ 1, 0, 1, 8 });
    const auto row = high.getClippedImage ({ 0, 1, 16, 1 });
    const auto single = dot.getClippedImage ({ 1, 1, 1, 1 });
    ASSERT_EQ (column.getWidth(), 1);
    ASSERT_EQ (row.getHeight(), 1);

    struct Case
    {
        juce::Image brush, mask;
        juce::Point<float> lag; // the drag pushes samples off the column or row
        std::function<Px (int, int)> want;
    };
    const Case cases[] = {
        { column, single, { 3, 0 }, [] (int, int j) { return Px { 255, 30 * j, 0, 0 }; } },
        { row, column, { 0, 2 }, [] (int i, int) { return Px { 255, 12 * i, 0, 0 }; } },
        { single, row, { 3, 1 }, [] (int, int) { return Px { 255, 90, 60, 30 }; } },
    };
    for (const auto& c : cases)
    {
        auto bend = upright ({ 8.5f, 4.5f });
        bend.springTip = bend.leverTip - c.lag;
        auto out = output (16, 8);
        pedalbrush::bendBrush (c.brush, c.mask, out, bend);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ (at (out, i, j), c.want (i, j)) << c.brush.getWidth() << "x" << c.brush.getHeight() << " at " << i << "," << j;
    }

    // A one-pixel output, and the front layer from one-pixel inputs, which reads as the
    // uniform pictures do.
    auto one = output (1, 1);
    pedalbrush::bendBrush (single, single, one, upright ({ 0.5f, 0.5f }, { 0, 0, 1, 1 }));
    EXPECT_EQ (at (one, 0, 0), (Px { 255, 90, 60, 30 }));
    auto out = output (16, 16);
    front (uniform (1, 1, { 255, 255, 255, 255 }), uniform (1, 1, { 255, 255, 0, 0 }), out);
    EXPECT_EQ (at (out, 8, 12), (Px { 245, 242, 242, 242 }));
    EXPECT_EQ (at (out, 8, 11), (Px { 144, 141, 141, 141 }));
}

TEST (BrushWarps, MissingPicturesOrAnEmptyAreaGiveATransparentLayer)
{
    const auto brush = uniform (16, 8, brushPx);
    const auto mask = uniform (16, 8, { 255, 255, 0, 0 });
    auto emptyArea = upright ({ 8.5f, 2.5f }, { 0, 0, 0, 8 });
    struct Case
    {
        juce::Image brush, mask;
        pedalbrush::BrushBend bend;
    };
    for (const auto& c : { Case { {}, mask, upright ({ 8.5f, 2.5f }) }, Case { brush, {}, upright ({ 8.5f, 2.5f }) },
                           Case { brush, mask, emptyArea } })
    {
        auto out = output (16, 8);
        pedalbrush::bendBrush (c.brush, c.mask, out, c.bend);
        auto frontOut = output (16, 8);
        pedalbrush::teffleFront (c.brush, c.mask, frontOut, c.bend.rect, { 8, 4 }, { 1, 0 }, { 0, -1 }, 2.0f, 1.0f, 1.5f);
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 16; ++i)
            {
                ASSERT_EQ (at (out, i, j), (Px { 0, 0, 0, 0 }));
                ASSERT_EQ (at (frontOut, i, j), (Px { 0, 0, 0, 0 }));
            }
    }
    // An output without pixels is left alone.
    juce::Image none;
    pedalbrush::bendBrush (brush, mask, none, upright ({ 8.5f, 2.5f }));
    pedalbrush::teffleFront (brush, mask, none, { 0, 0, 16, 8 }, { 8, 4 }, { 1, 0 }, { 0, -1 }, 2.0f, 1.0f, 1.5f);
    EXPECT_FALSE (none.isValid());
}
