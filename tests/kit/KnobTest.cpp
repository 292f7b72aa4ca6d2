// Knobs on the real processor's parameters: looks, layout, the hover read-out, gestures from
// drags, wheel, double-clicks and arrow keys, and their accessible texts.
#include "KitTestEditor.h"
#include "KitTestSupport.h"

using namespace kit_test;

namespace
{
struct KnobFixture : ::testing::Test
{
    // Each test gets a fresh processor, so parameter values start at their defaults.
    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    TestCatalogue catalogue;

    // The id must name a parameter of the tree, since the lookup is dereferenced.
    juce::RangedAudioParameter& param (const char* id) { return *processor->apvts.getParameter (id); }
    // The value in the parameter's own units, e.g. 5.0 for treble at its default, rather than the
    // normalised 0 to 1 value.
    float value (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }
};

constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;
} // namespace

TEST_F (KnobFixture, VectorKnobWithoutArt)
{
    rk::Knob knob (processor->apvts, "treble", "Treble");
    EXPECT_EQ ((int) knob.getProperties()[rk::controlParameterProperty()], 7);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTitle(), "Treble");
    EXPECT_EQ (knob.slider.getDescription(), "Treble");
    EXPECT_EQ (knob.nameLabel.getText(), "Treble");
    EXPECT_EQ (knob.valueWindow.getTitle(), "Treble");
    // Treble's default is 5.0, and tests below use it as the value a double-click returns to.
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 5.0);
    EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()), "5.0");

    // No skin, or a skin whose store lacks the picture: never a read-out.
    editorCatalogue (catalogue);
    rk::ArtStore store (catalogue.source());
    const auto skin = store.makeSkin();
    // The skin has no "noSuchKnob" still, so the knob stays in vector mode with its text box and
    // name.
    knob.setSkin (&skin, "noSuchKnob");
    EXPECT_FALSE (knob.artMode());
    knob.setValueWindowEnabled (true);
    knob.setBounds (0, 0, 100, 130);
    EXPECT_TRUE (knob.nameLabel.isVisible());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    Window window (knob);
    window.move (window.centreOf (knob.slider));
    // Even with the read-out enabled, hovering a vector knob does not show it.
    EXPECT_FALSE (knob.valueWindow.isVisible());
    ASSERT_NE (knob.slider.getAccessibilityHandler(), nullptr);
    EXPECT_EQ (knob.slider.getAccessibilityHandler()->getTitle(), "Treble");
}

