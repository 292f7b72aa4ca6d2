/*
 * Holds up to three PNG resources of one picture, for 1x, 2x and 3x displays, and decodes each on
 * first use into a cached image. Drawing calls pick a scale from the display scale, decode it if
 * needed and keep it until releaseDecoded drops every cached image. prefetch starts a decode on a
 * thread pool through a shared PendingDecode, and whichever of the worker or a later decode claims
 * it first does the work. decodePng is the one decoder for every path and returns an empty image
 * for anything it rejects.
 */
#include "ArtImage.h"
#include "LargeImage.h"

#include <atomic>
#include <cmath>
#include <png.h>

namespace rk
{
namespace
{
// PNG bytes to an image; an empty image for anything else. The framework's own PNG reader
// returns from libpng's error callback, so a damaged PNG ends the process there; libpng's
// simplified reader recovers from every error itself.
juce::Image decodePng (const void* data, int size)
{
    constexpr int signatureSize = 8;
    // png_sig_cmp needs eight bytes, so null or shorter input is refused before libpng sees it.
    if (data == nullptr || size < signatureSize
        || png_sig_cmp (static_cast<png_const_bytep> (data), 0, signatureSize) != 0)
        return {};

    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    // Only the header is read here, so size and format are known before any pixels are allocated.
    if (png_image_begin_read_from_memory (&png, data, (size_t) size) == 0)
        return {};

    // Far beyond any picture of the catalogue (a 3x canvas is 8 M pixels).
    constexpr juce::uint64 maxPixels = 1u << 26;
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Checked before allocating: 16384 x 16384 passes the per-side test but is 2^28 pixels, over
    // the 2^26 bound.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384
        || (juce::uint64) png.width * png.height > maxPixels)
    {
        png_image_free (&png);
        return {};
    }

    // Straight into the image's own pixels: the framework keeps an RGB pixel as blue, green,
    // red and an ARGB pixel as blue, green, red, alpha (premultiplied), lines padded to 4 bytes.
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR; // 8-bit sRGB, straight alpha
    const int w = (int) png.width, h = (int) png.height;
    auto image = makeLargeImage (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, w, h);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    if (out.pixelStride != (hasAlpha ? 4 : 3)
        || png_image_finish_read (&png, nullptr, out.getLinePointer (0), out.lineStride, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    // libpng gives straight alpha and the ARGB image expects premultiplied, so each pixel is
    // converted in place; at alpha 128 a blue of 200 becomes about 100.
    if (hasAlpha)
        for (int y = 0; y < h; ++y)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
            for (int x = 0; x < w; ++x)
                p[x].premultiply();
        }
    return image;
}

} // namespace

// One decode of static PNG bytes, run by whichever thread claims it first: a worker or the
// message thread asking for the picture.
struct PendingDecode
{
    PendingDecode (const void* d, int n) : data (d), size (n) {}

    // Decodes unless another thread has claimed it; true when this call decoded.
    bool run()
    {
        int expected = 0;
        // Only the first call to move state from 0 to 1 decodes; every later call returns false at
        // once.
        if (! state.compare_exchange_strong (expected, 1))
            return false;
        image = decodePng (data, size);
        // done is manual-reset, so once signalled it stays signalled and waiters arriving later
        // pass straight through.
        done.signal();
        return true;
    }

    // The image, waiting for a worker that is still decoding.
    juce::Image take()
    {
        // When no worker has started yet, the asking thread decodes itself instead of waiting on a
        // queued job.
        if (! run())
            done.wait (-1);
        return image;
    }

