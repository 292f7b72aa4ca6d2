// Where the pictorial face puts its controls: tables of bounds and visibility per page and
// state at UI scale 1 and 1.25, and the layout's edge cases. The expected places are the art
// layout's numbers worked through by hand.
#include "FaceRig.h"

using namespace face_test;

// Checks where the editor's pictorial face puts and shows its controls. Each page test builds a
// table of art-catalogue rectangles, maps them to screen pixels at the UI scale, and compares them
// with each control's bounds, while every other face control must be hidden. Other tests set state
// through processor parameters or editor calls (showPage, showAmpView, drags, tick on a TestClock)
// and read back bounds, visibility and titles. The environment registered here with GoogleTest has
// its setup run before any test.
static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
// A control paired with the integer screen bounds it must have.
struct Place
{
    juce::Component* c;
    juce::Rectangle<int> bounds;
};

// Every listed control is visible at its bounds; every other control of the face is hidden.
void expectPlaces (MarlockEditor& e, const std::vector<Place>& places)
{
    for (auto& p : places)
    {
        // Puts the control's title into any failure below, so a table entry can be told apart.
        SCOPED_TRACE (p.c->getTitle().toStdString());
        EXPECT_TRUE (p.c->isVisible());
        EXPECT_EQ (p.c->getBounds(), p.bounds);
    }
    // Second pass: any face control not named in the list must be hidden, which catches controls
    // left over from another page or state.
    for (auto* c : faceControls (e))
    {
        bool listedHere = false;
        for (auto& p : places)
            listedHere = listedHere || p.c == c;
        if (! listedHere)
            EXPECT_FALSE (c->isVisible()) << c->getTitle() << " shows on page " << e.page;
    }
    // These two must stay hidden on every face page, whatever the list holds.
    EXPECT_FALSE (e.cabGroup.isVisible());
    EXPECT_FALSE (e.driveLabel.isVisible());
}

// Puts the microphone at position 0 and distance 0, so its grip's expected place in the down view
// is the cap's art rect less the slide.
std::unique_ptr<MarlockProcessor> processorAtRest()
{
    auto p = makeProcessor();
    setParam (*p, "micPosition", 0.0f);
    setParam (*p, "micDistance", 0.0f);
    return p;
}
} // namespace

// toScreen rounds x, y, width and height each on its own with nearbyint (halves to even), instead
// of rounding the right and bottom edges.
TEST (FaceLayout, ToScreenRoundsEachValueByItself)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    // 1728 x 1152 is 1.5 times the 1152 x 768 design size.
    e.setSize (1728, 1152); // UI scale 1.5
    ASSERT_FLOAT_EQ (e.getUiScale(), 1.5f);
    // x 1.5 and width 1.5 each round to 2 (halves to even); the right edge 3 would give width 1.
    EXPECT_EQ (e.toScreen ({ 1.0f, 1.0f, 1.0f, 1.0f }), juce::Rectangle<int> (2, 2, 2, 2));
    // 2.5 rounds to 2, 3.5 to 4.
    EXPECT_EQ (e.toScreen ({ 1.0f / 0.6f, 3.5f / 1.5f, 2.5f / 1.5f, 3.5f / 1.5f }), juce::Rectangle<int> (2, 4, 2, 4));

    // A window wider than the canvas's shape: the design area is centred and its origin added.
    e.setSize (1352, 768);
    // The spare width is 1352 - 1152 = 200, so the centred area starts at x 100; the height 768
    // keeps the scale at 1.
    EXPECT_EQ (e.getDesignArea(), juce::Rectangle<int> (100, 0, 1152, 768));
    // At scale 1 only the origin moves: x 16 + 100 = 116, with y and size unchanged.
    EXPECT_EQ (e.toScreen ({ 16.0f, 16.0f, 116.0f, 48.0f }), juce::Rectangle<int> (116, 16, 116, 48));
    // The float form keeps fractions: 0.25 + 100 = 100.25.
    EXPECT_EQ (e.toScreenF ({ 0.25f, 0.5f, 1.0f, 2.0f }), juce::Rectangle<float> (100.25f, 0.5f, 1.0f, 2.0f));
}