TEST_F (KnobFixture, TextBoxFollowsTheEditorsLook)
{
    // Built before it joins the editor, the knob's text box still comes from the kit's look.
    editorCatalogue (catalogue);
    KitTestEditor editor (*processor, catalogue.source());
    juce::Label* box = nullptr;
    for (auto* c : editor.treble.slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            box = label;
    ASSERT_NE (box, nullptr);
    // The text box takes its font and clear outline from the kit's look even though the knob was
    // built in the editor's member list.
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (box->getText(), "5.0");
}

TEST_F (KnobFixture, ArtModeAnglesAndLayout)
{
    editorCatalogue (catalogue);
    rk::ArtStore store (catalogue.source());
    const auto skin = store.makeSkin();
    rk::Knob knob (processor->apvts, "gain", "Gain");
    knob.setSkin (&skin, "ampKnob");
    EXPECT_TRUE (knob.artMode());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.nameLabel.isVisible());
    EXPECT_EQ (knob.slider.getProperties()[rk::knobArtProperty()].toString(), "ampKnob");
    auto angles = knob.slider.getRotaryParameters();
    // Art knobs turn from 210 to 510 degrees, a 300-degree sweep, and stop at the ends instead of
    // wrapping.
    EXPECT_NEAR (angles.startAngleRadians, 210.0f * degrees, 1e-5f);
    EXPECT_NEAR (angles.endAngleRadians, 510.0f * degrees, 1e-5f);
    EXPECT_TRUE (angles.stopAtEnd);

    // Name label 18 rows, the slider the rest; the read-out 62% x 24% with its top at 60%.
    knob.setSize (100, 60);
    EXPECT_EQ (knob.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 100, 18));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 42));
    // The read-out is 62% of 100 = 62 wide, centred at x = 19, 24% of the slider's 42 rows ≈ 10
    // high, and its top sits at 18 + 0.6 × 42 ≈ 43.
    EXPECT_EQ (knob.valueWindow.getBounds(), juce::Rectangle<int> (19, 43, 62, 10));
    // Only 12 rows: the name label takes all of them and the slider gets none.
    knob.setSize (100, 12);
    EXPECT_EQ (knob.nameLabel.getHeight(), 12);
    EXPECT_EQ (knob.slider.getHeight(), 0);
    knob.setNameVisible (false);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 12));

    // A start below -360 degrees moves up by whole turns; a start not below the end changes nothing.
    TestCatalogue far, flat;
    // Expected as 320 and 620 degrees: -400 and -100 both rise by 720, and the 300-degree span is
    // kept.
    editorCatalogue (far, R"({"knob": {"startDegrees": -400, "endDegrees": -100}})");
    editorCatalogue (flat, R"({"knob": {"startDegrees": 100, "endDegrees": 100}})");
    rk::ArtStore farStore (far.source()), flatStore (flat.source());
    const auto farSkin = farStore.makeSkin(), flatSkin = flatStore.makeSkin();
    rk::Knob other (processor->apvts, "bass", "Bass");
    const auto before = other.slider.getRotaryParameters();
    // A start equal to the end is rejected, so the angles stay what the knob had before.
    other.setSkin (&flatSkin, "ampKnob");
    EXPECT_EQ (other.slider.getRotaryParameters().startAngleRadians, before.startAngleRadians);
    EXPECT_EQ (other.slider.getRotaryParameters().endAngleRadians, before.endAngleRadians);
    other.setSkin (&farSkin, "ampKnob");
    EXPECT_NEAR (other.slider.getRotaryParameters().startAngleRadians, 320.0f * degrees, 1e-4f);
    EXPECT_NEAR (other.slider.getRotaryParameters().endAngleRadians, 620.0f * degrees, 1e-4f);

    // Back to vector mode: the text box and name return.
    knob.setSkin (nullptr, "ampKnob");
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.nameLabel.isVisible());
}

TEST_F (KnobFixture, HoverReadOut)
{
    editorCatalogue (catalogue);
    ShownEditor shown (*processor, catalogue.source());
    auto& [editor, window] = shown;
    auto& knob = editor.gain;
    const auto centre = window.centreOf (knob.slider);

    window.move (centre);
    // Hovering an art knob shows the read-out with the formatted value and a "name: value"
    // description.
    EXPECT_TRUE (knob.valueWindow.isVisible());
    EXPECT_EQ (knob.valueWindow.text, "5.0");
    EXPECT_EQ (knob.valueWindow.getDescription(), "Gain: 5.0");

    // Turning while hovering follows the value; a drag that leaves the knob keeps it shown.
    window.down (centre);
    window.move (centre + juce::Point<float> (0.0f, -40.0f));
    EXPECT_NE (knob.valueWindow.text, "5.0");
    EXPECT_EQ (knob.valueWindow.text, knob.slider.getTextFromValue (knob.slider.getValue()));
    // The pointer ends far outside the knob while the button is down, yet the read-out stays shown
    // until release and leave.
    window.move (centre + juce::Point<float> (300.0f, -100.0f));
    EXPECT_TRUE (knob.valueWindow.isVisible());
    window.up (centre + juce::Point<float> (300.0f, -100.0f));
    window.leave();
    EXPECT_FALSE (knob.valueWindow.isVisible());

    // An owner that forbids the read-out before art mode keeps it off.
    rk::Knob quiet (processor->apvts, "mid", "Mid");
    // Disabled before setSkin, so entering art mode does not turn the read-out back on.
    quiet.setValueWindowEnabled (false);
    quiet.setSkin (&editor.skin, "ampKnob");
    quiet.setBounds (0, 0, 100, 130);
    Window second (quiet, { 900, 30 });
    second.move (second.centreOf (quiet.slider));
    EXPECT_FALSE (quiet.valueWindow.isVisible());
    quiet.setValueWindowEnabled (true);
    // The pointer must leave and come back so that a fresh hover shows the now-enabled read-out.
    second.leave();
    second.move (second.centreOf (quiet.slider));
    EXPECT_TRUE (quiet.valueWindow.isVisible());
    // Disabling hides a read-out already showing, without waiting for the pointer to leave.
    quiet.setValueWindowEnabled (false);
    EXPECT_FALSE (quiet.valueWindow.isVisible());
}