    const void* data;
    int size;
    std::atomic<int> state { 0 }; // 0 waiting, 1 claimed
    juce::Image image;
    juce::WaitableEvent done { true };
};

namespace
{
const juce::Image& emptyImage()
{
    static const juce::Image empty;
    return empty;
}
} // namespace

void ArtImage::addResource (int scale, const void* data, int size)
{
    // Out-of-range scales and empty data are ignored; adding a scale again replaces its bytes but
    // not an image already decoded.
    if (scale < 1 || scale > 3 || data == nullptr || size <= 0)
        return;
    auto& v = variants[(size_t) scale - 1];
    v.data = data;
    v.size = size;
    maxScale = juce::jmax (maxScale, scale);
}

const juce::Image& ArtImage::decode (int scale) const
{
    // No range check: scale must be 1..3, as scaleFor and designSize supply.
    auto& v = variants[(size_t) scale - 1];
    if (! v.decoded.isValid() && v.data != nullptr)
    {
        // The pending decode is moved out so it is consumed once, and its result is cached.
        if (auto pending = std::move (v.pending))
            v.decoded = pending->take();
        else
            v.decoded = decodePng (v.data, v.size);
    }
    return v.decoded;
}

int ArtImage::scaleFor (float displayScale) const
{
    if (maxScale == 0)
        return 0;
    // The 0.001 tolerance keeps 2.0004 at 2, while 2.01 gives 3 and 1.25 gives 2.
    const float n = std::ceil (displayScale - 0.001f);
    const int preferred = n >= 3.0f ? 3 : (n >= 2.0f ? 2 : 1); // NaN fails both tests: 1
    // A missing 1x or 2x tries larger scales first, a missing 3x goes down; preferred 2 with only
    // 1x and 3x picks 3.
    static const int order[3][3] = { { 1, 2, 3 }, { 2, 3, 1 }, { 3, 2, 1 } };
    for (int s : order[preferred - 1])
        if (variants[(size_t) s - 1].data != nullptr)
            return s;
    return 0;
}

const juce::Image& ArtImage::forScale (float displayScale) const
{
    const int s = scaleFor (displayScale);
    return s == 0 ? emptyImage() : decode (s);
}

juce::Image ArtImage::decodeCopy (int scale) const
{
    if (scale < 1 || scale > 3)
        return {};
    const auto& v = variants[(size_t) scale - 1];
    if (v.data == nullptr)
        return {};
    // Decodes afresh and caches nothing; adoptDecoded can install the result later.
    return decodePng (v.data, v.size);
}

void ArtImage::adoptDecoded (int scale, const juce::Image& image) const
{
    if (scale < 1 || scale > 3 || ! image.isValid())
        return;
    auto& v = variants[(size_t) scale - 1];
    // An image already cached wins over the adopted one.
    if (! v.decoded.isValid())
        v.decoded = image;
}

void ArtImage::prefetch (float displayScale, juce::ThreadPool& pool) const
{
    const int s = scaleFor (displayScale);
    if (s == 0)
        return;
    auto& v = variants[(size_t) s - 1];
    if (v.decoded.isValid() || v.pending != nullptr || v.data == nullptr)
        return;
    v.pending = std::make_shared<PendingDecode> (v.data, v.size);
    // The job holds its own shared pointer, so the PendingDecode outlives a decode or
    // releaseDecoded that drops v.pending.
    pool.addJob ([pending = v.pending] { pending->run(); });
}

juce::int64 ArtImage::releaseDecoded() const
{
    juce::int64 released = 0;
    for (auto& v : variants)
    {
        if (v.decoded.isValid())
            released += (juce::int64) v.decoded.getWidth() * v.decoded.getHeight() * 4;
        v.decoded = {};
        // A prefetch still running is abandoned; the next decode starts over.
        v.pending.reset();
    }
    return released;
}

juce::Point<int> ArtImage::designSize() const
{
    if (maxScale == 0)
        return {};
    const auto& image = decode (maxScale);
    if (! image.isValid())
        return {};
    // A 600x300 picture at 3x gives a design size of 200x100.
    return { image.getWidth() / maxScale, image.getHeight() / maxScale };
}

bool ArtImage::draw (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
                     juce::RectanglePlacement placement) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale (displayScale);
    if (! image.isValid())
        return false;
    g.drawImage (image, area, placement, false);
    return true;
}

bool ArtImage::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
                          int frameIndex, int frameCount) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || frameCount <= 0)
        return false;
    const auto& image = forScale (displayScale);
    if (! image.isValid())
        return false;
    // Frames sit side by side: 500 px with 5 frames gives 100 px each, and index 7 is clamped to
    // 4, drawing x 400 to 500.
    const int frameWidth = image.getWidth() / frameCount;
    if (frameWidth <= 0)
        return false;
    const int index = juce::jlimit (0, frameCount - 1, frameIndex);
    g.drawImage (image.getClippedImage ({ frameWidth * index, 0, frameWidth, image.getHeight() }),
                 area, juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtImage::drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
                            float angle) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale (displayScale);
    if (! image.isValid() || image.getWidth() <= 0)
        return false;
    // One factor from the width scales both axes, so the aspect is kept and the area's height is
    // unused; the image is centred on the origin, scaled, rotated and moved to the area's centre.
    const float k = area.getWidth() / (float) image.getWidth();
    const auto transform = juce::AffineTransform::translation (-0.5f * (float) image.getWidth(),
                                                               -0.5f * (float) image.getHeight())
                               .scaled (k)
                               .rotated (angle)
                               .translated (area.getCentreX(), area.getCentreY());
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, transform, false);
    return true;
}
} // namespace rk
