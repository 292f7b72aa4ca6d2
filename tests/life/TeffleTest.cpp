// The Teffle lever: its angle, its hit test on the picture's alpha, the brush spring on a test
// clock, the cached brush layers, and pictures of the lever with the brush bent.
#include "LifeRig.h"

using namespace life_test;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
constexpr double degree = M_PI / 180.0;

void setLever (MarlockEditor& editor, double proportion)
{
    auto& slider = editor.leverKnob.slider;
    setParameter (editor.processor, "chorusSpeed", (float) slider.proportionOfLengthToValue (proportion));
}

// The editor on the Pedals page with the spring at rest on the lever at `proportion`.
void restAt (MarlockEditor& editor, double proportion)
{
    editor.showPage (1);
    setLever (editor, proportion);
    editor.showPage (1); // a page switch stops the spring and rests it on the lever
    ASSERT_FALSE (editor.teffleTimer.isTimerRunning());
}

struct Motion
{
    std::vector<double> angles; // after each step, radians
    double settledAt = -1.0;    // seconds after the lever moved, when the timer stopped
};

// Steps the spring at 60 Hz on the test clock until it settles (or `limit` steps), checking
// that each step that moved the bristles repaints the brush, and only it.
Motion follow (MarlockEditor& editor, TestClocks& clock, int limit = 400)
{
    Motion m;
    const juce::Rectangle<int> brushPatch { 470, 218, 136, 37 }; // [471.92, 219.87, 131.9, 32.66] + 2
    const double start = clock.seconds;
    for (int i = 0; i < limit && editor.teffleTimer.isTimerRunning(); ++i)
    {
        clock.seconds += 1.0 / 60.0;
        const float before = editor.teffle.angle;
        const auto repaints = repaintsOf (editor, [&] { editor.tickTeffle(); });
        EXPECT_EQ (describe (repaints), editor.teffle.angle != before ? brushPatch.toString() : juce::String ("nothing"));
        m.angles.push_back (editor.teffle.angle);
        if (! editor.teffleTimer.isTimerRunning())
            m.settledAt = clock.seconds - start;
    }
    return m;
}

juce::Image paintLever (MarlockEditor& editor, juce::Rectangle<float> region, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (region.getWidth() * scale),
                       juce::roundToInt (region.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation (-region.getX(), -region.getY()).scaled (scale));
    editor.paintChorusLever (g, editor.skin.pixelScale (g));
    return image;
}
} // namespace

TEST (TeffleLever, TurnsWithTheSpeedFromSlowToFast)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    for (const auto& [p, degrees] : { std::pair { 0.0, -17.0 }, { 0.5, 0.0 }, { 1.0, 17.0 }, { 0.25, -8.5 } })
    {
        setLever (editor, p);
        EXPECT_NEAR (editor.leverTurn(), degrees, 1e-4) << p;
    }
}

TEST (TeffleLever, HitsOnlyWhereThePictureIsOpaque)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    editor.showPage (1);

    // The stalk at (537.75, 235), 161.65 above the pivot (537.75, 396.65); turned 17 degrees
    // clockwise it stands at (585.0, 242.06). The lower left of the picture is clear.
    const juce::Point<float> upright { 537.75f, 235.0f }, turned { 585.0f, 242.06f }, margin { 511.0f, 242.0f };
    const juce::Point<float> head { 537.75f, 184.0f };

    setLever (editor, 0.5);
    EXPECT_TRUE (editor.onLever (upright));
    EXPECT_TRUE (editor.onLever (head));
    EXPECT_FALSE (editor.onLever (turned));
    EXPECT_FALSE (editor.onLever (margin)) << "a transparent margin misses when no probe lands on the picture";
    EXPECT_FALSE (editor.onLever ({ 300.0f, 200.0f }));

    setLever (editor, 1.0);
    EXPECT_TRUE (editor.onLever (turned));
    EXPECT_FALSE (editor.onLever (upright));

    // Through the knob's own hit test, in its coordinates.
    editor.leverKnob.setBounds (440, 158, 196, 78);
    EXPECT_TRUE (editor.leverKnob.hitTest (585 - 440, 242 - 158));
    EXPECT_FALSE (editor.leverKnob.hitTest (537 - 440, 235 - 158));

    // At twice the size the same design points hit.
    editor.setSize (2304, 1536);
    EXPECT_TRUE (editor.onLever (turned * 2.0f));
    EXPECT_FALSE (editor.onLever (upright * 2.0f));

    // Without the lever's picture every point of the knob hits.
    CatalogueWithout art ({ "pedalsChorusLever" });
    MarlockEditor bare (*processor, art.source());
    EXPECT_TRUE (bare.onLever ({ 300.0f, 200.0f }));
}

