// The Amp page's two views and the slide between them on a test clock, the down view's rows,
// the IR cab's idle keys, and the microphone: its place, its grip, its drag and its keys.
#include "FaceRig.h"

using namespace face_test;

namespace
{
// A point of the grip where the microphone's picture is solid, nearest the grip's centre.
juce::Point<float> solidPointOfMic (MarlockEditor& e)
{
    const auto b = e.micGrip.getBounds();
    const auto c = b.getCentre();
    for (int r = 0; r < 200; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                const juce::Point<int> p (c.x + dx, c.y + dy);
                if (b.contains (p) && e.onMic (p.toFloat()) && e.onMic (p.toFloat() + juce::Point<float> (0.0f, -1.0f)))
                    return p.toFloat();
            }
    ADD_FAILURE() << "no solid pixel in the microphone";
    return c.toFloat();
}

// The Amp page's speaker view in a window, the microphone placed first.
struct SpeakerView
{
    SpeakerView (float position, float distance)
    {
        setParam (*processor, "micPosition", position);
        setParam (*processor, "micDistance", distance);
        e.setSize (1152, 768);
        e.showPage (2);
        e.showAmpView (true, false);
    }
    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    MarlockEditor e { *processor };
    Window window { e };
};
} // namespace

TEST (AmpView, SlideEasesOverAQuarterSecondOnTheTestClock)
{
    TestClock clock;
    auto processor = makeProcessor();
    setParam (*processor, "cab", 2.0f); // 2x12: the stack slides 290 up
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.showPage (2);

    e.showAmpView (true, true);
    EXPECT_TRUE (e.sliding);
    EXPECT_TRUE (e.slideTimer.isTimerRunning());
    EXPECT_TRUE ((bool) processor->apvts.state.getProperty ("editorAmpDown"));
    // y = 290 t t (3 - 2 t).
    const std::pair<double, float> steps[] = { { -5.0, 0.0f }, { 0.0, 0.0f }, { 62.5, 45.3125f }, { 125.0, 145.0f },
                                               { 187.5, 244.6875f }, { 249.0, 289.98608f } };
    for (auto [ms, y] : steps)
    {
        clock.now = 1000.0 + ms;
        e.tick();
        EXPECT_NEAR (e.slideY, y, 0.01f) << ms << " ms";
        EXPECT_TRUE (e.sliding);
    }
    clock.now = 1250.0;
    e.tick();
    EXPECT_EQ (e.slideY, 290.0f);
    EXPECT_FALSE (e.sliding);
    EXPECT_FALSE (e.slideTimer.isTimerRunning());

    // Back up, and a change of direction half way starts from where the stack is.
    e.showAmpView (false, true);
    clock.now = 1375.0;
    e.tick();
    EXPECT_FLOAT_EQ (e.slideY, 145.0f);
    e.showAmpView (true, true);
    EXPECT_EQ (e.slideFrom, 145.0f);
    clock.now = 1500.0;
    e.tick();
    EXPECT_FLOAT_EQ (e.slideY, 217.5f);
    clock.now = 1625.0;
    e.tick();
    EXPECT_FLOAT_EQ (e.slideY, 290.0f);

    // Another cab while down slides to its own target; on another page it jumps.
    setParam (*processor, "cab", 3.0f);
    EXPECT_TRUE (e.sliding);
    EXPECT_EQ (e.slideTo, 574.0f);
    clock.now = 1875.0;
    e.tick();
    EXPECT_EQ (e.slideY, 574.0f);
    e.showPage (0);
    setParam (*processor, "cab", 4.0f);
    EXPECT_FALSE (e.sliding);
    EXPECT_EQ (e.slideY, 330.0f);

    // Targets closer than half a pixel jump.
    e.showPage (2);
    e.slideY = 329.6f;
    e.startSlide();
    EXPECT_FALSE (e.sliding);
    EXPECT_EQ (e.slideY, 330.0f);
    e.slideY = 329.5f;
    e.startSlide();
    EXPECT_TRUE (e.sliding);

    // Without animation the view jumps.
    e.showAmpView (false, false);
    EXPECT_FALSE (e.sliding);
    EXPECT_EQ (e.slideY, 0.0f);
}

