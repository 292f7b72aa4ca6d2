// Every name of the face's name list against the catalogue: pictures and places exist, each 1x
// picture is the size of the places it is drawn into, and 2x and 3x are multiples of 1x.
#include <JuceHeader.h>
#include <RKArt.h>

#include "PngSize.h"
#include "editor/FaceNames.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Records each picture's pixel size from its PNG header without decoding it. An entry is kept only
// when the scale digit is from 1 to 3 and the header reads.
struct Catalogue
{
    std::map<juce::String, std::map<int, juce::Point<int>>> pictures;   // base -> scale -> size
    juce::var layout;

    Catalogue()
    {
        for (int i = 0; i < RKArt::namedResourceListSize; ++i)
        {
            const juce::String id (RKArt::namedResourceList[i]);
            if (! id.endsWith ("x_png"))
                continue;
            const auto stem = id.dropLastCharacters (5);
            const int scale = stem.getLastCharacter() - '0';
            int size = 0, w = 0, h = 0;
            const char* data = RKArt::getNamedResource (id.toRawUTF8(), size);
            if (scale >= 1 && scale <= 3 && pngSize (data, size, w, h))
                pictures[stem.dropLastCharacters (1)][scale] = { w, h };
        }
        int size = 0;
        if (const char* data = RKArt::getNamedResource ("art_json", size))
            layout = juce::JSON::parse (juce::String::fromUTF8 (data, size))["layout"];
    }

    bool hasPlace (const juce::String& name) const { return layout[juce::Identifier (name)].isArray(); }
    // Reads four numbers with no checks of its own, so callers confirm hasPlace first.
    juce::Rectangle<float> place (const juce::String& name) const
    {
        const auto& v = layout[juce::Identifier (name)];
        return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
    }
    // A picture without a 1x image counts as absent, since the size checks measure everything
    // against 1x.
    const std::map<int, juce::Point<int>>* picture (const juce::String& name) const
    {
        auto it = pictures.find (name);
        return it == pictures.end() || it->second.count (1) == 0 ? nullptr : &it->second;
    }
};

const Catalogue& catalogue()
{
    // Built once, on the first call, and shared by every test in this file.
    static const Catalogue c;
    return c;
}

// Problems gathered per page prefix, reported together.
struct Report
{
    std::map<juce::String, juce::StringArray> byPrefix;
    // Groups problems under the name's page prefix, or "(no prefix)" when there is none. The
    // std::map prints the groups in prefix order.
    void add (const juce::String& name, const juce::String& what)
    {
        auto prefix = mk::face::pagePrefix (name);
        byPrefix[prefix.isEmpty() ? "(no prefix)" : prefix].add (name + what);
    }
    juce::String text() const
    {
        juce::String s;
        for (auto& [prefix, lines] : byPrefix)
            s << prefix << " (" << lines.size() << "):\n    " << lines.joinIntoString ("\n    ") << "\n";
        return s;
    }
    bool empty() const { return byPrefix.empty(); }
};
} // namespace

TEST (FaceNames, EveryNameHasItsPictureAndPlace)
{
    const auto& c = catalogue();
    ASSERT_TRUE (c.layout.isObject());
    Report missing;
    for (auto& n : mk::face::allNames())
    {
        if (! n.required)
            continue;
        // Only checks a picture or a place when the name's kind bits ask for it, and it reports
        // which of the two is missing.
        const bool noPicture = (n.kind & mk::face::Name::picture) != 0 && c.picture (n.name) == nullptr;
        const bool noPlace = (n.kind & mk::face::Name::place) != 0 && ! c.hasPlace (n.name);
        if (noPicture || noPlace)
            missing.add (n.name, noPicture && noPlace ? " (picture and place)" : noPicture ? " (picture)" : " (place)");
    }
    EXPECT_TRUE (missing.empty()) << "Missing from the art catalogue, by page:\n" << missing.text();
}

TEST (FaceNames, PicturesAreTheSizeOfTheirPlaces)
{
    const auto& c = catalogue();
    Report wrong;
    for (auto& n : mk::face::allNames())
    {
        auto* p = c.picture (n.name);
        if (p == nullptr || (n.kind & mk::face::Name::picture) == 0)
            continue;
        const auto one = p->at (1);
        // Checks the 1x size against every place the name is drawn at, plus the name's own place
        // when it is a place too. Places missing from the layout are skipped, and each dimension
        // may be off by up to 1 pixel.
        auto places = n.drawnAt;
        if ((n.kind & mk::face::Name::place) != 0)
            places.insert (0, n.name);
        for (auto& at : places)
        {
            if (! c.hasPlace (at))
                continue;
            const auto r = c.place (at);
            if (std::abs ((float) one.x - r.getWidth()) > 1.0f || std::abs ((float) one.y - r.getHeight()) > 1.0f)
                wrong.add (n.name, " is " + juce::String (one.x) + " x " + juce::String (one.y) + " at 1x, place " + at
                                       + " is " + juce::String (r.getWidth()) + " x " + juce::String (r.getHeight()));
        }
        if (! n.exactMultiples)
            continue;
        for (auto& [scale, size] : *p)
            if (std::abs (size.x - scale * one.x) > scale - 1 || std::abs (size.y - scale * one.y) > scale - 1)
                wrong.add (n.name, " at " + juce::String (scale) + "x is " + juce::String (size.x) + " x "
                                       + juce::String (size.y) + ", not " + juce::String (scale) + " times 1x");
    }
    EXPECT_TRUE (wrong.empty()) << "Pictures whose size does not fit, by page:\n" << wrong.text();
}

TEST (FaceNames, BuiltNamesFollowTheScheme)
{
    using namespace mk::face;
    EXPECT_EQ (cabName (5, 0), "1x12");
    EXPECT_EQ (cabName (5, 5), "4x12");
    EXPECT_EQ (cabName (9, 0), "Torn");
    EXPECT_EQ (cabName (-1, 2), "Direct");
    EXPECT_EQ (micLayer ("stage", "2x12", 2), "stageMicRibbon2x12");
    EXPECT_EQ (micLayer ("amp", "2x12", 1), "ampMicCondenser");
    EXPECT_EQ (micBase ("amp", "Torn", "Dynamic"), "ampMicCapTorn");
    EXPECT_EQ (ampCone ("4x12", 3), "ampCone4x12_3");
    EXPECT_EQ (keyDown ("ampCab", 5), "ampCab5Down");
    EXPECT_EQ (stageCableLine ("1x12", 4), "stageMicCable1x12Line4");
    EXPECT_EQ (nibbetLayer (3), "stageNibbetTornF3");
    EXPECT_EQ (nibbetLayer (0), "");
    EXPECT_EQ (tabName (2, true), "tabAmpDown");
    EXPECT_EQ (pagePrefix ("knobClean"), "knob");
    EXPECT_EQ (pagePrefix ("ampKnob"), "amp");
    EXPECT_EQ (pagePrefix ("logo"), "logo");
}
