// Identifier splitting, building a store from a catalogue, the process-wide cache and skins.
#include "ArtStore.h"
#include "JuceTestEnvironment.h"
#include "TestCatalogue.h"

#include <gtest/gtest.h>

using kit_test::TestCatalogue;
using kit_test::solid;

// Keeping the returned pointer in a static makes the JUCE environment register during static
// initialisation, before any test here runs.
static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

TEST (SplitResourceName, SplitsBaseScaleAndExtension)
{
    struct Case
    {
        const char* id;
        bool ok;
        const char* base;
        int scale;
        const char* ext;
    };
    // The rule these cases show: the text after the last "_" is the lower-cased extension. The
    // stem ends in a scale only when its last two characters are a digit from 1 to 3 and a
    // lower-case "x", with one optional "_" before them, and the stem is longer than two
    // characters. Otherwise the scale is 1 and the stem stays whole.
    const Case cases[] = {
        { "ampCab1x121x_png", true, "ampCab1x12", 1, "png" }, // only the last digit and "x" count
        { "ampCab1x122x_png", true, "ampCab1x12", 2, "png" },
        { "logo3x_png", true, "logo", 3, "png" },
        { "art_json", true, "art", 1, "json" },
        { "stageCab_2x_png", true, "stageCab", 2, "png" }, // the underscore form of the scale
        { "knob4x_png", true, "knob4x", 1, "png" },        // 4x is no scale
        { "2x_png", true, "2x", 1, "png" },                // a two-character stem stays whole
        { "tab0x_png", true, "tab0x", 1, "png" },
        { "knob2X_png", true, "knob2X", 1, "png" },        // the "x" is lower case
        { "lamp_PNG", true, "lamp", 1, "png" },            // the extension is lower-cased
        { "a_b_c", true, "a_b", 1, "c" },                  // the last "_" splits
    };
    for (auto& c : cases)
    {
        juce::String base, ext;
        int scale = 0;
        EXPECT_EQ (rk::splitResourceName (c.id, base, scale, ext), c.ok) << c.id;
        EXPECT_EQ (base, juce::String (c.base)) << c.id;
        EXPECT_EQ (scale, c.scale) << c.id;
        EXPECT_EQ (ext, juce::String (c.ext)) << c.id;
    }
}

TEST (SplitResourceName, RefusesIdentifiersWithoutBase)
{
    // A stem that is only "_2x" leaves an empty base: false, but everything is set.
    juce::String base = "keep", ext = "keep";
    int scale = 7;
    EXPECT_FALSE (rk::splitResourceName ("_2x_png", base, scale, ext));
    EXPECT_EQ (base, "");
    EXPECT_EQ (scale, 2);
    EXPECT_EQ (ext, "png");

    // No "_" after the first character: nothing is touched.
    for (auto* id : { "logo", "_png", "" })
    {
        // All three outputs are reset before each id, so a write by the previous call cannot go
        // unnoticed.
        base = "keep", ext = "keep", scale = 7;
        EXPECT_FALSE (rk::splitResourceName (id, base, scale, ext)) << id;
        EXPECT_EQ (base, "keep");
        EXPECT_EQ (ext, "keep");
        EXPECT_EQ (scale, 7);
    }
}

namespace
{
TestCatalogue& logoCatalogue (TestCatalogue& c)
{
    // Gives one picture at three scales, 4, 8 and 12 pixels square, so the store should report
    // maxScale 3 with a variant in each slot.
    return c.text ("common_json", kit_test::commonManifestText())
        .text ("art_json", R"({"layout": {"logo": [1102, 718, 44, 44]}})")
        .text ("charset_json", R"({"pieces": []})")
        .png ("logo1x_png", solid (4, 4, juce::Colours::red))
        .png ("logo2x_png", solid (8, 8, juce::Colours::green))
        .png ("logo3x_png", solid (12, 12, juce::Colours::blue));
}
} // namespace

