// The editor's two faces rendered into the build folder's screenshots, to be looked at.
#include "EditorRig.h"
#include "CanvasCheck.h"

using namespace editor_test;

namespace
{
// Snapshots the whole editor at the given scale, so the image is the editor's size times that
// scale, writes it as a PNG into the screenshots folder and returns it for the checks.
juce::Image render (MarlockEditor& editor, float scale, const juce::String& name)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    auto file = shotFolder().getChildFile (name);
    // FileOutputStream writes after the end of an existing file, so the old picture is removed
    // first; otherwise a rerun would append a second PNG to the first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}
} // namespace

TEST (EditorScreenshot, FaceModeAtOneAndTwoAndFallbackFace)
{
    auto processor = makeProcessor();
    {
        MarlockEditor editor (*processor);
        ASSERT_TRUE (editor.faceMode);
        editor.setSize (1152, 768);
        // Each of the four pages is shown in turn and shot at 1x, the page number going into the
        // file name.
        for (int p = 0; p < 4; ++p)
        {
            editor.showPage (p);
            const auto shot1 = render (editor, 1.0f, "editor-face-page" + juce::String (p) + "-1x.png");
            EXPECT_EQ (shot1.getWidth(), 1152);
        }
        editor.showPage (0);
        const auto shot2 = render (editor, 2.0f, "editor-face-page0-2x.png");
        // At scale 2 the 1152 px wide editor gives an image 2304 px wide.
        EXPECT_EQ (shot2.getWidth(), 2304);
    }

    // Leaving out a single face picture is enough to turn the editor to its code-drawn face, which
    // the ASSERT_FALSE confirms before any shot.
    CatalogueWithout art ({ "tabRack" });
    MarlockEditor fallback (*processor, art.source());
    ASSERT_FALSE (fallback.faceMode);
    fallback.setSize (1152, 768);
    render (fallback, 1.0f, "editor-fallback-1x.png");
    // 1728 x 1152 is 1.5 times 1152 x 768, so this shot shows the fallback face one and a half
    // times as big while still rendered at scale 1.
    fallback.setSize (1728, 1152);
    render (fallback, 1.0f, "editor-fallback-1.5x.png");
}

// Windows of other proportions than the canvas's: the whole canvas in the middle, touching two
// opposite edges, the margins in the background colour, at 1x and 2x.
TEST (EditorScreenshot, AnyWindowShapeShowsTheWholeCanvasCentred)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    ASSERT_TRUE (editor.faceMode);
    struct Shape
    {
        const char* name;
        int w, h;
    };
    for (const auto& shape : { Shape { "wide", 1500, 768 }, Shape { "tall", 1200, 950 }, Shape { "minimum", 691, 461 },
                               Shape { "odd", 1001, 777 } })
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (shape.name) + " at " + juce::String (scale));
            editor.setSize (shape.w, shape.h);
            const auto image = render (editor, scale, juce::String ("editor-shape-") + shape.name + "-"
                                                          + juce::String ((int) scale) + "x.png");
            const int w = image.getWidth(), h = image.getHeight();
            ASSERT_EQ (w, juce::roundToInt (shape.w * scale));
            ASSERT_EQ (h, juce::roundToInt (shape.h * scale));
            // The pixels go row by row into a flat array, pixel (x, y) at index y * w + x, which
            // is the layout the canvas check reads.
            std::vector<unsigned> pixels ((size_t) w * (size_t) h);
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[(size_t) y * (size_t) w + (size_t) x] = data.getPixelColour (x, y).getARGB() & 0xffffffu;
            // Any text the canvas check returns is shown in the failure message.
            EXPECT_EQ (testing_support::checkCanvas (pixels, w, h), "");
        }
}