TEST (TeffleSpring, LagsOvershootsAndSettlesOnTheLever)
{
    TestClocks clock;
    auto processor = makeProcessor();
    ShownEditor editor (*processor);
    ASSERT_TRUE (editor.teffle.enabled);
    EXPECT_FLOAT_EQ (editor.teffle.lipRadius, 167.31f);

    restAt (editor, 0.0);
    const double from = -17.0 * degree, to = 17.0 * degree, swing = to - from;
    EXPECT_NEAR (editor.teffle.angle, from, 1e-6);

    setLever (editor, 1.0);
    ASSERT_TRUE (editor.teffleTimer.isTimerRunning()) << "a speed change on the Pedals page wakes the spring";
    const auto m = follow (editor, clock);
    ASSERT_GT (m.angles.size(), 12u);

    // Lag: after one frame the bristles have barely left.
    EXPECT_LT (m.angles[0] - from, 0.08 * swing);
    EXPECT_GT (m.angles[0] - from, 0.0);

    // Overshoot of a 3 Hz spring damped at 0.45: exp (-0.45 pi / sqrt (1 - 0.45^2)) = 20.5 % of
    // the swing, at half a damped period, pi / (2 pi 3 sqrt (1 - 0.45^2)) = 0.187 s.
    const auto peak = std::max_element (m.angles.begin(), m.angles.end());
    EXPECT_NEAR ((*peak - to) / swing, 0.205, 0.02);
    EXPECT_NEAR ((double) (peak - m.angles.begin() + 1) / 60.0, 0.187, 0.025);
    const auto dip = std::min_element (peak, m.angles.end());
    EXPECT_LT (*dip, to) << "it swings back below the lever once";
    EXPECT_GT (*dip, to - 0.06 * swing);

    // Settling: stopped once the tip at the lip radius is within 0.01 x size of the lever and
    // slower than 0.02 x size per second; the envelope exp (-0.45 x 6 pi t) gets there in 1 to 1.4 s.
    EXPECT_GT (m.settledAt, 0.9);
    EXPECT_LT (m.settledAt, 1.5);
    EXPECT_EQ (editor.teffle.angle, (float) (editor.leverTurn() * 0.017453292f));
    EXPECT_EQ (editor.teffle.velocity, 0.0f);
}

TEST (TeffleSpring, LongPausesAreCutAndStillClocksDoNothing)
{
    TestClocks clock;
    auto processor = makeProcessor();
    const auto firstStep = [&] (double pause)
    {
        MarlockEditor editor (*processor);
        restAt (editor, 0.0);
        setLever (editor, 1.0);
        const float before = editor.teffle.angle;
        editor.tickTeffle(); // no time has passed since the spring woke
        EXPECT_EQ (editor.teffle.angle, before);
        clock.seconds += pause;
        editor.tickTeffle();
        return editor.teffle.angle - before;
    };
    const float longPause = firstStep (0.5);
    const float capped = firstStep (0.05);
    EXPECT_GT (capped, 0.0f);
    EXPECT_NEAR (longPause, capped, 1e-5) << "a pause longer than 0.05 s moves the bristles only as far as 0.05 s";
    EXPECT_GT (firstStep (0.1), capped * 0.99f);
}

TEST (TeffleSpring, RunsOnlyOnThePedalsPage)
{
    TestClocks clock;
    auto processor = makeProcessor();
    ShownEditor editor (*processor);

    // A speed change on another page repaints nothing and leaves the spring at rest.
    ASSERT_EQ (editor.page, 0);
    const float resting = editor.teffle.angle;
    EXPECT_EQ (describe (repaintsOf (editor, [&] { setLever (editor, 1.0); })), "nothing");
    EXPECT_FALSE (editor.teffleTimer.isTimerRunning());
    EXPECT_EQ (editor.teffle.angle, resting);

    // Leaving the Pedals page while the bristles swing stops them on the lever.
    restAt (editor, 0.0);
    setLever (editor, 1.0);
    clock.seconds += 0.05;
    editor.tickTeffle();
    ASSERT_TRUE (editor.teffleTimer.isTimerRunning());
    editor.showPage (2);
    EXPECT_FALSE (editor.teffleTimer.isTimerRunning());
    EXPECT_EQ (editor.teffle.angle, (float) (17.0f * 0.017453292f));
    EXPECT_EQ (editor.teffle.velocity, 0.0f);

    // A stray tick off the page stops the timer and moves nothing.
    editor.teffleTimer.startTimerHz (60);
    clock.seconds += 0.05;
    editor.tickTeffle();
    EXPECT_FALSE (editor.teffleTimer.isTimerRunning());

    // Without the brush's pictures there is no spring.
    CatalogueWithout art ({ "pedalsChorusBrushMask" });
    MarlockEditor bare (*processor, art.source());
    EXPECT_FALSE (bare.teffle.enabled);
    bare.showPage (1);
    setLever (bare, 0.0);
    EXPECT_FALSE (bare.teffleTimer.isTimerRunning());
}

