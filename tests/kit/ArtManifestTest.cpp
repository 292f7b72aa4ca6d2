// Layered manifest lookups: newest layer first, fall-through on null and wrong types,
// the entry shapes and the questions' fallbacks.
#include "ArtManifest.h"
#include "TestCatalogue.h"

#include <gtest/gtest.h>

namespace
{
// Passes the string's bytes with an explicit length, so a test can hand in text that holds a zero
// byte; the size is narrowed to int for addLayer.
void addText (rk::ArtManifest& m, const std::string& text) { m.addLayer (text.data(), (int) text.size()); }

// Adds the kit's common manifest first and the given text second, which makes the given text the
// newer layer that every lookup consults first.
rk::ArtManifest commonAndArt (const std::string& art)
{
    rk::ArtManifest m;
    addText (m, kit_test::commonManifestText());
    addText (m, art);
    return m;
}
} // namespace

TEST (ArtManifest, CommonManifestAnswersTheKitsQuestions)
{
    rk::ArtManifest m;
    addText (m, kit_test::commonManifestText());
    ASSERT_EQ (m.layers.size(), 1);
    EXPECT_EQ (m.frames ("toggle", 0), 2);
    EXPECT_EQ (m.frames ("button", 0), 2);
    EXPECT_EQ (m.frames ("lamp", 0), 3);
    EXPECT_EQ (m.frames ("selector", 0), 3);
    EXPECT_EQ (m.glyphOrder ({}), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const auto angles = m.knobAngles ({});
    // -2.6179938 and 2.6179938 are minus and plus 150 degrees in radians, so the common manifest's
    // knob sweep is 300 degrees centred on zero.
    EXPECT_NEAR (angles.getStart(), -2.6179938f, 1e-6f);
    EXPECT_NEAR (angles.getEnd(), 2.6179938f, 1e-6f);
    // A key starting with an underscore is an ordinary key, and lookup returns its array as it
    // stands.
    EXPECT_TRUE (m.lookup ("_comment").isArray());
    EXPECT_EQ (m.lookup ("_comment").size(), 5);
    // The fallback 7 x 8 comes back unchanged, so the common layer gives no design size.
    EXPECT_EQ (m.designSize ({ 7, 8 }), juce::Point<int> (7, 8));
}

TEST (ArtManifest, NewerLayerWinsAndFallsThroughOnNullAndWrongTypes)
{
    const auto m = commonAndArt (R"({
        "design": {"width": 1152, "height": 768},
        "frames": {"button": 4, "lamp": null},
        "glyphs": [1, 2, 3],
        "knob": 12,
        "layout": {"logo": [1102, 718, 44, 44]}
    })");
    EXPECT_EQ (m.frames ("button", 0), 4);  // both answer: the newer one
    EXPECT_EQ (m.frames ("toggle", 0), 2);  // only the older one
    EXPECT_EQ (m.frames ("lamp", 0), 3);    // null in the newer: the older one
    // In the newer layer "glyphs" is an array, so the path into it finds nothing there and the
    // common layer's order is used; the "x" fallback is never reached.
    EXPECT_EQ (m.glyphOrder ("x"), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"); // an array on the way
    EXPECT_NEAR (m.knobAngles ({}).getStart(), -2.6179938f, 1e-6f);              // a number on the way
    EXPECT_EQ (m.designSize ({}), juce::Point<int> (1152, 768));
    EXPECT_EQ (m.rect ("logo", {}), juce::Rectangle<float> (1102, 718, 44, 44));
    EXPECT_EQ (m.lookup ("layout.logo.0").isVoid(), true); // arrays have no members
    EXPECT_TRUE (m.lookup ("").hasProperty ("layout"));    // the empty path: the newest layer whole
    // An empty segment between two dots matches no key, so the path finds nothing.
    EXPECT_TRUE (m.lookup ("frames..button").isVoid());
    EXPECT_TRUE (m.lookup ("Frames.button").isVoid());     // case matters
}

TEST (ArtManifest, LayoutEntryShapes)
{
    const auto m = commonAndArt (R"({"layout": {
        "three": [1, 2, 3],
        "five": [1, 2, 3, 4, 5],
        "flipped": [0, 368, -368, 0],
        "point": [10, 20, 0, 0],
        "decimals": [12.5, 0.25, 175.85, 3.1416],
        "text": ["12", "7", "30", "40"],
        "object": {"x": 1},
        "number": 4
    }})");
    // The fallback uses four equal values that no case lists, so any case that falls back shows up
    // in every field.
    const juce::Rectangle<float> fallback (9, 9, 9, 9);
    struct Case
    {
        const char* name;
        bool has;
        juce::Rectangle<float> rect;
    };
    // The table's rule: fewer than four numbers, an object, a bare number or an absent key give no
    // rect; four or more give the first four as x, y, width and height, and strings holding
    // numbers are read as those numbers.
    const Case cases[] = {
        { "three", false, fallback },
        { "five", true, { 1, 2, 3, 4 } },
        { "flipped", true, { 0, 368, -368, 0 } },
        { "point", true, { 10, 20, 0, 0 } },
        { "decimals", true, { 12.5f, 0.25f, 175.85f, 3.1416f } },
        { "text", true, { 12, 7, 30, 40 } },
        { "object", false, fallback },
        { "number", false, fallback },
        { "absent", false, fallback },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (m.hasRect (c.name), c.has) << c.name;
        const auto r = m.rect (c.name, fallback);
        // Taken as they stand: a flipped rect keeps its negative width.
        EXPECT_EQ (r.getX(), c.rect.getX()) << c.name;
        EXPECT_EQ (r.getY(), c.rect.getY()) << c.name;
        EXPECT_EQ (r.getWidth(), c.rect.getWidth()) << c.name;
        EXPECT_EQ (r.getHeight(), c.rect.getHeight()) << c.name;
    }
}

