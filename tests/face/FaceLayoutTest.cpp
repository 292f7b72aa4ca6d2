// Where the pictorial face puts its controls: tables of bounds and visibility per page and
// state at UI scale 1 and 1.25, and the layout's edge cases. The expected places are the art
// layout's numbers worked through by hand.
#include "FaceRig.h"

using namespace face_test;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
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
        SCOPED_TRACE (p.c->getTitle().toStdString());
        EXPECT_TRUE (p.c->isVisible());
        EXPECT_EQ (p.c->getBounds(), p.bounds);
    }
    for (auto* c : faceControls (e))
    {
        bool listedHere = false;
        for (auto& p : places)
            listedHere = listedHere || p.c == c;
        if (! listedHere)
            EXPECT_FALSE (c->isVisible()) << c->getTitle() << " shows on page " << e.page;
    }
    EXPECT_FALSE (e.cabGroup.isVisible());
    EXPECT_FALSE (e.driveLabel.isVisible());
}

std::unique_ptr<MarlockProcessor> processorAtRest()
{
    auto p = makeProcessor();
    setParam (*p, "micPosition", 0.0f);
    setParam (*p, "micDistance", 0.0f);
    return p;
}
} // namespace

TEST (FaceLayout, ToScreenRoundsEachValueByItself)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1728, 1152); // UI scale 1.5
    ASSERT_FLOAT_EQ (e.getUiScale(), 1.5f);
    // x 1.5 and width 1.5 each round to 2 (halves to even); the right edge 3 would give width 1.
    EXPECT_EQ (e.toScreen ({ 1.0f, 1.0f, 1.0f, 1.0f }), juce::Rectangle<int> (2, 2, 2, 2));
    // 2.5 rounds to 2, 3.5 to 4.
    EXPECT_EQ (e.toScreen ({ 1.0f / 0.6f, 3.5f / 1.5f, 2.5f / 1.5f, 3.5f / 1.5f }), juce::Rectangle<int> (2, 4, 2, 4));

    // A window wider than the canvas's shape: the design area is centred and its origin added.
    e.setSize (1352, 768);
    EXPECT_EQ (e.getDesignArea(), juce::Rectangle<int> (100, 0, 1152, 768));
    EXPECT_EQ (e.toScreen ({ 16.0f, 16.0f, 116.0f, 48.0f }), juce::Rectangle<int> (116, 16, 116, 48));
    EXPECT_EQ (e.toScreenF ({ 0.25f, 0.5f, 1.0f, 2.0f }), juce::Rectangle<float> (100.25f, 0.5f, 1.0f, 2.0f));
}

