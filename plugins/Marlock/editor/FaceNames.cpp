/*
 * Builds the catalogue of every picture and place name that the pictorial face's art manifest may
 * hold, along with the small helpers that compose those names from a cabinet, mic type, frame or
 * order. The helpers take cabinet names from cabNames and mic types from micTypes, so a name built
 * at lookup time matches the one listed here. allNames walks the stage, amp, pedals, rack and
 * remaining parts in that order, appending to one List. Each entry records its kind, whether it is
 * required, and which places a picture is drawn at.
 */
#include "editor/FaceNames.h"

#include <cstring>

namespace mk::face
{
// Indices 0 to 4 are the cabinet choices; helpers below treat index 0, "Direct", as the cabinet
// with no microphone and no speakers.
const char* const cabNames[5] = { "Direct", "1x12", "2x12", "4x12", "Torn" };
const char* const tabNames[4] = { "tabStage", "tabPedals", "tabAmp", "tabRack" };
const char* const coneNames[3] = { "ampConeGreen", "ampConeCream", "ampConeBlack" };
const char* const micTypes[3] = { "Dynamic", "Condenser", "Ribbon" };

// For the impulse-response cabinet the look comes from cabLook clamped to 1..3, so 0 gives "1x12"
// and 5 gives "4x12"; any other cab index is clamped into the table.
juce::String cabName (int cab, int cabLook)
{
    if (cab == irCab)
        return cabNames[juce::jlimit (1, 3, cabLook)];
    return cabNames[juce::jlimit (0, cabCount - 1, cab)];
}

bool cabHasMicrophone (const juce::String& cab) { return cab != cabNames[0]; }
bool cabHasSpeakers (const juce::String& cab) { return cab != cabNames[0]; }

// Gives the number of ampCone places listed per cabinet, so the amp catalogue and any loop over
// cones agree.
int coneCount (const juce::String& cab)
{
    if (cab == "1x12") return 1;
    if (cab == "2x12") return 2;
    if (cab == "4x12") return 4;
    return 0;   // Direct has no speaker; the Torn cabinet shows its cone through the tear
}

// Only stage layers carry the cabinet suffix: ("stage", "2x12", 1) gives "stageMicCondenser2x12",
// while ("amp", "2x12", 1) gives "ampMicCondenser"; an out-of-range choice is clamped to 0..2.
juce::String micLayer (const juce::String& prefix, const juce::String& cab, int micChoice)
{
    const auto suffix = prefix == "stage" ? cab : juce::String();
    return prefix + "Mic" + micTypes[juce::jlimit (0, 2, micChoice)] + suffix;
}

// Ribbon is tested before Condenser, and any layer naming neither counts as Dynamic.
juce::String micTypeOf (const juce::String& layer)
{
    if (layer.contains ("Ribbon")) return micTypes[2];
    if (layer.contains ("Condenser")) return micTypes[1];
    return micTypes[0];
}

juce::String micCap (const juce::String& prefix, const juce::String& cab) { return prefix + "MicCap" + cab; }
juce::String micEdge (const juce::String& prefix, const juce::String& cab) { return prefix + "MicEdge" + cab; }

// A Dynamic mic sits on the cap place, so ("amp", "4x12", "Dynamic") gives "ampMicCap4x12", while
// Ribbon gives "ampMicRibbon4x12".
juce::String micBase (const juce::String& prefix, const juce::String& cab, const juce::String& type)
{
    return type == micTypes[0] ? micCap (prefix, cab) : prefix + "Mic" + type + cab;
}

juce::String stageCableLine (const juce::String& cab, int n) { return "stageMicCable" + cab + "Line" + juce::String (n); }

// Frames 1 to 4 have layers; any other frame gives an empty name.
juce::String nibbetLayer (int frame)
{
    switch (frame)
    {
        case 1: return "stageNibbetTorn";
        case 2: return "stageNibbetTornF2";
        case 3: return "stageNibbetTornF3";
        case 4: return "stageNibbetNod";
        default: return {};
    }
}

juce::String stageBoard (int order) { return "stageBoardOrder" + juce::String (order); }
juce::String stageBoardForCab (int order, const juce::String& cab) { return stageBoard (order) + cab; }
juce::String ampCone (const juce::String& cab, int index) { return "ampCone" + cab + "_" + juce::String (index); }
juce::String keyDown (const juce::String& row, int index) { return row + juce::String (index) + "Down"; }
juce::String rackSlot (int slot) { return "rackSlot" + juce::String (slot); }
juce::String pedalsOrder (int order) { return "pedalsOrder" + juce::String (order); }
// The page is clamped to 0..3, so page 2 pressed down gives "tabAmpDown".
juce::String tabName (int page, bool down) { return juce::String (tabNames[juce::jlimit (0, 3, page)]) + (down ? "Down" : ""); }

// A prefix counts only when the name ends there or the next character is not lowercase: "ampHead"
// gives "amp" and "knobGain" gives "knob", but "amplifier" gives an empty string.
juce::String pagePrefix (const juce::String& name)
{
    static const char* const prefixes[] = { "stage", "amp", "knob", "pedals", "rack", "tab",
                                            "ir", "tuner", "presets", "logo" };
    for (auto* p : prefixes)
        if (name.startsWith (p) && (name.length() == (int) strlen (p) || ! juce::CharacterFunctions::isLowerCase (name[(int) strlen (p)])))
            return p;
    return {};
}

namespace
{
// Collects entries in insertion order; allNames returns its vector as the whole catalogue.
struct List
{
    std::vector<Name> names;