TEST (ArtManifest, QuestionFallbacks)
{
    const auto m = commonAndArt (R"({
        "frames": {"zero": 0, "negative": -3, "fractional": 2.9, "text": "5"},
        "knob": {"startDegrees": 90}
    })");
    // Zero and negative counts become 1 rather than the fallback 8; 2.9 is cut towards zero to 2;
    // the string "5" is read as 5.
    EXPECT_EQ (m.frames ("zero", 8), 1);
    EXPECT_EQ (m.frames ("negative", 8), 1);
    EXPECT_EQ (m.frames ("fractional", 8), 2);
    EXPECT_EQ (m.frames ("text", 8), 5);
    EXPECT_EQ (m.frames ("absent", 0), 0); // the fallback is not raised

    // Only one knob key in the newer layer: each key still comes from the newest layer holding it.
    const auto mixed = m.knobAngles ({});
    // The start is 90 degrees from the newer layer, 1.5707963 radians; the end is still the common
    // layer's 150 degrees.
    EXPECT_NEAR (mixed.getStart(), 1.5707963f, 1e-6f);
    EXPECT_NEAR (mixed.getEnd(), 2.6179938f, 1e-6f);

    rk::ArtManifest lone;
    addText (lone, R"({"knob": {"startDegrees": 30}})");
    const juce::Range<float> fallback (-1.0f, 1.0f);
    // Only startDegrees is given and no layer has an end, so the partial entry is dropped and the
    // whole fallback range comes back.
    EXPECT_EQ (lone.knobAngles (fallback), fallback);

    rk::ArtManifest backwards;
    addText (backwards, R"({"knob": {"startDegrees": 90, "endDegrees": 45}})");
    const auto r = backwards.knobAngles (fallback);
    EXPECT_NEAR (r.getStart(), 1.5707963f, 1e-6f);
    // An end below the start gives an empty range at the start, not a negative length.
    EXPECT_EQ (r.getLength(), 0.0f);

    rk::ArtManifest empty;
    // A manifest with no layers returns every fallback, and the empty path gives a void value.
    EXPECT_EQ (empty.glyphOrder ("0123"), "0123");
    EXPECT_EQ (empty.designSize ({ 3, 4 }), juce::Point<int> (3, 4));
    EXPECT_TRUE (empty.lookup ("").isVoid());

    rk::ArtManifest numeric;
    addText (numeric, R"({"glyphs": {"order": 42}})");
    // A number where text is expected is returned as its decimal text.
    EXPECT_EQ (numeric.glyphOrder ("x"), "42");
}

TEST (ArtManifest, BadTextAddsNoLayer)
{
    rk::ArtManifest m;
    // None of these texts adds a layer: cut-off JSON, a top-level array, a bare number, a bare
    // string, null, empty text and bytes that are not JSON.
    for (const std::string& text : std::vector<std::string> { R"({"frames": )", R"([{"frames": {"toggle": 4}}])", "42", "\"text\"", "null", "",
                              std::string ("\xff\xfe{\x00}", 5) })
        addText (m, text);
    // A null pointer and a zero or negative size add no layer either.
    m.addLayer (nullptr, 10);
    m.addLayer ("{}", 0);
    m.addLayer ("{}", -1);
    EXPECT_EQ (m.layers.size(), 0);
    EXPECT_EQ (m.frames ("toggle", 6), 6);

    // Only the first `size` bytes count.
    const std::string text = R"({"frames": {"toggle": 3}} trailing)";
    // 25 is exactly the length of the object before " trailing", so the trailing word is never
    // parsed.
    m.addLayer (text.data(), 25);
    EXPECT_EQ (m.layers.size(), 1);
    EXPECT_EQ (m.frames ("toggle", 6), 3);

    // A copy shares the parsed layers.
    const auto copy = m;
    EXPECT_EQ (copy.frames ("toggle", 6), 3);
    // The layers are reference-counted vars, so the copy points at the same parsed objects as the
    // original.
    EXPECT_TRUE (copy.layers[0].getDynamicObject() == m.layers[0].getDynamicObject());
}
