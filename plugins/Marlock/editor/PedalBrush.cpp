/*
 * Renders the two layers of the lever's brush pixel by pixel on the CPU. bendBrush warps a picture
 * towards one or two stalk lines, drags it around the lever tip and shades thinned parts with a
 * shadow colour; teffleFront builds a front layer from that bent result and the same mask. Both
 * read their inputs through Sampler, which stretches an image over a rectangle of the plane and
 * returns bilinear premultiplied texels. Both write through render, which maps each output pixel's
 * centre into that same rectangle. Results are packed into ARGB words with rounding and clamping,
 * and invalid inputs or a degenerate rectangle send the output through clearAll.
 */
#include "PedalBrush.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pedalbrush
{
namespace
{
// One bilinear read, channels 0 to 255 as stored (premultiplied).
struct Texel
{
    float a, r, g, b;
};

float clamp01 (float t) noexcept
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; // not-a-number gives 0
}

// Smooth ramp from 0 at t = 0 to 1 at t = 1.
float ramp (float t) noexcept
{
    t = clamp01 (t);
    // The slope is zero at both ends; t = 0.25 gives 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0f - 2.0f * t);
}

float luma (const Texel& t) noexcept
{
    // The weights sum to 1, so the result stays on the 0 to 255 scale that lit expects.
    return 0.299f * t.r + 0.587f * t.g + 0.114f * t.b;
}

float dot (juce::Point<float> a, juce::Point<float> b) noexcept
{
    return a.x * b.x + a.y * b.y;
}

juce::uint32 toByte (float v) noexcept
{
    // Adding 0.5 makes the truncating cast round to nearest: 127.6 gives 128, 254.6 gives 255, and
    // negative or not-a-number values give 0.
    v += 0.5f;
    return v > 0.0f ? (v < 255.0f ? (juce::uint32) v : 255u) : 0u;
}

juce::uint32 pack (float a, float r, float g, float b) noexcept
{
    // Alpha goes in the top byte, the same layout Sampler::at reads with shifts 24, 16, 8 and 0.
    return (toByte (a) << 24) | (toByte (r) << 16) | (toByte (g) << 8) | toByte (b);
}

bool usable (const juce::Rectangle<float>& rect) noexcept
{
    // A zero, negative or non-finite size would divide by zero or spread non-finite values in
    // Sampler::at and render.
    return rect.getWidth() > 0.0f && rect.getHeight() > 0.0f && rect.isFinite();
}

// An input image stretched over a rectangle of the plane, read with bilinear
// interpolation and the edges clamped.
class Sampler
{
public:
    // Members initialise in declaration order, so ok is set before source, and source before data
    // reads it; an invalid image becomes a cleared 1 by 1 image so data always has a pixel, and
    // other formats are converted so every pixel read is four bytes.
    Sampler (const juce::Image& image, const juce::Rectangle<float>& area)
        : ok (image.isValid() && image.getWidth() > 0 && image.getHeight() > 0),
          source (! ok ? juce::Image (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType())
                  : image.getFormat() != juce::Image::ARGB ? image.convertedToFormat (juce::Image::ARGB)
                                                           : image),
          data (source, juce::Image::BitmapData::readOnly),
          rect (area), w (source.getWidth()), h (source.getHeight())
    {
    }

    bool valid() const noexcept { return ok; }

    Texel at (juce::Point<float> p) const noexcept
    {
        int x0, x1, y0, y1;
        float fx, fy;
        // The minus 0.5 puts pixel centres on whole numbers: with a rect at x 0 and width 100 over
        // 50 pixels, p.x = 51 maps to 25.5 - 0.5 = 25, pixel 25 exactly.
        locate ((p.x - rect.getX()) * (float) w / rect.getWidth() - 0.5f, w, x0, x1, fx);
        locate ((p.y - rect.getY()) * (float) h / rect.getHeight() - 0.5f, h, y0, y1, fy);
        const juce::uint32 p00 = pixel (x0, y0), p10 = pixel (x1, y0), p01 = pixel (x0, y1), p11 = pixel (x1, y1);
        // The four bilinear weights always sum to 1.
        const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy), w01 = (1.0f - fx) * fy, w11 = fx * fy;
        auto channel = [&] (int shift)
        {
            return w00 * (float) ((p00 >> shift) & 255u) + w10 * (float) ((p10 >> shift) & 255u)
                 + w01 * (float) ((p01 >> shift) & 255u) + w11 * (float) ((p11 >> shift) & 255u);
        };
        return { channel (24), channel (16), channel (8), channel (0) };
    }

private:
    // Position clamped into the image. The top end is kept at 0 or above, so an image
    // one pixel wide or high reads its only column or row and never a neighbour of it.
    static void locate (float pos, int size, int& i0, int& i1, float& f) noexcept
    {
        // Capping at size - 1.001 keeps i0 at most size - 2 so i1 stays inside: with size 50, pos
        // 60 gives c = 48.999, i0 = 48, i1 = 49 and f near 1.
        const float top = std::max (0.0f, (float) size - 1.001f);
        const float c = pos > 0.0f ? (pos < top ? pos : top) : 0.0f; // not-a-number reads the edge
        i0 = (int) c;
        f = c - (float) i0;
        i1 = std::min (i0 + 1, size - 1);
    }

    juce::uint32 pixel (int x, int y) const noexcept
    {
        juce::uint32 v;
        // Copies the four bytes as one native-order word rather than casting the byte pointer.
        std::memcpy (&v, data.getPixelPointer (x, y), sizeof (v));
        return v;
    }

    bool ok;
    juce::Image source; // a blank stand-in when the image is not valid
    juce::Image::BitmapData data;
    juce::Rectangle<float> rect;
    int w, h;
};

