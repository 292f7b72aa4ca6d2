#pragma once
// The preset browser on its own: a host component on a real window holding a skin over the
// real art catalogue and a real processor, with HOME in a temporary folder of preset files.
// Mouse, wheel and key events go in through the window's peer, as the windowing system's do.
#include "processor/PluginProcessor.h"
#include "browser/PresetBrowser.h"
#include "rk_common/ArtStore.h"
#include "RKArt.h"
#include "JuceTestEnvironment.h"
#include "TestPaths.h"
#include "../presets/TestSupport.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace browsertest
{
// Like any toolkit-based host, keep X protocol errors from ending the process (on a bare
// server without a window manager, atoms such as WM_PROTOCOLS do not exist yet).
void ignoreXErrors();

using Browser = mk::PresetBrowser;
using Kind = Browser::RowKind;

// Runs the message loop for a while (change messages, async clicks, repaints).
inline void pump (int ms = 30)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (juce::Time::getMillisecondCounter() < end);
}

// A temporary HOME for the user preset tree, with preset files made on demand.
struct TempHome : presettest::TempHome
{
    juce::File root() const { return dir.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets"); }

    // A preset file whose treble is `treble`; folder empty = the root.
    juce::File preset (const juce::String& folder, const juce::String& name, double treble = 5.0) const
    {
        auto d = folder.isEmpty() ? root() : root().getChildFile (folder);
        d.createDirectory();
        auto f = d.getChildFile (name + ".marlock");
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE micChoices=\"3\" presetVersion=\"1\">"
                           "<PARAM id=\"treble\" value=\"" + juce::String (treble) + "\"/></STATE>\n");
        return f;
    }
    void folder (const juce::String& name) const { root().getChildFile (name).createDirectory(); }
};

inline const rk::ArtSource& catalogue()
{
    static const rk::ArtSource source { RKArt::namedResourceList, RKArt::namedResourceListSize, RKArt::getNamedResource };
    return source;
}

// The host: what the editor gives the browser (its whole bounds, the design area and scale).
struct Host : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2724)); }
    void resized() override
    {
        if (onResize)
            onResize();
    }
    std::function<void()> onResize;
};

struct Rig
{
    explicit Rig (float scale = 1.0f, bool onScreen = true)
    {
        processor.reset (dynamic_cast<MarlockProcessor*> (createPluginFilter()));
        skin = store.makeSkin();
        skin.uiScale = scale;
        browser = std::make_unique<Browser> (*processor, skin);
        host.addAndMakeVisible (*browser);
        host.onResize = [this, scale]
        {
            browser->setBounds (host.getLocalBounds());
            browser->setDesignArea ({ 0.0f, 0.0f, 1152.0f * scale, 768.0f * scale }, scale);
        };
        host.setSize (juce::roundToInt (1152 * scale), juce::roundToInt (768 * scale));
        if (onScreen && std::getenv ("DISPLAY") != nullptr)
        {
            ignoreXErrors();
            host.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            host.setVisible (true);
            host.toFront (true);
            pump (50);
        }
    }

    ~Rig()
    {
        browser.reset();
        host.removeFromDesktop();
        processor.reset();
    }

    juce::ComponentPeer* peer() { return host.getPeer(); }

    // Design pixels to host pixels.
    juce::Point<float> at (float x, float y) const
    {
        return { x * browser->uiScale + browser->designArea.getX(), y * browser->uiScale + browser->designArea.getY() };
    }
    juce::Point<float> centreOf (const juce::Component& c) const
    {
        return host.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    void mouse (juce::Point<float> p, juce::ModifierKeys mods)
    {
        if (peer() == nullptr)
        {
            ADD_FAILURE() << "no window: these tests need an X display";
            return;
        }
        time += 100;
        peer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }
    void click (juce::Point<float> p)
    {
        mouse (p, {});
        mouse (p, juce::ModifierKeys::leftButtonModifier);
        mouse (p, {});
        time += 1000; // never a double click
    }
    void click (const juce::Component& c) { click (centreOf (c)); }
    void wheel (juce::Point<float> p, float deltaY)
    {
        mouse (p, {});
        juce::MouseWheelDetails w;
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        time += 100;
        if (peer() != nullptr)
            peer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, w);
    }
    bool key (const juce::KeyPress& k) { return peer() != nullptr && peer()->handleKeyPress (k); }
    bool key (int code, juce::ModifierKeys mods = {}) { return key (juce::KeyPress (code, mods, 0)); }
    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress (c, {}, c));
    }

    // The row button of an entry, and the entries of a kind.
    Browser::Button& row (int i) { return *browser->rowButtons[(size_t) i]; }
    int find (Kind kind, const juce::String& text) const
    {
        for (int i = 0; i < (int) browser->entries.size(); ++i)
        {
            const auto& e = browser->entries[(size_t) i];
            if (e.kind != kind)
                continue;
            const auto& f = browser->folders[(size_t) e.folder];
            if ((kind == Kind::folder ? f.name : f.presets[e.preset]) == text)
                return i;
        }
        return -1;
    }
    juce::StringArray shown (Kind kind) const
    {
        juce::StringArray s;
        for (const auto& e : browser->entries)
            if (e.kind == kind)
                s.add (kind == Kind::folder ? browser->folders[(size_t) e.folder].name
                                            : kind == Kind::preset ? browser->folders[(size_t) e.folder].presets[e.preset]
                                                                   : e.label);
        return s;
    }
    int focusedRow() const
    {
        for (int i = 0; i < (int) browser->rowButtons.size(); ++i)
            if (browser->rowButtons[(size_t) i]->hasKeyboardFocus (false))
                return i;
        return -1;
    }
    juce::String focusedTitle() const
    {
        auto* c = juce::Component::getCurrentlyFocusedComponent();
        return c != nullptr ? c->getTitle() : juce::String ("<none>");
    }
    struct Identity
    {
        juce::String name, folder;
        bool factory;
    };
    Identity identity() const
    {
        const juce::ScopedLock sl (processor->presetLock);
        return { processor->presetName, processor->presetFolder, processor->presetFactory };
    }
    float treble() const
    {
        auto* p = processor->apvts.getParameter ("treble");
        return p->convertFrom0to1 (p->getValue());
    }

    // The browser drawn into an image at a device scale, as the window would show it.
    juce::Image snapshot (float deviceScale = 1.0f)
    {
        return host.createComponentSnapshot (host.getLocalBounds(), true, deviceScale);
    }
    void save (const juce::String& name, float deviceScale = 1.0f)
    {
        const auto dir = testpaths::buildFolder().getChildFile ("browser-shots");
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (snapshot (deviceScale), out);
    }

    TempHome home; // first: HOME is set before anything asks for the preset folder
    rk::ArtStore store { catalogue() };
    rk::Skin skin;
    std::unique_ptr<MarlockProcessor> processor;
    Host host;
    std::unique_ptr<Browser> browser;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace browsertest
