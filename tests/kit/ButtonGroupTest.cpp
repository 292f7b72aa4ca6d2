// Button groups on the real processor's choice parameters, their gestures and radio ids,
// and art buttons.
#include "KitTestEditor.h"
#include "KitTestSupport.h"

#include <set>

using namespace kit_test;

namespace
{
// Each test gets a fresh processor; the helpers read and write parameters by plain value rather
// than the normalised 0 to 1 form.
struct GroupFixture : ::testing::Test
{
    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    juce::RangedAudioParameter& param (const char* id) { return *processor->apvts.getParameter (id); }
    // Turns the normalised value back into the choice index and rounds it, so a stored 4 reads as
    // 4 even if the conversion lands just below it.
    int index (const char* id) { return juce::roundToInt (param (id).convertFrom0to1 (param (id).getValue())); }
    // Writes through setValueNotifyingHost, as a host would, so the parameter's listeners, the
    // group among them, hear the change.
    void hostSets (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }
};

// Returns the indices of the buttons whose toggle state is on; a working radio group gives exactly
// one.
std::vector<int> litButtons (const rk::ButtonGroup& group)
{
    std::vector<int> lit;
    for (int j = 0; j < group.buttons.size(); ++j)
        if (group.buttons[j]->getToggleState())
            lit.push_back (j);
    return lit;
}
} // namespace

TEST_F (GroupFixture, ChoiceParameterButtons)
{
    // The group makes one button per choice of "cab", all sharing one radio group id; each button
    // is titled by its choice text and described as group name, colon, choice.
    rk::ButtonGroup cab (processor->apvts, "cab", "Cab");
    ASSERT_EQ (cab.buttons.size(), 6);
    const char* texts[] = { "Direct", "1x12 Open", "2x12 Open", "4x12 Closed", "Torn", "IR" };
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_EQ (cab.buttons[j]->getButtonText(), texts[j]);
        EXPECT_EQ (cab.buttons[j]->getTitle(), texts[j]);
        EXPECT_EQ (cab.buttons[j]->getRadioGroupId(), cab.buttons[0]->getRadioGroupId());
    }
    EXPECT_EQ (cab.buttons[4]->getDescription(), "Cab: Torn");
    EXPECT_EQ (cab.getTitle(), "Cab");
    EXPECT_EQ (cab.getDescription(), "Cab");
    // The group stores the parameter's index, 11 for cab, as a component property.
    EXPECT_EQ ((int) cab.getProperties()[rk::controlParameterProperty()], 11);
    EXPECT_EQ (litButtons (cab), std::vector<int> { 1 }); // the default, "1x12 Open"
    // The edge flags join neighbours: the first button is open only on the right, the last only on
    // the left, the middle ones on both sides.
    EXPECT_EQ (cab.buttons[0]->getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnRight);
    EXPECT_EQ (cab.buttons[2]->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ (cab.buttons[5]->getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnLeft);

    hostSets ("cab", 4.0f);
    EXPECT_EQ (litButtons (cab), std::vector<int> { 4 });
    // 9 lies beyond the last choice, 5, so no button is lit.
    cab.showParameterValue (9.0f);
    EXPECT_TRUE (litButtons (cab).empty());

    cab.setHelpText ("Chooses the cabinet.");
    EXPECT_EQ (cab.getHelpText(), "Chooses the cabinet.");
    for (auto* b : cab.buttons)
        EXPECT_EQ (b->getHelpText(), "Chooses the cabinet.");
    // Accessibility handlers exist once the group is in a window.
    cab.setSize (600, 30);
    Window window (cab);
    auto* handler = cab.buttons[3]->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "4x12 Closed");
    EXPECT_EQ (handler->getDescription(), "Cab: 4x12 Closed");
    ASSERT_NE (cab.getAccessibilityHandler(), nullptr);
    EXPECT_EQ (cab.getAccessibilityHandler()->getTitle(), "Cab");
    EXPECT_EQ (cab.getAccessibilityHandler()->getHelp(), "Chooses the cabinet.");

    // An id that names no choice parameter gives an empty group with no parameter property, and
    // laying it out with zero buttons must still work.
    rk::ButtonGroup missing (processor->apvts, "noSuchChoice", "Nothing");
    EXPECT_EQ (missing.buttons.size(), 0);
    EXPECT_FALSE (missing.getProperties().contains (rk::controlParameterProperty()));
    missing.setBounds (0, 0, 100, 20);
    missing.setVertical (true);
}

TEST_F (GroupFixture, OneGesturePerClick)
{
    TestCatalogue catalogue;
    editorCatalogue (catalogue);
    ShownEditor shown (*processor, catalogue.source());
    auto& [editor, window] = shown;
    GestureCount cab (param ("cab"));

    // Another button, the button that is already on (its value again), then another.
    for (int j : { 3, 3, 0 })
    {
        cab.reset();
        window.wait();
        // Each click should give exactly one begin and one end gesture, never nested, even when
        // the clicked button is already on.
        window.click (window.centreOf (*editor.cab.buttons[j]));
        EXPECT_EQ (index ("cab"), j);
        EXPECT_EQ (cab.begins, 1) << "button " << j;
        EXPECT_EQ (cab.ends, 1) << "button " << j;
        EXPECT_EQ (cab.maxDepth, 1);
        EXPECT_EQ (litButtons (editor.cab), std::vector<int> { j });
    }
}