// Calls fill (point) for every output pixel, row by row, and stores the word it returns.
// An output that is not an ARGB image with pixels is left alone.
template <typename Fill>
void render (juce::Image& output, const juce::Rectangle<float>& rect, Fill&& fill)
{
    if (! output.isValid() || output.getWidth() < 1 || output.getHeight() < 1)
        return;
    jassert (output.getFormat() == juce::Image::ARGB);
    if (output.getFormat() != juce::Image::ARGB)
        return;
    const int W = output.getWidth(), H = output.getHeight();
    juce::Image::BitmapData out (output, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < H; ++j)
    {
        // Pixel centres: with rect y 0, height 10 and H = 5, row 0 samples y = 1 and row 4 samples
        // y = 9.
        const float y = rect.getY() + ((float) j + 0.5f) * rect.getHeight() / (float) H;
        for (int i = 0; i < W; ++i)
        {
            const juce::Point<float> p (rect.getX() + ((float) i + 0.5f) * rect.getWidth() / (float) W, y);
            const juce::uint32 v = fill (p);
            std::memcpy (out.getPixelPointer (i, j), &v, sizeof (v));
        }
    }
}

void clearAll (juce::Image& output)
{
    // The rectangle only has to be usable, since the fill ignores the point.
    render (output, { 0.0f, 0.0f, 1.0f, 1.0f }, [] (juce::Point<float>) { return 0u; });
}

// Where a pull towards a stalk line leaves a point, and how covered and lit it is.
struct Pulled
{
    juce::Point<float> p;
    float cover, shade;
};
} // namespace

