// The generated art catalogue RKArt: identifiers, order, lookup and file names.
#include <JuceHeader.h>
#include <RKArt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
const juce::File sourceRoot { MARLOCK_SOURCE_DIR };

// The lookup hash: h = 31 h + c over the identifier's bytes, c signed, unsigned 32-bit.
uint32_t identifierHash (const char* s)
{
    uint32_t h = 0;
    for (; *s != 0; ++s)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *s;
    return h;
}

bool hasThreeX (const std::string& base)
{
    for (auto* p : { "presets", "tunerIcon", "logo" })
        if (base.rfind (p, 0) == 0)
            return true;
    return false;
}

// The files one art folder contributes, sorted byte-wise by name.
std::vector<std::string> folderFiles (const juce::File& folder, bool product)
{
    std::vector<std::string> names;
    for (auto& svg : folder.getChildFile ("svg").findChildFiles (juce::File::findFiles, false, "*.svg"))
    {
        const auto base = svg.getFileNameWithoutExtension().toStdString();
        if (base.find ('@') != std::string::npos)
            continue;
        for (int scale = 1; scale <= (hasThreeX (base) ? 3 : 2); ++scale)
            names.push_back (base + "@" + std::to_string (scale) + "x.png");
    }
    if (product)
        names.push_back ("art.json");
    else
        for (auto& json : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
            names.push_back (json.getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

std::string identifierOf (std::string file)
{
    file.erase (std::remove (file.begin(), file.end(), '@'), file.end());
    std::replace (file.begin(), file.end(), '.', '_');
    return file;
}
} // namespace

TEST (ArtTable, IdentifiersFollowTheFilesInCatalogueOrder)
{
    auto expected = folderFiles (sourceRoot.getChildFile ("plugins/Marlock/art"), true);
    const auto common = folderFiles (sourceRoot.getChildFile ("common/art"), false);
    expected.insert (expected.end(), common.begin(), common.end());

    ASSERT_EQ (RKArt::namedResourceListSize, (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i]);
        EXPECT_EQ (std::string (RKArt::originalFilenames[i]), expected[i]);
        EXPECT_EQ (std::string (RKArt::namedResourceList[i]), identifierOf (expected[i]));
    }
}

TEST (ArtTable, IdentifierFormsOfThePictureNames)
{
    EXPECT_EQ (identifierOf ("ampKnob@2x.png"), "ampKnob2x_png");
    EXPECT_EQ (identifierOf ("ampCab1x12@1x.png"), "ampCab1x121x_png");
    EXPECT_EQ (identifierOf ("logo@3x.png"), "logo3x_png");

    // Names the catalogue itself holds, as the editor asks for them.
    for (auto* id : { "art_json", "stagePlate1x_png", "stagePlate2x_png", "ampCab1x121x_png", "ampKnob2x_png" })
    {
        int size = -1;
        EXPECT_NE (RKArt::getNamedResource (id, size), nullptr) << id;
        EXPECT_GT (size, 0) << id;
    }
    EXPECT_STREQ (RKArt::getNamedResourceOriginalFilename ("ampKnob2x_png"), "ampKnob@2x.png");
    EXPECT_STREQ (RKArt::getNamedResourceOriginalFilename ("art_json"), "art.json");
    EXPECT_EQ (RKArt::getNamedResourceOriginalFilename ("ampKnob4x_png"), nullptr);
    EXPECT_EQ (RKArt::getNamedResourceOriginalFilename ("ampKnob@2x.png"), nullptr);
}

TEST (ArtTable, LookupGivesEveryResourceAndNothingElse)
{
    std::set<uint32_t> hashes;
    for (int i = 0; i < RKArt::namedResourceListSize; ++i)
    {
        const char* id = RKArt::namedResourceList[i];
        SCOPED_TRACE (id);
        EXPECT_TRUE (hashes.insert (identifierHash (id)).second) << "hash shared with another identifier";
        int size = 0;
        const char* data = RKArt::getNamedResource (id, size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 8);
        if (juce::String (id).endsWith ("_png"))
            EXPECT_EQ (std::string (data + 1, 3), "PNG");
        else
            EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (data, size)).isObject());
    }

    for (const char* bad : { (const char*) nullptr, "", "noSuchPicture1x_png", "art.json", "ART_JSON" })
    {
        int size = 123;
        EXPECT_EQ (RKArt::getNamedResource (bad, size), nullptr) << (bad != nullptr ? bad : "null");
        EXPECT_EQ (size, 0);
    }
}

TEST (ArtTable, LayoutIsOneObjectOfFourNumberPlaces)
{
    int size = 0;
    const char* data = RKArt::getNamedResource ("art_json", size);
    ASSERT_NE (data, nullptr);
    const auto doc = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ ((int) doc["design"]["width"], 1152);
    EXPECT_EQ ((int) doc["design"]["height"], 768);
    auto* layout = doc["layout"].getDynamicObject();
    ASSERT_NE (layout, nullptr);
    for (auto& p : layout->getProperties())
    {
        ASSERT_TRUE (p.value.isArray()) << p.name.toString();
        EXPECT_EQ (p.value.size(), 4) << p.name.toString();
    }
}
