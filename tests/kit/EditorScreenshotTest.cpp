// The kit's bare test editor in a real window at UI scale 1 and 1.5, captured from the X
// server into the build folder.
#include "KitTestEditor.h"
#include "KitTestSupport.h"

using namespace kit_test;

namespace
{
juce::File screenshotFolder()
{
    const auto build = juce::SystemStats::getEnvironmentVariable ("MARLOCK_BUILD_DIR", {});
    auto folder = (build.isNotEmpty() ? juce::File (build) : juce::File::getCurrentWorkingDirectory()).getChildFile ("screenshots");
    folder.createDirectory();
    return folder;
}

// The window's pixels as the X server holds them.
juce::Image capture (juce::Component& c, const juce::File& file)
{
    const auto window = juce::String::toHexString ((juce::pointer_sized_int) c.getPeer()->getNativeHandle());
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "0x" + window, file.getFullPathName() }))
        return {};
    while (import.isRunning())
        pump (20);
    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace

TEST (EditorScreenshot, OneAndOneAndAHalf)
{
    auto processor = makeProcessor();
    TestCatalogue catalogue;
    editorCatalogue (catalogue);
    for (float scale : { 1.0f, 1.5f })
    {
        KitTestEditor editor (*processor, catalogue.source());
        editor.setSize (juce::roundToInt (KitTestEditor::designW * scale), juce::roundToInt (KitTestEditor::designH * scale));
        ASSERT_FLOAT_EQ (editor.getUiScale(), scale);
        Window window (editor, { 20, 20 });
        window.move (window.centreOf (editor.gain.slider)); // the read-out shows while hovered
        for (int i = 0; i < 50 && editor.paints == 0; ++i)
            pump (20);
        pump (300);

        const auto name = juce::String ("kit-editor-") + (scale == 1.0f ? "1x" : "1.5x") + ".png";
        const auto shot = capture (editor, screenshotFolder().getChildFile (name));
        ASSERT_TRUE (shot.isValid()) << "no capture of " << name;
        ASSERT_EQ (shot.getWidth(), editor.getWidth());
        ASSERT_EQ (shot.getHeight(), editor.getHeight());

        // Header rule under the title, the logo badge, the lamp lit green.
        const int k30 = juce::roundToInt (30.0f * scale);
        EXPECT_TRUE (pixelIs (shot, editor.getWidth() / 2, k30, rk::colours::outline, 3));
        EXPECT_TRUE (pixelIs (shot, editor.getWidth() / 2, k30 + 3, rk::colours::background, 3));
        EXPECT_TRUE (pixelIs (shot, editor.badge().getBounds().getCentreX(), editor.badge().getBounds().getCentreY(),
                              juce::Colour (0xffff7a3d), 12));
        EXPECT_TRUE (pixelIs (shot, editor.power.getBounds().getCentreX(), editor.power.getBounds().getCentreY(),
                              rk::colours::good, 3));
    }
}