void bendBrush (const juce::Image& brush, const juce::Image& mask, juce::Image& output, const BrushBend& bend)
{
    // Picture and mask share bend.rect, so one plane point reads the same spot in both.
    const Sampler picture (brush, bend.rect), cut (mask, bend.rect);
    if (! picture.valid() || ! cut.valid() || ! usable (bend.rect))
        return clearAll (output);

    const float unit = bend.unit;
    // The floor avoids a division by zero for a zero-length stalk.
    const float q = std::max (bend.stalk.getDistanceSquaredFromOrigin(), 0.0001f);
    juce::Point<float> lag = bend.leverTip - bend.springTip;
    const float lagLength = lag.getDistanceFromOrigin();
    // Caps the lag at 4.5 units: with unit 2 a lag of length 12 is scaled down to 9.
    if (lagLength > 4.5f * unit)
        lag *= 4.5f * unit / lagLength;
    float springPull = 0.7f * bend.strength;
    // Below 3 units of lag the spring pull shrinks linearly: 1.5 units gives half of 0.7 *
    // strength, and zero lag skips the spring pass.
    if (lagLength / (3.0f * unit) < 1.0f)
        springPull *= lagLength / (3.0f * unit);
    // Equals springTip unless the lag was capped, in which case the spring line starts nearer the
    // lever tip.
    const juce::Point<float> springStart = bend.leverTip - lag;
    const float shadowAlpha = bend.shadow.getFloatAlpha();
    const float shadowRed = bend.shadow.getRed(), shadowGreen = bend.shadow.getGreen(), shadowBlue = bend.shadow.getBlue();
    const float pullWidth2 = bend.pullWidth * bend.pullWidth;
    const float dragWidth2 = bend.dragWidth * bend.dragWidth;

    auto pull = [&] (juce::Point<float> p, juce::Point<float> start, float amount) -> Pulled
    {
        // Projects onto the segment from start along stalk; clamping t to 0 to 1 makes c the
        // segment's nearest point.
        const float t = clamp01 (dot (p - start, bend.stalk) / q);
        const juce::Point<float> c = start + bend.stalk * t;
        const juce::Point<float> r = p - c;
        const float u = dot (r, bend.side);
        // Along-lever distances are weighted by alongScale before the Gaussian, so the pull
        // reaches less far along the lever than across it.
        const float v = dot (r, bend.along) * bend.alongScale;
        const float rho = std::hypot (u, v);
        // Near the line the distance drops by the full amount; far away the Gaussian leaves it
        // almost unchanged.
        const float squeezed = rho - amount * std::exp (-rho * rho / pullWidth2);
        // Cover runs from 0 at squeezed = -0.3 unit to 1 at +0.3 unit; shade runs from 0.55 at
        // squeezed 0 to 1 at 2.5 units.
        Pulled out { c, clamp01 ((0.3f * unit + squeezed) / (0.6f * unit)),
                     0.55f + 0.45f * clamp01 (squeezed / (2.5f * unit)) };
        // Otherwise the point stays on the line at c; here r is rescaled so its weighted length
        // becomes squeezed, dividing v back by alongScale, taking side and along as unit vectors.
        if (squeezed > 0.0f && rho >= 0.0001f)
        {
            const float k = squeezed / rho;
            out.p = c + bend.side * (k * u) + bend.along * (k * v / bend.alongScale);
        }
        return out;
    };

    render (output, bend.rect, [&] (juce::Point<float> p0) -> juce::uint32
    {
        const Texel m = cut.at (p0);
        // Written negated so a not-a-number alpha is also transparent.
        if (! (m.a > 0.0f))
            return 0u;
        juce::Point<float> p = p0;
        float cover = 1.0f, shade = 1.0f;
        // The spring pull acts on the point the lever pull has already moved; covers multiply and
        // the darker shade wins.
        if (bend.strength > 0.0f)
        {
            const Pulled lever = pull (p, bend.leverTip, bend.strength);
            p = lever.p;
            cover = lever.cover;
            shade = lever.shade;
        }
        if (springPull > 0.0f)
        {
            const Pulled spring = pull (p, springStart, springPull);
            p = spring.p;
            cover *= spring.cover;
            shade = std::min (shade, spring.shade);
        }
        // Reads from up to the whole lag behind, fading with a Gaussian of width dragWidth around
        // the lever tip.
        p -= lag * std::exp (-p.getDistanceSquaredFrom (bend.leverTip) / dragWidth2);
        if (bend.maskRed)
        {
            // Red over alpha undoes the premultiplication; k = 0 cancels every effect at this
            // pixel, k = 1 keeps them all.
            const float k = clamp01 (m.r / m.a);
            p = p0 + (p - p0) * k;
            cover = 1.0f - (1.0f - cover) * k;
            shade = 1.0f - (1.0f - shade) * k;
        }
        const Texel s = picture.at (p);
        const float c = m.a / 255.0f;
        const float wi = cover * shade * c;
        const float ws = (1.0f - cover) * shadowAlpha * c;
        // Alpha is cover plus the shadow's share of the uncovered part, times mask coverage: cover
        // 0.5, shadow alpha 0.4, full mask gives 0.7 * 255 = 178.5, packed as 179.
        return pack ((cover + (1.0f - cover) * shadowAlpha) * c * 255.0f,
                     s.r * wi + shadowRed * ws, s.g * wi + shadowGreen * ws, s.b * wi + shadowBlue * ws);
    });
}