namespace
{
// Picks the mapping for a table entry: knob entries go through knobOnScreen, all others through
// onScreen.
enum Kind
{
    plain,
    knob
};

// One expected control of a page table, in design units before scaling.
struct Entry
{
    juce::Component* c;
    juce::Rectangle<float> r; // design rect
    Kind kind = plain;
};

// Every page's table at UI scale s: what shows, and where, by the art's places and the
// layout's rules; everything else of the face hidden.
void everyPage (MarlockEditor& e, MarlockProcessor& p, float s)
{
    // Checks one table and returns how many entries have a screen width that differs from the
    // separately rounded right edge minus left edge. Knob widths are taken 12 pixels less, so a
    // knob's screen rect is counted as 12 wider than its rounded span.
    const auto expectTable = [&] (const std::vector<Entry>& table)
    {
        std::vector<Place> places;
        int separatelyRounded = 0;
        for (auto& entry : table)
        {
            places.push_back ({ entry.c, entry.kind == knob ? knobOnScreen (entry.r, s) : onScreen (entry.r, s) });
            // Example at s 1.25: a rect at x 2, width 2 gives left nearbyint(2.5) = 2 and right
            // nearbyint(5) = 5, a span of 3, while a width rounded by itself is nearbyint(2.5) =
            // 2. That entry counts.
            const int left = (int) std::nearbyint (entry.r.getX() * s), right = (int) std::nearbyint (entry.r.getRight() * s);
            separatelyRounded += right - left != places.back().bounds.getWidth() - (entry.kind == knob ? 12 : 0) ? 1 : 0;
        }
        expectPlaces (e, places);
        return separatelyRounded;
    };
    // An art rect shifted by dx, dy in design units, as when a pedal or rack unit stands away from
    // its home place.
    const auto at = [] (const char* name, float dx = 0.0f, float dy = 0.0f) { return art (name).translated (dx, dy); };
    // Summed over every table of every page, for the check at the end.
    int separatelyRounded = 0;

    const char* const tabs[4] = { "tabStage", "tabPedals", "tabAmp", "tabRack" };
    // The tabs are checked on whichever page is showing before the first showPage call.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (e.pageTabs[k]->getBounds(), onScreen (art (tabs[k]), s));

    e.showPage (0); // cab 1x12
    separatelyRounded += expectTable ({ { &e.ampKey, at ("stageAmpArea1x12") },
                                        { &e.rackKey, at ("stageRackArea") },
                                        { &e.pedalboardKey, at ("stagePedalsArea") } });

    // Pedal order 0, then 3 (Teffle, Fritch, Plimm): the Fritch 330 right, the Teffle 368
    // right, the Plimm 699 left of their home places.
    e.showPage (1);
    // Each tuple holds a pedal order and the x offsets of the Fritch, Teffle and Plimm. At order 0
    // all three stay at home, so the art places apply unshifted.
    for (auto [order, fuzz, chorus, comp] : { std::tuple { 0, 0.0f, 0.0f, 0.0f }, std::tuple { 3, 330.0f, 368.0f, -699.0f } })
    {
        SCOPED_TRACE ("pedal order " + std::to_string (order));
        // No relayout call follows; the layout is expected to follow the parameter by itself.
        setParam (p, "pedalOrder", (float) order);
        separatelyRounded += expectTable ({ { &e.fuzzSwitch, at ("pedalsFuzzDown", fuzz) },
                                            { &e.chorusSwitch, at ("pedalsChorusDown", chorus) },
                                            { &e.compSwitch, at ("pedalsCompDown", comp) },
                                            { &e.pedalGrip (0), at ("pedalsComp", comp) },
                                            { &e.pedalGrip (1), at ("pedalsChorusPlate", chorus) },
                                            { &e.pedalGrip (2), at ("pedalsFuzz", fuzz) },
                                            { &e.fuzzKnob, at ("pedalsFuzzFuzz", fuzz), knob },
                                            { &e.fuzzVolumeKnob, at ("pedalsFuzzVolume", fuzz), knob },
                                            { &e.sustainKnob, at ("pedalsCompSustain", comp), knob },
                                            { &e.releaseKnob, at ("pedalsCompRelease", comp), knob },
                                            { &e.leverKnob, at ("pedalsChorusLeverArea", chorus) } });
    }
    // Restores the home order so the pedal state left behind is the default one.
    setParam (p, "pedalOrder", 0.0f);

    e.showPage (2);
    separatelyRounded += expectTable ({ { &e.cleanVolumeKnob, at ("knobClean"), knob },
                                        { &e.gainKnob, at ("knobGain"), knob },
                                        { &e.driveVolumeKnob, at ("knobDriveLevel"), knob },
                                        { &e.bassKnob, at ("knobBass"), knob },
                                        { &e.midKnob, at ("knobMid"), knob },
                                        { &e.trebleKnob, at ("knobTreble"), knob },
                                        { &e.presenceKnob, at ("knobPresence"), knob },
                                        { &e.masterKnob, at ("knobMaster"), knob },
                                        { &e.driveSwitch, at ("ampToggle") },
                                        { &e.powerSwitch, at ("ampPower") },
                                        { &e.inputKnob, at ("knobInput"), knob },
                                        { &e.outputKnob, at ("knobOutput"), knob },
                                        { &e.viewKey, at ("ampTapeSpeakers") } });
    // In the head view the view key offers the way down.
    EXPECT_EQ (e.viewKey.getTitle(), "Show the speakers");
    EXPECT_EQ (e.viewKey.getButtonText(), "Speakers");
    EXPECT_EQ (e.viewKey.getDescription(), "View: the head; this goes down to the speakers and microphone");

    // The speaker view: the 1x12 stack slid up by its slide; the microphone at the cone's centre.
    e.showAmpView (true, false);
    // The y of the 1x12's slide rect is how far the stack moves up. The mic grip is therefore the
    // cap's art rect raised by it, while the keys' Down rects are used as drawn.
    const float slide = art ("ampSlide1x12").getY();
    std::vector<Entry> down { { &e.inputKnob, at ("knobInput"), knob },
                              { &e.outputKnob, at ("knobOutput"), knob },
                              { &e.viewKey, at ("ampTapeHead") },
                              { e.irPanel.get(), at ("irStrip") } };
    // Six cab keys; the speaker and mic rows below have three keys each, with art names built from
    // the index.
    for (int i = 0; i < 6; ++i)
        down.push_back ({ e.cabRow.keys[i], art ("ampCab" + juce::String (i) + "Down") });
    for (int i = 0; i < 3; ++i)
    {
        down.push_back ({ e.speakerRow.keys[i], art ("ampSpeaker" + juce::String (i) + "Down") });
        down.push_back ({ e.micRow.keys[i], art ("ampMic" + juce::String (i) + "Down") });
    }
    down.push_back ({ &e.micGrip, at ("ampMicCap1x12", 0.0f, -slide) });
    separatelyRounded += expectTable (down);
    EXPECT_EQ (e.viewKey.getTitle(), "Show the head");
    EXPECT_EQ (e.viewKey.getButtonText(), "Head");
    EXPECT_EQ (e.viewKey.getHelpText(), "Moves the view back up to the amp's head and its knobs.");
    // The load key is placed inside irPanel: irLoad is moved to irStrip's origin, scaled by the
    // panel's width over the strip's art width, then enlarged to whole pixels.
    const auto load = art ("irLoad").translated (-art ("irStrip").getX(), -art ("irStrip").getY())
                      * ((float) e.irPanel->getWidth() / art ("irStrip").getWidth());
    EXPECT_EQ (e.irPanel->loadKey.getBounds(), load.getSmallestIntegerContainer());
    // With its second argument false the view changes at once; the slide test passes true and sees
    // sliding set.
    e.showAmpView (false, false);

    // The Rack: the Delay's parts (slot 2) stand d lower than the layout's slot-1 places.
    e.showPage (3);
    // The gap between the two slot tops. At scale 1 the test below pins it at 175.85 design units.
    const float d = art ("rackSlot2").getY() - art ("rackSlot1").getY();
    // At loop order 0 the Reverb's parts keep their slot-1 places, the Delay's move down by d, and
    // each grip stands on its own slot rect.
    separatelyRounded += expectTable ({ { &e.reverbSwitch, at ("rackReverbOn") },
                                        { &e.delaySwitch, at ("rackDelayOn", 0.0f, d) },
                                        { e.unitGrips[0], at ("rackSlot1") },
                                        { e.unitGrips[1], at ("rackSlot2") },
                                        { &e.rackSwitch, at ("rackPowerOn") },
                                        { &e.rackInputKnob, at ("rackInput"), knob },
                                        { &e.rackOutputKnob, at ("rackOutput"), knob },
                                        { &e.decayKnob, at ("rackReverbDecay"), knob },
                                        { &e.reverbMixKnob, at ("rackReverbMix"), knob },
                                        { &e.timeKnob, at ("rackDelayTime", 0.0f, d), knob },
                                        { &e.repeatsKnob, at ("rackDelayRepeats", 0.0f, d), knob },
                                        { &e.delayMixKnob, at ("rackDelayMix", 0.0f, d), knob } });
    EXPECT_EQ (e.unitGrips[0]->getTitle(), "Reverb unit, slot 1 of 2");
    EXPECT_EQ (e.unitGrips[1]->getTitle(), "Delay unit, slot 2 of 2");

    // Only at a fractional scale must some entry show a per-value rounding difference. This proves
    // the tables really test separate rounding rather than edges that happen to agree.
    if (s != std::floor (s))
        EXPECT_GT (separatelyRounded, 0) << "some width here differs from its rounded right edge less its rounded left";
}
} // namespace

