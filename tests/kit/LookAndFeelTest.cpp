// The palette, the vector and art looks of buttons, toggles and knobs (sampled at a few
// pixels), glyph-sheet text and where menus open.
#include "ArtStore.h"
#include "KitTestSupport.h"
#include "LookAndFeel.h"

using namespace kit_test;

namespace
{
// A store over a catalogue the test fills; the skin points into it.
struct SkinFixture
{
    // The catalogue is declared before the store and the skin, so it is destroyed after them and
    // its bytes outlive every reader. Each live TestCatalogue holds one of eight lookup slots
    // until it is destroyed.
    TestCatalogue catalogue;
    std::unique_ptr<rk::ArtStore> store;
    rk::Skin skin;

    void build()
    {
        // Call build only after the catalogue is filled: source() takes pointers into the
        // identifier list as it stands, and any later add clears that list.
        store = std::make_unique<rk::ArtStore> (catalogue.source());
        skin = store->makeSkin();
    }
};

} // namespace

TEST (Palette, ColoursAndLookAndFeelTable)
{
    EXPECT_EQ (rk::colours::background.getARGB(), 0xff1f1d1bu);
    EXPECT_EQ (rk::colours::panel.getARGB(), 0xff2a2724u);
    EXPECT_EQ (rk::colours::outline.getARGB(), 0xff4a453fu);
    EXPECT_EQ (rk::colours::text.getARGB(), 0xfff2e9dcu);
    EXPECT_EQ (rk::colours::textDim.getARGB(), 0xff9a918au);
    EXPECT_EQ (rk::colours::accent.getARGB(), 0xffff7a3du);
    EXPECT_EQ (rk::colours::accentSoft.getARGB(), 0xff8a4a2au);
    EXPECT_EQ (rk::colours::good.getARGB(), 0xff7ed07eu);
    EXPECT_EQ (rk::colours::warn.getARGB(), 0xffffc857u);

    // No skin is set, so every drawing call below takes the vector path rather than art.
    rk::LookAndFeel lnf;
    EXPECT_EQ (lnf.skin, nullptr);
    EXPECT_EQ (lnf.findColour (juce::ResizableWindow::backgroundColourId), rk::colours::background);
    EXPECT_EQ (lnf.findColour (juce::Slider::rotarySliderOutlineColourId), rk::colours::accentSoft);
    EXPECT_EQ (lnf.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (lnf.findColour (juce::TextButton::textColourOnId), rk::colours::background);
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId), rk::colours::accent);

    EXPECT_FLOAT_EQ (rk::LookAndFeel::bodyFont (14.0f).getHeight(), 14.0f);
    EXPECT_FALSE (rk::LookAndFeel::bodyFont (14.0f).isBold());
    EXPECT_TRUE (rk::LookAndFeel::titleFont (16.0f).isBold());

    juce::Slider slider;
    // The returned label is not given to the slider, so the unique_ptr owns and deletes it.
    std::unique_ptr<juce::Label> box (lnf.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    juce::Label label;
    // The label's own font comes back unchanged from getLabelFont, here at height 21.
    label.setFont (juce::Font (21.0f));
    EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), 21.0f);
}

