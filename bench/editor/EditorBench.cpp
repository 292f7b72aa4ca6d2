// The product editor's opening time (construction to the end of its first paint, pictures
// decoded on the way) and its CPU while it shows the Stage and nothing plays. Run under an X
// display. The figures are of this machine at this moment: compare them with the plain window's.
#include "EditorRig.h"

#include "IdleCpu.h"

#include <algorithm>

namespace
{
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

// The first opening in each of a few fresh processes (this program run again with
// "--open-once"): the pictures, fonts and the framework's window set-up all start cold.
std::vector<double> coldOpens (const char* self, int processes)
{
    std::vector<double> times;
    for (int i = 0; i < processes; ++i)
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self, "--open-once" }))
            break;
        const auto out = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        if (out.containsOnly ("0123456789.\n") && out.trim().isNotEmpty())
            times.push_back (out.trim().getDoubleValue());
    }
    std::sort (times.begin(), times.end());
    return times;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "--open-once")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto processor = editor_test::makeProcessor();
        std::printf ("%.3f\n", openOnce (*processor));
        return 0;
    }

    const auto cold = coldOpens (argv[0], 7);
    if (! cold.empty())
        std::printf ("editor open in a fresh process, construction to first paint: median %.1f ms (%.1f to %.1f, %zu processes)\n",
                     cold[cold.size() / 2], cold.front(), cold.back(), cold.size());

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = editor_test::makeProcessor();

    editor_test::pump (500);
    const double processorShare = bench::idleCoreShare (10.0);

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
        plainShare = bench::idleCoreShare (10.0);
    }

    MarlockEditor editor (*processor);
    editor_test::Window window (editor);
    editor_test::pump (3500); // past the framework's repaint timer
    const double stageShare = bench::idleCoreShare (10.0);

    std::printf ("editor open, construction to first paint: first %.1f ms, then median %.1f ms (max %.1f)\n"
                 "idle CPU, %% of one core over 10 s: processor alone %.3f %%, with a plain window %.3f %%, "
                 "with the editor on the Stage %.3f %%\n",
                 first, times[times.size() / 2], times.back(), processorShare, plainShare, stageShare);
    return 0;
}
