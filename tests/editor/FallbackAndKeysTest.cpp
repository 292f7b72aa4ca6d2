// The code-drawn face's grid, and the hot-spot keys' own behaviour.
#include "EditorRig.h"

using namespace editor_test;

TEST (FallbackFace, GridFollowsTheContentArea)
{
    auto processor = makeProcessor();
    CatalogueWithout art ({ "pedalsBoard" });
    MarlockEditor editor (*processor, art.source());
    ASSERT_FALSE (editor.faceMode);

    // w = 1000: columns 167, 167, 167, 108 (loop order), 167, 224 (the Delay gets what is left).
    editor.layoutCodeDrawn ({ 10, 20, 1000, 700 });
    const int colX[] = { 10, 177, 344, 511, 619, 786 };
    const int colW[] = { 167, 167, 167, 108, 167, 224 };
    const int effect[] = { 0, 1, 2, 4, 5 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (editor.columnRects[k],
                   juce::Rectangle<int> (colX[effect[k]] + 6, 26, colW[effect[k]] - 12, 252 - 12)) << k;
    // h = 700: band 252, amp row 246, bottom strip 194 high.
    EXPECT_EQ (editor.inputKnob.getBounds(), juce::Rectangle<int> (12, 20 + 252 + 2, 96, 242));
    EXPECT_EQ (editor.outputKnob.getBounds(), juce::Rectangle<int> (10 + 900 + 2, 20 + 252 + 246 + 4 + 2, 96, 190));
    EXPECT_EQ (editor.loopOrderLabel.getBounds(), juce::Rectangle<int> (515, 26 + (240 - 100) / 2, 100, 22));
    // The Delay column's three knobs share its inner width 212 - 8 = 204: 68 each.
    EXPECT_EQ (editor.timeKnob.getWidth(), 68);
    EXPECT_EQ (editor.delayMixKnob.getX(), 786 + 6 + 4 + 136);
    // The IR strip keeps the strip's 50:692 proportions at the foot of the Cab column.
    const int cabInner = 414 - 16;
    EXPECT_EQ (editor.irPanel->getBounds(), juce::Rectangle<int> (18, 20 + 252 + 246 + 4 + 194 - 29, cabInner, 29));
    // Rack input and output have no place in this face.
    EXPECT_TRUE (editor.rackInputKnob.getBounds().isEmpty());

    // A tiny area gives zero sizes, never negative ones.
    editor.layoutCodeDrawn ({ 0, 0, 7, 3 });
    for (auto* c : editor.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << c->getTitle();

    // The editor's own resize lays the grid out in the kit's content area.
    editor.setSize (1152, 768);
    editor.resized();
    EXPECT_EQ (editor.columnRects[0].getY(), 30 + 12 + 6);
    EXPECT_TRUE (editor.getLocalBounds().contains (editor.outputKnob.getBounds()));
}

TEST (HotSpotKeys, SwitchesRowsAndTheirEdges)
{
    auto processor = makeProcessor();
    auto& state = processor->apvts;

    int changes = 0;
    MarlockEditor::KeySwitch power (state, "ampPower", "Power", [&] { ++changes; });
    EXPECT_EQ (changes, 1) << "the first value arrives while it is built";
    EXPECT_TRUE (power.getClickingTogglesState() == false && power.isToggleable());
    auto* p = state.getParameter ("ampPower");
    p->setValueNotifyingHost (0.5f);
    EXPECT_FALSE (power.on) << "0.5 is off";
    p->setValueNotifyingHost (0.51f);
    EXPECT_TRUE (power.on);

    MarlockEditor::KeySwitch inert (state, "noSuchParameter", "Nothing", {});
    EXPECT_EQ (inert.attachment, nullptr);
    EXPECT_FALSE (inert.isToggleable());
    EXPECT_FALSE (inert.getProperties().contains (rk::controlParameterProperty()));

    MarlockEditor::KeyRow none (state, "noSuchParameter", "None", {});
    EXPECT_EQ (none.keys.size(), 0);
    none.setHelpText ("nothing to tell");

    int rowChanges = 0;
    MarlockEditor::KeyRow a (state, "cab", "Cab", [&] { ++rowChanges; });
    MarlockEditor::KeyRow b (state, "speaker", "Speaker", {});
    EXPECT_EQ (b.keys[0]->getRadioGroupId(), a.keys[0]->getRadioGroupId() + 1) << "consecutive groups";
    EXPECT_EQ (a.keys.size(), 6);
    EXPECT_EQ (a.keys[5]->getDescription(), "Cab: IR");

    // Values arrive rounded halves to even; one outside the choices turns every key off.
    auto* cab = state.getParameter ("cab");
    const std::pair<float, int> arrivals[] = { { 1.0f, 1 }, { 2.0f, 2 }, { 5.0f, 5 } };
    for (auto [value, expected] : arrivals)
    {
        cab->setValueNotifyingHost (cab->convertTo0to1 (value));
        EXPECT_EQ (a.selected, expected);
        for (int i = 0; i < a.keys.size(); ++i)
            EXPECT_EQ (a.keys[i]->getToggleState(), i == expected);
    }
    EXPECT_EQ (rowChanges, 4);
}

namespace
{
// Four choices whose values run from -2 to 6, so that halves and values outside the choices
// arrive at a row as they are.
struct WideChoice : juce::AudioParameterChoice
{
    WideChoice() : juce::AudioParameterChoice ("wide", "Wide", { "A", "B", "C", "D" }, 0) {}
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return wide; }
    juce::NormalisableRange<float> wide { -2.0f, 6.0f };
};

// A processor that holds nothing but a parameter tree of one WideChoice.
struct WideProcessor : kit_test::BareProcessor
{
    juce::AudioProcessorValueTreeState state { *this, nullptr, "Wide", { std::make_unique<WideChoice>() } };
};
} // namespace

TEST (HotSpotKeys, RowTakesValuesRoundedHalvesToEvenAndOutsideTheChoicesNone)
{
    WideProcessor processor;
    auto& state = processor.state;
    int changes = 0;
    MarlockEditor::KeyRow row (state, "wide", "Wide", [&] { ++changes; });
    ASSERT_EQ (row.keys.size(), 4);
    auto* wide = state.getParameter ("wide");

    // The halves are multiples of 1/8 of the range, so they arrive exactly.
    const std::pair<float, int> arrivals[] = { { 1.0f, 1 }, { 1.5f, 2 }, { 2.5f, 2 }, { 0.5f, 0 }, { -0.5f, 0 },
                                               { 2.49f, 2 }, { 3.0f, 3 }, { 3.5f, 4 }, { -1.0f, -1 },
                                               { 6.0f, 6 }, { 0.0f, 0 } };
    for (auto [value, expected] : arrivals)
    {
        SCOPED_TRACE (value);
        const int before = changes;
        wide->setValueNotifyingHost (wide->convertTo0to1 (value));
        EXPECT_EQ (row.selected, expected);
        for (int i = 0; i < row.keys.size(); ++i)
            EXPECT_EQ (row.keys[i]->getToggleState(), i == expected);
        EXPECT_EQ (changes, before + 1) << "every arrival is told, also one that leaves every key off";
    }
}

TEST (HotSpotKeys, FocusRingOnlyWithKeyboardFocus)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    Window window (editor);

    auto& key = editor.rackSwitch;
    key.setBounds (400, 300, 40, 30);
    key.setVisible (true);
    key.toFront (false);
    const auto ringPixels = [&]
    {
        auto image = key.createComponentSnapshot (key.getLocalBounds());
        return kit_test::countNear (image, image.getBounds(), MarlockEditor::ink, 40);
    };
    window.move (window.centreOf (key)); // hovered, not focused
    EXPECT_EQ (ringPixels(), 0);
    key.grabKeyboardFocus();
    EXPECT_GT (ringPixels(), 40);

    // A click does not move the keyboard focus to a key.
    editor.grabKeyboardFocus();
    window.wait();
    window.click (window.centreOf (key));
    EXPECT_FALSE (key.hasKeyboardFocus (false));
}

