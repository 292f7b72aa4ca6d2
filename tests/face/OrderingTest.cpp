// Pedal order by dragging pedals onto each other and by Left and Right; rack-unit order by
// dragging a unit into the other slot and by Return, Space, Up and Down; the titles that follow.
#include "FaceRig.h"

#include <set>

using namespace face_test;

namespace
{
// The engine's six pedal orders, first pedal of the chain first (0 Plimm, 1 Teffle, 2 Fritch).
const int orders[6][3] = { { 0, 1, 2 }, { 1, 0, 2 }, { 0, 2, 1 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };

int orderWithSwapped (int order, int a, int b)
{
    int n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = orders[order][i] == a ? b : orders[order][i] == b ? a : orders[order][i];
    for (int o = 0; o < 6; ++o)
        if (orders[o][0] == n[0] && orders[o][1] == n[1] && orders[o][2] == n[2])
            return o;
    return -1;
}

int place (int order, int code)
{
    for (int i = 0; i < 3; ++i)
        if (orders[order][i] == code)
            return i;
    return -1;
}

struct Board
{
    Board()
    {
        e.setSize (1152, 768);
        e.showPage (1);
    }
    // Where to take a pedal by its body: below its stomp switch, clear of knobs and lever.
    juce::Point<float> handle (int code) { return { (float) e.pedalGrip (code).getBounds().getCentreX(), 650.0f }; }

    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    MarlockEditor e { *processor };
    Window window { e };
};
} // namespace

TEST (Ordering, EveryPedalDraggedOntoEveryOtherWalksTheOrders)
{
    Board b;
    auto& order = *b.processor->apvts.getParameter ("pedalOrder");
    GestureCount gestures (order);
    std::set<int> reached;
    for (int start = 0; start < 6; ++start)
        for (int a = 0; a < 3; ++a)
            for (int target = 0; target < 3; ++target)
            {
                if (a == target)
                    continue;
                SCOPED_TRACE ("order " + std::to_string (start) + ", pedal " + std::to_string (a) + " onto "
                              + std::to_string (target));
                setParam (*b.processor, "pedalOrder", (float) start);
                gestures.reset();
                const auto from = b.handle (a);
                const auto to = juce::Point<float> ((float) b.e.pedalGrip (target).getBounds().getCentreX(), 650.0f);
                b.window.wait();
                b.window.down (from);
                for (int i = 1; i <= 6; ++i)
                    b.window.move (from + (to - from) * ((float) i / 6.0f));
                // Nothing changes before the drop, and the lifted pedal is the dragged one.
                EXPECT_EQ (b.e.draggedPedal, a);
                EXPECT_EQ ((int) param (*b.processor, "pedalOrder"), start);
                EXPECT_EQ (gestures.begins + gestures.changes, 0);
                b.window.up (to);
                const int expected = orderWithSwapped (start, a, target);
                EXPECT_EQ ((int) param (*b.processor, "pedalOrder"), expected);
                EXPECT_EQ (gestures.begins, 1);
                EXPECT_EQ (gestures.ends, 1);
                EXPECT_EQ (b.e.draggedPedal, -1);
                EXPECT_EQ (b.e.pedalDragX, 0.0f);
                reached.insert (expected);
            }
    EXPECT_EQ (reached.size(), 6u);
}

TEST (Ordering, DropsBesideAPedalPutItBackAndTheBoardHoldsItIn)
{
    Board b;
    GestureCount gestures (*b.processor->apvts.getParameter ("pedalOrder"));

    // The Plimm (rightmost at order 0, centre 913) dropped in the gap left of its own place,
    // then off the board downwards: no change, it returns.
    b.window.drag (b.handle (0), b.handle (0) + juce::Point<float> (-193.0f, 0.0f));
    b.window.wait();
    b.window.drag (b.handle (0), b.handle (0) + juce::Point<float> (0.0f, 300.0f));
    EXPECT_EQ (param (*b.processor, "pedalOrder"), 0.0f);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (b.e.pedalGrip (0).getBounds(), juce::Rectangle<int> (774, 242, 278, 438));
    EXPECT_EQ (b.e.compSwitch.getBounds(), juce::Rectangle<int> (870, 532, 72, 72)) << "its switch went back too";

    // No further left than the Fritch's left edge (78), no further right than the Plimm's right edge (1052).
    b.e.beginPedalDrag (2);
    b.e.dragPedalBy (-200.0f);
    EXPECT_EQ (b.e.pedalDragX, 0.0f);
    b.e.dragPedalBy (2000.0f);
    EXPECT_EQ (b.e.pedalDragX, 1052.0f - (78.0f + 272.0f));
    b.e.dragPedalBy (0.0f); // back home before the drop
    b.e.endPedalDrag();
    EXPECT_EQ (param (*b.processor, "pedalOrder"), 0.0f);
    b.e.beginPedalDrag (0);
    b.e.dragPedalBy (150.0f);
    EXPECT_EQ (b.e.pedalDragX, 0.0f);
    b.e.dragPedalBy (-5000.0f);
    EXPECT_EQ (b.e.pedalDragX, 78.0f - 774.0f);
    // From there its centre (78 + 139) lies on the Fritch: the drop swaps the two (order 5).
    b.e.endPedalDrag();
    EXPECT_EQ (param (*b.processor, "pedalOrder"), 5.0f);
}

TEST (Ordering, LeftAndRightSwapWithTheNeighbourInTheChain)
{
    Board b;
    const char* const words[3] = { "first", "second", "third" };
    const char* const names[3] = { "Plimm", "Teffle", "Fritch" };
    for (int start = 0; start < 6; ++start)
        for (int code = 0; code < 3; ++code)
            for (int key : { juce::KeyPress::leftKey, juce::KeyPress::rightKey })
            {
                setParam (*b.processor, "pedalOrder", (float) start);
                for (int c = 0; c < 3; ++c)
                {
                    const juce::String word = words[place (start, c)];
                    EXPECT_EQ (b.e.pedalGrip (c).getTitle(), juce::String (names[c]) + " pedal, " + word + " of 3");
                    EXPECT_EQ (b.e.pedalGrip (c).getDescription(),
                               "The " + juce::String (names[c]) + " pedal, " + word
                                   + " in the signal before the amp. Left and Right swap it with the pedal beside it.");
                }
                const int at = place (start, code);
                const int to = at + (key == juce::KeyPress::leftKey ? 1 : -1);
                b.e.pedalGrip (code).grabKeyboardFocus();
                const bool handled = b.window.key (juce::KeyPress (key));
                if (to < 0 || to > 2)
                {
                    EXPECT_FALSE (b.e.pedalKey (code, juce::KeyPress (key)));
                    EXPECT_EQ ((int) param (*b.processor, "pedalOrder"), start);
                }
                else
                {
                    EXPECT_TRUE (handled);
                    EXPECT_EQ ((int) param (*b.processor, "pedalOrder"), orderWithSwapped (start, code, orders[start][to]))
                        << start << " " << code;
                }
            }

    // Order 3 (Teffle, Fritch, Plimm): Left on the Teffle gives order 5 (Fritch, Teffle, Plimm).
    setParam (*b.processor, "pedalOrder", 3.0f);
    EXPECT_TRUE (b.e.pedalKey (1, juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (param (*b.processor, "pedalOrder"), 5.0f);
    EXPECT_EQ (b.e.pedalGrip (1).getTitle(), "Teffle pedal, second of 3");
    EXPECT_EQ (b.e.pedalGrip (2).getTitle(), "Fritch pedal, first of 3");
    EXPECT_FALSE (b.e.pedalKey (1, juce::KeyPress ('x')));
}

TEST (Ordering, RackUnitsSwapByDragAndByKeys)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    Window window (e);
    e.showPage (3);
    GestureCount gestures (*processor->apvts.getParameter ("loopOrder"));

    // The Reverb unit taken by its plate between its knobs and switch, dragged down a slot.
    const juce::Point<float> reverbHandle (180.0f, 260.0f);
    ASSERT_EQ (e.getComponentAt (reverbHandle.toInt()), e.unitGrips[0]);
    window.down (reverbHandle);
    window.move (reverbHandle + juce::Point<float> (3.0f, 90.0f));
    window.move (reverbHandle + juce::Point<float> (5.0f, 176.0f));
    EXPECT_EQ (e.draggedUnit, 0);
    EXPECT_EQ (e.unitDragOffset, juce::Point<float> (5.0f, 176.0f));
    EXPECT_EQ (param (*processor, "loopOrder"), 0.0f) << "nothing changes before the drop";
    window.up (reverbHandle + juce::Point<float> (5.0f, 176.0f));
    EXPECT_EQ (param (*processor, "loopOrder"), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (e.draggedUnit, -1);
    EXPECT_EQ (e.unitGrips[0]->getTitle(), "Reverb unit, slot 2 of 2");

    // The centre exactly on the other slot's right edge does not swap; on its left edge it does.
    e.beginUnitDrag (1); // the Delay, now in slot 1 (centre x 316)
    e.dragUnitBy (200.0f, 176.0f);
    e.endUnitDrag();
    EXPECT_EQ (param (*processor, "loopOrder"), 1.0f);
    e.beginUnitDrag (1);
    e.dragUnitBy (-200.0f, 176.0f);
    e.endUnitDrag();
    EXPECT_EQ (param (*processor, "loopOrder"), 0.0f);
    // A drop that stays in its own slot snaps back.
    e.beginUnitDrag (0);
    e.dragUnitBy (30.0f, 60.0f);
    e.endUnitDrag();
    EXPECT_EQ (param (*processor, "loopOrder"), 0.0f);
    EXPECT_EQ (e.unitDragOffset, juce::Point<float>());

    // Keys: Return and Space always swap; Down only from slot 1, Up only from slot 2.
    struct Case
    {
        int unit, key;
        bool handled;
    };
    // Unit 0 is the Reverb, 1 the Delay; order 0 puts the Reverb in slot 1.
    for (const auto& c : { Case { 0, juce::KeyPress::returnKey, true }, // Reverb 1 -> 2
                           Case { 0, juce::KeyPress::spaceKey, true },  // Reverb 2 -> 1
                           Case { 1, juce::KeyPress::spaceKey, true },  // Delay 2 -> 1
                           Case { 0, juce::KeyPress::downKey, false },  // the Reverb is already down
                           Case { 1, juce::KeyPress::upKey, false },    // the Delay is already up
                           Case { 0, juce::KeyPress::upKey, true },     // Reverb 2 -> 1
                           Case { 1, juce::KeyPress::upKey, true },     // Delay 2 -> 1
                           Case { 1, juce::KeyPress::downKey, true },   // Delay 1 -> 2
                           Case { 1, juce::KeyPress::downKey, false },
                           Case { 0, juce::KeyPress::leftKey, false } })
    {
        const float before = param (*processor, "loopOrder");
        SCOPED_TRACE ("unit " + std::to_string (c.unit) + " in slot " + std::to_string (e.unitSlot (c.unit))
                      + ", key " + std::to_string (c.key));
        e.unitGrips[c.unit]->grabKeyboardFocus();
        gestures.reset();
        if (c.handled)
        {
            EXPECT_TRUE (window.key (juce::KeyPress (c.key)));
            EXPECT_EQ (param (*processor, "loopOrder"), 1.0f - before);
            EXPECT_EQ (gestures.begins, 1);
        }
        else
        {
            EXPECT_FALSE (e.unitKey (c.unit, juce::KeyPress (c.key)));
            EXPECT_EQ (param (*processor, "loopOrder"), before);
        }
    }
}

TEST (Ordering, ADragStepRepaintsOnlyWhatMoves)
{
    Board b;
    const auto from = b.handle (0);
    b.window.down (from);
    b.window.move (from + juce::Point<float> (-10.0f, 0.0f));
    for (int step = 2; step <= 8; ++step)
    {
        RepaintRecorder recorder (b.e);
        b.window.move (from + juce::Point<float> (-10.0f * (float) step, 0.0f));
        const auto area = recorder.total();
        SCOPED_TRACE (step);
        EXPECT_FALSE (recorder.areas().isEmpty());
        // The Plimm [774, 242, 278, 438] with its shadow (8 right, 14 down), a margin and the step.
        const juce::Rectangle<int> pedal (774 - 10 * step - 24, 242 - 24, 278 + 10 + 8 + 48, 438 + 14 + 48);
        EXPECT_TRUE (pedal.contains (area)) << area.toString() << " outside " << pedal.toString();
        EXPECT_LT (area.getWidth() * area.getHeight(), 1152 * 768 / 4);
    }
    b.window.up (from + juce::Point<float> (-80.0f, 0.0f));

    // A page change repaints the whole face.
    RepaintRecorder recorder (b.e);
    b.e.showPage (0);
    EXPECT_EQ (recorder.total(), b.e.getLocalBounds());

    // So does a rack unit's step only around the unit.
    b.e.showPage (3);
    b.e.beginUnitDrag (0);
    b.e.dragUnitBy (0.0f, 10.0f);
    RepaintRecorder unitSteps (b.e);
    b.e.dragUnitBy (0.0f, 20.0f);
    EXPECT_TRUE (juce::Rectangle<int> (116 - 8, 118 - 8, 400 + 24, 168 + 14 + 16 + 22).contains (unitSteps.total()))
        << unitSteps.total().toString();
    b.e.endUnitDrag();
}