// 1152 x 768 is the design size itself, so the scale is 1.
TEST (FaceLayout, EveryPageAtScaleOne)
{
    auto processor = processorAtRest();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    // Only the face mode uses this layout; without it the tables would not apply.
    ASSERT_TRUE (e.faceMode);
    everyPage (e, *processor, 1.0f);
    // A few of the art's numbers worked by hand: the tabs end at 64; slot 2 stands 175.85 lower.
    EXPECT_EQ (e.pageTabs[1]->getBounds(), juce::Rectangle<int> (140, 16, 116, 48));
    EXPECT_NEAR (art ("rackSlot2").getY() - art ("rackSlot1").getY(), 175.85f, 1.0e-3f);
}

TEST (FaceLayout, EveryPageAtScaleOnePointTwoFive)
{
    auto processor = processorAtRest();
    MarlockEditor e (*processor);
    // 1440 / 1152 = 1.25, with the height matching at 960 / 768.
    e.setSize (1440, 960);
    ASSERT_FLOAT_EQ (e.getUiScale(), 1.25f);
    everyPage (e, *processor, 1.25f);
    // tabStage [16, 16, 116, 48] x 1.25.
    EXPECT_EQ (e.pageTabs[0]->getBounds(), juce::Rectangle<int> (20, 20, 145, 60));
}

