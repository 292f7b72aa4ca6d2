// Opening size, design area and UI scale, placing design rects, the painted header and
// backdrop, the logo badge and the About panel, and the store shared between editors.
#include "KitTestEditor.h"
#include "KitTestSupport.h"
#include "JuceTestEnvironment.h"

using namespace kit_test;

namespace
{
// Each test gets its own processor and an empty catalogue to fill.
struct EditorFixture : ::testing::Test
{
    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    TestCatalogue catalogue;
};

// Renders the component and its children at scale 1, so image pixels match component coordinates.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }
} // namespace

TEST (EditorBase, OpeningScaleForTheScreenRoom)
{
    struct Case
    {
        float w, h, scale;
        int width, height;
    };
    // Worked cases: 2560 x 1440 gives 1.3125, so 1512 x 1008; 800 x 500 gives 0.6, so 691 x 461,
    // which is also the editor's minimum size; the largest screen stops at 1.5, and a zero width
    // or height gives the same 1.5.
    const Case cases[] = {
        { 1920, 1040, 1.0f, 1152, 768 },     { 1920, 1080, 1.0f, 1152, 768 },    { 2560, 1400, 1.2760417f, 1470, 980 },
        { 2560, 1440, 1.3125f, 1512, 1008 }, { 3840, 2100, 1.5f, 1728, 1152 },   { 1366, 728, 0.853125f, 983, 655 },
        { 1024, 600, 0.703125f, 810, 540 },  { 800, 500, 0.6f, 691, 461 },       { 0, 0, 1.5f, 1728, 1152 },
        { 1920, 0, 1.5f, 1728, 1152 },
    };
    for (auto& c : cases)
    {
        const float s = rk::EditorBase::openingScaleForRoom (c.w, c.h, 1152, 768);
        EXPECT_NEAR (s, c.scale, 1e-5f) << c.w << " x " << c.h;
        EXPECT_EQ (juce::roundToInt (1152.0f * s), c.width) << c.w << " x " << c.h;
        EXPECT_EQ (juce::roundToInt (768.0f * s), c.height) << c.w << " x " << c.h;
    }
    // A zero design width gives 1.0, from either function.
    EXPECT_EQ (rk::EditorBase::openingScaleForRoom (1920, 1080, 0, 768), 1.0f);
    EXPECT_EQ (rk::EditorBase::openingScale (0, 768), 1.0f);
}

TEST_F (EditorFixture, DefaultSizeAndLimits)
{
    rk::EditorBase editor (*processor, 1152, 768);
    editor.setDefaultSize();
    // The test display is 1920 x 1080 with no panels: the design size.
    EXPECT_EQ (editor.getWidth(), 1152);
    EXPECT_EQ (editor.getHeight(), 768);
    EXPECT_TRUE (editor.isResizable());
    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // 691 x 461 is the 1152 x 768 design at 0.6, rounded (691.2 and 460.8); the maximum is 6000
    // each way.
    EXPECT_EQ (limits->getMinimumWidth(), 691);
    EXPECT_EQ (limits->getMinimumHeight(), 461);
    EXPECT_EQ (limits->getMaximumWidth(), 6000);
    EXPECT_EQ (limits->getMaximumHeight(), 6000);
    EXPECT_EQ (editor.skin.uiScale, 1.0f);
}

