#pragma once
#include "ArtImage.h"
#include "ArtManifest.h"
#include "ArtSource.h"
#include "Skin.h"

#include <map>
#include <memory>
#include <string>

namespace rk
{
// Splits a catalogue identifier ("ampKnob2x_png", "logo_3x_png", "art_json") into its base
// name, scale (1 when none) and lower-cased extension. False when there is no "_" after the
// first character (nothing set) or the base comes out empty.
bool splitResourceName (const juce::String& identifier, juce::String& base, int& scale,
                        juce::String& extension);

// All the art of one catalogue: the "common" and "art" manifests as layers and one picture
// per base name. Building it decodes nothing.
class ArtStore
{
public:
    explicit ArtStore (const ArtSource& source);

    // Null when there is no picture of that name (case matters) or it has no variant.
    const ArtImage* find (const juce::String& baseName) const;
    // Drops every decoded image; returns the bytes released.
    juce::int64 releaseDecoded() const;
    // Starts decoding those pictures for that display scale on worker threads, so that an
    // editor's first paint finds them decoded or on their way (ArtImage::prefetch).
    void prefetch (const juce::StringArray& baseNames, float displayScale);
    Skin makeSkin() const;

    ArtManifest manifest;

private:
    std::map<std::string, std::unique_ptr<ArtImage>> images;
    // Made on the first prefetch; gone first, letting a running decode end.
    std::unique_ptr<juce::ThreadPool> decoders;

    JUCE_DECLARE_NON_COPYABLE (ArtStore)
};

// One store per catalogue for the whole process, shared by every editor through
// juce::SharedResourcePointer<ArtStoreCache> and freed with the last of them.
class ArtStoreCache
{
public:
    // The process's store for that catalogue, built on first request; never null.
    ArtStore* forSource (const ArtSource& source);

private:
    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;
};
} // namespace rk