TEST (AmpView, ViewKeyClickedSlidesAndTheEditorOpensInTheDownViewAtRest)
{
    TestClock clock;
    auto processor = makeProcessor();
    {
        MarlockEditor e (*processor);
        e.setSize (1152, 768);
        Window window (e);
        e.showPage (2);
        window.click (window.centreOf (e.viewKey));
        EXPECT_TRUE (e.ampDown);
        EXPECT_TRUE (e.sliding);
        EXPECT_FALSE (e.viewKey.isVisible()) << "no view key during the slide";
        clock.now += 300.0;
        e.tick();
        EXPECT_TRUE (e.viewKey.isVisible());
        EXPECT_EQ (e.viewKey.getTitle(), "Show the head");
    }
    MarlockEditor again (*processor);
    EXPECT_TRUE (again.ampDown);
    EXPECT_FALSE (again.sliding);
    EXPECT_EQ (again.slideY, 190.0f);
}

TEST (AmpView, RowsOfTheDownViewSetTheirParametersAndIrCabIdlesSpeakerAndMic)
{
    TestClock clock;
    const auto slideToTheEnd = [&] (MarlockEditor& e)
    {
        clock.now += 300.0;
        e.tick();
        ASSERT_FALSE (e.sliding);
    };
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    Window window (e);
    e.showPage (2);
    e.showAmpView (true, false);

    GestureCount speakerGestures (*processor->apvts.getParameter ("speaker"));
    window.click (window.centreOf (*e.speakerRow.keys[2]));
    EXPECT_EQ (param (*processor, "speaker"), 2.0f);
    EXPECT_EQ (speakerGestures.begins, 1);
    window.wait();
    window.click (window.centreOf (*e.micRow.keys[1]));
    EXPECT_EQ (param (*processor, "micType"), 1.0f);
    window.wait();

    const auto descriptions = [&]
    {
        juce::StringArray d;
        for (auto* row : { &e.speakerRow, &e.micRow })
            for (auto* key : row->keys)
                d.add (key->getDescription());
        return d;
    };
    const auto plain = descriptions();
    EXPECT_EQ (plain[0], "Speaker: Green");

    window.click (window.centreOf (*e.cabRow.keys[5]));
    ASSERT_EQ (param (*processor, "cab"), 5.0f);
    EXPECT_TRUE (e.sliding) << "the IR cab with no IR looks like the 4x12, which stands taller";
    slideToTheEnd (e);
    e.updateIrKeys(); // twice: the note stands there once
    for (auto* row : { &e.speakerRow, &e.micRow })
        for (auto* key : row->keys)
        {
            EXPECT_FALSE (key->isEnabled());
            EXPECT_TRUE (key->getDescription().endsWith (", not used with an IR"));
            EXPECT_EQ (key->getDescription().indexOf (", not used with an IR"),
                       key->getDescription().lastIndexOf (", not used with an IR"));
        }
    EXPECT_EQ (e.speakerRow.keys[0]->getDescription(), "Speaker: Green, not used with an IR");
    EXPECT_FALSE (e.micGrip.isVisible()) << "no microphone with an IR";
    EXPECT_EQ (e.hoveredSpeaker(), -1);

    // A click on an idle key sets nothing.
    window.wait();
    window.click (window.centreOf (*e.speakerRow.keys[0]));
    EXPECT_EQ (param (*processor, "speaker"), 2.0f);

    window.wait();
    window.click (window.centreOf (*e.cabRow.keys[2]));
    EXPECT_EQ (param (*processor, "cab"), 2.0f);
    slideToTheEnd (e);
    EXPECT_EQ (descriptions(), plain) << "restored exactly";
    EXPECT_TRUE (e.speakerRow.keys[0]->isEnabled());
    EXPECT_TRUE (e.micGrip.isVisible());

    // The hovered speaker key names the cone to show.
    hover (window, e, window.centreOf (*e.speakerRow.keys[1]));
    EXPECT_EQ (e.hoveredSpeaker(), 1);
    hover (window, e, { 5.0f, 400.0f });
    EXPECT_EQ (e.hoveredSpeaker(), -1);
}

