// Lamps, lanes, selectors and the developer read-out.
#include "ArtStore.h"
#include "KitControls.h"
#include "KitTestSupport.h"

using namespace kit_test;

TEST (Lamp, DescriptionsNoticesAndLooks)
{
    int notices = 0;
    rk::accessibleValueObserver = [&] (juce::Component&) { ++notices; };
    rk::Lamp lamp ("Power");
    EXPECT_EQ (lamp.getDescription(), "Power: off");
    bool self = true, children = true;
    lamp.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    // With empty spoken text the description stays "off" whatever the state, yet the state changes
    // and the observer is told once.
    lamp.setState (rk::Lamp::lit2, "");
    EXPECT_EQ (lamp.getDescription(), "Power: off"); // no spoken text: "off", whatever the state
    EXPECT_EQ (lamp.state, rk::Lamp::lit2);
    EXPECT_EQ (notices, 1);
    // Setting the same state and text again sends no notice; only a change in text or state does.
    lamp.setState (rk::Lamp::lit2, "");
    EXPECT_EQ (notices, 1);
    lamp.setState (rk::Lamp::lit2, "on");
    EXPECT_EQ (lamp.getDescription(), "Power: on");
    EXPECT_EQ (notices, 2);
    rk::accessibleValueObserver = nullptr;
    {
        lamp.setSize (20, 20);
        Window window (lamp);
        // The handler exists only once the lamp is on the desktop, so these checks are made inside
        // a shown window.
        ASSERT_NE (lamp.getAccessibilityHandler(), nullptr);
        EXPECT_EQ (lamp.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
        EXPECT_EQ (lamp.getAccessibilityHandler()->getDescription(), "Power: on");
    }

    // Vector: a disk inset 12%, coloured by state, with a halo when lit.
    lamp.setSize (50, 50);
    // Indexed by the state cast to an int: off, lit1, lit2, lit3 in order, with lit2 shown as the
    // good colour.
    const juce::Colour byState[] = { rk::colours::outline, rk::colours::warn, rk::colours::good, rk::colours::accent };
    for (int s = 0; s < 4; ++s)
    {
        lamp.setState ((rk::Lamp::State) s, "x" + juce::String (s));
        const auto image = lamp.createComponentSnapshot (lamp.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (pixelIs (image, 25, 25, byState[s], 1)) << s;
        // The disk is inset 12% of 50 = 6 pixels, so row 2 lies outside it; any alpha there comes
        // from the halo, which only lit states draw.
        EXPECT_EQ (image.getPixelAt (25, 2).getAlpha() > 0, s > 0) << "halo " << s; // 6 - 7 = within the halo only
    }

    // Art: the state picks a frame, limited to the strip.
    TestCatalogue catalogue;
    // A three-frame strip of red, lime and blue, each 10 × 10, standing in as the lamp's art.
    catalogue.png ("lamp1x_png", rgbStrip (3, 10, 10));
    rk::ArtStore store (catalogue.source());
    const auto skin = store.makeSkin();
    lamp.skin = &skin;
    lamp.setState (rk::Lamp::lit3, "on");
    // lit3 is state 3, past the strip's last frame, so the lamp shows frame 2, blue.
    EXPECT_TRUE (pixelIs (lamp.createComponentSnapshot (lamp.getLocalBounds(), true, 1.0f), 25, 25, juce::Colours::blue, 1));
    lamp.setState (rk::Lamp::off, "");
    EXPECT_TRUE (pixelIs (lamp.createComponentSnapshot (lamp.getLocalBounds(), true, 1.0f), 25, 25, juce::Colours::red, 1));
}

TEST (Lane, ValueMarksAndBar)
{
    int notices = 0;
    rk::accessibleValueObserver = [&] (juce::Component&) { ++notices; };
    rk::Lane lane ("Level");
    // A change of 0.0005 with no text is ignored, and the value stays 0.5.
    lane.setValue (0.5f, "");
    lane.setValue (0.5005f, "");
    EXPECT_EQ (lane.value, 0.5f);
    // The same small change with a text is taken, and the description becomes "Level: -6 dB".
    lane.setValue (0.5005f, "-6 dB");
    EXPECT_EQ (lane.value, 0.5005f);
    EXPECT_EQ (lane.getDescription(), "Level: -6 dB");
    // Values above 1 are clamped to 1.0.
    lane.setValue (3.0f, "");
    EXPECT_EQ (lane.value, 1.0f);
    // None of these value changes reached the accessible-value observer.
    EXPECT_EQ (notices, 0);
    rk::accessibleValueObserver = nullptr;

    lane.setMark (4, 0.5f, juce::Colours::red, "x");
    // Indices 4 and -1 are both ignored, leaving every mark hidden.
    lane.setMark (-1, 0.5f, juce::Colours::red, "x");
    for (auto& m : lane.marks)
        EXPECT_FALSE (m.shown);
    // A mark position of 1.5 is clamped to 1.0.
    lane.setMark (2, 1.5f, juce::Colours::red, "peak");
    EXPECT_TRUE (lane.marks[2].shown);
    EXPECT_EQ (lane.marks[2].position, 1.0f);
    lane.clearMarks();
    EXPECT_FALSE (lane.marks[2].shown);

    // 200 x 50: inner area inset 11 on every side, 178 wide.
    lane.setSize (200, 50);
    lane.setValue (0.5f, "half");
    auto image = lane.createComponentSnapshot (lane.getLocalBounds(), true, 1.0f);
    // With an 11-pixel inset the bar runs from 11 to 189; half of 178 puts the fill's end at 100,
    // so 99 is filled and 101 is the empty track.
    EXPECT_TRUE (pixelIs (image, 12, 25, rk::colours::accent, 1));
    EXPECT_TRUE (pixelIs (image, 99, 25, rk::colours::accent, 1));
    EXPECT_TRUE (pixelIs (image, 101, 25, rk::colours::background.darker (0.4f), 1));
    // x = 5 lies in the border outside the inner area.
    EXPECT_TRUE (pixelIs (image, 5, 25, rk::colours::background.darker (0.4f), 1));

    lane.centred = true;
    lane.setValue (0.25f, "left");
    lane.setMark (0, 0.75f, juce::Colours::lime, "");
    image = lane.createComponentSnapshot (lane.getLocalBounds(), true, 1.0f);
    // 0.25 of 178 is 44.5, so the fill runs from the centre at 100 back to 11 + 44.5 = 55.5; 60 is
    // inside it and 50 is not.
    EXPECT_TRUE (pixelIs (image, 60, 25, rk::colours::accent, 1));  // from the centre (100) back to 55.5
    EXPECT_TRUE (pixelIs (image, 50, 25, rk::colours::background.darker (0.4f), 1));
    // The mark sits at 11 + 0.75 × 178 = 144.5; row 2 shows it spans the full height.
    EXPECT_TRUE (pixelIs (image, 144, 2, juce::Colours::lime, 1)); // the mark spans the whole height
}

TEST (Selector, CycleModeAndArt)
{
    // The text is the title, while the component name stays empty.
    rk::Selector selector ("Speaker", rk::Selector::cycle);
    EXPECT_EQ (selector.getTitle(), "Speaker");
    EXPECT_EQ (selector.getName(), "");
    selector.setBounds (0, 0, 120, 24);
    Window window (selector);

    // Without items, cycle mode still opens the ordinary popup list.
    window.click ({ 60, 12 }); // no items: the ordinary list
    EXPECT_TRUE (selector.isPopupActive());
    pump (100);
    selector.hidePopup();
    pump (100);
    ASSERT_FALSE (selector.isPopupActive());

    selector.addItemList ({ "Green", "Cream", "Black" }, 1);
    int changes = 0;
    selector.onChange = [&] { ++changes; };
    // wait() keeps each click from being read as a double-click with the one before.
    window.wait();
    window.click ({ 60, 12 });
    // From no selection (-1), a click cycles to item 0.
    EXPECT_EQ (selector.getSelectedItemIndex(), 0); // none selected counts as -1
    selector.setSelectedItemIndex (2, juce::dontSendNotification);
    window.wait();
    // From the last item, index 2, a click wraps to 0; each click counts as one change.
    window.click ({ 60, 12 });
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (selector.isPopupActive());

    TestCatalogue catalogue;
    catalogue.png ("speakerDial1x_png", rgbStrip (3, 10, 10));
    rk::ArtStore store (catalogue.source());
    const auto skin = store.makeSkin();
    // With art the combo's text is made transparent, so only the strip frame for the selected item
    // shows.
    selector.setSkin (&skin, "speakerDial");
    EXPECT_TRUE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);
    selector.setSelectedItemIndex (1, juce::dontSendNotification);
    // Item 1 draws frame 1 of the strip, lime.
    EXPECT_TRUE (pixelIs (selector.createComponentSnapshot ({ 0, 0, 20, 20 }, false, 1.0f), 10, 10, juce::Colours::lime, 1));
    // A name with no still turns art mode off and restores the normal text colour.
    selector.setSkin (&skin, "missing");
    EXPECT_FALSE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), rk::colours::text);
}

TEST (DevReadout, HiddenAndSilent)
{
    // The read-out stays invisible, hidden from accessibility and lets clicks through, whatever
    // text it holds.
    rk::DevReadout readout;
    readout.setText ("anything");
    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());
    bool self = true, children = true;
    readout.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}
