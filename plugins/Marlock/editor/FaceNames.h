#pragma once

// Names of the pictorial face: every picture the editor asks the art catalogue for and every
// place it asks the "art" layout for. The editor builds its names here, and the art checks
// enumerate the same list, so the catalogue and the code cannot drift apart.

#include <juce_core/juce_core.h>

#include <vector>

namespace mk::face
{
// Cabinet names by cab choice 0..4 ("Direct", "1x12", "2x12", "4x12", "Torn").
extern const char* const cabNames[5];
// Page tabs by page index.
extern const char* const tabNames[4];
// Cone pictures by speaker choice (Green, Cream, Black).
extern const char* const coneNames[3];
// Microphone types by mic choice (Dynamic, Condenser, Ribbon).
extern const char* const micTypes[3];

constexpr int cabCount = 5;        // choices with a look of their own; 5 is the IR cab
constexpr int irCab = 5;
constexpr int pedalOrders = 6;     // pedal order 0 is drawn by the plates themselves
constexpr int cabKeys = 6, speakerKeys = 3, micKeys = 3;
constexpr int stageCableLinePoints = 9;

// The cab part of a name: the IR cab (5) borrows the look cabLook (clamped to 1..3), any
// other cab is clamped to 0..4.
juce::String cabName (int cab, int cabLook);
bool cabHasMicrophone (const juce::String& cab);   // every look but "Direct"
bool cabHasSpeakers (const juce::String& cab);     // the same cabinets

// Number of speaker cones that a cabinet's Bare picture shows ("ampCone" + cab + "_" + i).
int coneCount (const juce::String& cab);

// Microphone picture: prefix "stage" or "amp" + "Mic" + type, + cab on the Stage only.
juce::String micLayer (const juce::String& prefix, const juce::String& cab, int micChoice);
juce::String micTypeOf (const juce::String& micLayerName);   // "Dynamic", "Condenser" or "Ribbon"
juce::String micCap (const juce::String& prefix, const juce::String& cab);
juce::String micEdge (const juce::String& prefix, const juce::String& cab);
juce::String micBase (const juce::String& prefix, const juce::String& cab, const juce::String& type);
juce::String stageCableLine (const juce::String& cab, int n);

// State and part names.
juce::String nibbetLayer (int frame);                        // 1..4, else empty
juce::String stageBoard (int order);                         // "stageBoardOrder" + order
juce::String stageBoardForCab (int order, const juce::String& cab);
juce::String ampCone (const juce::String& cab, int index);    // index from 1
juce::String keyDown (const juce::String& row, int index);    // "ampCab" + i + "Down", ...
juce::String rackSlot (int slot);                            // 1 or 2
juce::String pedalsOrder (int order);
juce::String tabName (int page, bool down);

// One entry of the face's name list.
struct Name
{
    enum Kind { picture = 1, place = 2, pictureAndPlace = 3 };
    juce::String name;
    int kind = pictureAndPlace;
    bool required = true;          // optional names are asked for but may be absent
    juce::StringArray drawnAt;     // other places this picture is drawn into at its 1x size
    bool exactMultiples = true;    // 2x/3x variants are exact multiples (not the glyph sheets)
};

// Every picture and place the face, the tuner and the preset browser can ask for.
std::vector<Name> allNames();

// The page prefix a name belongs to ("stage", "amp", "knob", "pedals", "rack", "tab", "ir",
// "tuner", "presets", "logo").
juce::String pagePrefix (const juce::String& name);
} // namespace mk::face
