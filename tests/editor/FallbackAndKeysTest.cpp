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