TEST (LookAndFeel, VectorButtonBody)
{
    rk::LookAndFeel lnf;
    juce::TextButton button;
    button.setBounds (0, 0, 100, 40);
    // The on state is read from the button itself, so it is set before each drawing; highlight and
    // down are passed straight to drawButtonBackground.
    auto body = [&] (bool on, bool highlighted, bool down)
    {
        button.setToggleState (on, juce::dontSendNotification);
        return drawn (100, 40, [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down); });
    };

    const auto off = body (false, false, false);
    EXPECT_TRUE (pixelIs (off, 50, 20, rk::colours::panel, 1)); // the colour passed in has no effect
    // The outline is anti-aliased, so the tolerance is wider than for the fill.
    EXPECT_TRUE (pixelIs (off, 50, 1, rk::colours::outline, 24)); // 1-pixel outline, 1 inside the bounds
    EXPECT_NEAR (off.getPixelAt (50, 0).getAlpha(), 128, 30); // the 1-pixel stroke is centred on y 1
    EXPECT_TRUE (off.getPixelAt (1, 1).getAlpha() < 128);          // rounded corner
    // Down takes precedence over highlight: on+down is accent darkened by 0.2, off+highlight is
    // panel brightened by 0.08, and off+down+highlight is panel darkened by 0.2.
    EXPECT_TRUE (pixelIs (body (true, false, false), 50, 20, rk::colours::accent, 1));
    EXPECT_TRUE (pixelIs (body (true, false, true), 50, 20, rk::colours::accent.darker (0.2f), 1));
    EXPECT_TRUE (pixelIs (body (false, true, false), 50, 20, rk::colours::panel.brighter (0.08f), 1));
    EXPECT_TRUE (pixelIs (body (false, true, true), 50, 20, rk::colours::panel.darker (0.2f), 1));
}

TEST (LookAndFeel, ArtButtonFramesFollowTheStripLength)
{
    // Each pass builds a fresh fixture, whose catalogue frees its slot at the end of the pass.
    for (int frames : { 2, 3 })
    {
        SkinFixture f;
        f.catalogue.png ("button1x_png", rgbStrip (frames, 20, 10));
        // Only the three-frame strip gets a manifest that declares its frame count.
        if (frames == 3)
            f.catalogue.text ("art_json", R"({"frames": {"button": 3}})");
        f.build();
        rk::LookAndFeel lnf;
        lnf.skin = &f.skin;
        juce::TextButton button;
        button.setBounds (0, 0, 42, 22);
        auto frame = [&] (bool on, bool highlighted, bool down)
        {
            button.setToggleState (on, juce::dontSendNotification);
            // The frame drawn is identified by the colour at the centre pixel (21, 11).
            return rgbFrameAt (drawn (42, 22, [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, button, {}, highlighted, down); }),
                               21, 11);
        };
        // Off shows frame 0, and both on and down show frame 1. Highlight shows frame 2 only when
        // a third frame exists, and otherwise falls back to frame 0.
        EXPECT_EQ (frame (false, false, false), 0);
        EXPECT_EQ (frame (true, false, false), 1);
        EXPECT_EQ (frame (false, false, true), 1);
        EXPECT_EQ (frame (false, true, false), frames == 3 ? 2 : 0) << frames << " frames";
    }
}

TEST (LookAndFeel, VectorToggleText)
{
    rk::LookAndFeel lnf;
    // Wide letters give the text enough pixels for the count below.
    juce::ToggleButton toggle ("WWWWWW");
    toggle.setBounds (0, 0, 120, 30);
    for (bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = drawn (120, 30, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, false, false); });
        const auto bodyColour = on ? rk::colours::accent : rk::colours::panel;
        const auto textColour = on ? rk::colours::background : rk::colours::text;
        EXPECT_TRUE (pixelIs (image, 4, 15, bodyColour, 1));
        // More than 20 pixels inside the text area must match the text colour within 40. The text
        // colour flips to background when the toggle is on.
        EXPECT_GT (countNear (image, { 20, 5, 80, 20 }, textColour, 40), 20) << (on ? "on" : "off");
    }
}