TEST (FaceLayout, EveryPageAtScaleOne)
{
    auto processor = processorAtRest();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    ASSERT_TRUE (e.faceMode);

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (e.pageTabs[k]->getBounds(), juce::Rectangle<int> (16 + 124 * k, 16, 116, 48));

    e.showPage (0); // cab 1x12
    expectPlaces (e, { { &e.ampKey, { 70, 295, 243, 207 } },
                       { &e.rackKey, { 942, 200, 152, 276 } },
                       { &e.pedalboardKey, { 320, 518, 252, 86 } } });

    e.showPage (1);
    expectPlaces (e, { { &e.fuzzSwitch, { 172, 532, 72, 72 } },
                       { &e.chorusSwitch, { 502, 532, 72, 72 } },
                       { &e.compSwitch, { 870, 532, 72, 72 } },
                       { &e.pedalGrip (0), { 774, 242, 278, 438 } },
                       { &e.pedalGrip (1), { 398, 222, 292, 458 } },
                       { &e.pedalGrip (2), { 78, 242, 272, 438 } },
                       { &e.fuzzKnob, { 114, 282, 72, 72 } },
                       { &e.fuzzVolumeKnob, { 230, 282, 72, 72 } },
                       { &e.sustainKnob, { 812, 282, 72, 72 } },
                       { &e.releaseKnob, { 928, 282, 72, 72 } },
                       { &e.leverKnob, { 440, 158, 196, 78 } } });

    // Order 3 (Teffle, Fritch, Plimm): the Fritch 330 right, the Teffle 368 right, the Plimm 699 left.
    setParam (*processor, "pedalOrder", 3.0f);
    expectPlaces (e, { { &e.fuzzSwitch, { 502, 532, 72, 72 } },
                       { &e.chorusSwitch, { 870, 532, 72, 72 } },
                       { &e.compSwitch, { 171, 532, 72, 72 } },
                       { &e.pedalGrip (0), { 75, 242, 278, 438 } },
                       { &e.pedalGrip (1), { 766, 222, 292, 458 } },
                       { &e.pedalGrip (2), { 408, 242, 272, 438 } },
                       { &e.fuzzKnob, { 444, 282, 72, 72 } },
                       { &e.fuzzVolumeKnob, { 560, 282, 72, 72 } },
                       { &e.sustainKnob, { 113, 282, 72, 72 } },
                       { &e.releaseKnob, { 229, 282, 72, 72 } },
                       { &e.leverKnob, { 808, 158, 196, 78 } } });
    setParam (*processor, "pedalOrder", 0.0f);

    e.showPage (2);
    expectPlaces (e, { { &e.cleanVolumeKnob, { 229, 285, 66, 66 } },
                       { &e.gainKnob, { 349, 285, 66, 66 } },
                       { &e.driveVolumeKnob, { 415, 285, 66, 66 } },
                       { &e.bassKnob, { 481, 285, 66, 66 } },
                       { &e.midKnob, { 547, 285, 66, 66 } },
                       { &e.trebleKnob, { 613, 285, 66, 66 } },
                       { &e.presenceKnob, { 679, 285, 66, 66 } },
                       { &e.masterKnob, { 745, 285, 66, 66 } },
                       { &e.driveSwitch, { 306, 284, 32, 70 } },
                       { &e.powerSwitch, { 826, 284, 32, 70 } },
                       { &e.inputKnob, { 69, 607, 82, 82 } },
                       { &e.outputKnob, { 1001, 607, 82, 82 } },
                       { &e.viewKey, { 496, 704, 160, 40 } } });
    EXPECT_EQ (e.viewKey.getTitle(), "Show the speakers");
    EXPECT_EQ (e.viewKey.getButtonText(), "Speakers");
    EXPECT_EQ (e.viewKey.getDescription(), "View: the head; this goes down to the speakers and microphone");

    e.showAmpView (true, false); // the 1x12 stack 190 up
    std::vector<Place> down { { &e.inputKnob, { 69, 607, 82, 82 } },
                              { &e.outputKnob, { 1001, 607, 82, 82 } },
                              { &e.viewKey, { 496, 74, 160, 40 } },
                              { e.irPanel.get(), { 246, 702, 660, 46 } },
                              { &e.micGrip, { 542, 336, 110, 264 } } };
    for (int i = 0; i < 6; ++i)
        down.push_back ({ e.cabRow.keys[i], { 236 + 52 * i, 666, 44, 30 } });
    for (int i = 0; i < 3; ++i)
    {
        down.push_back ({ e.speakerRow.keys[i], { 580 + 52 * i, 666, 44, 30 } });
        down.push_back ({ e.micRow.keys[i], { 768 + 52 * i, 666, 44, 30 } });
    }
    expectPlaces (e, down);
    EXPECT_EQ (e.viewKey.getTitle(), "Show the head");
    EXPECT_EQ (e.viewKey.getButtonText(), "Head");
    EXPECT_EQ (e.viewKey.getHelpText(), "Moves the view back up to the amp's head and its knobs.");
    EXPECT_EQ (e.irPanel->loadKey.getBounds(), juce::Rectangle<int> (502, 6, 146, 34)) << "irLoad less irStrip's corner";
    e.showAmpView (false, false);

    // Slots 175.85 apart: 184.075 rounds to 184, 359.925 to 360, 118.075 to 118, 293.925 to 294.
    e.showPage (3);
    expectPlaces (e, { { &e.reverbSwitch, { 416, 184, 30, 44 } },
                       { &e.delaySwitch, { 416, 360, 30, 44 } },
                       { e.unitGrips[0], { 116, 118, 400, 168 } },
                       { e.unitGrips[1], { 116, 294, 400, 168 } },
                       { &e.rackSwitch, { 564, 128, 31, 41 } },
                       { &e.rackInputKnob, { 573, 218, 64, 64 } },
                       { &e.rackOutputKnob, { 573, 326, 64, 64 } },
                       { &e.decayKnob, { 234, 172, 64, 64 } },
                       { &e.reverbMixKnob, { 324, 172, 64, 64 } },
                       { &e.timeKnob, { 196, 348, 64, 64 } },
                       { &e.repeatsKnob, { 271, 348, 64, 64 } },
                       { &e.delayMixKnob, { 346, 348, 64, 64 } } });
    EXPECT_EQ (e.unitGrips[0]->getTitle(), "Reverb unit, slot 1 of 2");
    EXPECT_EQ (e.unitGrips[1]->getTitle(), "Delay unit, slot 2 of 2");
}