TEST (TeffleBrush, LayersAreRenderedOnlyWhenAnAngleOrTheSizeChanges)
{
    TestClocks clock;
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    restAt (editor, 0.5);
    const juce::Rectangle<float> region { 420.0f, 140.0f, 240.0f, 130.0f };

    paintLever (editor, region, 1.0f);
    ASSERT_TRUE (editor.teffle.back.isValid());
    EXPECT_EQ (editor.teffle.back.getBounds(), juce::Rectangle<int> (132, 33)); // ceil of 131.9 x 32.66
    EXPECT_EQ (editor.teffle.front.getBounds(), juce::Rectangle<int> (132, 33));

    // A marked pixel survives a paint that renders nothing.
    const auto marker = juce::Colour (0xff12ab34);
    const auto rendered = [&] (std::function<void()> change, float scale = 1.0f)
    {
        editor.teffle.back.setPixelAt (0, 0, marker);
        change();
        paintLever (editor, region, scale);
        return editor.teffle.back.getPixelAt (0, 0) != marker;
    };
    EXPECT_FALSE (rendered ([] {})) << "a resting lever costs two cached image draws";
    EXPECT_FALSE (rendered ([&] { editor.repaint(); }));
    EXPECT_TRUE (rendered ([&] { editor.teffle.angle += 0.01f; })) << "the spring moved";
    EXPECT_FALSE (rendered ([] {}));
    EXPECT_TRUE (rendered ([&] { setLever (editor, 0.6); })) << "the lever moved";
    EXPECT_TRUE (rendered ([] {}, 2.0f)) << "the size changed";
    EXPECT_EQ (editor.teffle.back.getBounds(), juce::Rectangle<int> (264, 66));
    EXPECT_FALSE (rendered ([] {}, 2.0f));

    // While the spring runs, each step renders once however often the face is painted.
    restAt (editor, 0.0);
    setLever (editor, 1.0);
    int renders = 0, paints = 0;
    while (editor.teffleTimer.isTimerRunning())
    {
        clock.seconds += 1.0 / 60.0;
        editor.tickTeffle();
        for (int k = 0; k < 2; ++k, ++paints)
            renders += rendered ([] {}) ? 1 : 0;
    }
    EXPECT_LE (renders, paints / 2 + 1);
    EXPECT_GT (renders, 30);
}

TEST (TeffleBrush, LeverDrawnTurnedAboutItsPivot)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    const juce::Rectangle<float> region { 0.0f, 0.0f, 1152.0f, 768.0f };
    // The head, 212 above the pivot (537.75, 396.65): upright at (537.75, 184.65), turned by
    // 17 degrees at (599.7, 193.9).
    restAt (editor, 0.5);
    auto upright = paintLever (editor, region, 1.0f);
    restAt (editor, 1.0);
    auto turned = paintLever (editor, region, 1.0f);
    EXPECT_GT (upright.getPixelAt (538, 185).getAlpha(), 200);
    EXPECT_LT (upright.getPixelAt (600, 194).getAlpha(), 10);
    EXPECT_GT (turned.getPixelAt (600, 194).getAlpha(), 200);
    EXPECT_LT (turned.getPixelAt (538, 185).getAlpha(), 10);
}

TEST (TeffleBrush, PicturesOfTheLeverAtThreePlacesWithTheBrushBent)
{
    TestClocks clock;
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    const juce::Rectangle<float> region { 424.0f, 146.0f, 228.0f, 120.0f };

    for (const float scale : { 1.0f, 2.0f })
    {
        const int w = juce::roundToInt (region.getWidth() * scale), h = juce::roundToInt (region.getHeight() * scale);
        juce::Image strip (juce::Image::RGB, 3 * w, h, true);
        juce::Graphics gs (strip);
        const std::pair<double, double> moves[] = { { 0.5, 0.0 }, { 0.0, 0.5 }, { 0.5, 1.0 } };
        for (int i = 0; i < 3; ++i)
        {
            // The lever has just moved; the bristles lag 4 frames behind.
            restAt (editor, moves[i].first);
            setLever (editor, moves[i].second);
            for (int k = 0; k < 4; ++k)
            {
                clock.seconds += 1.0 / 60.0;
                editor.tickTeffle();
            }
            EXPECT_NE (editor.teffle.angle, (float) (editor.leverTurn() * 0.017453292f)) << "the brush is bent";

            juce::Image shot (juce::Image::RGB, w, h, true);
            {
                juce::Graphics g (shot);
                g.addTransform (juce::AffineTransform::translation (-region.getX(), -region.getY()).scaled (scale));
                const float ps = editor.skin.pixelScale (g);
                for (auto* name : { "pedalsBoard", "pedalsChorusPlate" })
                    editor.skin.art (name)->draw (g, editor.toScreenF (editor.rectOf (name)), ps,
                                                  juce::RectanglePlacement::stretchToFit);
                editor.paintChorusLever (g, ps);
            }
            gs.drawImageAt (shot, i * w, 0);
        }
        savePng (strip, "teffle-lever-three-places-" + juce::String ((int) scale) + "x.png");
    }
}