TEST (LookAndFeel, VectorKnobGeometry)
{
    // 72 x 72 with margin 6: radius 30, stroke 4.2, track radius 27.9, body radius 22.02,
    // pointer 3 wide and 9.91 long whose tip lies 4 inside the body's rim.
    rk::LookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // A sweep of ±2.618 radians (±150 degrees) about 12 o'clock leaves a 60 degree gap at the
    // bottom. Position 0 sits at the start angle, so the 9 o'clock point lies inside the sweep.
    const float start = -2.6179938f, end = 2.6179938f;
    auto knob = [&] (float position)
    {
        return drawn (72, 72, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 72, 72, position, start, end, slider); });
    };

    // At 9 o'clock the track (radius 27.9) is at x 8.1, inside the sweep; at 6 o'clock there is none.
    const auto atZero = knob (0.0f);
    EXPECT_TRUE (pixelIs (atZero, 8, 36, rk::colours::accentSoft, 30));
    // At 6 o'clock, 36 + 27.9 = 63.9 falls in the gap, so nothing is drawn there.
    EXPECT_TRUE (atZero.getPixelAt (36, 64).isTransparent());
    // The track's outer edge is at 36 - 27.9 - 2.1 = 6, so x 3 lies outside it.
    EXPECT_TRUE (atZero.getPixelAt (3, 36).isTransparent());
    // Fourteen pixels below the centre is well inside the body radius of 22.02.
    EXPECT_TRUE (pixelIs (atZero, 36, 50, rk::colours::panel, 1)); // body

    const auto atFull = knob (1.0f);
    // At position 1 the value arc covers the whole track, from 9 o'clock round to 3 o'clock at 36
    // + 27.9.
    EXPECT_TRUE (pixelIs (atFull, 8, 36, rk::colours::accent, 30)); // value arc over the track
    EXPECT_TRUE (pixelIs (atFull, 63, 36, rk::colours::accent, 30));

    // Half way the pointer stands up: from y 36 - 22.02 + 4 = 18 down to 27.9.
    const auto half = knob (0.5f);
    EXPECT_TRUE (pixelIs (half, 36, 20, rk::colours::text, 8));
    EXPECT_TRUE (pixelIs (half, 36, 26, rk::colours::text, 8));
    // The pointer ends at about 27.9, so y 31 shows the body.
    EXPECT_TRUE (pixelIs (half, 36, 31, rk::colours::panel, 8));
    EXPECT_TRUE (pixelIs (half, 36, 15, rk::colours::panel, 8)); // between rim and tip
    // Four pixels off the centre line lies outside a pointer 3 wide (±1.5).
    EXPECT_TRUE (pixelIs (half, 40, 22, rk::colours::panel, 8)); // 3 pixels wide only

    // When disabled, the value arc turns textDim and the track turns outline.
    slider.setEnabled (false);
    const auto disabled = knob (1.0f);
    EXPECT_TRUE (pixelIs (disabled, 8, 36, rk::colours::textDim, 30));
    const auto disabledZero = knob (0.0f);
    EXPECT_TRUE (pixelIs (disabledZero, 8, 36, rk::colours::outline, 30));

    // A 150 x 150 knob: radius 69, stroke 9.66, so the track is about 9.7 wide at 9 o'clock.
    slider.setEnabled (true);
    // The margin of 6 stays fixed while the stroke scales with the radius (4.2 / 30 = 9.66 / 69 =
    // 0.14). The track radius is 69 - 4.83 = 64.17, so at 9 o'clock it spans x 6.0 to 15.7.
    const auto big = drawn (150, 150, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 150, 150, 0.0f, start, end, slider); });
    EXPECT_TRUE (pixelIs (big, 7, 75, rk::colours::accentSoft, 30));
    EXPECT_TRUE (pixelIs (big, 14, 75, rk::colours::accentSoft, 30));
    EXPECT_TRUE (big.getPixelAt (4, 75).isTransparent());
    EXPECT_FALSE (close (big.getPixelAt (18, 75), rk::colours::accentSoft, 30));
}