TEST (FaceLayout, AtScaleOnePointTwoFiveWidthsAreRoundedByThemselves)
{
    auto processor = processorAtRest();
    MarlockEditor e (*processor);
    e.setSize (1440, 960);
    ASSERT_FLOAT_EQ (e.getUiScale(), 1.25f);

    // tabStage [16, 16, 116, 48] x 1.25.
    EXPECT_EQ (e.pageTabs[0]->getBounds(), juce::Rectangle<int> (20, 20, 145, 60));

    e.showPage (2);
    // knobClean [235, 291, 54, 54]: x 293.75 -> 294, width 67.5 -> 68 (the right edge 361.25
    // would give 67), then the knob's 6 pixels all round.
    EXPECT_EQ (e.cleanVolumeKnob.getBounds(), juce::Rectangle<int> (288, 358, 80, 80));
    EXPECT_EQ (e.gainKnob.getBounds(), juce::Rectangle<int> (438, 358, 80, 80));
    // ampToggle [306, 284, 32, 70] -> 382.5 -> 382, 355, 40, 87.5 -> 88.
    EXPECT_EQ (e.driveSwitch.getBounds(), juce::Rectangle<int> (382, 355, 40, 88));

    e.showAmpView (true, false);
    // ampCab0Down [236, 666, 44, 30]: y 832.5 -> 832, height 37.5 -> 38.
    EXPECT_EQ (e.cabRow.keys[0]->getBounds(), juce::Rectangle<int> (295, 832, 55, 38));
    // irStrip [246, 702, 660, 46]: 307.5 -> 308, 877.5 -> 878, 825, 57.5 -> 58.
    EXPECT_EQ (e.irPanel->getBounds(), juce::Rectangle<int> (308, 878, 825, 58));

    e.showPage (1);
    EXPECT_EQ (e.fuzzSwitch.getBounds(), juce::Rectangle<int> (215, 665, 90, 90));
    // pedalsChorusLeverArea [440, 158, 196, 78]: 197.5 -> 198, 97.5 -> 98.
    EXPECT_EQ (e.leverKnob.getBounds(), juce::Rectangle<int> (550, 198, 245, 98));

    e.showPage (3);
    // rackReverbOn [416, 184.075, 30, 44]: 230.09 -> 230, width 37.5 -> 38.
    EXPECT_EQ (e.reverbSwitch.getBounds(), juce::Rectangle<int> (520, 230, 38, 55));
    EXPECT_EQ (e.delaySwitch.getBounds(), juce::Rectangle<int> (520, 450, 38, 55));
    EXPECT_EQ (e.unitGrips[0]->getBounds(), juce::Rectangle<int> (145, 148, 500, 210));
}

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
        e.cabRow.selected = c.cab;
        e.cabLook = c.look;
        EXPECT_EQ (e.cabName(), c.name) << c.cab << " / " << c.look;
    }
    // The IR cab's Stage hot spot is its look's: stageAmpArea2x12.
    setParam (*processor, "cab", 5.0f);
    e.cabLook = 2;
    e.showPage (0);
    EXPECT_EQ (e.stageAmpArea(), juce::Rectangle<float> (70.0f, 265.0f, 243.0f, 237.0f));
    EXPECT_EQ (e.ampKey.getBounds(), juce::Rectangle<int> (70, 265, 243, 237));
}

TEST (FaceLayout, FloorLineUnderTheStageCable)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    // stageMicCable1x12Line0..8: (193, 568) (283, 568) (313, 576) (350, 604) ... (966, 586).
    EXPECT_FLOAT_EQ (e.floorCableY ("1x12", 313.0f, -1.0f), 576.0f) << "on a point, that point";
    EXPECT_FLOAT_EQ (e.floorCableY ("1x12", 298.0f, -1.0f), 572.0f) << "half way from 283 to 313";
    EXPECT_FLOAT_EQ (e.floorCableY ("1x12", 150.0f, -1.0f), 568.0f) << "left of the line, along the flat first segment";
    EXPECT_FLOAT_EQ (e.floorCableY ("1x12", 2000.0f, -1.0f), 586.0f) << "right of the line, the last point";
    EXPECT_FLOAT_EQ (e.floorCableY ("1x12", 395.0f, -1.0f), 610.0f) << "half way from (350, 604) to (440, 616)";
    EXPECT_FLOAT_EQ (e.floorCableY ("Direct", 300.0f, 123.0f), 123.0f) << "no line: the fallback";
}