TEST_F (GroupFixture, Layout)
{
    rk::ButtonGroup drive (processor->apvts, "drive", "Drive");
    drive.setSize (120, 30);
    // Two buttons share 120 across, 60 each.
    EXPECT_EQ (drive.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 60, 30));
    EXPECT_EQ (drive.buttons[1]->getBounds(), juce::Rectangle<int> (60, 0, 60, 30));
    // When the group is taller than wide the buttons stack from top to bottom, 60 each.
    drive.setSize (30, 120);
    EXPECT_EQ (drive.buttons[1]->getBounds(), juce::Rectangle<int> (0, 60, 30, 60));
    drive.setSize (120, 30);
    // setVertical stacks them even when the group is wider than tall: 30 split in two is 15.
    drive.setVertical (true);
    EXPECT_EQ (drive.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 120, 15));

    rk::ButtonGroup mic (processor->apvts, "micType", "Mic");
    // Three buttons share 10: 3 and 3, and the pixel left over goes to the last button, which is 4
    // wide.
    mic.setSize (10, 4);
    EXPECT_EQ (mic.buttons[0]->getWidth(), 3);
    EXPECT_EQ (mic.buttons[1]->getWidth(), 3);
    EXPECT_EQ (mic.buttons[2]->getWidth(), 4);
}

// Every group takes a fresh id from one process-wide count, so however many editors come and
// go, no two groups share an id and none meets a fixed id below the count's start (such as
// the page tabs' 19952).
TEST_F (GroupFixture, RadioIdsNeverMeetAcrossHundredsOfEditors)
{
    TestCatalogue catalogue;
    editorCatalogue (catalogue);
    std::set<int> seen;
    int previous = 0;
    // 300 editors with two groups each, plus one direct draw per editor, give 900 ids, which must
    // all differ and rise in the order they are handed out.
    for (int e = 0; e < 300; ++e)
    {
        KitTestEditor editor (*processor, catalogue.source());
        for (auto* group : { &editor.cab, &editor.drive })
        {
            const int id = group->buttons[0]->getRadioGroupId();
            EXPECT_GE (id, 39680);
            EXPECT_TRUE (seen.insert (id).second) << "id " << id << " handed out twice";
            if (previous != 0)
                EXPECT_GT (id, previous);
            previous = id;
        }
        // Other users of the count (an editor's own radio rows) draw from the same ids.
        const int rowId = rk::nextRadioGroupId();
        EXPECT_TRUE (seen.insert (rowId).second);
        // The direct draw becomes the new floor, so the next editor's groups must come after it.
        previous = rowId;
    }
    EXPECT_EQ (seen.count (19952), 0u);
}

TEST (ArtButton, FramesLetteringAndText)
{
    for (int frames : { 2, 3 })
    {
        TestCatalogue catalogue;
        // A strip of 2 or 3 frames side by side; rgbFrameAt reads the pixel at 2, 2 back as the
        // index of the frame drawn.
        catalogue.png ("button1x_png", rgbStrip (frames, 20, 10));
        if (frames == 3)
            catalogue.text ("art_json", R"({"frames": {"button": 3}})");
        rk::ArtStore store (catalogue.source());
        const auto skin = store.makeSkin();
        rk::ArtButton button ("Torn");
        EXPECT_EQ (button.getTitle(), "Torn");
        button.skin = &skin;
        button.setSize (40, 20);
        auto frameShown = [&] (bool on, bool highlighted, bool down)
        {
            button.setToggleState (on, juce::dontSendNotification);
            return rgbFrameAt (drawn (40, 20, [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); }), 2, 2);
        };
        // Frame 0 is off and frame 1 is on or pressed. Hover gets the third frame only when there
        // are 3; with 2 it shows frame 0.
        EXPECT_EQ (frameShown (false, false, false), 0);
        EXPECT_EQ (frameShown (true, false, false), 1);
        EXPECT_EQ (frameShown (false, false, true), 1);
        EXPECT_EQ (frameShown (false, true, false), frames == 3 ? 2 : 0);
    }

    // Lettering from a "words" strip when asked for; the button's text otherwise.
    TestCatalogue catalogue;
    juce::Image words (juce::Image::ARGB, 80, 20, true);
    words.clear ({ 0, 0, 40, 20 }, juce::Colours::yellow);
    words.clear ({ 40, 0, 40, 20 }, juce::Colours::cyan);
    catalogue.png ("button1x_png", solid (40, 10, juce::Colours::black)).png ("words1x_png", words);
    rk::ArtStore store (catalogue.source());
    const auto skin = store.makeSkin();
    rk::ArtButton button ("WWW");
    button.skin = &skin;
    button.setSize (40, 20);
    const auto text = drawn (40, 20, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    // Without a lettering frame the button's own text is drawn in the text colour across its
    // middle.
    EXPECT_GT (countNear (text, { 4, 6, 32, 8 }, rk::colours::text, 60), 3);
    // Picks the second of two frames in the "words" strip, the cyan half, and draws it over the
    // button's centre.
    button.setLetteringFrame (1, 2);
    const auto lettered = drawn (40, 20, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    EXPECT_TRUE (pixelIs (lettered, 20, 10, juce::Colours::cyan, 2));

    // Without a "button" picture the look-and-feel draws it.
    rk::ArtButton plain ("Plain");
    plain.setSize (40, 20);
    rk::LookAndFeel lnf;
    plain.setLookAndFeel (&lnf);
    const auto vector = drawn (40, 20, [&] (juce::Graphics& g) { plain.paintButton (g, false, false); });
    EXPECT_TRUE (pixelIs (vector, 4, 10, rk::colours::panel, 1));
    // The look-and-feel is cleared before lnf goes out of scope.
    plain.setLookAndFeel (nullptr);
}