TEST (ArtStore, BuildsPicturesAndManifestWithoutDecoding)
{
    TestCatalogue c;
    logoCatalogue (c)
        .png ("plain_png", solid (3, 3, juce::Colours::white)) // no scale: the 1x variant
        .missing ("gone2x_png")                                // lookup gives nothing
        .png ("twice2x_png", solid (2, 2, juce::Colours::red))
        .png ("twice_2x_png", solid (2, 2, juce::Colours::blue)) // same base and scale: later wins
        .add ("readme_txt", juce::MemoryBlock ("x", 1))
        .add ("noscale", juce::MemoryBlock ("x", 1));
    // Building only records each entry's bytes under its base name and scale; pixels are decoded
    // later, when a picture is drawn.
    rk::ArtStore store (c.source());

    auto* logo = store.find ("logo");
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->maxScale, 3);
    for (int s = 1; s <= 3; ++s)
    {
        EXPECT_NE (logo->variants[(size_t) s - 1].data, nullptr);
        EXPECT_FALSE (logo->variants[(size_t) s - 1].decoded.isValid()) << "decoded while building";
    }
    // Lookup by base name is case-sensitive.
    EXPECT_EQ (store.find ("Logo"), nullptr);
    // None of the standard slot names is in this catalogue, so each lookup finds nothing.
    for (auto* name : { "knob", "toggle", "button", "lamp", "bezel", "glyphs", "panel", "lettering", "selector" })
        EXPECT_EQ (store.find (name), nullptr) << name;

    auto* plain = store.find ("plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->maxScale, 1);
    EXPECT_EQ (store.find ("gone"), nullptr);

    auto* twice = store.find ("twice");
    ASSERT_NE (twice, nullptr);
    // "twice2x_png" and "twice_2x_png" both split to base "twice" at scale 2, and the entry listed
    // later replaces the earlier one.
    EXPECT_EQ (twice->variants[1].data, c.bytesOf ("twice_2x_png"));

    // Two layers, "art" the newer; "charset" is never looked up.
    EXPECT_EQ (store.manifest.layers.size(), 2);
    EXPECT_EQ (store.manifest.rect ("logo", {}), juce::Rectangle<float> (1102, 718, 44, 44));
    EXPECT_EQ (store.manifest.frames ("toggle", 0), 2);
    // Building fetches only the two known manifests and the picture entries; "charset_json" and
    // "readme_txt" are never read.
    EXPECT_EQ (c.calls ("charset_json"), 0);
    EXPECT_EQ (c.calls ("readme_txt"), 0);
}

TEST (ArtStore, EmptyOrPartialCataloguesGiveFewerLayers)
{
    // A default source with no identifiers builds an empty store: no pictures, no layers and
    // nothing to release.
    rk::ArtStore empty (rk::ArtSource {});
    EXPECT_EQ (empty.find ("logo"), nullptr);
    EXPECT_EQ (empty.manifest.layers.size(), 0);
    EXPECT_EQ (empty.releaseDecoded(), 0);

    TestCatalogue c;
    c.text ("common_json", kit_test::commonManifestText());
    rk::ArtStore commonOnly (c.source());
    EXPECT_EQ (commonOnly.manifest.layers.size(), 1);

    // Manifests are matched by exact base name, and "art" stays newer whatever the order.
    TestCatalogue d;
    d.text ("art_json", R"({"frames": {"toggle": 5}})")
        .text ("Common_json", R"({"frames": {"toggle": 9}})")
        .text ("common_json", R"({"frames": {"toggle": 2, "lamp": 3}})");
    rk::ArtStore store (d.source());
    // "Common_json" differs in case from "common_json" and is skipped, so the two layers are
    // common (toggle 2, lamp 3) and art (toggle 5), with art answering first.
    EXPECT_EQ (store.manifest.layers.size(), 2);
    EXPECT_EQ (store.manifest.frames ("toggle", 0), 5);
    EXPECT_EQ (store.manifest.frames ("lamp", 0), 3);
}

