/*
 * Builds a minimal plug-in editor from the kit's own pieces over the real processor's parameter
 * tree, so kit tests can drive real controls without the product's editor. makeProcessor supplies
 * the processor, KitTestEditor places each control in a fixed design space and counts paints,
 * layouts and art releases, and ShownEditor opens one at design size in a desktop Window. The
 * counters let tests wait for the first paint or check how often layout and art release ran.
 * Controls are bound to parameters by id at construction, so the processor must outlive the
 * editor.
 */
#pragma once
// A bare editor built on the kit alone, over the real processor's parameters: a vector
// knob, a knob drawn from a still, a choice row, a switch row and the small controls.
#include "ButtonGroup.h"
#include "EditorBase.h"
#include "KitControls.h"
#include "Knob.h"
#include "KitTestSupport.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace kit_test
{
// Returns null, and deletes the created processor, when the factory's processor is not a
// MarlockProcessor.
inline std::unique_ptr<MarlockProcessor> makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    auto* marlock = dynamic_cast<MarlockProcessor*> (p.get());
    if (marlock == nullptr)
        return {};
    // Ownership moves to the typed pointer only after the cast succeeds, so exactly one unique_ptr
    // deletes the object.
    p.release();
    return std::unique_ptr<MarlockProcessor> (marlock);
}

class KitTestEditor : public rk::EditorBase
{
public:
    // The size every rectangle in layoutContent is written for; a window of designW × 1.5 gives a
    // UI scale of 1.5, as the screenshot test expects.
    static constexpr int designW = 800, designH = 520;

    KitTestEditor (MarlockProcessor& p, const rk::ArtSource& art, int w = designW, int h = designH)
        : rk::EditorBase (p, art, w, h),
          treble (p.apvts, "treble", "Treble"),
          gain (p.apvts, "gain", "Gain"),
          cab (p.apvts, "cab", "Cab"),
          drive (p.apvts, "drive", "Drive"),
          power ("Power"),
          level ("Level"),
          speaker ("Speaker", rk::Selector::cycle)
    {
        // Uses the "ampKnob" stills that editorCatalogue adds, so gain is drawn from art while
        // treble stays a vector knob.
        gain.setSkin (&skin, "ampKnob");
        cab.setHelpText ("Chooses the speaker cabinet.");
        drive.setVertical (true);
        power.skin = &skin;
        // The lamp starts lit and says "on", so a screenshot finds the good colour at its centre.
        power.setState (rk::Lamp::lit2, "on");
        level.skin = &skin;
        level.setValue (0.6f, "-6 dB");
        level.setMark (0, 0.8f, rk::colours::warn, "peak");
        speaker.addItemList ({ "Green", "Cream", "Black" }, 1);
        speaker.setSelectedItemIndex (0, juce::dontSendNotification);
        toggle.setButtonText ("Bright");
        for (auto* c : std::initializer_list<juce::Component*> { &treble, &gain, &cab, &drive, &power, &level, &speaker,
                                                                 &toggle, &readout })
            addAndMakeVisible (c);
        // addAndMakeVisible has just shown the read-out, so it is hidden again here.
        readout.setVisible (false);
    }

    // Keeps the area for tests and passes each control's design rectangle, under its own id,
    // through place; layouts counts how often the base calls this.
    void layoutContent (juce::Rectangle<int> area) override
    {
        contentArea = area;
        treble.setBounds (place ("treble", { 40, 60, 110, 130 }));
        gain.setBounds (place ("gain", { 180, 60, 110, 130 }));
        cab.setBounds (place ("cab", { 40, 230, 600, 36 }));
        drive.setBounds (place ("drive", { 680, 60, 80, 130 }));
        power.setBounds (place ("power", { 330, 90, 40, 40 }));
        level.setBounds (place ("level", { 40, 300, 400, 28 }));
        speaker.setBounds (place ("speaker", { 480, 300, 160, 28 }));
        toggle.setBounds (place ("bright", { 400, 90, 110, 36 }));
        ++layouts;
    }

    // paints lets a test pump the message loop until the window has drawn at least once before
    // capturing it.
    void paint (juce::Graphics& g) override
    {
        ++paints;
        rk::EditorBase::paint (g);
    }

    void artReleased() override { ++releases; }

    rk::Knob treble, gain;
    rk::ButtonGroup cab, drive;
    rk::Lamp power;
    rk::Lane level;
    rk::Selector speaker;
    juce::ToggleButton toggle;
    rk::DevReadout readout;
    juce::Rectangle<int> contentArea;
    int paints = 0, layouts = 0, releases = 0;

    // Finds the about panel among the direct children by type; null until the base has added one.
    rk::EditorBase::AboutPanel* about() const
    {
        for (auto* c : getChildren())
            if (auto* panel = dynamic_cast<rk::EditorBase::AboutPanel*> (c))
                return panel;
        return nullptr;
    }
    rk::EditorBase::LogoBadge& badge() { return logoBadge; }
};
// The test editor at its design size, in a window of its own.
struct ShownEditor
{
    // The comma expression sizes the editor before Window adds it to the desktop; this depends on
    // editor being declared before window.
    ShownEditor (MarlockProcessor& p, const rk::ArtSource& art, juce::Point<int> topLeft = { 30, 30 })
        : editor (p, art), window ((editor.setSize (KitTestEditor::designW, KitTestEditor::designH), editor), topLeft)
    {
    }

    KitTestEditor editor;
    Window window;
};
} // namespace kit_test
