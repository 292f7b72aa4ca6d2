// The nibbet and the rack meter fed with published peaks and levels, step by step.
#include "LifeRig.h"

using namespace life_test;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
constexpr float silence = -1000.0f; // a published peak of 0

struct Row
{
    float inputDb; // the output peak published before each step
    int steps;
    int frame;     // the frame after each of those steps
};

// Runs the rows through the nibbet step; every frame change, and nothing else, repaints the
// nibbet's patch.
void runNibbet (MarlockEditor& editor, std::initializer_list<Row> rows, juce::Rectangle<int> patch)
{
    int step = 0;
    for (const auto& row : rows)
        for (int k = 0; k < row.steps; ++k, ++step)
        {
            const int before = editor.nibbetFrame;
            const auto repaints = repaintsOf (editor, [&]
            {
                editor.processor.outputPeak = row.inputDb <= silence ? 0.0f : linear (row.inputDb);
                editor.nibbetTick();
            });
            SCOPED_TRACE ("step " + juce::String (step) + " at " + juce::String (row.inputDb) + " dB");
            EXPECT_EQ (editor.nibbetFrame, row.frame);
            EXPECT_EQ (editor.processor.outputPeak.load(), 0.0f) << "the peak is taken, not read";
            const auto expected = before != row.frame ? patch.toString() : juce::String ("nothing");
            EXPECT_EQ (describe (repaints), expected);
        }
}

// The needle's angle in degrees as drawn: the mean direction from the pivot of the light
// pixels of its body, weighed by their lightness.
double drawnNeedleAngle (MarlockEditor& editor, const juce::String& window, const juce::String& pivotName)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        editor.drawRackNeedle (g, editor.rectOf (window), editor.rectOf (pivotName));
    }
    const auto pivot = editor.toScreenF (editor.rectOf (pivotName)).getPosition();
    const auto area = editor.toScreen (editor.rectOf (window)).expanded (2);
    double sum = 0.0, weights = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const double w = c.getFloatAlpha() * juce::jmax (0.0, (double) c.getRed() - 100.0);
            sum += w * std::atan2 ((double) x + 0.5 - pivot.x, pivot.y - ((double) y + 0.5));
            weights += w;
        }
    EXPECT_GT (weights, 0.0) << "the needle shows in its window";
    return weights > 0.0 ? juce::radiansToDegrees (sum / weights) : 1000.0;
}
} // namespace

TEST (Nibbet, TornFramesFollowTheOutputWithHysteresis)
{
    auto processor = makeProcessor();
    ShownEditor editor (*processor);
    setParameter (*processor, "cab", 4.0f);
    ASSERT_EQ (editor.cabName(), "Torn");
    ASSERT_EQ (editor.page, 0);

    // The patch [393, 99, 104, 101] with 2 pixels around it.
    const juce::Rectangle<int> patch { 391, 97, 108, 105 };
    runNibbet (editor,
               {
                   { -20.0f, 1, 1 },
                   { -7.0f, 1, 2 },   // above -14
                   { -5.0f, 1, 3 },   // above -6
                   { -7.0f, 2, 3 },   // falling: 3 holds above -8
                   { -9.0f, 1, 2 },   // the fast follower has fallen to -8.9
                   { -15.0f, 4, 2 },  // 2 holds above -16 while it falls to -15
                   { -17.0f, 1, 1 },  // -16.9
                   { -15.0f, 1, 1 },  // from 1 the hold does not apply
                   { silence, 3, 1 }, // the Torn head never rests
               },
               patch);
}

TEST (Nibbet, OtherCabsNodOnASuddenRiseThenRest)
{
    auto processor = makeProcessor();
    ShownEditor editor (*processor);
    setParameter (*processor, "cab", 3.0f);
    ASSERT_EQ (editor.cabName(), "4x12");
    const juce::Rectangle<int> patch { 391, 97, 108, 105 };

    // A nod shows for three steps; the next can start five steps after the last nod step.
    runNibbet (editor,
               {
                   { silence, 2, 0 },
                   { -60.0f, 1, 0 },
                   { -30.0f, 3, 4 },
                   { -30.0f, 4, 0 }, // steady: the slow follower caught up
                   { -6.0f, 1, 4 },  // five steps after the last nod step
                   { -6.0f, 2, 4 },
                   { -6.0f, 6, 0 },  // staying high does not nod again
               },
               patch);

    ShownEditor early (*processor);
    runNibbet (early,
               {
                   { -60.0f, 1, 0 },
                   { -30.0f, 3, 4 },
                   { -30.0f, 3, 0 },
                   { -6.0f, 1, 0 },  // four steps after: still resting
                   { -6.0f, 1, 0 },  // and now the slow follower is up too
               },
               patch);

    ShownEditor quiet (*processor);
    runNibbet (quiet, { { -80.0f, 2, 0 }, { -40.0f, 3, 0 }, { -37.0f, 3, 0 } }, patch); // below -36: never
}