TEST (ArtStore, BadInputNeverBreaksTheStore)
{
    // A manifest that does not parse, a top-level array and bytes that are not a PNG.
    static const char notPng[] = "\x89PNG\r\n\x1a\n garbage";
    const auto whole = kit_test::pngBytes (solid (40, 40, juce::Colours::red));
    // Half the bytes of a real 40 x 40 PNG, so decoding starts and then runs out of data.
    const juce::MemoryBlock cutPng (whole.getData(), whole.getSize() / 2); // a PNG cut short
    TestCatalogue c;
    c.text ("common_json", R"({"frames": {"toggle": 2)")
        .text ("art_json", R"([{"frames": {"toggle": 4}}])")
        .add ("broken1x_png", juce::MemoryBlock (notPng, sizeof (notPng) - 1))
        .add ("cut1x_png", cutPng)
        .png ("fine1x_png", solid (6, 6, juce::Colours::red));
    rk::ArtStore store (c.source());
    // Neither manifest adds a layer, because one does not parse and the other is an array, so
    // frames falls back to 7.
    EXPECT_EQ (store.manifest.layers.size(), 0);
    EXPECT_EQ (store.manifest.frames ("toggle", 7), 7);

    auto* broken = store.find ("broken");
    ASSERT_NE (broken, nullptr); // found, but draws nothing
    juce::Image canvas (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (canvas);
    // draw returns false when the bytes do not decode, and it paints nothing.
    EXPECT_FALSE (broken->draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    ASSERT_NE (store.find ("cut"), nullptr);
    EXPECT_FALSE (store.find ("cut")->drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 1));
    EXPECT_TRUE (store.find ("fine")->draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    // Only "fine" decoded into pixels. releaseDecoded reports the bytes it frees: 6 x 6 pixels at
    // 4 bytes each is 144, and the pictures that failed to decode add nothing.
    EXPECT_EQ (store.releaseDecoded(), 6 * 6 * 4);
}

TEST (ArtStoreCache, OneStorePerCatalogueWhileHeld)
{
    TestCatalogue c, other;
    logoCatalogue (c);
    logoCatalogue (other);
    const auto source = c.source();

    rk::ArtStore* first = nullptr;
    {
        // Two SharedResourcePointers in one scope share a single cache object, which lives while
        // at least one holder exists.
        juce::SharedResourcePointer<rk::ArtStoreCache> a, b;
        first = a->forSource (source);
        const int callsAfterBuild = c.totalCalls();
        EXPECT_GT (callsAfterBuild, 0);
        EXPECT_EQ (b->forSource (source), first);
        // Same identifier list, other count and lookup: still the same store.
        EXPECT_EQ (b->forSource ({ source.names, 1, nullptr }), first);
        EXPECT_EQ (c.totalCalls(), callsAfterBuild) << "the second holder rebuilt the store";

        auto* second = b->forSource (other.source());
        EXPECT_NE (second, first);
        // An empty source still gets a store of its own, and asking again returns that same store.
        auto* empty = a->forSource ({});
        EXPECT_NE (empty, nullptr);
        EXPECT_EQ (empty->find ("logo"), nullptr);
        EXPECT_EQ (a->forSource ({}), empty);
    }
    // The last holder let go: the next one builds again.
    const int before = c.totalCalls();
    juce::SharedResourcePointer<rk::ArtStoreCache> again;
    auto* rebuilt = again->forSource (source);
    EXPECT_GT (c.totalCalls(), before);
    EXPECT_NE (rebuilt->find ("logo"), nullptr);
}

TEST (Skin, SlotsManifestAndPictures)
{
    TestCatalogue c;
    logoCatalogue (c);
    rk::ArtStore store (c.source());
    // makeSkin fills each slot with the store's picture of that standard name, or null where the
    // catalogue lacks one; the logo catalogue has none.
    const auto skin = store.makeSkin();
    for (auto* slot : { skin.knob, skin.toggle, skin.button, skin.lamp, skin.bezel, skin.glyphs,
                        skin.panel, skin.lettering, skin.selector })
        EXPECT_EQ (slot, nullptr);
    EXPECT_EQ (skin.store, &store);
    EXPECT_EQ (skin.uiScale, 1.0f);
    // art() looks up any base name through the store, not only the slot names.
    EXPECT_EQ (skin.art ("logo"), store.find ("logo"));
    EXPECT_EQ (skin.art ("knob"), nullptr);
    // The skin's manifest gives the same answers as the store's.
    EXPECT_EQ (skin.manifest.rect ("logo", {}), store.manifest.rect ("logo", {}));
    EXPECT_EQ (skin.manifest.glyphOrder ({}), store.manifest.glyphOrder ({}));

    // Each standard name fills its own slot.
    TestCatalogue d;
    const char* names[] = { "knob", "toggle", "button", "lamp", "bezel", "glyphs", "panel", "lettering", "selector" };
    for (auto* n : names)
        d.png (std::string (n) + "1x_png", solid (2, 2, juce::Colours::red));
    rk::ArtStore full (d.source());
    const auto fullSkin = full.makeSkin();
    const rk::ArtImage* slots[] = { fullSkin.knob, fullSkin.toggle, fullSkin.button, fullSkin.lamp, fullSkin.bezel,
                                    fullSkin.glyphs, fullSkin.panel, fullSkin.lettering, fullSkin.selector };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (slots[i], full.find (names[i])) << names[i];

    // A default skin has no store, so art returns null for every name.
    const rk::Skin loose;
    EXPECT_EQ (loose.art ("logo"), nullptr);
}

TEST (Skin, PixelScaleIsPhysicalScaleTimesUiScale)
{
    rk::Skin skin;
    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (canvas);
        // With no transform on the graphics the physical scale is 1, so pixelScale equals uiScale.
        EXPECT_FLOAT_EQ (skin.pixelScale (g), 1.0f);
        skin.uiScale = 1.5f;
        EXPECT_FLOAT_EQ (skin.pixelScale (g), 1.5f);
    }
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (2.0f)); // a display of scale 2
        skin.uiScale = 1.0f;
        EXPECT_FLOAT_EQ (skin.pixelScale (g), 2.0f);
        skin.uiScale = 1.5f;
        // The transform's 2 times the uiScale of 1.5 gives 3.
        EXPECT_FLOAT_EQ (skin.pixelScale (g), 3.0f);
    }
}
