// The editor's two faces rendered into the build folder's screenshots, to be looked at.
#include "EditorRig.h"

using namespace editor_test;

namespace
{
juce::Image render (MarlockEditor& editor, float scale, const juce::String& name)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    auto file = shotFolder().getChildFile (name);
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
        for (int p = 0; p < 4; ++p)
        {
            editor.showPage (p);
            const auto shot1 = render (editor, 1.0f, "editor-face-page" + juce::String (p) + "-1x.png");
            EXPECT_EQ (shot1.getWidth(), 1152);
        }
        editor.showPage (0);
        const auto shot2 = render (editor, 2.0f, "editor-face-page0-2x.png");
        EXPECT_EQ (shot2.getWidth(), 2304);
    }

    CatalogueWithout art ({ "tabRack" });
    MarlockEditor fallback (*processor, art.source());
    ASSERT_FALSE (fallback.faceMode);
    fallback.setSize (1152, 768);
    render (fallback, 1.0f, "editor-fallback-1x.png");
    fallback.setSize (1728, 1152);
    render (fallback, 1.0f, "editor-fallback-1.5x.png");
}