TEST (AmpView, MicrophoneNamesAndPlaces)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    setParam (*processor, "micPosition", 0.0f);
    setParam (*processor, "micDistance", 0.0f);

    EXPECT_EQ (e.micLayer ("amp", "2x12"), "ampMicDynamic");
    EXPECT_EQ (e.micLayer ("stage", "2x12"), "stageMicDynamic2x12");
    // ampMicCap2x12 [352, 626, 110, 264], ampMicEdge2x12 [492, 626, ...].
    EXPECT_EQ (e.micRect ("amp", "2x12"), juce::Rectangle<float> (352.0f, 626.0f, 110.0f, 264.0f));
    setParam (*processor, "micPosition", 0.5f);
    EXPECT_EQ (e.micRect ("amp", "2x12"), juce::Rectangle<float> (492.0f, 626.0f, 110.0f, 264.0f));
    setParam (*processor, "micPosition", 1.0f);
    EXPECT_EQ (e.micRect ("amp", "2x12"), juce::Rectangle<float> (632.0f, 626.0f, 110.0f, 264.0f));
    // The Stage's: stageMicCap2x12 [123, 421], stageMicEdge2x12 [165, 421]: twice 42 at position 1.
    EXPECT_EQ (e.micRect ("stage", "2x12"), juce::Rectangle<float> (207.0f, 421.0f, 33.0f, 147.0f));

    // All the way back: 120 taller, the foot fixed, growing about 0.4 of the width.
    setParam (*processor, "micPosition", 0.0f);
    setParam (*processor, "micDistance", 1.0f);
    auto r = e.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getHeight(), 384.0f, 1.0e-3f);
    EXPECT_NEAR (r.getBottom(), 890.0f, 1.0e-3f);
    EXPECT_NEAR (r.getWidth(), 160.0f, 1.0e-3f);
    EXPECT_NEAR (r.getX(), 332.0f, 1.0e-3f);
    EXPECT_EQ (e.micRect ("stage", "2x12").getHeight(), 147.0f) << "the Stage's microphone does not grow";

    // Condenser [328, 604, 152, 286] grows about 0.625, ribbon [316, 608, 140, 282] about 0.5.
    setParam (*processor, "micType", 1.0f);
    EXPECT_EQ (e.micLayer ("amp", "2x12"), "ampMicCondenser");
    r = e.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getX() + 0.625f * r.getWidth(), 328.0f + 0.625f * 152.0f, 1.0e-3f);
    EXPECT_NEAR (r.getHeight(), 406.0f, 1.0e-3f);
    setParam (*processor, "micType", 2.0f);
    EXPECT_EQ (e.micLayer ("stage", "Torn"), "stageMicRibbonTorn");
    r = e.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getCentreX(), 386.0f, 1.0e-3f);

    // Title: 20 cm across, 30 cm back.
    setParam (*processor, "micPosition", 0.5f);
    setParam (*processor, "micDistance", 0.5f);
    e.setSize (1152, 768);
    e.showPage (2);
    e.showAmpView (true, false);
    EXPECT_EQ (e.micGrip.getTitle(), "Microphone, 10 cm off the centre, 15 cm back");

    // Without the condenser's picture the condenser choice shows the dynamic, with its anchor.
    CatalogueWithout art ({ "ampMicCondenser" });
    MarlockEditor other (*processor, art.source());
    setParam (*processor, "micType", 1.0f);
    setParam (*processor, "micDistance", 1.0f);
    EXPECT_EQ (other.micLayer ("amp", "2x12"), "ampMicDynamic");
    r = other.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getX() + 0.4f * r.getWidth(), (352.0f + 140.0f) + 0.4f * 110.0f, 1.0e-3f);
}

