// Pointer input that the X library has read ahead of the message loop. Any round trip to the
// server (a repaint asking which images are done, a window asking where it is) reads every event
// that arrived before the reply into the library's own queue, where a poll of the connection
// no longer sees it. Such an event must still be delivered at once, not when the next event
// happens to arrive: a drag's last move or a button's release would otherwise wait for the
// user to move the mouse again.

#include "KitTestSupport.h"

namespace
{
struct PointerLog final : juce::Component
{
    void mouseMove (const juce::MouseEvent& e) override { moves.push_back (e.getPosition()); }
    void mouseDown (const juce::MouseEvent& e) override { presses.push_back (e.getPosition()); }
    void mouseDrag (const juce::MouseEvent& e) override { moves.push_back (e.getPosition()); }
    void mouseUp (const juce::MouseEvent& e) override { releases.push_back (e.getPosition()); }
    std::vector<juce::Point<int>> moves, presses, releases;
};

// Runs xdotool to its end without running the message loop (unlike kit_test::xdotool), then
// gives the server time to send what it made to every client.
bool xdotoolWithoutTheLoop (const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command ("/usr/bin/xdotool");
    command.addArray (args);
    if (! child.start (command) || ! child.waitForProcessToFinish (10000))
        return false;
    juce::Thread::sleep (200);
    return child.getExitCode() == 0;
}
} // namespace

TEST (XEventQueue, PointerInputReadAheadByARoundTripIsDeliveredWithoutFurtherInput)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    const juce::ScopedJuceInitialiser_GUI gui;

    kit_test::ignoreXErrors();
    PointerLog log;
    log.setBounds (40, 40, 200, 200);
    log.addToDesktop (0);
    log.setVisible (true);
    ASSERT_TRUE (xdotoolWithoutTheLoop ({ "mousemove", "20", "20" }));
    kit_test::pump (500); // mapped, exposed, painted: nothing more comes from the server

    struct Step
    {
        juce::StringArray xdotool;
        std::vector<juce::Point<int>>& events;
        juce::Point<int> at; // in the component
    };
    const Step steps[] = {
        { { "mousemove", "140", "150" }, log.moves, { 100, 110 } },
        { { "mousedown", "1" }, log.presses, { 100, 110 } },
        { { "mousemove", "160", "170" }, log.moves, { 120, 130 } }, // a drag
        { { "mouseup", "1" }, log.releases, { 120, 130 } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.xdotool.joinIntoString (" ").toStdString());
        const auto before = step.events.size();
        ASSERT_TRUE (xdotoolWithoutTheLoop (step.xdotool));
        ASSERT_TRUE (kit_test::roundTripReadsEventsAhead()); // what the case is about
        kit_test::pump (300);
        ASSERT_GT (step.events.size(), before);
        EXPECT_EQ (step.events.back(), step.at);
    }
    log.removeFromDesktop();
}
