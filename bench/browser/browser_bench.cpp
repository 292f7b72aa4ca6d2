// The preset browser on a large user library: opening it (folders read from disk, rows built,
// the panel painted) and each scroll step (rows rebuilt, the panel painted), as the share of
// their budgets: 100 ms to open, 8 ms per step; and opening on a library of many folders. Runs in a temporary HOME; prints one line each.
#include "processor/PluginProcessor.h"
#include "browser/PresetBrowser.h"
#include "rk_common/ArtStore.h"
#include "RKArt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Clock = std::chrono::steady_clock;

// Wall time and the thread's own CPU time, in milliseconds: on a shared machine the second
// tells what the work costs when the thread is not waiting for a core.
struct Timing
{
    double wall, cpu;
};

double cpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

Timing millis (const std::function<void()>& f)
{
    const auto c0 = cpuNow();
    const auto t0 = Clock::now();
    f();
    return { std::chrono::duration<double, std::milli> (Clock::now() - t0).count(), cpuNow() - c0 };
}

void report (const char* what, const std::vector<Timing>& times, double budget)
{
    std::vector<double> wall, cpu;
    for (const auto& t : times)
    {
        wall.push_back (t.wall);
        cpu.push_back (t.cpu);
    }
    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());
    std::printf ("%-46s wall median %7.3f worst %7.3f | cpu median %7.3f worst %7.3f ms | cpu worst/budget %.3f (%.0f ms, %zu runs)\n",
                 what, wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2], cpu.back(), cpu.back() / budget, budget,
                 times.size());
}

void writeLibrary (const juce::File& root, int folders, int perFolder)
{
    for (int f = 0; f < folders; ++f)
    {
        auto dir = root.getChildFile ("Folder " + juce::String (f + 1));
        dir.createDirectory();
        for (int p = 0; p < perFolder; ++p)
            dir.getChildFile ("Preset " + juce::String (p + 1) + ".marlock")
                .replaceWithText ("<STATE micChoices=\"3\" presetVersion=\"1\"><PARAM id=\"treble\" value=\"5\"/></STATE>");
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto home = juce::File::createTempFile ("browserbench");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto root = home.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets");
    writeLibrary (root, 50, 20);

    std::unique_ptr<MarlockProcessor> processor (dynamic_cast<MarlockProcessor*> (createPluginFilter()));
    rk::ArtStore store ({ RKArt::namedResourceList, RKArt::namedResourceListSize, RKArt::getNamedResource });
    auto skin = store.makeSkin();

    for (float scale : { 1.0f, 2.0f })
    {
        skin.uiScale = scale;
        mk::PresetBrowser browser (*processor, skin);
        browser.setBounds (0, 0, juce::roundToInt (1152 * scale), juce::roundToInt (768 * scale));
        browser.setDesignArea ({ 0.0f, 0.0f, 1152.0f * scale, 768.0f * scale }, scale);
        // The window's backing image, written before: the editor's window has shown its face.
        juce::Image canvas (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), false);
        canvas.clear (canvas.getBounds(), juce::Colours::black);
        // What the window repaints: the panel's area (the face below it included in a real editor).
        auto paint = [&]
        {
            juce::Graphics g (canvas);
            g.reduceClipRegion (browser.panelArea());
            browser.paintEntireComponent (g, true);
        };
        // A scroll repaints the column that scrolled, here the folders' (or the whole narrow list).
        auto paintColumn = [&]
        {
            juce::Graphics g (canvas);
            g.reduceClipRegion (browser.toScreenInt (browser.geometry.columns[0]));
            browser.paintEntireComponent (g, true);
        };
        const auto label = [scale] (const char* what) { return juce::String (what) + " at " + juce::String (scale, 0) + "x"; };

        for (auto w : { mk::PresetBrowser::Width::narrow, mk::PresetBrowser::Width::wide })
        {
            const char* width = w == mk::PresetBrowser::Width::wide ? "wide" : "narrow";
            browser.preferredWidth = w;
            // The first opening also decodes the pictures, tints the lettering and cuts the slices.
            std::vector<Timing> open;
            for (int i = 0; i < 21; ++i)
            {
                browser.closeBrowser();
                open.push_back (millis ([&] { browser.openBrowser(); paint(); }));
            }
            report (label ((juce::String ("first open, 1000 presets in 50 folders, ") + width).toRawUTF8()).toRawUTF8(),
                    { open.front() }, 100.0);
            open.erase (open.begin());
            report (label ((juce::String ("open again, ") + width).toRawUTF8()).toRawUTF8(), open, 100.0);

            // The wheel's steps: the folder column (wide) or the whole list (narrow).
            std::vector<Timing> steps;
            for (int i = 0; i < 60; ++i)
                steps.push_back (millis ([&]
                {
                    browser.folderScroll += (i / 30) % 2 == 0 ? 1 : -1;
                    browser.rebuild (0);
                    paintColumn();
                }));
            report (label ((juce::String ("scroll step, folder list, ") + width).toRawUTF8()).toRawUTF8(), steps, 8.0);

        }
    }

    // One folder of 1000 presets: its list scrolls one preset at a time.
    root.deleteRecursively();
    writeLibrary (root, 1, 1000);
    {
        skin.uiScale = 1.0f;
        mk::PresetBrowser browser (*processor, skin);
        browser.setBounds (0, 0, 1152, 768);
        browser.setDesignArea ({ 0.0f, 0.0f, 1152.0f, 768.0f }, 1.0f);
        juce::Image canvas (juce::Image::ARGB, 1152, 768, false);
        canvas.clear (canvas.getBounds(), juce::Colours::black);
        std::vector<Timing> open, steps;
        for (int i = 0; i < 11; ++i)
        {
            browser.closeBrowser();
            open.push_back (millis ([&]
            {
                browser.openBrowser();
                browser.toggleFolder (browser.findFolder ("u:Folder 1"));
                juce::Graphics g (canvas);
                g.reduceClipRegion (browser.panelArea());
                browser.paintEntireComponent (g, true);
            }));
        }
        report ("open, one folder of 1000 presets, narrow 1x", open, 100.0);
        for (int i = 0; i < 100; ++i)
            steps.push_back (millis ([&]
            {
                browser.scrollBy (1);
                juce::Graphics g (canvas);
                g.reduceClipRegion (browser.toScreenInt (browser.geometry.columns[0]));
                browser.paintEntireComponent (g, true);
            }));
        report ("scroll step, 1000 presets, narrow 1x", steps, 8.0);
    }

    // Many folders of one preset each: opening reads every folder.
    root.deleteRecursively();
    writeLibrary (root, 1000, 1);
    {
        mk::PresetBrowser browser (*processor, skin);
        browser.setBounds (0, 0, 1152, 768);
        browser.setDesignArea ({ 0.0f, 0.0f, 1152.0f, 768.0f }, 1.0f);
        std::vector<Timing> open;
        for (int i = 0; i < 5; ++i)
        {
            browser.closeBrowser();
            open.push_back (millis ([&] { browser.openBrowser(); }));
        }
        report ("open, 1000 folders of one preset, narrow 1x", open, 100.0);
    }

    processor.reset();
    home.deleteRecursively();
    return 0;
}