// cabName follows cabRow.selected and cabLook. Cab 5 takes its look's name (0 and 1 give 1x12, 2
// gives 2x12, 3 and 5 give 4x12). Cab 6 gives Torn, cabs -1 and 0 give Direct, and cab 3 keeps
// 4x12 whatever the look.
TEST (FaceLayout, CabNamesOfTheIrCabAndOutOfRangeCabs)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    struct Case
    {
        int cab, look;
        const char* name;
    };
    for (const auto& c : { Case { 5, 0, "1x12" }, Case { 5, 1, "1x12" }, Case { 5, 2, "2x12" }, Case { 5, 3, "4x12" },
                           Case { 5, 5, "4x12" }, Case { 6, 2, "Torn" }, Case { -1, 2, "Direct" }, Case { 0, 3, "Direct" },
                           Case { 3, 1, "4x12" } })
    {
        // The fields are set directly, without the cab parameter, to reach values outside its
        // range.
        e.cabRow.selected = c.cab;
        e.cabLook = c.look;
        EXPECT_EQ (e.cabName(), c.name) << c.cab << " / " << c.look;
    }
    // The IR cab's Stage hot spot is its look's: stageAmpArea2x12.
    setParam (*processor, "cab", 5.0f);
    e.cabLook = 2;
    e.showPage (0);
    // Guards against both sides being empty rects, which would make the next equalities pass
    // emptily.
    ASSERT_FALSE (art ("stageAmpArea2x12").isEmpty());
    EXPECT_EQ (e.stageAmpArea(), art ("stageAmpArea2x12"));
    EXPECT_EQ (e.ampKey.getBounds(), onScreen (art ("stageAmpArea2x12")));
}

