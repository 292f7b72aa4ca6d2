#pragma once
// The product's editor on a fresh processor, over the real art catalogue or a copy of it
// with some pictures taken out.
#include "KitTestEditor.h"
#include "KitTestSupport.h"
#include "editor/MarlockEditor.h"
#include "RKArt.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editor_test
{
using kit_test::GestureCount;
using kit_test::makeProcessor;
using kit_test::pump;
using kit_test::Window;

// The product's catalogue less every picture of the given base names. The identifier list
// lives as long as the object; each list is an art store of its own.
class CatalogueWithout
{
public:
    explicit CatalogueWithout (const juce::StringArray& missing)
    {
        for (int i = 0; i < RKArt::namedResourceListSize; ++i)
        {
            juce::String base, extension;
            int scale = 1;
            const char* id = RKArt::namedResourceList[i];
            if (rk::splitResourceName (id, base, scale, extension) && missing.contains (base))
                continue;
            names.push_back (id);
        }
    }
    rk::ArtSource source() const { return { names.data(), (int) names.size(), RKArt::getNamedResource }; }
    std::vector<const char*> names;
};

// Every descendant of c whose title is `title`.
inline juce::Array<juce::Component*> withTitle (juce::Component& c, const juce::String& title)
{
    juce::Array<juce::Component*> found;
    for (auto* child : c.getChildren())
    {
        if (child->getTitle() == title)
            found.add (child);
        found.addArray (withTitle (*child, title));
    }
    return found;
}

inline juce::File shotFolder()
{
    const auto build = juce::SystemStats::getEnvironmentVariable ("MARLOCK_BUILD_DIR", {});
    auto folder = (build.isNotEmpty() ? juce::File (build) : juce::File::getCurrentWorkingDirectory()).getChildFile ("screenshots");
    folder.createDirectory();
    return folder;
}
} // namespace editor_test
