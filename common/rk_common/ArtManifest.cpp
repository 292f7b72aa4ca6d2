/*
 * Answers layout questions from the stacked manifest layers. lookup splits a dotted path into
 * names and walks each layer, newest first, through nested JSON objects, returning the first
 * non-void value it reaches. The typed questions (rects, frame counts, glyph order, knob angles,
 * design size) all go through lookup and return their fallback when it yields void, so a newer
 * layer overrides only the keys it actually sets.
 */
#include "ArtManifest.h"

namespace rk
{
namespace
{
// Only the object's own properties are searched, by exact case-sensitive name. An array or any
// non-object value ends the walk, so "layout.a.b" where a is a number yields null.
const juce::var* member (const juce::var& value, const juce::String& name)
{
    auto* object = value.isArray() ? nullptr : value.getDynamicObject();
    if (object == nullptr)
        return nullptr;
    for (auto& property : object->getProperties())
        if (property.name.toString() == name)
            return &property.value;
    return nullptr;
}

juce::var layoutEntry (const ArtManifest& manifest, const juce::String& name)
{
    // The entry needs at least four elements (x, y, width, height). A shorter array or a non-array
    // counts as absent, e.g. [10, 20, 30] gives void and so the caller's fallback. Elements past
    // the fourth are ignored.
    auto value = manifest.lookup ("layout." + name);
    return value.isArray() && value.size() > 3 ? value : juce::var();
}
} // namespace

void ArtManifest::addLayer (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), size));
    // The framework counts arrays as objects too.
    if (parsed.getDynamicObject() != nullptr && ! parsed.isArray())
        layers.add (parsed);
}

juce::var ArtManifest::lookup (const juce::String& path) const
{
    // An empty path leaves names empty, so the loop below returns the newest layer's whole root
    // object; "a..b" splits into "a", "", "b".
    juce::StringArray names;
    if (path.isNotEmpty())
    {
        for (int start = 0;;)
        {
            const int dot = path.indexOfChar (start, '.');
            names.add (path.substring (start, dot < 0 ? path.length() : dot));
            if (dot < 0)
                break;
            start = dot + 1;
        }
    }

    for (int i = layers.size(); --i >= 0;)
    {
        const juce::var* value = &layers.getReference (i);
        for (auto& name : names)
            if ((value = member (*value, name)) == nullptr)
                break;
        // A JSON null parses to void, so it does not end the search and an older layer can still
        // answer.
        if (value != nullptr && ! value->isVoid())
            return *value;
    }
    return {};
}

juce::Rectangle<float> ArtManifest::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto value = layoutEntry (*this, name);
    if (value.isVoid())
        return fallback;
    return { (float) value[0], (float) value[1], (float) value[2], (float) value[3] };
}

bool ArtManifest::hasRect (const juce::String& name) const
{
    return ! layoutEntry (*this, name).isVoid();
}

int ArtManifest::frames (const juce::String& kind, int fallback) const
{
    const auto value = lookup ("frames." + kind);
    // Counts below 1 are raised to 1, so 0 or -3 both give 1.
    return value.isVoid() ? fallback : juce::jmax (1, (int) value);
}

juce::String ArtManifest::glyphOrder (const juce::String& fallback) const
{
    const auto value = lookup ("glyphs.order");
    return value.isVoid() ? fallback : value.toString();
}

juce::Range<float> ArtManifest::knobAngles (juce::Range<float> fallback) const
{
    const auto start = lookup ("knob.startDegrees");
    const auto end = lookup ("knob.endDegrees");
    if (start.isVoid() || end.isVoid())
        return fallback;
    constexpr float radiansPerDegree = 0.017453292f;
    const float a = (float) start * radiansPerDegree;
    const float b = (float) end * radiansPerDegree;
    // Degrees become radians, e.g. 225 gives about 3.927. An end before the start collapses the
    // range to an empty one at the start, e.g. start 30, end 10 gives [0.524, 0.524].
    return { a, juce::jmax (a, b) };
}

juce::Point<int> ArtManifest::designSize (juce::Point<int> fallback) const
{
    const auto width = lookup ("design.width");
    const auto height = lookup ("design.height");
    if (width.isVoid() || height.isVoid())
        return fallback;
    return { (int) width, (int) height };
}
} // namespace rk
