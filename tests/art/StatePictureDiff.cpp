// Lays a state picture over its base and counts the pixels that differ from the drawing with
// that change, for check_state_pictures.py:
//
//     marlock_state_picture_diff BASE.png TRUTH.png OVER.png OFFSET TOLERANCE
//
// BASE and TRUTH cover the same area; OVER sits OFFSET pixels in from its top left corner.
// Each pixel is compared premultiplied: the base under the picture composed source-over with
// straight alpha in integers, elsewhere the base alone, against the truth; a channel more than
// TOLERANCE (of 255) off makes the pixel differ. Prints the count and, when there are any, the
// box they lie in: "COUNT [X0 Y0 X1 Y1]".
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Rgba
{
    int width = 0, height = 0;
    std::vector<unsigned char> px;
    const unsigned char* at (int x, int y) const { return px.data() + ((size_t) y * (size_t) width + (size_t) x) * 4; }
};

bool read (const char* path, Rgba& out)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_file (&image, path))
    {
        std::fprintf (stderr, "%s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = (int) image.width;
    out.height = (int) image.height;
    out.px.resize (PNG_IMAGE_SIZE (image));
    if (! png_image_finish_read (&image, nullptr, out.px.data(), 0, nullptr))
    {
        std::fprintf (stderr, "%s: %s\n", path, image.message);
        return false;
    }
    return true;
}

struct Px
{
    int r, g, b, a;
};

Px premultiplied (const unsigned char* p)
{
    const int a = p[3];
    return { p[0] * a / 255, p[1] * a / 255, p[2] * a / 255, a };
}

Px over (const unsigned char* top, const unsigned char* bottom)
{
    const auto t = premultiplied (top);
    const auto b = premultiplied (bottom);
    const int k = 255 - t.a;
    return { t.r + b.r * k / 255, t.g + b.g * k / 255, t.b + b.b * k / 255, t.a + b.a * k / 255 };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s BASE.png TRUTH.png OVER.png OFFSET TOLERANCE\n", argv[0]);
        return 2;
    }
    Rgba base, truth, top;
    if (! read (argv[1], base) || ! read (argv[2], truth) || ! read (argv[3], top))
        return 2;
    if (truth.width != base.width || truth.height != base.height)
    {
        std::fprintf (stderr, "the drawing with the change is %dx%d, its base %dx%d\n", truth.width, truth.height,
                      base.width, base.height);
        return 2;
    }
    const int offset = std::atoi (argv[4]);
    const int tolerance = std::atoi (argv[5]);

    long bad = 0;
    int x0 = base.width, y0 = base.height, x1 = -1, y1 = -1;
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x)
        {
            const int ox = x - offset, oy = y - offset;
            const auto got = (ox >= 0 && ox < top.width && oy >= 0 && oy < top.height) ? over (top.at (ox, oy), base.at (x, y))
                                                                                       : premultiplied (base.at (x, y));
            const auto want = premultiplied (truth.at (x, y));
            const int d = std::max ({ std::abs (got.r - want.r), std::abs (got.g - want.g), std::abs (got.b - want.b),
                                      std::abs (got.a - want.a) });
            if (d > tolerance)
            {
                ++bad;
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
        }
    if (bad > 0)
        std::printf ("%ld %d %d %d %d\n", bad, x0, y0, x1, y1);
    else
        std::printf ("0\n");
    return 0;
}