    // Each entry starts with both of its boolean fields true, and drawnAt lists the place names
    // the picture is drawn at; callers change one field through the returned reference.
    Name& add (const juce::String& n, int kind, juce::StringArray drawnAt = {})
    {
        names.push_back ({ n, kind, true, std::move (drawnAt), true });
        return names.back();
    }
    void both (std::initializer_list<juce::String> ns) { for (auto& n : ns) add (n, Name::pictureAndPlace); }
    void places (std::initializer_list<juce::String> ns) { for (auto& n : ns) add (n, Name::place); }
    void pictures (std::initializer_list<juce::String> ns) { for (auto& n : ns) add (n, Name::picture); }
    // Adds the entry and then clears required, so the name may be absent from the manifest.
    void optional (const juce::String& n, int kind) { add (n, kind).required = false; }
};

void stage (List& l)
{
    l.both ({ "stagePlate", "stageRackPowerLit", "stageRackPowerDark", "stageRackPowerRocker", "stageRackMeter" });
    const juce::StringArray slots { "stageRackSlot1", "stageRackSlot2" };
    // Each rack unit picture, lit or unlit, may be drawn at either rack slot, since the loop order
    // can swap the units.
    for (auto* unit : { "stageUnitReverb", "stageUnitReverbOn", "stageUnitDelay", "stageUnitDelayOn" })
        l.add (unit, Name::picture, slots);
    l.places ({ "stageRackSlot1", "stageRackSlot2", "stageRackMeterPivot", "stageAmpArea",
                "stageRackArea", "stagePedalsArea" });

    for (int c = 0; c < cabCount; ++c)
    {
        const juce::String cab = cabNames[c];
        l.both ({ "stageAmp" + cab, "stagePowerOff" + cab, "stageDriveOff" + cab, "stageDriveLampDark" + cab });
        l.optional ("stageAmpArea" + cab, Name::place);
        // Board orders start at 1 here, and every cabinet may have its own board picture for each
        // order.
        for (int k = 1; k < pedalOrders; ++k)
            l.optional (stageBoardForCab (k, cab), Name::pictureAndPlace);
        // Direct has no microphone, so its mic cable, cap, edge and mic layers are never listed.
        if (! cabHasMicrophone (cab))
            continue;
        l.both ({ "stageMicCable" + cab });
        l.places ({ micCap ("stage", cab), micEdge ("stage", cab) });
        for (int n = 0; n < stageCableLinePoints; ++n)
            l.places ({ stageCableLine (cab, n) });
        for (int m = 0; m < 3; ++m)
        {
            const auto layer = micLayer ("stage", cab, m);
            const auto base = micBase ("stage", cab, micTypes[m]);
            // For Dynamic the layer "stageMicDynamic<cab>" differs from its base
            // "stageMicCap<cab>", so it is drawn at the cap place; for Condenser and Ribbon the
            // layer is its own base, so it is listed as picture and place.
            if (base == layer)
                l.both ({ layer });
            else
                l.add (layer, Name::pictureAndPlace, { base });
            l.both ({ layer + "Lead", layer + "Drape" });
            l.places ({ layer + "Foot" });
        }
    }
    for (int k = 1; k < pedalOrders; ++k)
        l.both ({ stageBoard (k) });
    // All four nibbet frames are drawn at the first frame's place, "stageNibbetTorn".
    for (int f = 1; f <= 4; ++f)
        l.add (nibbetLayer (f), Name::pictureAndPlace, { nibbetLayer (1) });
}

void amp (List& l)
{
    l.both ({ "ampGround", "ampHead", "ampPilotLit", "ampPowerDown", "ampToggleDown", "ampDriveLit",
              "ampInputPlate", "ampOutputPlate", "ampCabPlate", "ampTapeHead", "ampTapeSpeakers" });
    l.places ({ "ampToggle", "ampPower" });
    // One knob picture serves the eight amp knob places, and the banded picture serves input and
    // output, matching the skins buildFace gives those knobs.
    l.add ("ampKnob", Name::picture, { "knobClean", "knobGain", "knobDriveLevel", "knobBass", "knobMid",
                                      "knobTreble", "knobPresence", "knobMaster" });
    l.add ("ampKnobBand", Name::picture, { "knobInput", "knobOutput" });
    l.places ({ "knobClean", "knobGain", "knobDriveLevel", "knobBass", "knobMid", "knobTreble",
                "knobPresence", "knobMaster", "knobInput", "knobOutput" });
    for (int i = 0; i < cabKeys; ++i) l.both ({ keyDown ("ampCab", i) });
    for (int i = 0; i < speakerKeys; ++i) l.both ({ keyDown ("ampSpeaker", i) });
    for (int i = 0; i < micKeys; ++i) l.both ({ keyDown ("ampMic", i) });

    juce::StringArray cones, micAt[3];
    for (int c = 0; c < cabCount; ++c)
    {
        const juce::String cab = cabNames[c];
        l.both ({ "ampCab" + cab });
        l.places ({ "ampSlide" + cab });
        // A bare cabinet picture is required only when the cabinet shows cones; for Direct and
        // Torn it is optional.
        if (coneCount (cab) > 0)
            l.both ({ "ampCab" + cab + "Bare" });
        else
            l.optional ("ampCab" + cab + "Bare", Name::picture);
        for (int i = 1; i <= coneCount (cab); ++i)
        {
            l.places ({ ampCone (cab, i) });
            cones.add (ampCone (cab, i));
        }
        if (! cabHasMicrophone (cab))
            continue;
        l.places ({ micCap ("amp", cab), micEdge ("amp", cab) });
        for (int m = 0; m < 3; ++m)
        {
            const auto base = micBase ("amp", cab, micTypes[m]);
            // Condenser and Ribbon bases are places of their own; the Dynamic base is the cap
            // place, which was already listed above.
            if (m > 0)
                l.places ({ base });
            micAt[m].add (base);
        }
    }
    // Each cone colour picture may be drawn at any cone place of any cabinet, gathered in cones
    // above.
    for (auto* cone : coneNames)
        l.add (cone, Name::picture, cones);
    // The amp mic pictures carry no cabinet suffix, and each one is drawn at that type's base
    // place for every miked cabinet.
    for (int m = 0; m < 3; ++m)
        l.add (micLayer ("amp", {}, m), Name::picture, micAt[m]);
}

void pedals (List& l)
{
    l.both ({ "pedalsBoard", "pedalsFuzz", "pedalsChorus", "pedalsChorusPlate", "pedalsComp",
              "pedalsFuzzLit", "pedalsChorusLit", "pedalsCompLit", "pedalsFuzzDown", "pedalsChorusDown",
              "pedalsCompDown", "pedalsChorusLever", "pedalsChorusLeverClip", "pedalsChorusBrush" });
    for (int k = 1; k < pedalOrders; ++k)
        l.both ({ "pedalsBoardOrder" + juce::String (k) });
    l.add ("pedalsChorusBrushMask", Name::picture, { "pedalsChorusBrush" });
    l.optional ("pedalsChorusSlotFront", Name::pictureAndPlace);
    l.add ("pedalsKnobFuzz", Name::picture, { "pedalsFuzzFuzz" });
    l.add ("pedalsKnobFuzzVolume", Name::picture, { "pedalsFuzzVolume" });
    l.add ("pedalsKnobSustain", Name::picture, { "pedalsCompSustain" });
    l.add ("pedalsKnobRelease", Name::picture, { "pedalsCompRelease" });
    for (int k = 0; k < pedalOrders; ++k)
        l.places ({ pedalsOrder (k) });
    l.places ({ "pedalsFuzzFuzz", "pedalsFuzzVolume", "pedalsCompSustain", "pedalsCompRelease",
                "pedalsChorusLeverArea", "pedalsChorusLeverPivot", "pedalsChorusLeverSwing", "pedalsChorusStalk" });
}

void rack (List& l)
{
    l.both ({ "rackPlate", "rackBay1", "rackBay2", "rackPowerLit", "rackPowerDark", "rackPowerRocker",
              "rackCapInput", "rackCapOutput", "rackMeter", "rackReverbRocker", "rackReverbLit",
              "rackDelayRocker", "rackDelayLit" });
    l.add ("rackReverb", Name::picture, { rackSlot (1), rackSlot (2) });
    l.add ("rackDelay", Name::picture, { rackSlot (1), rackSlot (2) });
    const char* const knobs[][2] = { { "rackKnobReverbDecay", "rackReverbDecay" }, { "rackKnobReverbMix", "rackReverbMix" },
                                     { "rackKnobDelayTime", "rackDelayTime" }, { "rackKnobDelayRepeats", "rackDelayRepeats" },
                                     { "rackKnobDelayMix", "rackDelayMix" }, { "rackKnobInput", "rackInput" },
                                     { "rackKnobOutput", "rackOutput" } };
    for (auto& k : knobs)
    {
        l.add (k[0], Name::picture, { k[1] });
        l.places ({ k[1] });
    }
    l.places ({ rackSlot (1), rackSlot (2), "rackPowerOn", "rackMeterPivot" });
    l.optional ("rackReverbOn", Name::place);
    l.optional ("rackDelayOn", Name::place);
}

void others (List& l)
{
    for (int p = 0; p < 4; ++p)
        l.both ({ tabName (p, false), tabName (p, true) });
    l.both ({ "irStrip" });
    l.places ({ "irName", "irLoad" });
    l.both ({ "tunerPanel", "tunerThroughLit", "tunerSilencedLit" });
    l.pictures ({ "tunerIcon" });
    // The icon picture is required but its place is optional; resized falls back to tunerIconRect
    // when no place is given.
    l.optional ("tunerIcon", Name::place);
    l.places ({ "tunerThrough", "tunerSilenced", "tunerPitchDown", "tunerPitchUp", "tunerNote", "tunerSharp",
                "tunerCents", "tunerPitch", "tunerPivot", "tunerScale" });
    l.pictures ({ "presetsTab", "presetsTabX", "presetsChevronL", "presetsChevronR", "presetsShadow",
                  "presetsBorder", "presetsWindow", "presetsTape", "presetsTapeUser", "presetsTapeChip",
                  "presetsKeyRed", "presetsKeyTape", "presetsWindowSheet", "presetsKeyRedSlim", "presetsKeyTapeSlim" });
    // The glyph sheets clear their second flag after being added as pictures.
    l.add ("presetsGlyphsLarge", Name::picture).exactMultiples = false;
    l.add ("presetsGlyphsSmall", Name::picture).exactMultiples = false;
    l.optional ("presetsTab", Name::place);
    l.places ({ "presetsBrowserNarrow", "presetsBrowserWide" });
    l.both ({ "logo" });
}
} // namespace

// Parts are appended in a fixed order (stage, amp, pedals, rack, then tabs, strip, tuner, presets
// and logo), so the returned vector keeps that order.
std::vector<Name> allNames()
{
    List l;
    stage (l);
    amp (l);
    pedals (l);
    rack (l);
    others (l);
    return std::move (l.names);
}
} // namespace mk::face
