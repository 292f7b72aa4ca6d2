// The product editor's opening time (construction to the end of its first paint, pictures
// decoded on the way) and its CPU while it shows the Stage and nothing plays. Run under an X
// display. The figures are of this machine at this moment: compare them with the plain window's.
#include "EditorRig.h"

#include <algorithm>
#include <sys/resource.h>

namespace
{
double processSeconds()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec + 1e-6 * (double) (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Share of one core that the process takes while its message loop runs for `ms`.
double coreShareOver (int ms)
{
    const double wall0 = juce::Time::getMillisecondCounterHiRes(), cpu0 = processSeconds();
    editor_test::pump (ms);
    return 100.0 * (processSeconds() - cpu0) / (1e-3 * (juce::Time::getMillisecondCounterHiRes() - wall0));
}

// Milliseconds from the constructor's start to the end of the first paint at the opening size.
double openOnce (MarlockProcessor& processor)
{
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    MarlockEditor editor (processor);
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return juce::Time::getMillisecondCounterHiRes() - t0;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = editor_test::makeProcessor();

    const double first = openOnce (*processor);
    std::vector<double> times;
    for (int i = 0; i < 15; ++i)
        times.push_back (openOnce (*processor));
    std::sort (times.begin(), times.end());

    juce::Component plain;
    plain.setSize (1152, 768);
    double plainShare = 0.0;
    {
        editor_test::Window window (plain);
        editor_test::pump (3500);
        plainShare = coreShareOver (10000);
    }

    MarlockEditor editor (*processor);
    editor_test::Window window (editor);
    editor_test::pump (3500); // past the framework's repaint timer
    const double stageShare = coreShareOver (10000);

    std::printf ("editor open, construction to first paint: first %.1f ms, then median %.1f ms (max %.1f)\n"
                 "idle CPU, %% of one core over 10 s: plain window %.3f %%, editor on the Stage %.3f %%\n",
                 first, times[times.size() / 2], times.back(), plainShare, stageShare);
    return 0;
}