TEST_F (EditorFixture, DesignAreaScaleAndPlaces)
{
    // "flat" has only three numbers, so placing it falls back to the rect passed in.
    editorCatalogue (catalogue, R"({"layout": {"treble": [100, 200, 50, 60], "flat": [10, 10, 5]}})");
    KitTestEditor editor (*processor, catalogue.source(), 1152, 768);
    EXPECT_EQ (editor.skin.uiScale, 1.0f); // before the first layout

    // At 1600 x 900 the scale is the smaller of 1600 / 1152 and 900 / 768, which is 1.171875. The
    // design area is 1152 x 1.171875 = 1350 wide, so it sits at (1600 - 1350) / 2 = 125.
    editor.setSize (1600, 900);
    EXPECT_EQ (editor.getDesignArea(), juce::Rectangle<int> (125, 0, 1350, 900));
    EXPECT_FLOAT_EQ (editor.getUiScale(), 1.171875f);
    EXPECT_FLOAT_EQ (editor.skin.uiScale, 1.171875f);
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (139, 49, 1322, 837));
    EXPECT_EQ (editor.contentArea, editor.getContentArea());
    // The scale-1 badge at 1116, 3, 24 wide maps to 125 + 1116 x 1.171875 ≈ 1433, 3 x 1.171875 ≈ 4
    // and 24 x 1.171875 ≈ 28.
    EXPECT_EQ (editor.logoBounds(), juce::Rectangle<int> (1433, 4, 28, 28));
    EXPECT_EQ (editor.badge().getBounds(), juce::Rectangle<int> (1433, 4, 28, 28));
    // 125 + 100 x 1.171875 = 242.2 rounds to 242, and 200 x 1.171875 = 234.4 to 234; 50 and 60
    // scale to 58.6 and 70.3, which round to 59 and 70.
    EXPECT_EQ (editor.place ("treble", {}), juce::Rectangle<int> (242, 234, 59, 70));
    EXPECT_EQ (editor.treble.getBounds(), juce::Rectangle<int> (242, 234, 59, 70));
    // The fallback 1, 2, 3, 4 is placed the same way: 126.2, 2.3, 3.5 and 4.7 round to 126, 2, 4
    // and 5.
    EXPECT_EQ (editor.place ("flat", { 1, 2, 3, 4 }), juce::Rectangle<int> (126, 2, 4, 5)); // three numbers: fallback

    editor.setSize (1000, 700);
    EXPECT_FLOAT_EQ (editor.getUiScale(), 1000.0f / 1152.0f);
    // At 1000 x 700 the width sets the scale; 768 scales to about 667 tall, leaving (700 - 667) /
    // 2 = 16.5, which rounds to 17.
    EXPECT_EQ (editor.getDesignArea(), juce::Rectangle<int> (0, 17, 1000, 667)); // centred vertically
    EXPECT_FLOAT_EQ (editor.skin.uiScale, 1000.0f / 1152.0f);

    // A catalogue with a "content" place uses it.
    TestCatalogue other;
    editorCatalogue (other, R"({"layout": {"content": [0, 40, 1152, 700]}})");
    KitTestEditor placed (*processor, other.source(), 1152, 768);
    placed.setSize (1152, 768);
    // At scale 1 with no offset, the content place is used unchanged.
    EXPECT_EQ (placed.getContentArea(), juce::Rectangle<int> (0, 40, 1152, 700));
}

TEST_F (EditorFixture, PlainHeaderAtUiScaleOne)
{
    editorCatalogue (catalogue);
    KitTestEditor editor (*processor, catalogue.source(), 1152, 768);
    editor.setSize (1152, 768);
    ASSERT_TRUE (editor.badge().isVisible());
    EXPECT_EQ (editor.badge().getBounds(), juce::Rectangle<int> (1116, 3, 24, 24));

    const auto image = snapshot (editor);
    // The rule under the header runs from 12 to the version box's end, 6 left of the badge.
    EXPECT_TRUE (pixelIs (image, 12, 30, rk::colours::outline, 2));
    EXPECT_TRUE (pixelIs (image, 1109, 30, rk::colours::outline, 2));
    EXPECT_TRUE (pixelIs (image, 11, 30, rk::colours::background, 2));
    EXPECT_TRUE (pixelIs (image, 1110, 30, rk::colours::background, 2));
    EXPECT_TRUE (pixelIs (image, 600, 31, rk::colours::background, 2));
    // Title on the left, version right-aligned before x 1110, the badge beyond.
    EXPECT_GT (countNear (image, { 12, 5, 200, 22 }, rk::colours::text, 40), 40);
    EXPECT_GT (countNear (image, { 1060, 5, 50, 22 }, rk::colours::textDim, 40), 10);
    EXPECT_EQ (countNear (image, { 1110, 5, 6, 22 }, rk::colours::textDim, 40), 0);
    EXPECT_TRUE (pixelIs (image, 1128, 15, juce::Colour (0xffff7a3d), 8)); // logo centre

    // Without the logo there is no badge and the rule runs to the canvas's margin.
    TestCatalogue bare;
    // The last argument leaves the logo out of the catalogue.
    editorCatalogue (bare, "{}", false);
    KitTestEditor plain (*processor, bare.source(), 1152, 768);
    plain.setSize (1152, 768);
    EXPECT_FALSE (plain.badge().isVisible());
    const auto plainImage = snapshot (plain);
    // The rule's last pixel is 1139, 12 in from the 1152 edge.
    EXPECT_TRUE (pixelIs (plainImage, 1139, 30, rk::colours::outline, 2));
    EXPECT_TRUE (pixelIs (plainImage, 1140, 30, rk::colours::background, 2));
    EXPECT_TRUE (pixelIs (plainImage, 1128, 2, rk::colours::background, 2));
    EXPECT_GT (countNear (plainImage, { 1100, 5, 40, 22 }, rk::colours::textDim, 40), 10); // version ends at 1140
}