// floorCableY takes a cab name, a design x and a fallback y returned when that cab has no line.
TEST (FaceLayout, FloorLineUnderTheStageCable)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    // Points of the floor line under the 1x12's cable, x rising: between two of them the
    // line is straight, left of the first it runs on along the first segment, right of the
    // last it stays at the last point's height.
    std::vector<juce::Point<float>> line;
    // Collects points named ...Line0, ...Line1 and so on, stopping at the first name whose art
    // rect is empty.
    for (int n = 0; ! art ("stageMicCable1x12Line" + juce::String (n)).isEmpty(); ++n)
        line.push_back (art ("stageMicCable1x12Line" + juce::String (n)).getPosition());
    // Three points give two segments, so both the midpoints and the slope of the first segment can
    // be checked.
    ASSERT_GE (line.size(), 3u);
    for (size_t n = 0; n < line.size(); ++n)
        EXPECT_NEAR (e.floorCableY ("1x12", line[n].x, -1.0f), line[n].y, 1.0e-3f) << "on point " << n;
    for (size_t n = 1; n < line.size(); ++n)
        EXPECT_NEAR (e.floorCableY ("1x12", (line[n - 1].x + line[n].x) / 2.0f, -1.0f), (line[n - 1].y + line[n].y) / 2.0f,
                     1.0e-3f) << "half way to point " << n;
    // 40 units left of the first point, the line carries on along its first segment: y drops by 40
    // times that slope.
    const float slope = (line[1].y - line[0].y) / (line[1].x - line[0].x);
    EXPECT_NEAR (e.floorCableY ("1x12", line[0].x - 40.0f, -1.0f), line[0].y - 40.0f * slope, 1.0e-3f);
    EXPECT_NEAR (e.floorCableY ("1x12", line.back().x + 500.0f, -1.0f), line.back().y, 1.0e-3f);
    // Direct has no cable line, so the fallback 123 comes back unchanged.
    EXPECT_FLOAT_EQ (e.floorCableY ("Direct", 300.0f, 123.0f), 123.0f) << "no line: the fallback";
}

TEST (FaceLayout, HeadKnobsLeaveUnderTheTabsDuringTheSlideAndDownKeysWaitForItsEnd)
{
    // Time comes from this clock; each tick reads clock.now, so the loop sets it to step the slide
    // 5 ms at a time.
    TestClock clock;
    auto processor = processorAtRest();
    // Cab 3 names the 4x12, as in the cab-name cases above.
    setParam (*processor, "cab", 3.0f); // the 4x12 slides furthest
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.showPage (2);
    // The second argument true starts the slide instead of jumping to the down view.
    e.showAmpView (true, true);
    ASSERT_TRUE (e.sliding);

    const float knobTop = art ("knobClean").getY(), switchTop = art ("ampPower").getY();
    // Without this the knobs would never reach the threshold and the check below would be empty.
    ASSERT_GT (art ("ampSlide4x12").getY(), knobTop - 66.0f) << "the slide carries the knobs under the tabs";
    int hiddenAt = -1;
    for (int ms = 0; ms <= 260; ms += 5)
    {
        clock.now = 1000.0 + ms;
        e.tick();
        // A knob shows while its top stays at or below the tabs' bottom 64, + 2.
        const bool shown = e.sliding && knobTop - e.slideY >= 66.0f;
        for (auto* knob : { &e.cleanVolumeKnob, &e.gainKnob, &e.masterKnob })
            EXPECT_EQ (knob->isVisible(), shown) << ms << " ms, slideY " << e.slideY;
        if (shown)
            EXPECT_EQ (e.cleanVolumeKnob.getY(), (int) std::nearbyint (knobTop - e.slideY) - 6);
        else if (hiddenAt < 0)
            hiddenAt = ms;
        // The switches leave when their tops pass 66 too.
        EXPECT_EQ (e.powerSwitch.isVisible(), e.sliding && switchTop - e.slideY >= 66.0f) << ms;
        // Input and Output stay put and visible all through the slide.
        EXPECT_TRUE (e.inputKnob.isVisible());
        EXPECT_TRUE (e.outputKnob.isVisible());
        EXPECT_EQ (e.inputKnob.getBounds(), knobOnScreen (art ("knobInput"))) << "Input does not slide";
        // Nothing of the down view shows until the slide has ended.
        EXPECT_EQ (e.cabRow.keys[0]->isVisible(), ! e.sliding);
        EXPECT_EQ (e.irPanel->isVisible(), ! e.sliding);
        EXPECT_EQ (e.micGrip.isVisible(), ! e.sliding);
        EXPECT_EQ (e.viewKey.isVisible(), ! e.sliding);
    }
    // The knobs must hide partway through, after the first sample and before 250 ms.
    EXPECT_GT (hiddenAt, 0);
    EXPECT_LT (hiddenAt, 250);
    // By 260 ms the slide has ended.
    EXPECT_FALSE (e.sliding);
}