TEST (LookAndFeel, ArtKnobStillStripAndVeil)
{
    SkinFixture f;
    // The still is red with a white band along its top 12 rows, so its rotation shows where the
    // band ends up.
    auto still = solid (60, 60, juce::Colours::red);
    still.clear ({ 0, 0, 60, 12 }, juce::Colours::white); // pointer band at the top
    // Frame i of the strip is 4 x 4 with red level i, so the frame drawn can be read back from one
    // pixel.
    juce::Image frames61 (juce::Image::ARGB, 61 * 4, 4, true);
    for (int i = 0; i < 61; ++i)
        frames61.clear ({ 4 * i, 0, 4, 4 }, juce::Colour ((juce::uint8) i, 0, 0));
    f.catalogue.png ("knob1x_png", still).png ("stripKnob1x_png", frames61)
        .text ("art_json", R"({"frames": {"stripKnob": 61, "knob": 1}})");
    f.build();
    rk::LookAndFeel lnf;
    lnf.skin = &f.skin;
    juce::Slider slider;

    // The default picture "knob" as a still, turned a quarter clockwise: the band goes right.
    const auto turned = drawn (72, 72, [&] (juce::Graphics& g)
                               { lnf.drawRotarySlider (g, 0, 0, 72, 72, 1.0f, 0.0f, juce::MathConstants<float>::halfPi, slider); });
    EXPECT_TRUE (pixelIs (turned, 63, 36, juce::Colours::white, 8));
    EXPECT_TRUE (pixelIs (turned, 36, 9, juce::Colours::red, 8));

    // The property selects the art by name, replacing the default "knob".
    slider.getProperties().set (rk::knobArtProperty(), "stripKnob");
    const auto half = drawn (72, 72, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 72, 72, 0.5f, -2.6f, 2.6f, slider); });
    // Position 0.5 across frames 0 to 60 picks frame 0.5 × 60 = 30.
    EXPECT_TRUE (pixelIs (half, 36, 36, juce::Colour ((juce::uint8) 30, 0, 0), 1)); // frame 30 of 61

    slider.setEnabled (false);
    slider.getProperties().set (rk::knobMarginProperty(), 0.0);
    const auto veiled = drawn (72, 72, [&] (juce::Graphics& g) { lnf.drawRotarySlider (g, 0, 0, 72, 72, 0.0f, -2.6f, 2.6f, slider); });
    const auto expected = juce::Colour ((juce::uint8) 0, 0, 0).interpolatedWith (rk::colours::background, 0.55f);
    // Frame 0 is opaque black, and disabling blends it 0.55 of the way towards background. With
    // margin 0 the art fills the whole area, so even the corner pixel is veiled.
    EXPECT_TRUE (pixelIs (veiled, 0, 0, expected, 3)); // margin 0: the veil covers the whole area
}

