// CPU of an open, idle editor of the kit: the process's CPU time over 10 s of wall time,
// as a share of one core. Run under an X display (tools/test.sh starts one).
#include "KitTestEditor.h"
#include "KitTestSupport.h"

#include "IdleCpu.h"

namespace
{
double idleShare() { return bench::idleCoreShare (10.0); }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = kit_test::makeProcessor();
    kit_test::pump (500);
    const double processorOnly = idleShare();

    // Any window of the framework: its peer runs a timer at the display's refresh rate.
    juce::Component plain;
    plain.setSize (kit_test::KitTestEditor::designW, kit_test::KitTestEditor::designH);
    double plainWindow = 0.0;
    {
        kit_test::Window window (plain);
        kit_test::pump (2000);
        plainWindow = idleShare();
    }

    kit_test::TestCatalogue catalogue;
    kit_test::editorCatalogue (catalogue);
    kit_test::KitTestEditor editor (*processor, catalogue.source());
    editor.setSize (kit_test::KitTestEditor::designW, kit_test::KitTestEditor::designH);
    kit_test::Window window (editor);
    kit_test::pump (4000); // past the framework's repaint timer, which stops 3 s after the last paint
    const int paintsBefore = editor.paints;
    const bool baseTimer = editor.isTimerRunning();
    const double kitEditor = idleShare();

    std::printf ("process CPU, %% of one core over 10 s idle:\n"
                 "  processor alone              %6.3f %%\n"
                 "  + a plain framework window   %6.3f %%\n"
                 "  + the kit's test editor      %6.3f %%  (%d repaints while idle, editor timer %s)\n"
                 "  kit editor over plain window %+6.3f %%\n",
                 processorOnly, plainWindow, kitEditor, editor.paints - paintsBefore, baseTimer ? "running" : "stopped",
                 kitEditor - plainWindow);
    return 0;
}