TEST (FaceLayout, KnobsOfPedalsNotDraggedHide)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.showPage (1);
    struct Case
    {
        int dragged;
        bool fuzzKnobs, compKnobs;
    };
    // Grip 1 is the Teffle plate, 2 the Fritch and 0 the Plimm. Only the dragged pedal's knobs
    // stay, and the lever always shows.
    for (const auto& c : { Case { 1, false, false }, Case { 2, true, false }, Case { 0, false, true } })
    {
        SCOPED_TRACE (c.dragged);
        e.beginPedalDrag (c.dragged);
        EXPECT_EQ (e.fuzzKnob.isVisible(), c.fuzzKnobs);
        EXPECT_EQ (e.fuzzVolumeKnob.isVisible(), c.fuzzKnobs);
        EXPECT_EQ (e.sustainKnob.isVisible(), c.compKnobs);
        EXPECT_EQ (e.releaseKnob.isVisible(), c.compKnobs);
        EXPECT_TRUE (e.leverKnob.isVisible());
        EXPECT_TRUE (e.pedalGrip (c.dragged).isVisible());
        // Ending the drag brings every pedal knob back.
        e.endPedalDrag();
        EXPECT_TRUE (e.fuzzKnob.isVisible() && e.sustainKnob.isVisible());
    }
}