TEST (HotSpotKeys, MicGripFollowsOnePointer)
{
    MarlockEditor::MicGrip grip ("Microphone");
    int downs = 0, ups = 0, drags = 0;
    grip.onDown = [&] { ++downs; };
    grip.onUp = [&] { ++ups; };
    grip.onDrag = [&] (juce::Point<float>) { ++drags; };
    grip.setBounds (0, 0, 100, 100);

    auto& desktop = juce::Desktop::getInstance();
    auto first = desktop.getMainMouseSource();
    const auto event = [&] (juce::MouseInputSource source)
    {
        return juce::MouseEvent (source, { 10.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &grip, &grip,
                                 juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
    };
    grip.mouseDown (event (first));
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (grip.activeSource, first.getIndex());
    grip.mouseDown (event (first)); // a second press while one is followed is ignored
    EXPECT_EQ (downs, 1);
    grip.mouseDrag (event (first));
    EXPECT_EQ (drags, 1);
    grip.mouseUp (event (first));
    EXPECT_EQ (ups, 1);
    EXPECT_EQ (grip.activeSource, -1);

    // A second pointer (a pen, the one the framework can add to the mouse here; sent through
    // the window's peer as the windowing system sends it) that presses, drags and lets go while
    // the mouse is followed is ignored throughout.
    {
        juce::Component face;
        face.setSize (200, 200);
        face.addAndMakeVisible (grip);
        Window window (face);
        juce::int64 time = 500000;
        const auto pen = [&] (juce::Point<float> p, bool pressed)
        {
            window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, p,
                                            pressed ? juce::ModifierKeys::leftButtonModifier : 0, 1.0f,
                                            juce::MouseInputSource::defaultOrientation, time += 40);
        };
        // A pen is first reported where it hovers, then presses.
        const auto land = [&] (juce::Point<float> p)
        {
            pen (p, false);
            pen (p, true);
        };
        window.down ({ 10.0f, 10.0f });
        ASSERT_EQ (downs, 2);
        const int mouse = grip.activeSource;
        ASSERT_GE (mouse, 0);
        land ({ 60.0f, 60.0f });
        pen ({ 70.0f, 65.0f }, true);
        pen ({ 80.0f, 70.0f }, true);
        pen ({ 80.0f, 70.0f }, false);
        EXPECT_EQ (downs, 2);
        EXPECT_EQ (drags, 1);
        EXPECT_EQ (ups, 1);
        EXPECT_EQ (grip.activeSource, mouse);
        window.move ({ 20.0f, 20.0f });
        EXPECT_EQ (drags, 2) << "the mouse is still followed";
        window.up ({ 20.0f, 20.0f });
        EXPECT_EQ (ups, 2);
        EXPECT_EQ (grip.activeSource, -1);

        // Once the mouse is released, the next press is followed, whichever pointer it is.
        land ({ 60.0f, 60.0f });
        EXPECT_EQ (downs, 3);
        EXPECT_GE (grip.activeSource, 0);
        window.wait();
        window.down ({ 10.0f, 10.0f });
        window.move ({ 30.0f, 30.0f });
        window.up ({ 30.0f, 30.0f });
        EXPECT_EQ (downs, 3);
        EXPECT_EQ (drags, 2);
        EXPECT_EQ (ups, 2) << "now the mouse is the second pointer";
        pen ({ 70.0f, 60.0f }, true);
        EXPECT_EQ (drags, 3);
        pen ({ 70.0f, 60.0f }, false);
        EXPECT_EQ (ups, 3);
        EXPECT_EQ (grip.activeSource, -1);
        face.removeChildComponent (&grip);
    }

    // Without a predicate the whole grip is hit; with one, the point in the parent's pixels is asked.
    EXPECT_TRUE (grip.hitTest (5, 5));
    juce::Point<float> asked;
    grip.hitFn = [&] (juce::Point<float> p)
    {
        asked = p;
        return false;
    };
    grip.setTopLeftPosition (30, 40);
    EXPECT_FALSE (grip.hitTest (5, 6));
    EXPECT_EQ (asked, juce::Point<float> (35.0f, 46.0f));
}