TEST (FaceLayout, HeadKnobsLeaveUnderTheTabsDuringTheSlideAndDownKeysWaitForItsEnd)
{
    TestClock clock;
    auto processor = processorAtRest();
    setParam (*processor, "cab", 3.0f); // 4x12: the stack slides 574 up
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.showPage (2);
    e.showAmpView (true, true);
    ASSERT_TRUE (e.sliding);

    int hiddenAt = -1;
    for (int ms = 0; ms <= 260; ms += 5)
    {
        clock.now = 1000.0 + ms;
        e.tick();
        // A knob [y 291, 54 high] shows while its top stays at or below 64 + 2.
        const bool shown = e.sliding && 291.0f - e.slideY >= 66.0f;
        for (auto* knob : { &e.cleanVolumeKnob, &e.gainKnob, &e.masterKnob })
            EXPECT_EQ (knob->isVisible(), shown) << ms << " ms, slideY " << e.slideY;
        if (shown)
            EXPECT_EQ (e.cleanVolumeKnob.getY(), (int) std::nearbyint (291.0f - e.slideY) - 6);
        else if (hiddenAt < 0)
            hiddenAt = ms;
        // The switches [y 284] leave when their tops pass 66 too.
        EXPECT_EQ (e.powerSwitch.isVisible(), e.sliding && 284.0f - e.slideY >= 66.0f) << ms;
        EXPECT_TRUE (e.inputKnob.isVisible());
        EXPECT_TRUE (e.outputKnob.isVisible());
        EXPECT_EQ (e.inputKnob.getBounds(), juce::Rectangle<int> (69, 607, 82, 82)) << "Input does not slide";
        // Nothing of the down view shows until the slide has ended.
        EXPECT_EQ (e.cabRow.keys[0]->isVisible(), ! e.sliding);
        EXPECT_EQ (e.irPanel->isVisible(), ! e.sliding);
        EXPECT_EQ (e.micGrip.isVisible(), ! e.sliding);
        EXPECT_EQ (e.viewKey.isVisible(), ! e.sliding);
    }
    EXPECT_GT (hiddenAt, 0);
    EXPECT_LT (hiddenAt, 250);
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
    const auto before = reverb();
    const auto delayBefore = delay();
    setParam (*processor, "loopOrder", 1.0f);
    const auto after = reverb();
    // 175.85 lower: 184.075 -> 359.925, 178.075 -> 353.925, 118.075 -> 293.925.
    const int expectedTops[] = { 360, 348, 348, 294 };
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ (after[i].getY(), expectedTops[i]) << i;
        EXPECT_EQ (after[i].withY (0), before[i].withY (0)) << i;
    }
    EXPECT_EQ (delay()[0].getY(), 184);
    EXPECT_EQ (delay()[1].getY(), 172);
    EXPECT_EQ (delay()[2].getY(), 118);
    EXPECT_EQ (delayBefore[0].getY(), 360);
    EXPECT_EQ (e.unitGrips[0]->getTitle(), "Reverb unit, slot 2 of 2");
    EXPECT_EQ (e.unitGrips[1]->getTitle(), "Delay unit, slot 1 of 2");

    // A dragged unit's switch and knobs follow it; the other unit's knobs and the rack's own hide.
    e.beginUnitDrag (1);
    e.dragUnitBy (10.0f, 20.0f);
    EXPECT_EQ (e.delaySwitch.getBounds(), juce::Rectangle<int> (426, 204, 30, 44));
    EXPECT_EQ (e.timeKnob.getBounds(), juce::Rectangle<int> (206, 192, 64, 64));
    EXPECT_FALSE (e.decayKnob.isVisible());
    EXPECT_FALSE (e.rackInputKnob.isVisible());
    EXPECT_EQ (e.unitGrips[1]->getBounds(), juce::Rectangle<int> (116, 118, 400, 168)) << "the grip stays";
    e.endUnitDrag();
    EXPECT_TRUE (e.decayKnob.isVisible());
}

