/*
 * Provides images whose pixels live in anonymous memory mappings aligned to a 2 MiB boundary and
 * advised for huge pages. makeLargeImage uses this storage only for images of at least
 * largeImageBytes, and falls back to an ordinary framework image otherwise or when mapping fails.
 * The pixel data's clone and its image type both go back through makeLargeImage, so copies and new
 * images of this type follow the same rule.
 */
#include "LargeImage.h"

#include <sys/mman.h>

namespace rk
{
namespace
{
constexpr size_t hugePage = 2u << 20;
constexpr int largeImageTypeId = 0x724c4931; // any number the framework's types do not use

class LargePixelData : public juce::ImagePixelData
{
public:
    // Null pixels when the mapping failed.
    LargePixelData (juce::Image::PixelFormat f, int w, int h)
        : juce::ImagePixelData (f, w, h),
          pixelStride (f == juce::Image::RGB ? 3 : (f == juce::Image::ARGB ? 4 : 1)),
          lineStride ((pixelStride * juce::jmax (1, w) + 3) & ~3)
    {
        // Rows are padded to four bytes: an RGB width of 5 gives 15 bytes, rounded to 16 per row.
        // A zero width or height still reserves one pixel or row.
        bytes = (size_t) lineStride * (size_t) juce::jmax (1, h);
        // A start on a huge-page boundary: map one huge page more and give back what is around.
        const size_t mapped = bytes + hugePage;
        void* p = mmap (nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        auto* raw = static_cast<juce::uint8*> (p);
        // Rounds up to the next 2 MiB boundary inside the oversized mapping, so the whole image
        // still fits after that point.
        auto* start = reinterpret_cast<juce::uint8*> ((reinterpret_cast<juce::pointer_sized_uint> (raw) + hugePage - 1)
                                                      & ~(juce::pointer_sized_uint) (hugePage - 1));
        const size_t pageSize = 4096;
        // The kept length is rounded up to whole 4096-byte pages, and the unused head and tail of
        // the mapping are released.
        const size_t length = (bytes + pageSize - 1) & ~(pageSize - 1);
        if (start > raw)
            munmap (raw, (size_t) (start - raw));
        if (raw + mapped > start + length)
            munmap (start + length, (size_t) (raw + mapped - (start + length)));
        madvise (start, length, MADV_HUGEPAGE);
        pixels = start;
        mappedLength = length;
    }

    ~LargePixelData() override
    {
        if (pixels != nullptr)
            munmap (pixels, mappedLength);
    }

    bool valid() const { return pixels != nullptr; }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Drawing counts as a change, so listeners hear of it before the renderer writes.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        // The size runs from the requested pixel to the end of the image data.
        bitmap.size = bytes - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;

private:
    const int pixelStride, lineStride;
    size_t bytes = 0, mappedLength = 0;
    juce::uint8* pixels = nullptr;
};

class LargeImageType : public juce::ImageType
{
public:
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat format, int width, int height, bool clear) const override
    {
        auto image = makeLargeImage (format, width, height);
        if (clear)
            image.clear (image.getBounds());
        return image.getPixelData();
    }
    int getTypeID() const override { return largeImageTypeId; }
};

juce::ImagePixelData::Ptr LargePixelData::clone()
{
    auto copy = makeLargeImage (pixelFormat, width, height);
    const juce::Image::BitmapData from (juce::Image (*this), juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
    // Rows are copied one at a time over the smaller stride, which also covers a copy that fell
    // back to ordinary storage with a different row layout.
    for (int y = 0; y < height; ++y)
        memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) juce::jmin (to.lineStride, from.lineStride));
    return copy.getPixelData();
}

std::unique_ptr<juce::ImageType> LargePixelData::createType() const { return std::make_unique<LargeImageType>(); }
} // namespace

juce::Image makeLargeImage (juce::Image::PixelFormat format, int width, int height)
{
    const int stride = format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
    // The product is computed in size_t so large sizes do not overflow int; small images and zero
    // sizes get a plain image.
    if (width > 0 && height > 0 && (size_t) width * (size_t) height * (size_t) stride >= largeImageBytes)
    {
        juce::ImagePixelData::Ptr data (new LargePixelData (format, width, height));
        if (static_cast<LargePixelData*> (data.get())->valid())
            return juce::Image (std::move (data));
    }
    return juce::Image (format, width, height, false);
}
} // namespace rk
