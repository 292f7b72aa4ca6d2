// The generated art catalogue RKArt: identifiers, order, lookup and file names.
#include <JuceHeader.h>
#include <RKArt.h>

#include <gtest/gtest.h>

#include "editor/FaceNames.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The lookup hash: h = 31 h + c over the identifier's bytes, c signed, unsigned 32-bit.
uint32_t identifierHash (const char* s)
{
    // Each byte is sign-extended before it is added, so bytes of 0x80 or above subtract. Overflow
    // wraps modulo 2^32. For example, "ab" gives 31*97 + 98 = 3105.
    uint32_t h = 0;
    for (; *s != 0; ++s)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *s;
    return h;
}

std::string identifierOf (std::string file)
{
    file.erase (std::remove (file.begin(), file.end(), '@'), file.end());
    std::replace (file.begin(), file.end(), '.', '_');
    return file;
}

// The page or part a picture's base name begins with.
juce::String partOf (const juce::String& base)
{
    // The first prefix that matches, in list order, wins. A base matching none gives an empty
    // string, which would show up as an extra "" key in the per-part counts.
    for (auto* p : { "stage", "amp", "pedals", "rack", "presets", "tab", "tuner", "ir", "logo" })
        if (base.startsWith (p))
            return p;
    return {};
}
} // namespace

// Checks that every identifier is the identifier form of its file name, that the last five files
// are the shared ones, and that the product's files before them are sorted and include art.json.
TEST (ArtTable, CatalogueOrderAndItsFixedNames)
{
    const int n = RKArt::namedResourceListSize;
    ASSERT_GT (n, 5);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (std::string (RKArt::namedResourceList[i]), identifierOf (RKArt::originalFilenames[i]))
            << RKArt::originalFilenames[i];

    // The product's files byte-wise sorted, then the maker's five.
    const std::vector<std::string> common { "charset.json", "common.json", "logo@1x.png", "logo@2x.png", "logo@3x.png" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (std::string (RKArt::originalFilenames[n - 5 + i]), common[(size_t) i]);
    // A strict less-than between neighbours also rules out duplicate file names.
    for (int i = 1; i < n - 5; ++i)
        EXPECT_LT (std::string (RKArt::originalFilenames[i - 1]), std::string (RKArt::originalFilenames[i]));
    EXPECT_NE (std::find_if (RKArt::originalFilenames, RKArt::originalFilenames + n - 5,
                             [] (const char* f) { return std::string (f) == "art.json"; }),
               RKArt::originalFilenames + n - 5);
}

TEST (ArtTable, PicturesAreThoseTheEditorDraws)
{
    // Base name -> scales held, from the identifiers alone.
    std::map<juce::String, std::set<int>> pictures;
    std::set<juce::String> manifests;
    for (int i = 0; i < RKArt::namedResourceListSize; ++i)
    {
        const juce::String id (RKArt::namedResourceList[i]);
        // "art_json" files as the manifest "art". For "ampKnob2x_png", dropping six characters
        // gives "ampKnob", and the character six from the end gives scale 2.
        if (id.endsWith ("_json"))
            manifests.insert (id.dropLastCharacters (5));
        else if (id.endsWith ("x_png") && id.length() > 7)
            pictures[id.dropLastCharacters (6)].insert (id[id.length() - 6] - '0');
        else
            ADD_FAILURE() << id << " is neither a picture nor a manifest";
    }
    EXPECT_EQ (manifests, (std::set<juce::String> { "art", "common", "charset" }));

    // Boards drawn per cabinet ("stageBoardOrder" + order + cab) are optional: without them the
    // Stage draws the board alone. A full set is one per order 1..5 for four cabinets, which
    // makes 98 Stage pictures, 214 in all and 450 resources; this catalogue may leave them out.
    int cabBoards = 0;
    for (auto& [base, scales] : pictures)
        for (int k = 1; k <= 5; ++k)
            for (auto* cab : { "Direct", "1x12", "2x12", "4x12", "Torn" })
                cabBoards += base == "stageBoardOrder" + juce::String (k) + cab ? 1 : 0;
    EXPECT_TRUE (cabBoards == 0 || cabBoards == 20) << cabBoards;
    // The counts tie together. With no optional boards there are 194 bases: 175 of them at two
    // scales and 19 at three give 350 + 57 = 407 pictures, and the 3 manifests bring the total to
    // 410 resources. Each optional board adds one base and two resources.
    EXPECT_EQ ((int) pictures.size(), 194 + cabBoards);
    EXPECT_EQ (RKArt::namedResourceListSize, 410 + 2 * cabBoards);

    std::map<juce::String, int> perPart;
    int threeScales = 0;
    for (auto& [base, scales] : pictures)
    {
        ++perPart[partOf (base)];
        const bool three = base.startsWith ("presets") || base.startsWith ("tunerIcon") || base.startsWith ("logo");
        threeScales += three ? 1 : 0;
        EXPECT_EQ (scales, three ? (std::set<int> { 1, 2, 3 }) : (std::set<int> { 1, 2 })) << base;
    }
    EXPECT_EQ (threeScales, 19);
    // The parts add up to the base total: 78 + 39 + 24 + 22 + 17 + 8 + 4 + 1 + 1 = 194.
    EXPECT_EQ (perPart, (std::map<juce::String, int> { { "stage", 78 + cabBoards }, { "amp", 39 }, { "pedals", 24 }, { "rack", 22 },
                                                         { "presets", 17 }, { "tab", 8 }, { "tuner", 4 }, { "ir", 1 },
                                                         { "logo", 1 } }));

    // Every picture the editor must have is there, and every one there is a picture it asks for.
    std::set<juce::String> asked;
    juce::StringArray missing;
    // Only required picture names must be present, but any picture name, required or not, counts
    // as asked for in the check below.
    for (auto& n : mk::face::allNames())
    {
        if ((n.kind & mk::face::Name::picture) == 0)
            continue;
        asked.insert (n.name);
        if (n.required && pictures.count (n.name) == 0)
            missing.add (n.name);
    }
    EXPECT_TRUE (missing.isEmpty()) << "missing: " << missing.joinIntoString (", ");
    juce::StringArray unasked;
    for (auto& [base, scales] : pictures)
        if (asked.count (base) == 0)
            unasked.add (base);
    EXPECT_TRUE (unasked.isEmpty()) << "never asked for: " << unasked.joinIntoString (", ");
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
    // The lookup takes the identifier form only; an unknown scale or the file-name form itself
    // yields nullptr.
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
        // A repeated hash fails the test even if lookup still works.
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
        // Starting from 123 shows that a failed lookup writes 0 into size, instead of just leaving
        // it alone.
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
    // The design size is 1152x768, the page size that ArtSheets composes at 1x.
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