TEST (Nibbet, RepaintsItsPatchAtAnyScaleOnlyOnTheStage)
{
    auto processor = makeProcessor();
    ShownEditor editor (*processor, 1728, 1152); // 1.5: 393 x 1.5 = 589.5 rounds to even
    setParameter (*processor, "cab", 4.0f);
    runNibbet (editor, { { -5.0f, 1, 3 } }, { 588, 146, 160, 156 });

    // Leaving the Stage clears the followers; the step that follows runs on them, quietly.
    const auto repaints = repaintsOf (editor, [&] { editor.showPage (1); });
    EXPECT_EQ (editor.peak, 0.0f);
    EXPECT_EQ (editor.slowPeak, 0.0f);
    EXPECT_EQ (editor.nibbetFrame, 1);
    EXPECT_FALSE (repaints.contains (juce::Rectangle<int> { 588, 146, 160, 156 }));
    EXPECT_FALSE (editor.nibbetTimer.isTimerRunning());
    editor.processor.outputPeak = 1.0f;
    EXPECT_EQ (describe (repaintsOf (editor, [&] { editor.nibbetTick(); })), "nothing");
    EXPECT_EQ (editor.nibbetFrame, 3) << "the step still runs when called, off the Stage";

    editor.showPage (0);
    EXPECT_TRUE (editor.nibbetTimer.isTimerRunning());
}

TEST (RackMeter, FollowsTheRackLevelAndRepaintsItsWindow)
{
    auto processor = makeProcessor();
    ShownEditor editor (*processor);

    const auto step = [&] (float level)
    {
        processor->rackLevel = level;
        return describe (repaintsOf (editor, [&] { editor.readRackMeter(); }));
    };
    constexpr float fullScale = 4.3506156232f;

    // Stage: the small meter [1002, 328, 28, 11].
    EXPECT_EQ (step (fullScale), "1002 328 28 11");
    EXPECT_FLOAT_EQ (editor.meterLevel, 1.0f);
    EXPECT_EQ (step (fullScale * 1.0009f), "nothing") << "moves under 0.001 are not drawn";
    EXPECT_FLOAT_EQ (editor.meterLevel, 1.0f);
    EXPECT_EQ (step (fullScale * 1.0011f), "1002 328 28 11");

    // Rack: the big meter [546, 450, 116, 46]; at 1.5 the window widens to whole pixels.
    editor.showPage (3);
    EXPECT_TRUE (editor.meterTimer.isTimerRunning());
    EXPECT_EQ (step (0.0f), "546 450 116 46");
    editor.setSize (1728, 1152);
    EXPECT_EQ (step (fullScale * 0.5f), "819 675 174 69");
    editor.showPage (0);
    EXPECT_EQ (step (fullScale), "1503 492 42 17");
}

TEST (RackMeter, NeedleAngleFromTheLevel)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (3456, 2304); // three times the design size, for a needle many pixels wide
    editor.showPage (3);

    struct Case
    {
        float level;
        double degrees;
    };
    // -29 at rest, 57 degrees per unit, held at 31 from 60 / 57 up.
    for (const auto& c : { Case { 0.0f, -29.0 }, Case { 0.5f, -0.5 }, Case { 1.0f, 28.0 }, Case { 60.0f / 57.0f, 31.0 },
                           Case { 3.0f, 31.0 } })
    {
        SCOPED_TRACE (c.level);
        editor.meterLevel = c.level;
        EXPECT_NEAR (drawnNeedleAngle (editor, "rackMeter", "rackMeterPivot"), c.degrees, 0.5);
        EXPECT_NEAR (drawnNeedleAngle (editor, "stageRackMeter", "stageRackMeterPivot"), c.degrees, 1.5);
    }
}

TEST (RackMeter, ReadsWhatTheProcessorPublishesWhileItPlays)
{
    Player player;
    auto& processor = *player.processor;
    MarlockEditor editor (processor);
    editor.setSize (1152, 768);
    editor.showPage (3);
    setParameter (processor, "rackOn", 1.0f);
    setParameter (processor, "reverbOn", 1.0f);

    player.play (sine (220.0, 0.5), 40);
    editor.readRackMeter();
    EXPECT_GT (editor.meterLevel, 0.05f) << "a loud guitar moves the needle";
    EXPECT_FLOAT_EQ (editor.meterLevel, (float) (processor.rackLevel.load() / 4.3506156232));

    player.play ([] (double) { return 0.0f; }, 200);
    editor.readRackMeter();
    EXPECT_LT (editor.meterLevel, 0.05f) << "and it falls back in silence";
}
