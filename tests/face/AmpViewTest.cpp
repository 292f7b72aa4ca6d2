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
    const float torn = art ("ampSlideTorn").getY();
    EXPECT_FALSE (e.sliding);
    EXPECT_EQ (e.slideY, torn);

    // Targets closer than half a pixel jump.
    e.showPage (2);
    e.slideY = torn - 0.4f;
    e.startSlide();
    EXPECT_FALSE (e.sliding);
    EXPECT_EQ (e.slideY, torn);
    e.slideY = torn - 0.5f;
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
    EXPECT_EQ (again.slideY, art ("ampSlide1x12").getY());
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
    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        return std::abs (a.getX() - b.getX()) < 1.0e-3f && std::abs (a.getY() - b.getY()) < 1.0e-3f
               && std::abs (a.getWidth() - b.getWidth()) < 1.0e-3f && std::abs (a.getHeight() - b.getHeight()) < 1.0e-3f;
    };

    EXPECT_EQ (e.micLayer ("amp", "2x12"), "ampMicDynamic");
    EXPECT_EQ (e.micLayer ("stage", "2x12"), "stageMicDynamic2x12");
    // Position 0 on the cone's centre ("MicCap"), 0.5 over "MicEdge", 1 twice as far.
    const auto cap = art ("ampMicCap2x12"), edge = art ("ampMicEdge2x12");
    const auto step = edge.getPosition() - cap.getPosition();
    ASSERT_GT (step.x, 0.0f);
    EXPECT_TRUE (near (e.micRect ("amp", "2x12"), cap));
    setParam (*processor, "micPosition", 0.5f);
    EXPECT_TRUE (near (e.micRect ("amp", "2x12"), edge));
    setParam (*processor, "micPosition", 1.0f);
    EXPECT_TRUE (near (e.micRect ("amp", "2x12"), cap + step * 2.0f));
    const auto stageCap = art ("stageMicCap2x12");
    const auto stageStep = art ("stageMicEdge2x12").getPosition() - stageCap.getPosition();
    EXPECT_TRUE (near (e.micRect ("stage", "2x12"), stageCap + stageStep * 2.0f));

    // All the way back: 120 taller, the bottom edge fixed, growing about 0.4 of the width.
    setParam (*processor, "micPosition", 0.0f);
    setParam (*processor, "micDistance", 1.0f);
    const float grown = 1.0f + 120.0f / cap.getHeight();
    auto r = e.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getHeight(), cap.getHeight() + 120.0f, 1.0e-3f);
    EXPECT_NEAR (r.getBottom(), cap.getBottom(), 1.0e-3f);
    EXPECT_NEAR (r.getWidth(), cap.getWidth() * grown, 1.0e-3f);
    EXPECT_NEAR (r.getX() + 0.4f * r.getWidth(), cap.getX() + 0.4f * cap.getWidth(), 1.0e-3f);
    EXPECT_TRUE (near (e.micRect ("stage", "2x12"), stageCap)) << "the Stage's microphone does not grow";

    // The condenser grows about 0.625 of its width, the ribbon about its middle.
    setParam (*processor, "micType", 1.0f);
    EXPECT_EQ (e.micLayer ("amp", "2x12"), "ampMicCondenser");
    const auto condenser = art ("ampMicCondenser2x12");
    r = e.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getX() + 0.625f * r.getWidth(), condenser.getX() + 0.625f * condenser.getWidth(), 1.0e-3f);
    EXPECT_NEAR (r.getHeight(), condenser.getHeight() + 120.0f, 1.0e-3f);
    setParam (*processor, "micType", 2.0f);
    EXPECT_EQ (e.micLayer ("stage", "Torn"), "stageMicRibbonTorn");
    EXPECT_NEAR (e.micRect ("amp", "2x12").getCentreX(), art ("ampMicRibbon2x12").getCentreX(), 1.0e-3f);

    // Title: 20 cm across, 30 cm back.
    setParam (*processor, "micPosition", 0.5f);
    setParam (*processor, "micDistance", 0.5f);
    e.setSize (1152, 768);
    e.showPage (2);
    e.showAmpView (true, false);
    EXPECT_EQ (e.micGrip.getTitle(), "Microphone, 10 cm off the centre, 15 cm back");

    // Without the condenser's picture the condenser choice shows the dynamic, with its anchor.
    CatalogueWithout without ({ "ampMicCondenser" });
    MarlockEditor other (*processor, without.source());
    setParam (*processor, "micType", 1.0f);
    setParam (*processor, "micDistance", 1.0f);
    EXPECT_EQ (other.micLayer ("amp", "2x12"), "ampMicDynamic");
    r = other.micRect ("amp", "2x12");
    EXPECT_NEAR (r.getX() + 0.4f * r.getWidth(), edge.getX() + 0.4f * edge.getWidth(), 1.0e-3f);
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

    // At eight the drag starts, from where the values were: a tenth of the span (twice cap to
    // edge) more to the right is 0.1 of the range, 12 more up is 12 / 120 back.
    const float span = 2.0f * (art ("ampMicEdge1x12").getX() - art ("ampMicCap1x12").getX());
    window.wait();
    window.down (from);
    window.move (from + juce::Point<float> (8.0f, 0.0f));
    EXPECT_EQ (e.micDrag, 1);
    EXPECT_EQ (position.begins, 1);
    EXPECT_EQ (distance.begins, 1);
    EXPECT_NEAR (normalised (*processor, "micPosition"), 0.2f, 1.0e-6f);
    const juce::Point<float> tenth (8.0f + 0.1f * span, -12.0f);
    window.move (from + tenth);
    EXPECT_NEAR (normalised (*processor, "micPosition"), 0.3f, 2.0e-3f);
    EXPECT_NEAR (normalised (*processor, "micDistance"), 0.4f, 1.0e-3f);
    EXPECT_EQ (position.depth, 1);
    EXPECT_EQ (distance.depth, 1) << "both gestures stay open until the release";
    // Far beyond the ends the values stop at 0 and 1.
    window.move (from + juce::Point<float> (-600.0f, 400.0f));
    EXPECT_EQ (normalised (*processor, "micPosition"), 0.0f);
    EXPECT_EQ (normalised (*processor, "micDistance"), 0.0f);
    window.move (from + tenth);
    window.up (from + tenth);
    EXPECT_EQ (position.begins, 1);
    EXPECT_EQ (position.ends, 1);
    EXPECT_EQ (distance.ends, 1);
    EXPECT_EQ (position.maxDepth, 1);
    EXPECT_EQ (e.micDrag, -1);
    EXPECT_NEAR (normalised (*processor, "micPosition"), 0.3f, 2.0e-3f);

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

// The editor deleted in the middle of a microphone drag (its window closed by the host) ends
// the gestures on both parameters, so the host is never left with an open gesture.
TEST (AmpView, EditorDeletedMidDragEndsBothGestures)
{
    auto processor = makeProcessor();
    GestureCount position (*processor->apvts.getParameter ("micPosition"));
    GestureCount distance (*processor->apvts.getParameter ("micDistance"));
    juce::Component host;
    host.setSize (1152, 768);
    Window window (host);
    auto e = std::make_unique<MarlockEditor> (*processor);
    e->setSize (1152, 768);
    e->showPage (2);
    e->showAmpView (true, false);
    host.addAndMakeVisible (*e);
    ASSERT_TRUE (e->micGrip.isShowing());
    const auto from = solidPointOfMic (*e);
    window.down (from);
    window.move (from + juce::Point<float> (30.0f, -10.0f));
    ASSERT_EQ (position.depth, 1);
    ASSERT_EQ (distance.depth, 1);

    e.reset();
    EXPECT_EQ (position.depth, 0);
    EXPECT_EQ (distance.depth, 0);
    EXPECT_EQ (position.ends, 1);
    EXPECT_EQ (distance.ends, 1);
    window.up (from);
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