TEST_F (KnobFixture, EachDragWheelClickAndKeyIsOneGesture)
{
    editorCatalogue (catalogue);
    ShownEditor shown (*processor, catalogue.source());
    auto& [editor, window] = shown;
    GestureCount treble (param ("treble"));
    const auto centre = window.centreOf (editor.treble.slider);

    // One drag is one begin and one end, with no nested gesture.
    window.drag (centre, centre + juce::Point<float> (30.0f, -60.0f));
    EXPECT_EQ (treble.begins, 1);
    EXPECT_EQ (treble.ends, 1);
    EXPECT_EQ (treble.maxDepth, 1);
    EXPECT_GT (value ("treble"), 5.0f);

    treble.reset();
    // wait() pushes the test clock past the double-click time so this event is not paired with the
    // drag's release.
    window.wait();
    const float beforeWheel = value ("treble");
    window.wheel (centre, -0.2f);
    EXPECT_EQ (treble.begins, 1);
    EXPECT_EQ (treble.ends, 1);
    EXPECT_LT (value ("treble"), beforeWheel);

    // A double-click: two clicks, then the reset to the default, each its own gesture.
    treble.reset();
    window.wait();
    // Two quick clicks make a double-click: each click is a gesture, and the reset to 5.0 is a
    // third.
    window.click (centre);
    window.click (centre);
    EXPECT_FLOAT_EQ (value ("treble"), 5.0f);
    EXPECT_EQ (treble.begins, 3);
    EXPECT_EQ (treble.ends, 3);
    EXPECT_EQ (treble.maxDepth, 1);

    // Arrow keys step the focused knob, one gesture each.
    window.wait();
    window.click (centre);
    ASSERT_TRUE (editor.treble.slider.hasKeyboardFocus (false));
    treble.reset();
    // Up, up, then left: a net step up, so the value ends above 5.0, each key its own gesture.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (treble.begins, 3);
    EXPECT_EQ (treble.ends, 3);
    EXPECT_EQ (treble.maxDepth, 1);
    EXPECT_GT (treble.changes, 0);
    EXPECT_GT (value ("treble"), 5.0f);
    // Ctrl with an arrow is not handled, returns false and starts no gesture.
    EXPECT_FALSE (window.key (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (treble.begins, 3);

    // A host change reaches the knob.
    param ("treble").setValueNotifyingHost (param ("treble").convertTo0to1 (9.0f));
    EXPECT_DOUBLE_EQ (editor.treble.slider.getValue(), 9.0);
}

TEST_F (KnobFixture, ReadOutAnnouncesOnlyChanges)
{
    int notices = 0;
    rk::accessibleValueObserver = [&] (juce::Component&) { ++notices; };
    rk::ValueWindow window ("Treble");
    // setText takes the shown text and the spoken text; the second identical call announces
    // nothing.
    window.setText ("5.0", "5.0");
    window.setText ("5.0", "5.0");
    EXPECT_EQ (notices, 1);
    EXPECT_EQ (window.getDescription(), "Treble: 5.0");
    window.setText ("5.0", "five");
    EXPECT_EQ (notices, 2);
    EXPECT_EQ (window.getDescription(), "Treble: five");
    // An empty spoken text falls back to the shown text in the description.
    window.setText ("6.0", "");
    EXPECT_EQ (window.getDescription(), "Treble: 6.0");
    EXPECT_EQ (notices, 3);
    rk::accessibleValueObserver = nullptr;

    window.setSize (80, 24);
    {
        Window shown (window);
        auto* handler = window.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
        EXPECT_EQ (handler->getTitle(), "Treble");
        EXPECT_EQ (handler->getDescription(), "Treble: 6.0");
    }

    // The value window draws its text over the dark box.
    window.setSize (80, 24);
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    // x = 3 lies in the box's margin, left of any text, so it shows the dark fill.
    EXPECT_TRUE (pixelIs (image, 3, 12, rk::colours::background.darker (0.4f), 2));
    EXPECT_GT (countNear (image, { 10, 4, 60, 16 }, rk::colours::text, 40), 5);
    window.setDimmed (true);
    const auto dim = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    // When dimmed the text is drawn in textDim, and no pixel in the text area matches the normal
    // text colour.
    EXPECT_GT (countNear (dim, { 10, 4, 60, 16 }, rk::colours::textDim, 30), 5);
    EXPECT_EQ (countNear (dim, { 10, 4, 60, 16 }, rk::colours::text, 20), 0);
}

TEST_F (KnobFixture, MissingParameterStillBuilds)
{
    // An unknown id leaves the knob without the parameter property; the test passes if building,
    // dragging and wheeling all finish.
    rk::Knob knob (processor->apvts, "noSuchParameter", "Nothing");
    EXPECT_FALSE (knob.getProperties().contains (rk::controlParameterProperty()));
    knob.setBounds (0, 0, 100, 130);
    Window window (knob);
    window.drag (window.centreOf (knob.slider), window.centreOf (knob.slider) + juce::Point<float> (0, -30));
    window.wheel (window.centreOf (knob.slider), 0.3f);
    SUCCEED();
}

// The same drag with the pointer of the X server, moved by xdotool. The knob sits alone in the
// screen's bottom-right corner, away from the windows that other tests open meanwhile.
TEST_F (KnobFixture, RealPointerDragIsOneGesture)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    rk::Knob knob (processor->apvts, "treble", "Treble");
    knob.setSize (120, 140);
    Window window (knob, { 1760, 900 });
    pump (300);
    GestureCount treble (param ("treble"));

    // Screen coordinates, since xdotool moves the X server's pointer and not the component's local
    // one.
    const auto at = knob.slider.getScreenBounds().getCentre();
    auto xdotool = [] (const juce::StringArray& args)
    {
        juce::ChildProcess child;
        juce::StringArray command ("/usr/bin/xdotool");
        command.addArray (args);
        ASSERT_TRUE (child.start (command));
        while (child.isRunning())
            pump (10);
        pump (50);
    };
    auto pos = [] (int x, int y) { return juce::StringArray { "mousemove", juce::String (x), juce::String (y) }; };
    xdotool (pos (at.x, at.y));
    xdotool ({ "mousedown", "1" });
    // Six steps of 2 right and 8 up: 12 pixels right and 48 up in all, enough to raise the value.
    for (int i = 1; i <= 6; ++i)
        xdotool (pos (at.x + 2 * i, at.y - 8 * i));
    xdotool ({ "mouseup", "1" });
    // Events from the X server arrive through the message loop, so the test pumps it for up to 100
    // × 20 ms until the gesture ends.
    for (int i = 0; i < 100 && treble.ends == 0; ++i)
        pump (20);
    xdotool (pos (1915, 5)); // rest in a corner no test window reaches

    EXPECT_EQ (treble.begins, 1);
    EXPECT_EQ (treble.ends, 1);
    EXPECT_GT (value ("treble"), 5.0f);
}