TEST (FaceLayout, LoopOrderOneMovesTheReverbsPartsToSlotTwo)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.showPage (3);
    const auto reverb = [&] { return std::vector<juce::Rectangle<int>> { e.reverbSwitch.getBounds(), e.decayKnob.getBounds(),
                                                                          e.reverbMixKnob.getBounds(), e.unitGrips[0]->getBounds() }; };
    const auto delay = [&] { return std::vector<juce::Rectangle<int>> { e.delaySwitch.getBounds(), e.timeKnob.getBounds(),
                                                                         e.unitGrips[1]->getBounds() }; };
    // Bounds at loop order 0, where the Reverb holds slot 1 and the Delay slot 2.
    const auto before = reverb();
    const auto delayBefore = delay();
    setParam (*processor, "loopOrder", 1.0f);
    const auto after = reverb();
    // Each part 175.85 lower than its slot-1 place in the layout, rounded by itself.
    const float d = 175.85f;
    // Each expected top is mapped on its own from its shifted art rect. The tops may therefore
    // differ from the old screen tops plus a rounded 175.85.
    const int expectedTops[] = { onScreen (art ("rackReverbOn").translated (0.0f, d)).getY(),
                                 knobOnScreen (art ("rackReverbDecay").translated (0.0f, d)).getY(),
                                 knobOnScreen (art ("rackReverbMix").translated (0.0f, d)).getY(),
                                 onScreen (art ("rackSlot1").translated (0.0f, d)).getY() };
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ (after[i].getY(), expectedTops[i]) << i;
        // Only the y changes: x, width and height match the order-0 bounds.
        EXPECT_EQ (after[i].withY (0), before[i].withY (0)) << i;
    }
    EXPECT_EQ (delay()[0], onScreen (art ("rackDelayOn")));
    EXPECT_EQ (delay()[1], knobOnScreen (art ("rackDelayTime")));
    EXPECT_EQ (delay()[2], onScreen (art ("rackSlot1")));
    // At order 0 the Delay's switch stood d below its art place.
    EXPECT_EQ (delayBefore[0], onScreen (art ("rackDelayOn").translated (0.0f, d)));
    EXPECT_EQ (e.unitGrips[0]->getTitle(), "Reverb unit, slot 2 of 2");
    EXPECT_EQ (e.unitGrips[1]->getTitle(), "Delay unit, slot 1 of 2");

    // A dragged unit's switch and knobs follow it; the other unit's knobs and the rack's own hide.
    e.beginUnitDrag (1);
    // At scale 1 design units equal pixels, so the switch and knob move by exactly 10 and 20.
    e.dragUnitBy (10.0f, 20.0f);
    EXPECT_EQ (e.delaySwitch.getBounds(), onScreen (art ("rackDelayOn").translated (10.0f, 20.0f)));
    EXPECT_EQ (e.timeKnob.getBounds(), knobOnScreen (art ("rackDelayTime").translated (10.0f, 20.0f)));
    EXPECT_FALSE (e.decayKnob.isVisible());
    EXPECT_FALSE (e.rackInputKnob.isVisible());
    // The Delay now sits in slot 1, so its grip stays on that slot rect while its parts follow the
    // drag.
    EXPECT_EQ (e.unitGrips[1]->getBounds(), onScreen (art ("rackSlot1"))) << "the grip stays";
    e.endUnitDrag();
    EXPECT_TRUE (e.decayKnob.isVisible());
}

namespace
{
// The product's catalogue with some places taken out of its layout, as for a drawing not yet
// finished.
struct LayoutWithout
{
    // Parses the art_json resource, drops the named entries from its layout object, and keeps the
    // rewritten text. If the JSON has no layout object, nothing is removed.
    explicit LayoutWithout (const juce::StringArray& missing)
    {
        int size = 0;
        const char* data = RKArt::getNamedResource ("art_json", size);
        auto json = juce::JSON::parse (juce::String::fromUTF8 (data, size));
        if (auto* layout = json.getProperty ("layout", {}).getDynamicObject())
            for (auto& name : missing)
                layout->removeProperty (name);
        // Kept in a function-static string so the plain function pointer getter can reach it
        // without captured state. Each LayoutWithout overwrites the one shared text.
        manifest() = juce::JSON::toString (json, true).toStdString();
    }
    static std::string& manifest()
    {
        static std::string text;
        return text;
    }
    // Serves the rewritten manifest for art_json; every other id is passed on to the compiled-in
    // resources.
    static const char* getter (const char* id, int& size)
    {
        if (juce::String (id) == "art_json")
        {
            // The size counts the text without its terminating null.
            size = (int) manifest().size();
            return manifest().data();
        }
        return RKArt::getNamedResource (id, size);
    }
    rk::ArtSource source() const
    {
        // A list of its own: the kit keeps one art store per list.
        names.assign (RKArt::namedResourceList, RKArt::namedResourceList + RKArt::namedResourceListSize);
        return { names.data(), (int) names.size(), getter };
    }
    // Mutable so that const source() can fill it. The ArtSource points into it, so the object must
    // outlive the editor's use of that source.
    mutable std::vector<const char*> names;
};
} // namespace

