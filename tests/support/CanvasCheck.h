#pragma once
// Where the editor's 1152 x 768 design canvas must sit in a window of any shape: the largest
// rectangle of its proportions, centred, with the margins in the editor's background colour.
// Checks a screenshot of the window for it and writes the screenshot as a PPM picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace testing_support
{
struct CanvasPlace
{
    int x = 0, y = 0, w = 0, h = 0;
};

inline CanvasPlace canvasIn (int width, int height)
{
    const float s = std::fmin ((float) height / 768.0f, (float) width / 1152.0f);
    CanvasPlace c;
    c.w = (int) std::nearbyint (1152.0f * s);
    c.h = (int) std::nearbyint (768.0f * s);
    c.x = width / 2 - c.w / 2;
    c.y = height / 2 - c.h / 2;
    return c;
}

constexpr unsigned editorBackground = 0x1f1d1b;

// Empty when the canvas's four corners are drawn (not background, 3 px inside) and every margin
// beside them is background (3 px outside); otherwise what is wrong.
inline std::string checkCanvas (const std::vector<unsigned>& pixels, int width, int height)
{
    if (pixels.size() != (size_t) width * (size_t) height)
        return "no screenshot";
    const auto c = canvasIn (width, height);
    const auto at = [&] (int x, int y) { return pixels[(size_t) y * (size_t) width + (size_t) x]; };
    std::string wrong;
    const int xs[2] = { c.x + 3, c.x + c.w - 4 }, ys[2] = { c.y + 3, c.y + c.h - 4 };
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (at (xs[i], ys[j]) == editorBackground)
                wrong += "canvas corner (" + std::to_string (xs[i]) + ", " + std::to_string (ys[j]) + ") not drawn; ";
    const auto margin = [&] (int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height && at (x, y) != editorBackground)
            wrong += "margin (" + std::to_string (x) + ", " + std::to_string (y) + ") not background; ";
    };
    for (int j = 0; j < 2; ++j)
    {
        margin (c.x - 3, ys[j]);
        margin (c.x + c.w + 2, ys[j]);
    }
    for (int i = 0; i < 2; ++i)
    {
        margin (xs[i], c.y - 3);
        margin (xs[i], c.y + c.h + 2);
    }
    return wrong;
}

// checkCanvas, and the host window's own black no longer shows: the editor has painted.
inline std::string checkPaintedCanvas (const std::vector<unsigned>& pixels, int width, int height)
{
    auto wrong = checkCanvas (pixels, width, height);
    if ((size_t) std::count (pixels.begin(), pixels.end(), 0u) * 20 > pixels.size())
        wrong += "not painted; ";
    return wrong;
}

// A file in the build folder's screenshots (MARLOCK_BUILD_DIR, else the working folder).
inline std::string screenshotFile (const std::string& name)
{
    const char* dir = std::getenv ("MARLOCK_BUILD_DIR");
    const std::string folder = std::string (dir != nullptr ? dir : ".") + "/screenshots";
    mkdir (folder.c_str(), 0755);
    return folder + "/" + name;
}

inline void writePpm (const std::vector<unsigned>& pixels, int width, int height, const std::string& path)
{
    if (pixels.size() != (size_t) width * (size_t) height)
        return;
    if (FILE* f = std::fopen (path.c_str(), "wb"))
    {
        std::fprintf (f, "P6\n%d %d\n255\n", width, height);
        for (auto p : pixels)
        {
            const unsigned char rgb[3] = { (unsigned char) (p >> 16), (unsigned char) (p >> 8), (unsigned char) p };
            std::fwrite (rgb, 1, 3, f);
        }
        std::fclose (f);
    }
}
} // namespace testing_support