void teffleFront (const juce::Image& bent, const juce::Image& mask, juce::Image& output,
                  const juce::Rectangle<float>& rect, juce::Point<float> stalkPoint,
                  juce::Point<float> side, juce::Point<float> along,
                  float halfWidth, float unit, float behind)
{
    const Sampler back (bent, rect), cut (mask, rect);
    if (! back.valid() || ! cut.valid() || ! usable (rect))
        return clearAll (output);

    const float w = halfWidth, u = unit, hh = behind * unit;
    // 0 for luma up to 40, 1 from 130.
    auto lit = [] (float l) { return ramp ((l - 40.0f) / 90.0f); };

    render (output, rect, [&] (juce::Point<float> p0) -> juce::uint32
    {
        const juce::Point<float> d = p0 - stalkPoint;
        const float across = dot (d, side);
        const float a = std::abs (across);
        const float al = dot (d, along);
        // Skips pixels outside a box up to w + u across and from -hh to 12 units along the stalk;
        // written negated so not-a-number points skip too.
        if (! (a <= w + u && al >= -hh && al <= 12.0f * u))
            return 0u;

        float R = 0.0f, G = 0.0f, B = 0.0f, A = 0.0f;
        // Lays a colour over the running result with weight k; later calls end up on top.
        auto lay = [&] (float r, float g, float b, float k)
        {
            R = r * k + R * (1.0f - k);
            G = g * k + G * (1.0f - k);
            B = b * k + B * (1.0f - k);
            A = A * (1.0f - k) + k;
        };

        // Contact shadow of the stalk.
        if (a < w + 0.1f * u && al >= -0.6f * u && al < 3.0f * u)
        {
            // Assigned rather than laid as it is the first layer; fade goes from 1 at the root to
            // 0 at 3 units, squared, and the two ramps soften its side edge and its start 0.6
            // units behind the root.
            const float fade = 1.0f - std::max (al, 0.0f) / (3.0f * u);
            const float y = 0.85f * fade * fade * ramp ((w + 0.1f * u - a) / (0.5f * u))
                          * ramp ((0.6f * u + al) / (0.6f * u));
            R = 11.0f * y;
            G = 8.0f * y;
            B = 6.0f * y;
            A = y;
        }

        const float c = cut.at (p0).a / 255.0f;
        if (c > 0.0f)
        {
            // Rim: the bristles beside the stalk spill over its edge.
            const float e = a - w;
            // e is the distance outside the stalk's edge, negative inside it.
            if (e > -1.2f * u && e < 0.5f * u && al >= 0.0f)
            {
                // Reads bristles 1.8 units further out on the same side, so they appear to spill
                // inward.
                const juce::Point<float> pr = p0 + side * (across >= 0.0f ? 1.8f * u : -1.8f * u);
                const Texel s = back.at (pr);
                const Texel m = cut.at (pr);
                // Only mask red above half the alpha counts: a ratio of 0.75 gives ramp (0.5) =
                // 0.5.
                const float tuft = m.a > 0.0f ? ramp (2.0f * (m.r / m.a - 0.5f)) : 0.0f;
                // Fades in from 1.2 units inside the edge, out by 0.5 units outside it, and up
                // over the first unit from the root.
                const float n = ramp ((1.2f * u + e) / (1.2f * u)) * ramp ((0.5f * u - e) / (0.5f * u)) * ramp (al / u);
                const float k = n * 0.9f * c * (0.15f + 0.85f * lit (luma (s))) * tuft;
                lay (0.9f * s.r, 0.9f * s.g, 0.9f * s.b, k);
            }
            // Root smear: the bristles at the stalk's root, brighter ones reaching further up.
            if (a < w + 0.5f * u && al > -hh && al < 3.9f * u)
            {
                // Subtracting hh + al sends every pixel of a column to the line hh behind
                // stalkPoint, so the smear copies colour from behind the root.
                const juce::Point<float> p1 = p0 - along * (hh + al);
                const Texel mid = back.at (p1);
                const Texel minus = back.at (p1 - side * (0.2f * u));
                const Texel plus = back.at (p1 + side * (0.2f * u));
                // Weights 0.5, 0.25, 0.25 blur the brightness across 0.2 units on each side.
                const float bright = 0.5f * lit (luma (mid)) + 0.25f * (lit (luma (minus)) + lit (luma (plus)));
                // Brighter bristles reach further: from 0.75 units for black to 3 units at full
                // light, fading over 0.9 units, which fits the 3.9 unit bound above.
                const float reach = ramp (((0.9f * bright + 0.3f) * 2.5f * u - al) / (0.9f * u))
                                  * ramp ((hh + al) / hh) * ramp ((w + 0.5f * u - a) / (0.8f * u));
                const float k = 0.95f * c * reach * (0.65f * bright + 0.35f);
                lay (0.5f * mid.r + 0.25f * (minus.r + plus.r), 0.5f * mid.g + 0.25f * (minus.g + plus.g),
                     0.5f * mid.b + 0.25f * (minus.b + plus.b), k);
            }
        }
        // R, G and B are already on the 0 to 255 scale; only A needs scaling.
        return pack (255.0f * A, R, G, B);
    });
}
} // namespace pedalbrush