TEST (FaceLayout, ACatalogueStillBeingDrawnGetsProvisionalPlaces)
{
    auto processor = makeProcessor();
    LayoutWithout unfinished ({ "pedalsFuzzFuzz", "rackReverbDecay", "rackReverbOn", "pedalsChorusLeverPivot", "irStrip",
                         "stageAmpArea1x12" });
    // The editor reads its art through the trimmed manifest instead of the built-in one.
    MarlockEditor e (*processor, unfinished.source());
    ASSERT_TRUE (e.faceMode);
    e.setSize (1152, 768);

    // The Stage's amp hot spot falls back to stageAmpArea.
    EXPECT_EQ (e.ampKey.getBounds(), onScreen (art ("stageAmpArea")));

    // Pedal knobs under the pedals' centres, the lever under the Teffle's.
    e.showPage (1);
    // A provisional knob is 92 x 102 at design y 658, left edge at the pedal's centre plus dx.
    // Offsets -96 and 4 set two knobs side by side with an 8 gap, and -46 centres one knob. Only
    // pedalsFuzzFuzz was removed, yet all four pedal knobs are expected here.
    const auto under = [] (const char* pedal, float dx) { return onScreen ({ art (pedal).getCentreX() + dx, 658.0f, 92.0f, 102.0f }); };
    EXPECT_EQ (e.fuzzKnob.getBounds(), under ("pedalsFuzz", -96.0f));
    EXPECT_EQ (e.fuzzVolumeKnob.getBounds(), under ("pedalsFuzz", 4.0f));
    EXPECT_EQ (e.sustainKnob.getBounds(), under ("pedalsComp", -96.0f));
    EXPECT_EQ (e.releaseKnob.getBounds(), under ("pedalsComp", 4.0f));
    EXPECT_EQ (e.leverKnob.getBounds(), under ("pedalsChorus", -46.0f));
    EXPECT_TRUE (e.fuzzKnob.isVisible() && e.leverKnob.isVisible());
    const auto pedals = shot (e, 1.0f, "provisional-pedals-1x");
    // Pixel (20, 700) must come within 40 of bandColour laid over a fixed dark colour.
    EXPECT_TRUE (kit_test::pixelIs (pedals, 20, 700, juce::Colour (0xff1f1d1b).overlaidWith (MarlockEditor::bandColour), 40))
        << "the provisional band";

    // Rack knobs in a row, the Loop order group beside them; the Reverb switch on its lamp
    // widened left by the slot's width x 40 / 487.5.
    e.showPage (3);
    // Knobs in steps of 100 (92 wide plus an 8 gap), with a wider gap of 140 between the Reverb's
    // two and the Delay's three.
    const int xs[] = { 24, 124, 264, 364, 464 };
    const rk::Knob* knobs[] = { &e.decayKnob, &e.reverbMixKnob, &e.timeKnob, &e.repeatsKnob, &e.delayMixKnob };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (knobs[i]->getBounds(), juce::Rectangle<int> (xs[i], 658, 92, 102));
    EXPECT_EQ (e.loopOrderLabel.getBounds(), juce::Rectangle<int> (600, 662, 240, 22));
    EXPECT_EQ (e.loopOrderGroup.getBounds(), juce::Rectangle<int> (600, 690, 240, 40));
    EXPECT_TRUE (e.loopOrderGroup.isVisible());
    EXPECT_FALSE (e.unitGrips[0]->isVisible()) << "no unit drags without the rack's knob places";
    const auto lamp = art ("rackReverbLit");
    // For a slot 487.5 wide this is exactly 40; the switch keeps the lamp's right edge and grows
    // leftward by w.
    const float w = art ("rackSlot1").getWidth() * 40.0f / 487.5f;
    EXPECT_EQ (e.reverbSwitch.getBounds(), onScreen ({ lamp.getX() - w, lamp.getY(), lamp.getWidth() + w, lamp.getHeight() }));
    shot (e, 1.0f, "provisional-rack-1x");
    e.showPage (0);
    // The loop order group belongs to the Rack page only.
    EXPECT_FALSE (e.loopOrderGroup.isVisible());

    // Without its rect the strip stands at irStripArea, drawn in code.
    e.showPage (2);
    e.showAmpView (true, false);
    // The load key's bounds are relative to the panel: 528 + 150 = 678 leaves 14 on the right of
    // 692, and 7 + 36 = 43 leaves 7 below, so it is centred vertically.
    EXPECT_EQ (e.irPanel->getBounds(), juce::Rectangle<int> (248, 256, 692, 50));
    EXPECT_FALSE (e.irStripPictured());
    EXPECT_EQ (e.irPanel->loadKey.getBounds(), juce::Rectangle<int> (528, 7, 150, 36));
    shot (e, 1.0f, "provisional-amp-down-1x");
}