TEST (ValueText, FontPathAndGlyphSheet)
{
    // A default Skin has no glyph sheet, so the text is drawn with a font. On that path the
    // returned width equals the area's width, 150.
    const rk::Skin plain;
    float width = 0.0f;
    auto image = drawn (200, 30, [&] (juce::Graphics& g)
                        { width = rk::drawValueText (g, plain, "123", { 10, 5, 150, 20 }, juce::Justification::centred, juce::Colours::white, 1.0f); });
    EXPECT_FLOAT_EQ (width, 150.0f);
    EXPECT_GT (countNear (image, { 10, 5, 150, 20 }, juce::Colours::white, 60), 10);

    // 41 cells of 30 x 40; cell i is filled with the grey level 5 i + 20.
    SkinFixture f;
    juce::Image sheet (juce::Image::ARGB, 1230, 40, true);
    for (int i = 0; i < 41; ++i)
        sheet.clear ({ 30 * i, 0, 30, 40 }, juce::Colour ((juce::uint8) (5 * i + 20), (juce::uint8) (5 * i + 20), (juce::uint8) (5 * i + 20)));
    // The glyph order comes from the shared manifest on disk, and the sheet from the PNG.
    f.catalogue.text ("common_json", commonManifestText()).png ("glyphs1x_png", sheet);
    f.build();
    // Without glyphs the draws below would fall back to the font path.
    ASSERT_NE (f.skin.glyphs, nullptr);

    auto cellColour = [] (int i) { return juce::Colour ((juce::uint8) (5 * i + 20), (juce::uint8) (5 * i + 20), (juce::uint8) (5 * i + 20)); };
    image = drawn (200, 30, [&] (juce::Graphics& g)
                   { width = rk::drawValueText (g, f.skin, "ab", { 0, 0, 200, 20 }, juce::Justification::left, juce::Colours::white, 1.0f); });
    // Lowercase input is drawn with the capital's cell. The pixels at x 7 and x 22 sit inside the
    // first (0–15) and second (15–30) glyphs.
    EXPECT_FLOAT_EQ (width, 30.0f); // each glyph 20 / 40 x 30 = 15 wide
    EXPECT_TRUE (pixelIs (image, 7, 10, cellColour (15), 2)); // "A" is the 16th cell
    EXPECT_TRUE (pixelIs (image, 22, 10, cellColour (16), 2));
    EXPECT_TRUE (image.getPixelAt (32, 10).isTransparent());

    // A character outside the order leaves a gap; right and centred justification.
    image = drawn (200, 30, [&] (juce::Graphics& g)
                   { width = rk::drawValueText (g, f.skin, "1~2", { 0, 0, 200, 20 }, juce::Justification::right, {}, 1.0f); });
    // Three slots of 15 are right-aligned in 200, so they start at 155. The glyph '1' covers
    // 155–170, the unknown '~' leaves 170–185 empty, and '2' covers 185–200.
    EXPECT_FLOAT_EQ (width, 45.0f);
    EXPECT_TRUE (pixelIs (image, 162, 10, cellColour (1), 2));
    EXPECT_TRUE (image.getPixelAt (177, 10).isTransparent());
    EXPECT_TRUE (pixelIs (image, 192, 10, cellColour (2), 2));
    image = drawn (200, 30, [&] (juce::Graphics& g) { rk::drawValueText (g, f.skin, "0", { 0, 0, 200, 20 }, juce::Justification::centred, {}, 1.0f); });
    // A single 15-wide glyph centred in 200 spans 92.5 to 107.5, so x 100 is inside and x 91
    // outside.
    EXPECT_TRUE (pixelIs (image, 100, 10, cellColour (0), 2));
    EXPECT_TRUE (image.getPixelAt (91, 10).isTransparent());

    // The notice place draws nothing.
    image = drawn (50, 50, [&] (juce::Graphics& g) { rk::drawAsioNotice (g, { 0, 0, 50, 50 }, rk::colours::textDim); });
    // All 50 × 50 = 2500 pixels must equal transparent black exactly (tolerance 0).
    EXPECT_EQ (countNear (image, { 0, 0, 50, 50 }, juce::Colours::transparentBlack, 0), 2500);
}

TEST (LookAndFeel, MenusOpenInsideTheEditor)
{
    struct Editor : juce::AudioProcessorEditor
    {
        explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
    };
    kit_test::BareProcessor processor;

    rk::LookAndFeel lnf;
    Editor editor (processor);
    editor.setSize (1152, 768);
    // The holder puts the combo box two levels below the editor, so the search must climb past its
    // direct parent.
    juce::Component holder;
    juce::ComboBox box;
    holder.addAndMakeVisible (box);
    editor.addAndMakeVisible (holder);
    for (int i = 1; i <= 10; ++i)
        box.addItem ("Item " + juce::String (i), i);
    box.setSelectedId (7);
    juce::Label label;
    label.setSize (100, 20);

    EXPECT_EQ (lnf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box)), &editor);
    juce::Component elsewhere;
    // A parent given in the options wins over the enclosing editor.
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box).withParentComponent (&elsewhere)),
               &elsewhere);
    juce::Component loose;
    // A target with no editor above it yields no parent.
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&loose)), nullptr);

    // 10 items of 20 fit into 768 - 31: the list opens from its top.
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getItemThatMustBeVisible(), 0);
    editor.setSize (1152, 200);
    // At height 200 the list no longer fits, so the item to keep visible matches the selected id,
    // 7.
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getItemThatMustBeVisible(), 7);
    juce::ComboBox outside;
    outside.addItem ("One", 1);
    outside.setSelectedId (1);
    // A box outside any editor still reports its selected id, here 1.
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (outside, label).getItemThatMustBeVisible(), 1);
}