TEST_F (EditorFixture, PanelBackdropAndVignette)
{
    const auto grey = juce::Colour (0xff606060);
    catalogue.text ("common_json", commonManifestText())
        .text ("art_json", R"({"layout": {"logo": [1102, 718, 44, 44]}})")
        .png ("backdrop1x_png", solid (8, 8, grey))
        .png ("panel1x_png", solid (1152, 768, juce::Colour (0xff203040)))
        .png ("logo1x_png", logoPicture (44));
    KitTestEditor editor (*processor, catalogue.source(), 1152, 768);
    editor.setSize (1152, 768);
    EXPECT_EQ (editor.getContentArea(), juce::Rectangle<int> (12, 30, 1128, 726));
    EXPECT_EQ (editor.logoBounds(), juce::Rectangle<int> (1102, 718, 44, 44));

    auto image = snapshot (editor);
    EXPECT_TRUE (pixelIs (image, 600, 30, juce::Colour (0xff203040), 2)); // the panel, and no header rule
    EXPECT_TRUE (pixelIs (image, 5, 5, juce::Colour (0xff203040), 2));

    // A wider window: backdrop in the margins, darkening towards the corners.
    editor.setSize (1600, 900);
    image = snapshot (editor);
    // x 62 lies within the 125-wide margin left of the design area, near the vertical centre where
    // the vignette is weakest.
    EXPECT_TRUE (pixelIs (image, 62, 450, grey, 3)); // near the centre line: barely darkened
    const auto corner = image.getPixelAt (0, 0);
    EXPECT_LT (corner.getBrightness(), grey.getBrightness() - 0.1f);
    EXPECT_TRUE (pixelIs (image, 800, 450, juce::Colour (0xff203040), 2));

    // Within 2% of the canvas's proportions: no vignette.
    editor.setSize (1160, 768);
    // 1160 / 768 is 1.51 against the canvas's 1.5, about 0.7% apart, so no corner is darkened.
    image = snapshot (editor);
    EXPECT_TRUE (pixelIs (image, 0, 0, grey, 1));
}

TEST_F (EditorFixture, ControlParameterIndexOnlyForAax)
{
    editorCatalogue (catalogue);
    KitTestEditor editor (*processor, catalogue.source());
    // The index property is set whatever the wrapper, 7 for treble and 11 for cab, but
    // getControlParameterIndex answers -1 outside AAX.
    EXPECT_EQ ((int) editor.treble.getProperties()[rk::controlParameterProperty()], 7);
    EXPECT_EQ ((int) editor.cab.getProperties()[rk::controlParameterProperty()], 11);
    EXPECT_EQ (editor.getControlParameterIndex (editor.treble.slider), -1);
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);

    // The wrapper type applies to the next processor made, so it is reset right after, and later
    // processors are not AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    KitTestEditor aaxEditor (*aax, catalogue.source());
    EXPECT_EQ (aaxEditor.getControlParameterIndex (aaxEditor.treble.slider), 7);
    // A button inside a group answers with the group's index; a control with no parameter, such as
    // power, answers -1.
    EXPECT_EQ (aaxEditor.getControlParameterIndex (*aaxEditor.cab.buttons[2]), 11);
    EXPECT_EQ (aaxEditor.getControlParameterIndex (aaxEditor.power), -1);
}

