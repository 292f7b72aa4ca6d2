#pragma once
#include <JuceHeader.h>

namespace rk
{
// An image for a large picture: its pixels are mapped on their own and offered to the kernel
// as huge pages, so that writing them the first time costs a few page faults instead of one
// per 4 KiB (a decoded 2x backdrop is 14 MB). Small images, or a refused mapping, give the
// framework's own image. Not cleared: the caller writes every pixel.
juce::Image makeLargeImage (juce::Image::PixelFormat format, int width, int height);

// How many bytes an image's pixels take before makeLargeImage maps them on their own.
constexpr size_t largeImageBytes = 1u << 20;
} // namespace rk
