/*
 * Builds an art store from a compiled-in catalogue. Identifiers are split into base name, scale
 * and extension; JSON entries named "common" and "art" become manifest layers, and PNG entries are
 * grouped into one ArtImage per base name. Lookup, memory release and worker-thread prefetch all
 * go through that base-name map, and makeSkin hands the found pictures and a copy of the manifest
 * to a Skin. A process-wide cache, keyed on the catalogue's name list, builds each store once
 * under a lock.
 */
#include "ArtStore.h"

namespace rk
{
bool splitResourceName (const juce::String& identifier, juce::String& base, int& scale,
                        juce::String& extension)
{
    const int i = identifier.lastIndexOfChar ('_');
    // Rejects both a missing underscore (-1) and a leading one (0).
    if (i < 1)
        return false;

    extension = identifier.substring (i + 1).toLowerCase();
    auto stem = identifier.substring (0, i);
    scale = 1;

    auto isScaleDigit = [] (juce::juce_wchar c) { return c >= '1' && c <= '3'; };
    const int n = stem.length();
    // The "_Nx" form is tried first so its underscore is dropped too: "logo_3x" gives base "logo",
    // scale 3, and "ampKnob2x" gives "ampKnob", scale 2. A stem that is exactly "2x" fails both
    // tests and stays whole, giving base "2x" at scale 1.
    if (n >= 3 && stem[n - 3] == '_' && isScaleDigit (stem[n - 2]) && stem[n - 1] == 'x')
    {
        scale = (int) (stem[n - 2] - '0');
        stem = stem.dropLastCharacters (3);
    }
    else if (n > 2 && isScaleDigit (stem[n - 2]) && stem[n - 1] == 'x')
    {
        scale = (int) (stem[n - 2] - '0');
        stem = stem.dropLastCharacters (2);
    }

    base = stem;
    return base.isNotEmpty();
}

ArtStore::ArtStore (const ArtSource& source)
{
    if (source.names == nullptr || source.count <= 0 || source.getter == nullptr)
        return;

    juce::String base, extension;
    int scale = 1;

    // The loop order sets precedence: every "common" manifest is added before any "art" one, so
    // lookup, which reads newest first, lets art's keys override common's.
    for (auto* layer : { "common", "art" })
    {
        for (int i = 0; i < source.count; ++i)
        {
            const char* id = source.names[i];
            if (id == nullptr || ! splitResourceName (juce::String::fromUTF8 (id), base, scale, extension)
                || extension != "json" || base != layer)
                continue;
            int size = 0;
            if (const char* data = source.getter (id, size))
                manifest.addLayer (data, size);
        }
    }

    for (int i = 0; i < source.count; ++i)
    {
        const char* id = source.names[i];
        if (id == nullptr || ! splitResourceName (juce::String::fromUTF8 (id), base, scale, extension) || extension != "png")
            continue;
        int size = 0;
        const char* data = source.getter (id, size);
        if (data == nullptr || size <= 0)
            continue;
        // The map makes an empty slot the first time a base name appears; every scale of that base
        // lands in the same picture.
        auto& image = images[base.toStdString()];
        if (image == nullptr)
            image = std::make_unique<ArtImage>();
        image->addResource (scale, data, size);
    }
}

const ArtImage* ArtStore::find (const juce::String& baseName) const
{
    const auto it = images.find (baseName.toStdString());
    // A picture whose maxScale is still below 1 counts as absent.
    if (it == images.end() || it->second->maxScale < 1)
        return nullptr;
    return it->second.get();
}

juce::int64 ArtStore::releaseDecoded() const
{
    juce::int64 released = 0;
    for (auto& entry : images)
        released += entry.second->releaseDecoded();
    return released;
}

void ArtStore::prefetch (const juce::StringArray& baseNames, float displayScale)
{
    for (const auto& name : baseNames)
        if (auto* image = find (name))
        {
            // The two-thread pool is made only when at least one named picture exists.
            if (decoders == nullptr)
                decoders = std::make_unique<juce::ThreadPool> (2);
            image->prefetch (displayScale, *decoders);
        }
}

Skin ArtStore::makeSkin() const
{
    Skin skin;
    skin.knob = find ("knob");
    skin.toggle = find ("toggle");
    skin.button = find ("button");
    skin.lamp = find ("lamp");
    skin.bezel = find ("bezel");
    skin.glyphs = find ("glyphs");
    skin.panel = find ("panel");
    skin.lettering = find ("lettering");
    skin.selector = find ("selector");
    skin.manifest = manifest;
    skin.store = const_cast<ArtStore*> (this);
    return skin;
}

ArtStore* ArtStoreCache::forSource (const ArtSource& source)
{
    const juce::ScopedLock sl (lock);
    // Keyed on the address of the name list, so two ArtSource records sharing a list get one store
    // even with different getters. A default ArtSource has null names and maps to a single store
    // that stays empty.
    auto& store = stores[static_cast<const void*> (source.names)];
    if (store == nullptr)
        store = std::make_unique<ArtStore> (source);
    return store.get();
}
} // namespace rk