TEST_F (EditorFixture, StoreSharedByEditorsAndRebuiltAfterTheLast)
{
    editorCatalogue (catalogue);
    const auto source = catalogue.source();
    {
        // The first editor builds the store through the shared cache, which reads from the
        // catalogue.
        auto first = std::make_unique<KitTestEditor> (*processor, source);
        const int built = catalogue.totalCalls();
        ASSERT_GT (built, 0);
        auto second = std::make_unique<KitTestEditor> (*processor, source);
        EXPECT_EQ (second->skin.store, first->skin.store);
        EXPECT_EQ (catalogue.totalCalls(), built) << "the second editor built the store again";

        // Pictures decoded by one editor are there for the other.
        first->setSize (800, 520);
        // Painting decodes the pictures it draws, and they stay in the store both editors share.
        snapshot (*first);
        auto* logo = second->skin.art ("logo");
        ASSERT_NE (logo, nullptr);
        EXPECT_TRUE (logo->variants[0].decoded.isValid());

        // Releasing from one editor drops the decoded pixels the other editor sees as well, since
        // they share the store.
        first->releaseArtMemory();
        EXPECT_EQ (first->releases, 1);
        EXPECT_FALSE (logo->variants[0].decoded.isValid());
        // The store outlives the first editor while the second still holds the cache.
        first.reset();
        EXPECT_EQ (second->skin.art ("logo"), logo); // still alive with the second editor
    }
    const int before = catalogue.totalCalls();
    KitTestEditor again (*processor, source);
    EXPECT_GT (catalogue.totalCalls(), before);
    EXPECT_NE (again.skin.art ("logo"), nullptr);
}

