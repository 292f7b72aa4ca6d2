// Every page painted in its major states, written at 1x and 2x into the build folder's
// screenshots (face-*.png) to be looked at, with pixel samples where a state must show.
#include "FaceRig.h"

using namespace face_test;

namespace
{
// The darkest pixel's brightness in an area.
float darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    float least = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            least = juce::jmin (least, image.getPixelAt (x, y).getPerceivedBrightness());
    return least;
}

// How many pixels of an area differ between two pictures.
int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// Writes the editor at 1x and 2x; returns the 1x picture.
juce::Image shots (MarlockEditor& e, const juce::String& name)
{
    shot (e, 2.0f, name + "-2x");
    return shot (e, 1.0f, name + "-1x");
}

struct Face
{
    Face()
    {
        setParam (*processor, "micPosition", 0.0f);
        setParam (*processor, "micDistance", 0.0f);
        e.setSize (1152, 768);
    }
    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    MarlockEditor e { *processor };
};
} // namespace

TEST (FacePainting, StageLampsCabsBoardsAndMicrophones)
{
    Face f;
    auto& p = *f.processor;
    f.e.showPage (0);
    const auto lit = shots (f.e, "stage-default");

    // Power off, Drive on: the power-off picture and the dark drive lamp, not the drive-off one.
    const auto centre = [] (const juce::String& name, int size = 3)
    {
        const auto c = art (name).getCentre().roundToInt();
        return juce::Rectangle<int> (c.x - size / 2, c.y - size / 2, size, size);
    };
    setParam (p, "ampPower", 0.0f);
    setParam (p, "rackOn", 0.0f);
    const auto dark = shots (f.e, "stage-power-off-rack-off");
    EXPECT_GT (brightness (lit, centre ("stageDriveLampDark1x12")), brightness (dark, centre ("stageDriveLampDark1x12")) + 0.1f)
        << "drive lamp";
    EXPECT_GT (brightness (lit, centre ("stageRackPowerLit")), brightness (dark, centre ("stageRackPowerLit")) + 0.05f)
        << "rack lamp";
    EXPECT_GT (differing (lit, dark, onScreen (art ("stagePowerOff1x12"))), 20) << "the power switch";
    EXPECT_EQ (differing (lit, dark, onScreen (art ("stageDriveOff1x12"))), 0) << "the drive switch stays on";
    setParam (p, "ampPower", 1.0f);
    setParam (p, "rackOn", 1.0f);
    setParam (p, "drive", 0.0f);
    const auto driveOff = shots (f.e, "stage-drive-off");
    EXPECT_GT (differing (lit, driveOff, onScreen (art ("stageDriveOff1x12"))), 20);
    setParam (p, "drive", 1.0f);

    // Units on, loop order 1, pedal order 3: the Reverb in the lower slot, the board reordered.
    setParam (p, "reverbOn", 1.0f);
    setParam (p, "delayOn", 1.0f);
    setParam (p, "loopOrder", 1.0f);
    setParam (p, "pedalOrder", 3.0f);
    const auto units = shots (f.e, "stage-units-on-order3");
    const auto board = onScreen (art ("stageBoardOrder3"));
    EXPECT_GT (differing (units, lit, board), 1000) << "the board";
    EXPECT_GT (differing (units, lit, onScreen (art ("stageRackSlot1"))), 100) << "the units";
    setParam (p, "pedalOrder", 0.0f);
    const auto order0 = shots (f.e, "stage-units-on-order0");
    EXPECT_EQ (differing (order0, lit, board), 0) << "order 0 draws no board picture";

    // Every cab; the Direct and IR cabs have no microphone; the IR borrows its look's amp. The
    // stand at position 0 stands on the floor at its "Foot".
    const auto foot = [] (const juce::String& cab) { return art ("stageMicDynamic" + cab + "Foot"); };
    const auto above = [] (juce::Rectangle<float> footPoint, float dx = 0.0f)
    { return onScreen ({ footPoint.getX() + dx - 3.0f, footPoint.getY() - 28.0f, 6.0f, 20.0f }); };
    for (int cab = 0; cab <= 5; ++cab)
    {
        setParam (p, "cab", (float) cab);
        const auto image = shots (f.e, "stage-cab" + juce::String (cab));
        for (const char* look : { "1x12", "2x12", "Torn" })
        {
            const char* const cabs[5] = { "Direct", "1x12", "2x12", "4x12", "Torn" };
            const bool here = cab > 0 && cab < 5 && juce::String (cabs[cab]) == look;
            const float stand = darkest (image, above (foot (look)));
            if (here)
                EXPECT_LT (stand, 0.07f) << "the dark stand, cab " << cab;
            else if (cab == 0 || cab == 5)
                EXPECT_GT (stand, 0.075f) << "no stand, cab " << cab;
        }
    }
    f.e.cabLook = 2;
    f.e.showPage (0);
    const auto ir = shots (f.e, "stage-cab5-look2x12");
    setParam (p, "cab", 2.0f);
    const auto twelve = shots (f.e, "stage-cab2");
    // (Above the microphone, which the IR cab does not have.)
    const auto amp2x12 = art ("stageAmp2x12");
    EXPECT_EQ (differing (ir, twelve, onScreen (amp2x12.withHeight (art ("stageMicCap2x12").getY() - amp2x12.getY()))), 0)
        << "the IR shows its look's cabinet";

    // The microphone at position 1 stands twice cap-to-edge to the right; left of its foot the
    // cable is gone.
    setParam (p, "cab", 1.0f);
    const auto near = shots (f.e, "stage-mic-position0");
    setParam (p, "micPosition", 1.0f);
    setParam (p, "micType", 2.0f);
    const auto far = shots (f.e, "stage-mic-ribbon-position1");
    const float dx = 2.0f * (art ("stageMicEdge1x12").getX() - art ("stageMicCap1x12").getX());
    const auto ribbonFoot = art ("stageMicRibbon1x12Foot");
    const auto cableLeft = onScreen ({ ribbonFoot.getX() + dx / 2.0f - 10.0f, ribbonFoot.getY() - 2.0f, 20.0f, 4.0f });
    EXPECT_LT (darkest (near, cableLeft), darkest (far, cableLeft) - 0.03f) << "cable hidden";
    EXPECT_LT (darkest (far, above (ribbonFoot, dx)), 0.07f) << "the stand at its new place";
    EXPECT_GT (darkest (far, above (ribbonFoot)), 0.075f) << "and not at its old one";
    setParam (p, "micType", 1.0f);
    shots (f.e, "stage-mic-condenser-position1");

    // The hot spot's outline shows with the keyboard focus.
    Window window (f.e);
    f.e.rackKey.grabKeyboardFocus();
    const auto focused = shot (f.e, 1.0f, "stage-rack-focused-1x");
    EXPECT_GT (kit_test::countNear (focused, onScreen (art ("stageRackArea")), MarlockEditor::ink, 40), 200);
}