namespace
{
// The product's catalogue with some places taken out of its layout, as for a drawing not yet
// finished.
struct LayoutWithout
{
    explicit LayoutWithout (const juce::StringArray& missing)
    {
        int size = 0;
        const char* data = RKArt::getNamedResource ("art_json", size);
        auto json = juce::JSON::parse (juce::String::fromUTF8 (data, size));
        if (auto* layout = json.getProperty ("layout", {}).getDynamicObject())
            for (auto& name : missing)
                layout->removeProperty (name);
        manifest() = juce::JSON::toString (json, true).toStdString();
    }
    static std::string& manifest()
    {
        static std::string text;
        return text;
    }
    static const char* getter (const char* id, int& size)
    {
        if (juce::String (id) == "art_json")
        {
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
    mutable std::vector<const char*> names;
};
} // namespace

TEST (FaceLayout, ACatalogueStillBeingDrawnGetsProvisionalPlaces)
{
    auto processor = makeProcessor();
    LayoutWithout art ({ "pedalsFuzzFuzz", "rackReverbDecay", "rackReverbOn", "pedalsChorusLeverPivot", "irStrip",
                         "stageAmpArea1x12" });
    MarlockEditor e (*processor, art.source());
    ASSERT_TRUE (e.faceMode);
    e.setSize (1152, 768);

    // The Stage's amp hot spot falls back to stageAmpArea [70, 180, 243, 322].
    EXPECT_EQ (e.ampKey.getBounds(), juce::Rectangle<int> (70, 180, 243, 322));

    // Pedal knobs under the pedals' centres (214, 913), the lever under the Teffle's (544).
    e.showPage (1);
    EXPECT_EQ (e.fuzzKnob.getBounds(), juce::Rectangle<int> (118, 658, 92, 102));
    EXPECT_EQ (e.fuzzVolumeKnob.getBounds(), juce::Rectangle<int> (218, 658, 92, 102));
    EXPECT_EQ (e.sustainKnob.getBounds(), juce::Rectangle<int> (817, 658, 92, 102));
    EXPECT_EQ (e.releaseKnob.getBounds(), juce::Rectangle<int> (917, 658, 92, 102));
    EXPECT_EQ (e.leverKnob.getBounds(), juce::Rectangle<int> (498, 658, 92, 102));
    EXPECT_TRUE (e.fuzzKnob.isVisible() && e.leverKnob.isVisible());
    const auto pedals = shot (e, 1.0f, "provisional-pedals-1x");
    EXPECT_TRUE (kit_test::pixelIs (pedals, 20, 700, juce::Colour (0xff1f1d1b).overlaidWith (MarlockEditor::bandColour), 40))
        << "the provisional band";

    // Rack knobs in a row, the Loop order group beside them; the Reverb switch on its lamp
    // [448, 186.075, 40, 40] widened left by 400 x 40 / 487.5.
    e.showPage (3);
    const int xs[] = { 24, 124, 264, 364, 464 };
    const rk::Knob* knobs[] = { &e.decayKnob, &e.reverbMixKnob, &e.timeKnob, &e.repeatsKnob, &e.delayMixKnob };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (knobs[i]->getBounds(), juce::Rectangle<int> (xs[i], 658, 92, 102));
    EXPECT_EQ (e.loopOrderLabel.getBounds(), juce::Rectangle<int> (600, 662, 240, 22));
    EXPECT_EQ (e.loopOrderGroup.getBounds(), juce::Rectangle<int> (600, 690, 240, 40));
    EXPECT_TRUE (e.loopOrderGroup.isVisible());
    EXPECT_FALSE (e.unitGrips[0]->isVisible()) << "no unit drags without the rack's knob places";
    EXPECT_EQ (e.reverbSwitch.getBounds(), juce::Rectangle<int> (415, 186, 73, 40));
    shot (e, 1.0f, "provisional-rack-1x");
    e.showPage (0);
    EXPECT_FALSE (e.loopOrderGroup.isVisible());

    // Without its rect the strip stands at irStripArea, drawn in code.
    e.showPage (2);
    e.showAmpView (true, false);
    EXPECT_EQ (e.irPanel->getBounds(), juce::Rectangle<int> (248, 256, 692, 50));
    EXPECT_FALSE (e.irStripPictured());
    EXPECT_EQ (e.irPanel->loadKey.getBounds(), juce::Rectangle<int> (528, 7, 150, 36));
    shot (e, 1.0f, "provisional-amp-down-1x");
}
