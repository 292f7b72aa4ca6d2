#pragma once
// The pictorial face on a fresh processor and the real art catalogue: host-side parameter
// changes, a test clock for the slide and the IR messages, screenshots into the build folder,
// brightness samples and a recorder of the areas the editor asks to repaint.
#include "EditorRig.h"
#include "JuceTestEnvironment.h"
#include "TestPaths.h"

#include <cmath>
#include <functional>
#include <map>

namespace face_test
{
using namespace editor_test;

// The art's places as its layout fragments in the source tree give them, in design pixels
// (the art is still being refined: the tests take its numbers from here, the rules from the Parts).
class ArtLayout
{
public:
    static const ArtLayout& get()
    {
        static const ArtLayout layout;
        return layout;
    }
    // The rect of that name; empty when the layout has none.
    juce::Rectangle<float> operator[] (const juce::String& name) const
    {
        const auto it = rects.find (name);
        return it != rects.end() ? it->second : juce::Rectangle<float>();
    }

private:
    ArtLayout()
    {
        const auto folder = testpaths::sourceFile ("plugins/Marlock/art/layout");
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
        {
            const auto json = juce::JSON::parse (file);
            if (auto* layout = json.getProperty ("layout", {}).getDynamicObject())
                for (const auto& entry : layout->getProperties())
                    if (const auto* a = entry.value.getArray(); a != nullptr && a->size() >= 4)
                        rects[entry.name.toString()] = { (float) (*a)[0], (float) (*a)[1], (float) (*a)[2], (float) (*a)[3] };
        }
    }
    std::map<juce::String, juce::Rectangle<float>> rects;
};

inline juce::Rectangle<float> art (const juce::String& name)
{
    return ArtLayout::get()[name];
}

// A design rect on the editor at UI scale s (design area at the origin): each of the four
// values scaled and rounded by itself, halves to even.
inline juce::Rectangle<int> onScreen (juce::Rectangle<float> r, float s = 1.0f)
{
    const auto round = [] (float v) { return (int) std::nearbyint (v); };
    return { round (r.getX() * s), round (r.getY() * s), round (r.getWidth() * s), round (r.getHeight() * s) };
}

// A knob's bounds: its art's rect on the editor grown by the kit knob's margin of 6 pixels.
inline juce::Rectangle<int> knobOnScreen (juce::Rectangle<float> r, float s = 1.0f)
{
    const auto b = onScreen (r, s);
    return { b.getX() - 6, b.getY() - 6, b.getWidth() + 12, b.getHeight() + 12 };
}

// Sets a parameter as a host would (real value); the editor hears it on this thread at once.
inline void setParam (MarlockProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float param (MarlockProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : -1.0f;
}

inline float normalised (MarlockProcessor& p, const char* id)
{
    return p.apvts.getParameter (id)->getValue();
}

// Hover needs the pointer itself there (the framework asks the display where it is): it is
// moved on the test's own display, then the move is sent through the window.
inline void hover (Window& window, juce::Component& c, juce::Point<float> p)
{
    juce::Desktop::setMousePosition (c.localPointToGlobal (p).roundToInt());
    window.move (p);
}

// Replaces the editor's millisecond clock while it lives.
struct TestClock
{
    TestClock() { MarlockEditor::faceClock = [this] { return now; }; }
    ~TestClock() { MarlockEditor::faceClock = nullptr; }
    double now = 1000.0;
};

// The whole editor rendered at a scale, written to the build folder's screenshots as face-<name>.png.
inline juce::Image shot (MarlockEditor& editor, float scale, const juce::String& name)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    auto file = shotFolder().getChildFile ("face-" + name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

// Mean brightness (0..1) of the pixels in an area of the image.
inline float brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return area.isEmpty() ? 0.0f : (float) (sum / (double) (area.getWidth() * area.getHeight()));
}

// Mean saturation (0..1) of the pixels in an area.
inline float saturation (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getSaturation();
    return area.isEmpty() ? 0.0f : (float) (sum / (double) (area.getWidth() * area.getHeight()));
}

// A design rect of the 1152 x 768 canvas at scale s, as image pixels.
inline juce::Rectangle<int> px (float x, float y, float w, float h, float s = 1.0f)
{
    return juce::Rectangle<float> (x * s, y * s, w * s, h * s).toNearestInt();
}

// Records every area the component asks to repaint while it lives (it paints nothing itself:
// a top-level window paints through its peer, which this does not replace).
class RepaintRecorder
{
public:
    explicit RepaintRecorder (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (sink = new Sink (c)); // the component owns it
        sink->areas.clear(); // installing it asked for a repaint of everything
    }
    ~RepaintRecorder() { component.setCachedComponentImage (nullptr); }

    const juce::RectangleList<int>& areas() const { return sink->areas; }
    juce::Rectangle<int> total() const { return sink->areas.getBounds(); }

private:
    struct Sink : juce::CachedComponentImage
    {
        explicit Sink (juce::Component& c) : owner (c) {}
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }
        bool invalidateAll() override
        {
            areas.add (owner.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return true;
        }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };

    juce::Component& component;
    Sink* sink = nullptr;
};

// The face's controls that layoutFace shows and hides (tabs, tuner icon and logo aside).
inline std::vector<juce::Component*> faceControls (MarlockEditor& e)
{
    std::vector<juce::Component*> all {
        &e.inputKnob,  &e.cleanVolumeKnob, &e.gainKnob,    &e.driveVolumeKnob, &e.bassKnob,     &e.midKnob,
        &e.trebleKnob, &e.presenceKnob,    &e.masterKnob,  &e.outputKnob,      &e.sustainKnob,  &e.releaseKnob,
        &e.leverKnob,  &e.fuzzKnob,        &e.fuzzVolumeKnob, &e.decayKnob,    &e.reverbMixKnob, &e.timeKnob,
        &e.repeatsKnob, &e.delayMixKnob,   &e.rackInputKnob, &e.rackOutputKnob,
        &e.driveSwitch, &e.fuzzSwitch,     &e.chorusSwitch, &e.compSwitch,     &e.reverbSwitch, &e.delaySwitch,
        &e.rackSwitch, &e.powerSwitch,     &e.viewKey,     &e.ampKey,          &e.rackKey,      &e.pedalboardKey,
        &e.micGrip,    e.irPanel.get(),    &e.loopOrderGroup, &e.loopOrderLabel,
    };
    for (auto* row : { &e.cabRow, &e.speakerRow, &e.micRow })
        for (auto* key : row->keys)
            all.push_back (key);
    for (auto* grip : e.pedalGrips)
        all.push_back (grip);
    for (auto* grip : e.unitGrips)
        all.push_back (grip);
    return all;
}
} // namespace face_test