TEST (AmpView, MicrophoneDragHoldsOneGestureOnBothAfterEightPixels)
{
    SpeakerView view (0.2f, 0.3f);
    auto& [processor, e, window] = view;
    ASSERT_TRUE (e.micGrip.isVisible());

    GestureCount position (*processor->apvts.getParameter ("micPosition"));
    GestureCount distance (*processor->apvts.getParameter ("micDistance"));
    const auto from = solidPointOfMic (e);
    ASSERT_EQ (e.getComponentAt (from.toInt()), &e.micGrip);

    // Seven pixels either way change nothing.
    window.down (from);
    window.move (from + juce::Point<float> (7.0f, -7.0f));
    window.move (from + juce::Point<float> (-7.0f, 7.0f));
    window.up (from + juce::Point<float> (-7.0f, 7.0f));
    EXPECT_EQ (position.begins + distance.begins + position.changes + distance.changes, 0);
    EXPECT_EQ (e.micDrag, -1);

    // At eight the drag starts, from where the values were: 28 more to the right is 28 / 280
    // of the range (span twice 140), 12 more up is 12 / 120 back.
    window.wait();
    window.down (from);
    window.move (from + juce::Point<float> (8.0f, 0.0f));
    EXPECT_EQ (e.micDrag, 1);
    EXPECT_EQ (position.begins, 1);
    EXPECT_EQ (distance.begins, 1);
    EXPECT_NEAR (normalised (*processor, "micPosition"), 0.2f, 1.0e-6f);
    window.move (from + juce::Point<float> (36.0f, -12.0f));
    EXPECT_NEAR (normalised (*processor, "micPosition"), 0.3f, 1.0e-3f);
    EXPECT_NEAR (normalised (*processor, "micDistance"), 0.4f, 1.0e-3f);
    EXPECT_EQ (position.depth, 1);
    EXPECT_EQ (distance.depth, 1) << "both gestures stay open until the release";
    // Far beyond the ends the values stop at 0 and 1.
    window.move (from + juce::Point<float> (-600.0f, 400.0f));
    EXPECT_EQ (normalised (*processor, "micPosition"), 0.0f);
    EXPECT_EQ (normalised (*processor, "micDistance"), 0.0f);
    window.move (from + juce::Point<float> (36.0f, -12.0f));
    window.up (from + juce::Point<float> (36.0f, -12.0f));
    EXPECT_EQ (position.begins, 1);
    EXPECT_EQ (position.ends, 1);
    EXPECT_EQ (distance.ends, 1);
    EXPECT_EQ (position.maxDepth, 1);
    EXPECT_EQ (e.micDrag, -1);
    EXPECT_NEAR (normalised (*processor, "micPosition"), 0.3f, 1.0e-3f);

    // Hiding the grip mid-drag (the view goes up) closes both gestures.
    window.wait();
    const auto again = solidPointOfMic (e);
    window.down (again);
    window.move (again + juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (position.depth, 1);
    e.showAmpView (false, false);
    EXPECT_EQ (position.depth, 0);
    EXPECT_EQ (distance.depth, 0);
    EXPECT_EQ (e.micGrip.activeSource, -1);
    window.up (again + juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (position.ends, 2);
}

TEST (AmpView, MicrophoneHitFollowsThePicture)
{
    SpeakerView view (0.0f, 1.0f);
    auto& e = view.e;
    const auto b = e.micGrip.getBounds();
    // The picture's top corners are clear.
    EXPECT_FALSE (e.onMic (b.getTopLeft().toFloat() + juce::Point<float> (1.0f, 1.0f)));
    EXPECT_FALSE (e.onMic ({ (float) b.getRight() + 2.0f, (float) b.getCentreY() }));
    EXPECT_TRUE (e.onMic (solidPointOfMic (e)));
    // The grip takes only what its picture covers: a press on the clear corner goes elsewhere.
    EXPECT_NE (e.getComponentAt (b.getTopLeft() + juce::Point<int> (1, 1)), &e.micGrip);
    EXPECT_EQ (e.getComponentAt (solidPointOfMic (e).toInt()), &e.micGrip);
}

TEST (AmpView, ArrowKeysMoveTheMicrophoneInSteps)
{
    SpeakerView view (0.0f, 0.0f);
    auto& [processor, e, window] = view;
    e.micGrip.grabKeyboardFocus();
    ASSERT_TRUE (e.micGrip.hasKeyboardFocus (false));
    GestureCount position (*processor->apvts.getParameter ("micPosition"));

    struct Case
    {
        const char* id;
        float start;
        int key;
        float expected;
    };
    for (const auto& c : { Case { "micPosition", 0.5f, juce::KeyPress::rightKey, 0.52f },
                           Case { "micPosition", 0.5f, juce::KeyPress::leftKey, 0.48f },
                           Case { "micPosition", 0.99f, juce::KeyPress::rightKey, 1.0f },
                           Case { "micPosition", 0.01f, juce::KeyPress::leftKey, 0.0f },
                           Case { "micDistance", 0.5f, juce::KeyPress::upKey, 0.52f },
                           Case { "micDistance", 0.01f, juce::KeyPress::downKey, 0.0f },
                           Case { "micDistance", 0.99f, juce::KeyPress::upKey, 1.0f } })
    {
        setParam (*processor, c.id, c.start);
        position.reset();
        EXPECT_TRUE (window.key (juce::KeyPress (c.key)));
        EXPECT_NEAR (normalised (*processor, c.id), c.expected, 1.0e-4f) << c.id << " from " << c.start;
        if (juce::String (c.id) == "micPosition")
            EXPECT_EQ (position.begins, 1);
    }
    EXPECT_FALSE (e.micKey (juce::KeyPress ('a')));
    EXPECT_TRUE (e.micGrip.getTitle().endsWith ("cm back"));
}