TEST_F (EditorFixture, LogoBadgeOpensTheAboutPanel)
{
    editorCatalogue (catalogue);
    KitTestEditor editor (*processor, catalogue.source(), 1152, 768);
    editor.setSize (1152, 768);
    EXPECT_EQ (editor.badge().getName(), "Kestrow Audio");
    EXPECT_EQ (editor.badge().getTitle(), "Kestrow Audio");
    EXPECT_EQ (editor.badge().getButtonText(), "Kestrow Audio");
    EXPECT_EQ (editor.about(), nullptr);

    Window window (editor);
    // Clicking the badge makes the panel on first use; before that about() returns null.
    window.click (window.centreOf (editor.badge()));
    auto* panel = editor.about();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    // The panel is the last child, so it lies above every other control.
    EXPECT_EQ (editor.getIndexOfChildComponent (panel), editor.getNumChildComponents() - 1);

    EXPECT_EQ (panel->titleLabel.getText(), "Marlock Amplifier");
    EXPECT_EQ (panel->versionLabel.getText(), "Version 0.3.1");
    EXPECT_EQ (panel->makerLabel.getText(), "Free, from Kestrow Audio.");
    EXPECT_EQ (panel->websiteButton.getButtonText(), "kestrowaudio.example");
    EXPECT_EQ (panel->websiteButton.getTitle(), "Open kestrowaudio.example");
    EXPECT_EQ (panel->closeButton.getButtonText(), "Close");
    EXPECT_FLOAT_EQ (panel->titleLabel.getFont().getHeight(), 26.0f);
    EXPECT_TRUE (panel->titleLabel.getFont().isBold());
    EXPECT_EQ (panel->makerLabel.findColour (juce::Label::textColourId), rk::colours::textDim);

    // The column: 300 wide at x 426, rows at 301, 339, 367, 407 and 439.
    EXPECT_EQ (panel->titleLabel.getBounds(), juce::Rectangle<int> (426, 301, 300, 38));
    EXPECT_EQ (panel->versionLabel.getBounds(), juce::Rectangle<int> (426, 339, 300, 28));
    EXPECT_EQ (panel->makerLabel.getBounds(), juce::Rectangle<int> (426, 367, 300, 28));
    EXPECT_EQ (panel->websiteButton.getBounds(), juce::Rectangle<int> (426, 407, 300, 28));
    EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<int> (426, 439, 300, 28));

    // The website button opens the maker's home page; the test stands in for the browser.
    juce::StringArray opened;
    panel->openLink = [&] (const juce::URL& url) { opened.add (url.toString (false)); };
    window.wait();
    window.click (window.centreOf (panel->websiteButton));
    EXPECT_EQ (opened, juce::StringArray ("https://kestrowaudio.example"));

    const auto image = snapshot (*panel);
    // A thin accent line runs along the top edge, with the background from y 3.
    EXPECT_TRUE (pixelIs (image, 600, 2, rk::colours::accentSoft, 1));
    EXPECT_TRUE (pixelIs (image, 600, 3, rk::colours::background, 1));

    window.wait();
    window.click (window.centreOf (panel->closeButton));
    // Close only hides the panel; the next badge click shows that same panel again, texts intact.
    EXPECT_FALSE (panel->isVisible());
    window.wait();
    window.click (window.centreOf (editor.badge()));
    EXPECT_EQ (editor.about(), panel);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->titleLabel.getText(), "Marlock Amplifier");

    // The panel follows the editor; at the smallest width the column is still 300.
    editor.setSize (691, 461);
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (panel->titleLabel.getWidth(), 300);
    // Painted on its own at 2 pixels tall, the panel still draws the accent line along its top.
    panel->setSize (100, 2);
    const auto strip = drawn (100, 2, [&] (juce::Graphics& g) { panel->paint (g); }); // its own painting
    EXPECT_TRUE (pixelIs (strip, 50, 1, rk::colours::accentSoft, 1));
}

TEST_F (EditorFixture, LogoBadgeLooks)
{
    catalogue.png ("logo1x_png", solid (24, 24, juce::Colours::red));
    rk::ArtStore store (catalogue.source());
    const auto skin = store.makeSkin();
    rk::EditorBase::LogoBadge badge ("Kestrow Audio");
    badge.setSize (24, 24);
    auto paint = [&] (bool highlighted, bool down)
    { return drawn (24, 24, [&] (juce::Graphics& g) { badge.paintButton (g, highlighted, down); }); };

    // With no skin the badge paints nothing at all.
    EXPECT_TRUE (paint (false, false).getPixelAt (12, 12).isTransparent()); // no skin yet: nothing
    badge.skin = &skin;
    const auto still = paint (false, false);
    // At rest the 24-pixel picture fills the badge right to its left edge.
    EXPECT_TRUE (pixelIs (still, 0, 12, juce::Colours::red, 2));

    // Pressed: drawn 22.08 wide, 0.96 in from each side.
    const auto pressed = paint (false, true);
    // Columns 0 and 23 fall in the empty margin and stay mostly transparent, while column 1 is
    // inside the picture.
    EXPECT_LT (pressed.getPixelAt (0, 12).getAlpha(), 40);
    EXPECT_TRUE (pixelIs (pressed, 1, 12, juce::Colours::red, 2));
    EXPECT_LT (pressed.getPixelAt (23, 12).getAlpha(), 40);

    // Hovered: a faint white disc over the picture, not in its corners.
    const auto hovered = paint (true, false);
    // The centre is red mixed with 8% white; the corner lies outside the disc and stays pure red.
    EXPECT_TRUE (pixelIs (hovered, 12, 12, juce::Colours::red.interpolatedWith (juce::Colours::white, 0.08f), 2));
    EXPECT_TRUE (pixelIs (hovered, 0, 0, juce::Colours::red, 2));
}
