#pragma once
#include <JuceHeader.h>

#include <array>
#include <memory>

namespace rk
{
struct PendingDecode;

// One named picture in up to three scale variants (1x, 2x, 3x) over embedded PNG bytes.
// A variant is decoded the first time it is needed and kept until releaseDecoded().
// A display scale is the number of physical pixels per design pixel. A variant can also be
// decoded ahead on a worker thread (prefetch); everything else runs on the message thread.
class ArtImage
{
public:
    struct Variant
    {
        const void* data = nullptr; // not owned: static catalogue bytes
        int size = 0;
        mutable juce::Image decoded;
        mutable std::shared_ptr<PendingDecode> pending; // a decode handed to a worker
    };

    ArtImage() = default;

    // Variant slots indexed by scale - 1.
    std::array<Variant, 3> variants;
    int maxScale = 0;

    void addResource (int scale, const void* data, int size);

    const juce::Image& decode (int scale) const;
    int scaleFor (float displayScale) const;
    const juce::Image& forScale (float displayScale) const;
    juce::Image decodeCopy (int scale) const;
    void adoptDecoded (int scale, const juce::Image& image) const;
    // Hands the decode of the variant for that display scale to the pool, unless it is decoded
    // or on its way; decode() then takes the worker's image, or decodes it itself when no
    // worker has started yet.
    void prefetch (float displayScale, juce::ThreadPool& pool) const;
    juce::int64 releaseDecoded() const;
    juce::Point<int> designSize() const;

    bool draw (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
               juce::RectanglePlacement placement) const;
    // One frame of a strip of `frameCount` frames side by side, stretched over the area.
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
                    int frameIndex, int frameCount) const;
    // Sized by the area's width, turned by `angle` radians clockwise about the area's centre.
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
                      float angle) const;

private:
    JUCE_DECLARE_NON_COPYABLE (ArtImage)
};
} // namespace rk