TEST (FacePainting, PedalsLitPressedLiftedAndReordered)
{
    Face f;
    auto& p = *f.processor;
    f.e.showPage (1);
    const auto off = shots (f.e, "pedals-default");
    for (auto* id : { "fuzzOn", "chorusOn", "compOn" })
        setParam (p, id, 1.0f);
    const auto on = shots (f.e, "pedals-all-on");
    // The lamps: Fritch [184, 446, 48, 48], Teffle [514, ...], Plimm [882, ...].
    for (float x : { 184.0f, 514.0f, 882.0f })
        EXPECT_GT (brightness (on, px (x + 12, 458, 24, 24)), brightness (off, px (x + 12, 458, 24, 24)) + 0.05f) << x;

    // A stomp switch held down shows pressed.
    Window window (f.e);
    hover (window, f.e, window.centreOf (f.e.fuzzSwitch));
    window.down (window.centreOf (f.e.fuzzSwitch));
    const auto pressed = shots (f.e, "pedals-fuzz-pressed");
    EXPECT_GT (differing (pressed, on, px (172, 532, 72, 72)), 100);
    window.up (window.centreOf (f.e.fuzzSwitch));
    EXPECT_EQ (param (p, "fuzzOn"), 0.0f) << "the click switched it";
    setParam (p, "fuzzOn", 1.0f);
    window.leave();

    // The Teffle lifted 100 to the right: its shadow lies 8 right and 14 down, on the Plimm and
    // the board, and the other pedals' knobs are painted into the face beneath it.
    f.e.beginPedalDrag (1);
    f.e.dragPedalBy (100.0f);
    const auto lifted = shots (f.e, "pedals-teffle-lifted");
    EXPECT_LT (brightness (lifted, px (791, 400, 3, 100)), brightness (on, px (791, 400, 3, 100)) - 0.1f);
    EXPECT_LT (brightness (lifted, px (600, 682, 100, 4)), brightness (on, px (600, 682, 100, 4)) - 0.02f);
    EXPECT_FALSE (f.e.sustainKnob.isVisible());
    EXPECT_LT (std::abs (brightness (lifted, px (812, 282, 72, 72)) - brightness (on, px (812, 282, 72, 72))), 0.01f)
        << "the Sustain knob is painted where it was";
    f.e.endPedalDrag();

    for (int order = 1; order <= 5; ++order)
    {
        setParam (p, "pedalOrder", (float) order);
        shots (f.e, "pedals-order" + juce::String (order));
    }
}

