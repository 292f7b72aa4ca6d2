// The pictorial face's repaint after a page change (the whole face, 1x) and per step of a pedal
// and a rack-unit drag (only the area the step asks to repaint), against their budgets of 30 ms
// and 8 ms and against a plain fill of the whole window. Run under an X display.
#include "FaceRig.h"

#include <algorithm>

namespace
{
using namespace face_test;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// Paints the editor as its window would for the area asked to repaint.
void paintArea (MarlockEditor& e, juce::Image& target, juce::Rectangle<int> area)
{
    juce::Graphics g (target);
    g.reduceClipRegion (area);
    e.paintEntireComponent (g, true);
}

struct Steps
{
    std::vector<double> ms;
    double areaShare = 0.0;
};

template <typename Step>
Steps dragSteps (MarlockEditor& e, juce::Image& target, int count, Step&& step)
{
    Steps s;
    double areas = 0.0;
    for (int i = 1; i <= count; ++i)
    {
        const double t0 = now();
        juce::Rectangle<int> dirty;
        {
            RepaintRecorder recorder (e);
            step (i);
            dirty = recorder.total();
        }
        paintArea (e, target, dirty);
        s.ms.push_back (now() - t0);
        areas += (double) (dirty.getWidth() * dirty.getHeight()) / (double) (e.getWidth() * e.getHeight());
    }
    s.areaShare = 100.0 * areas / count;
    return s;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.setVisible (true); // repaints are asked for only by a visible component
    juce::Image target (juce::Image::RGB, 1152, 768, true);

    // The first visit of each page decodes its pictures.
    double firstVisit[4] {};
    for (int page : { 0, 1, 2, 3 })
    {
        const double t0 = now();
        e.showPage (page);
        paintArea (e, target, e.getLocalBounds());
        firstVisit[page] = now() - t0;
    }

    std::vector<double> fill;
    for (int i = 0; i < 40; ++i)
    {
        const double t0 = now();
        juce::Graphics g (target);
        g.fillAll (juce::Colours::darkgrey);
        fill.push_back (now() - t0);
    }

    std::vector<double> pages[4], all;
    for (int round = 0; round < 10; ++round)
        for (int page : { 1, 2, 3, 0 })
        {
            const double t0 = now();
            e.showPage (page);
            paintArea (e, target, e.getLocalBounds());
            pages[page].push_back (now() - t0);
            all.push_back (pages[page].back());
        }

    // The Amp page's speaker view with the IR cab, whose Speaker and Mic keys are greyed per pixel.
    setParam (*processor, "cab", 5.0f);
    e.showAmpView (true, false);
    e.showPage (2);
    paintArea (e, target, e.getLocalBounds()); // its cabinet's pictures decoded
    std::vector<double> irPage;
    for (int round = 0; round < 10; ++round)
    {
        e.showPage (0);
        const double t0 = now();
        e.showPage (2);
        paintArea (e, target, e.getLocalBounds());
        irPage.push_back (now() - t0);
    }
    e.showAmpView (false, false);

    e.showPage (1);
    e.beginPedalDrag (0);
    const auto pedal = dragSteps (e, target, 60, [&] (int i) { e.dragPedalBy (-10.0f * (float) i); });
    e.endPedalDrag();
    setParam (*processor, "pedalOrder", 0.0f);

    e.showPage (3);
    e.beginUnitDrag (0);
    const auto unit = dragSteps (e, target, 60, [&] (int i) { e.dragUnitBy (2.0f * (float) i, 3.0f * (float) i); });
    e.endUnitDrag();

    const double fillMs = median (fill);
    std::printf ("plain fill of the 1152 x 768 window: %.2f ms\n", fillMs);
    const char* const names[4] = { "Stage", "Pedals", "Amp", "Rack" };
    std::printf ("first visit, pictures decoded on the way: Stage %.1f ms, Pedals %.1f ms, Amp %.1f ms, Rack %.1f ms\n",
                 firstVisit[0], firstVisit[1], firstVisit[2], firstVisit[3]);
    for (int page = 0; page < 4; ++page)
        std::printf ("page change to %-6s (layout + whole repaint, 1x): median %.2f ms, max %.2f ms\n", names[page],
                     median (pages[page]), *std::max_element (pages[page].begin(), pages[page].end()));
    std::printf ("page change, all pages: median %.2f ms = %.2f of the 30 ms budget, %.1f plain fills\n", median (all),
                 median (all) / 30.0, median (all) / fillMs);
    std::printf ("page change to the Amp's speaker view with the IR cab: median %.2f ms, max %.2f ms\n", median (irPage),
                 *std::max_element (irPage.begin(), irPage.end()));
    for (auto [name, s] : { std::pair { "pedal", &pedal }, std::pair { "rack unit", &unit } })
        std::printf ("%s drag step (layout + repaint of %.1f %% of the window): median %.2f ms, max %.2f ms = %.2f of "
                     "the 8 ms budget\n",
                     name, s->areaShare, median (s->ms), *std::max_element (s->ms.begin(), s->ms.end()),
                     median (s->ms) / 8.0);
    return 0;
}