TEST (FacePainting, AmpViewsLampsCabsAndTheIrCab)
{
    TestClock clock;
    Face f;
    auto& p = *f.processor;
    f.e.showPage (2);
    const auto up = shots (f.e, "amp-head");
    setParam (p, "ampPower", 0.0f);
    const auto powerOff = shots (f.e, "amp-head-power-off");
    // The middle of the pilot jewel and of the drive lamp.
    const auto middle = [] (const juce::String& name, float size)
    { return onScreen (juce::Rectangle<float> (size, size).withCentre (art (name).getCentre())); };
    const auto pilot = middle ("ampPilotLit", 24.0f), driveLamp = middle ("ampDriveLit", 12.0f);
    EXPECT_GT (brightness (up, pilot), brightness (powerOff, pilot) + 0.1f);
    EXPECT_GT (brightness (up, driveLamp), brightness (powerOff, driveLamp) + 0.05f);
    setParam (p, "ampPower", 1.0f);
    setParam (p, "drive", 0.0f);
    const auto driveOff = shots (f.e, "amp-head-drive-off");
    EXPECT_GT (brightness (up, driveLamp), brightness (driveOff, driveLamp) + 0.05f);
    setParam (p, "drive", 1.0f);

    // Half way down: neither plates nor tapes.
    f.e.showAmpView (true, true);
    clock.now += 125.0;
    f.e.tick();
    const auto sliding = shots (f.e, "amp-sliding");
    EXPECT_NE (sliding.getPixelAt (576, 724), up.getPixelAt (576, 724)) << "the Speakers tape is gone";
    clock.now += 200.0;
    f.e.tick();

    juce::Image cab1;
    for (int cab = 0; cab <= 4; ++cab)
    {
        setParam (p, "cab", (float) cab);
        clock.now += 300.0;
        f.e.tick();
        const auto image = shots (f.e, "amp-down-cab" + juce::String (cab));
        // The selected cab key shows pressed.
        const auto key = onScreen (art ("ampCab" + juce::String (cab) + "Down"));
        const auto other = onScreen (art ("ampCab" + juce::String ((cab + 1) % 5) + "Down"));
        EXPECT_NE (brightness (image, key), brightness (image, other)) << cab;
        if (cab == 1)
            cab1 = image;
    }

    // The IR cab greys the Speaker and Mic keys.
    setParam (p, "cab", 5.0f);
    clock.now += 300.0;
    f.e.tick();
    const auto ir = shots (f.e, "amp-down-ir");
    for (auto* prefix : { "ampSpeaker", "ampMic" })
    {
        const auto keys = onScreen (art (juce::String (prefix) + "0Down").getUnion (art (juce::String (prefix) + "2Down")))
                              .reduced (4);
        EXPECT_LT (saturation (ir, keys), saturation (cab1, keys) - 0.05f) << prefix;
    }

    // A speaker key under the pointer shows its cone in the 2x12's first hole, slid up.
    setParam (p, "cab", 2.0f);
    clock.now += 300.0;
    f.e.tick();
    Window window (f.e);
    juce::Colour cones[3];
    for (int speaker = 0; speaker < 3; ++speaker)
    {
        hover (window, f.e, window.centreOf (*f.e.speakerRow.keys[speaker]));
        const auto image = shots (f.e, "amp-down-2x12-cone" + juce::String (speaker));
        const auto cone = art ("ampCone2x12_1").getCentre().translated (-60.0f, -60.0f - art ("ampSlide2x12").getY());
        cones[speaker] = image.getPixelAt ((int) cone.x, (int) cone.y);
    }
    EXPECT_NE (cones[0], cones[1]);
    EXPECT_NE (cones[1], cones[2]);

    // The microphone pulled across and back, as each type.
    hover (window, f.e, { 5.0f, 400.0f });
    setParam (p, "micPosition", 0.5f);
    setParam (p, "micDistance", 1.0f);
    for (int type = 0; type < 3; ++type)
    {
        setParam (p, "micType", (float) type);
        shots (f.e, "amp-down-2x12-mic" + juce::String (type) + "-back");
    }
}

TEST (FacePainting, RackLampsOrderAndALiftedUnit)
{
    Face f;
    auto& p = *f.processor;
    f.e.showPage (3);
    const auto off = shots (f.e, "rack-default");
    setParam (p, "reverbOn", 1.0f);
    setParam (p, "delayOn", 1.0f);
    const auto on = shots (f.e, "rack-units-on");
    // The units' lamps [448, 186.075, 40, 40] and 175.85 lower.
    EXPECT_GT (brightness (on, px (458, 196, 20, 20)), brightness (off, px (458, 196, 20, 20)) + 0.05f);
    EXPECT_GT (brightness (on, px (458, 372, 20, 20)), brightness (off, px (458, 372, 20, 20)) + 0.05f);
    setParam (p, "rackOn", 0.0f);
    const auto rackOff = shots (f.e, "rack-power-off");
    EXPECT_GT (brightness (on, px (625, 138, 20, 20)), brightness (rackOff, px (625, 138, 20, 20)) + 0.1f);
    setParam (p, "rackOn", 1.0f);

    setParam (p, "loopOrder", 1.0f);
    const auto swapped = shots (f.e, "rack-order1");
    EXPECT_GT (differing (swapped, on, px (150, 130, 250, 30)), 500) << "the Delay's name in slot 1";

    f.e.beginUnitDrag (1);
    f.e.dragUnitBy (60.0f, 90.0f);
    const auto lifted = shots (f.e, "rack-delay-lifted");
    // Its shadow 8 right and 14 down past the unit's corner, on the rack.
    EXPECT_LT (brightness (lifted, px (577, 260, 3, 100)), brightness (swapped, px (577, 260, 3, 100)) - 0.02f);
    f.e.endUnitDrag();
}
