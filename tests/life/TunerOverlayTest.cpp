// The tuner in the editor: its icon, overlay, sound switch, pitch keys, closing, the reading
// of tones played through the processor on a test clock, its repaints and its pictures.
#include "LifeRig.h"
#include "browser/PresetBrowser.h"

using namespace life_test;

// GoogleTest takes ownership of the environment and sets it up once, before any test in this
// binary runs; the pointer is kept only so that the call happens at static initialisation.
static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
// The readout's text while no note is shown: it is there right after opening, and it is the last
// thing said once a tone gives way to silence.
constexpr const char* noNote = "No note. Play a string.";

// Members are built in declaration order (clocks, player, then the reference into the player) and
// destroyed in reverse. The editor therefore goes before the processor it refers to, and the test
// clocks outlive both.
struct TunerFixture
{
    TunerFixture()
    {
        // The editor is made in the body, after the player has created the processor. A test may
        // replace it later with one built on a different art source.
        editor = std::make_unique<MarlockEditor> (*processor);
        editor->setSize (1152, 768);
    }

    // One tuner period of audio, then one tuner step on the test clock.
    void tick (const Signal& signal)
    {
        // Audio always goes in before the step, so each tunerTick reads what the processor has
        // just published for that period.
        player.play (signal);
        // The tuner clock reads milliseconds, so each tick adds 25 ms: 40 ticks make one second
        // and run (…, 60) makes 1.5 s.
        clock.seconds += 0.025;
        editor->tunerTick();
    }
    void run (const Signal& signal, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            tick (signal);
    }

    // This is dereferenced without a check, so every test calls it only after the tuner has been
    // opened.
    MarlockEditor::TunerOverlay& overlay() { return *editor->tunerOverlay; }
    // The readout's accessibility description is what these tests treat as the spoken text.
    juce::String spoken() { return overlay().readout.getDescription(); }

    TestClocks clock;
    Player player; // the processor at 48 kHz
    // This is a reference to the player's own pointer, so f.processor always names the processor
    // that is being played.
    std::unique_ptr<MarlockProcessor>& processor = player.processor;
    std::unique_ptr<MarlockEditor> editor;
};

int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    // The area is clipped to the image first, so a window that is scaled or placed past the edge
    // still counts only real pixels; 40 is the colour tolerance.
    return kit_test::countNear (image, area.getIntersection (image.getBounds()), c, 40);
}
} // namespace

TEST (TunerOverlay, OpensAndClosesFromTheIconEscapeAndClicksOutside)
{
    TunerFixture f;
    auto& editor = *f.editor;
    Window window (editor);
    const auto icon = window.centreOf (*editor.tunerButton);
    EXPECT_EQ (editor.tunerButton->getBounds(), juce::Rectangle<int> (0, 718, 44, 44));

    window.click (icon);
    ASSERT_TRUE (editor.isTunerOpen());
    EXPECT_TRUE (f.processor->tunerOpen.load());
    // Opening raises the reset flag so the tuner's feed starts without old samples.
    EXPECT_TRUE (f.processor->tunerReset.load()) << "the feed starts clean";
    EXPECT_TRUE (editor.tunerTimer.isTimerRunning());
    EXPECT_TRUE (editor.tunerButton->getToggleState());
    EXPECT_TRUE (f.overlay().hasKeyboardFocus (true));
    EXPECT_EQ (f.overlay().getBounds(), editor.getLocalBounds());
    // A higher child index is in front, which keeps the icon clickable while the full-size overlay
    // covers the editor.
    EXPECT_GT (editor.getIndexOfChildComponent (editor.tunerButton.get()), editor.getIndexOfChildComponent (&f.overlay()))
        << "the icon stays clickable over the overlay";
    EXPECT_EQ (f.spoken(), noNote);
    EXPECT_EQ (f.overlay().getDescription(), "Chromatic guitar tuner, A = 440 hertz. Escape closes it.");

    window.wait();
    window.click (icon);
    EXPECT_FALSE (editor.isTunerOpen());
    EXPECT_FALSE (f.processor->tunerOpen.load());
    EXPECT_FALSE (editor.tunerTimer.isTimerRunning());
    EXPECT_FALSE (editor.tunerButton->getToggleState());

    // A press on the panel keeps it; a press on the veil closes it.
    window.wait();
    window.click (icon);
    ASSERT_TRUE (editor.isTunerOpen());
    window.wait();
    window.click ({ 300.0f, 200.0f });
    EXPECT_TRUE (editor.isTunerOpen());
    window.wait();
    // The panel starts at x = 176, so x = 175 lands on the veil one pixel outside it.
    window.click ({ 175.0f, 300.0f }); // just left of the panel [176, 119, 800, 450]
    EXPECT_FALSE (editor.isTunerOpen());

    window.wait();
    window.click (icon);
    ASSERT_TRUE (editor.isTunerOpen());
    // key returns true when the press was handled; Escape both closes the overlay and hands focus
    // back to the editor.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.isTunerOpen());
    EXPECT_FALSE (f.processor->tunerOpen.load());
    EXPECT_TRUE (editor.hasKeyboardFocus (false)) << "the editor takes the keys back";
    EXPECT_EQ (editor.page, 0);
}

TEST (TunerOverlay, SoundSwitchSilencesTheOutputOnlyWhileOpen)
{
    TunerFixture f;
    auto& editor = *f.editor;
    Window window (editor);
    const auto tone = sine (220.0, 0.3);
    ASSERT_EQ (parameterValue (*f.processor, "tuneSilence"), 1.0f) << "Silenced by default";

    // The first eight periods let the output settle. The second eight give the open level that
    // later levels are compared against.
    f.player.play (tone, 8);
    const double open = f.player.play (tone, 8);
    ASSERT_GT (open, 0.01);

    window.click (window.centreOf (*editor.tunerButton));
    ASSERT_TRUE (editor.isTunerOpen());
    // Two periods cover the fade before the output is checked against 1e-6.
    f.player.play (tone, 2); // the fade
    EXPECT_LT (f.player.play (tone, 8), 1e-6);

    // Key 0 is "Sound through" (tuneSilence 0) and key 1 is "Silenced" (tuneSilence 1);
    // soundRow.selected follows the key pressed.
    auto& through = *f.overlay().soundRow.keys[0];
    auto& silenced = *f.overlay().soundRow.keys[1];
    ASSERT_TRUE (through.isVisible()) << "art mode shows the keys over the panel's caps";
    EXPECT_EQ (through.getTitle(), "Sound through");
    EXPECT_EQ (silenced.getTitle(), "Silenced");
    window.wait();
    window.click (window.centreOf (through));
    EXPECT_EQ (parameterValue (*f.processor, "tuneSilence"), 0.0f);
    EXPECT_EQ (f.overlay().soundRow.selected, 0);
    // Four periods let the sound come back before it is compared with the open level within 5 %.
    f.player.play (tone, 4);
    EXPECT_NEAR (f.player.play (tone, 8) / open, 1.0, 0.05) << "sound through";

    window.wait();
    window.click (window.centreOf (silenced));
    EXPECT_EQ (parameterValue (*f.processor, "tuneSilence"), 1.0f);
    f.player.play (tone, 2);
    EXPECT_LT (f.player.play (tone, 8), 1e-6);

    // Closed, the switch no longer applies.
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    // tuneSilence is still 1 here, yet the level returns, because the switch only mutes while the
    // tuner is open.
    ASSERT_FALSE (editor.isTunerOpen());
    f.player.play (tone, 4);
    EXPECT_NEAR (f.player.play (tone, 8) / open, 1.0, 0.05);
}

TEST (TunerOverlay, PitchKeysStepTheReferenceWithinItsRangeAndRepeat)
{
    TunerFixture f;
    auto& editor = *f.editor;
    Window window (editor);
    editor.openTuner();
    auto& overlay = f.overlay();
    auto* reference = f.processor->apvts.getParameter ("tuneRef");
    ASSERT_NE (reference, nullptr);
    // This counts begin and end gestures on the reference, so a single click must give exactly one
    // of each.
    kit_test::GestureCount gestures (*reference);
    // The key carries the index of the parameter it controls as a component property.
    EXPECT_EQ ((int) overlay.lowerKey.getProperties()[rk::controlParameterProperty()], reference->getParameterIndex());
    // Design coordinates are mapped through toScreen, the same mapping the editor uses to place
    // the key.
    EXPECT_EQ (overlay.lowerKey.getBounds(), editor.toScreen ({ 695.6f, 480.6f, 40.2f, 40.7f }));

    window.click (window.centreOf (overlay.raiseKey));
    EXPECT_EQ (parameterValue (*f.processor, "tuneRef"), 441.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (overlay.reading.reference, 441);
    EXPECT_EQ (overlay.raiseKey.getDescription(), "Raise the reference pitch. Now A = 441 hertz");
    EXPECT_EQ (overlay.lowerKey.getDescription(), "Lower the reference pitch. Now A = 441 hertz");

    // From the host: the texts follow; at the ends the keys do nothing.
    setParameter (*f.processor, "tuneRef", 432.0f);
    EXPECT_EQ (overlay.getDescription(), "Chromatic guitar tuner, A = 432 hertz. Escape closes it.");
    // The range ends are 430 and 450. At 450 a raise click changes nothing and starts no gesture;
    // at 430 a lower click changes nothing; a raise from 430 gives 431.
    setParameter (*f.processor, "tuneRef", 450.0f);
    gestures.reset();
    window.wait();
    window.click (window.centreOf (overlay.raiseKey));
    EXPECT_EQ (parameterValue (*f.processor, "tuneRef"), 450.0f);
    EXPECT_EQ (gestures.begins, 0);
    setParameter (*f.processor, "tuneRef", 430.0f);
    window.wait();
    window.click (window.centreOf (overlay.lowerKey));
    EXPECT_EQ (parameterValue (*f.processor, "tuneRef"), 430.0f);
    window.wait();
    window.click (window.centreOf (overlay.raiseKey));
    EXPECT_EQ (parameterValue (*f.processor, "tuneRef"), 431.0f);
}

// Held down with the X server's own pointer (the button asks the server where the pointer is
// while it repeats), a pitch key repeats after a pause and stops when let go.
TEST (TunerOverlay, HeldPitchKeyRepeatsAfterAPause)
{
    // The test needs a real X pointer, so it is skipped where xdotool is missing.
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    TunerFixture f;
    auto& editor = *f.editor;
    Window window (editor);
    editor.openTuner();
    setParameter (*f.processor, "tuneRef", 446.0f);
    pump (300);

    using kit_test::xdotool;
    const auto at = f.overlay().lowerKey.getScreenBounds().getCentre();
    xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
    pump (100);

    // Every step of the pitch is counted as it happens, however late the release reaches the key
    // on a loaded machine. Wall time is only read here, never asserted against an upper bound.
    struct Steps : juce::AudioProcessorValueTreeState::Listener
    {
        // The listener counts every change, including any that land after the polling loop below
        // has stopped looking.
        std::atomic<int> count { 0 };
        void parameterChanged (const juce::String&, float) override { ++count; }
    } steps;
    f.processor->apvts.addParameterListener ("tuneRef", &steps);

    std::vector<double> changes;
    float last = parameterValue (*f.processor, "tuneRef");
    const double pressed = juce::Time::getMillisecondCounterHiRes();
    xdotool ({ "mousedown", "1" });
    // The loop stops after three observed changes or 20 s of wall time, whichever comes first.
    while (changes.size() < 3 && juce::Time::getMillisecondCounterHiRes() < pressed + 20000.0)
    {
        pump (2);
        const float now = parameterValue (*f.processor, "tuneRef");
        if (now != last)
        {
            changes.push_back (juce::Time::getMillisecondCounterHiRes());
            last = now;
        }
    }
    xdotool ({ "mouseup", "1" });
    // This waits, for up to 2000 pumps, until the key itself has seen the release.
    for (int i = 0; i < 2000 && f.overlay().lowerKey.isDown(); ++i)
        pump (10);
    pump (100);
    const float released = parameterValue (*f.processor, "tuneRef");
    const int stepsAtRelease = steps.count;
    // The pointer is moved away from the key once the release has been read.
    xdotool ({ "mousemove", "1915", "5" });

    ASSERT_EQ (changes.size(), 3u) << "repeats while held";
    EXPECT_FALSE (f.overlay().lowerKey.isDown());
    // The 440 ms bound leaves 10 ms of slack on the 450 ms first repeat.
    EXPECT_GE (changes[0] - pressed, 440.0) << "the first repeat waits 450 ms";
    EXPECT_GE (stepsAtRelease, 4) << "three repeats and the click of the release";
    // Each step lowers the value by 1 Hz; for example, 4 steps at release mean 446 − 4 = 442.
    EXPECT_EQ (released, 446.0f - (float) stepsAtRelease) << "each repeat and the release lower it by 1 Hz";
    pump (400);
    EXPECT_EQ (parameterValue (*f.processor, "tuneRef"), released) << "nothing repeats after the release";
    EXPECT_EQ (steps.count, stepsAtRelease);
    f.processor->apvts.removeParameterListener ("tuneRef", &steps);
}

TEST (TunerOverlay, ReadsTonesPlayedThroughTheProcessor)
{
    struct Case
    {
        double hz;
        int reference;
        const char* spoken;
        int note;
    };
    // 432 Hz against 440 is 1200 × log2 (432 / 440) ≈ −31.8 cents, spoken as 32 flat. Notes use
    // MIDI numbers: 69 is A4, 61 is C sharp 4, 40 is E2.
    for (const auto& c : { Case { 440.0, 440, "A, in tune", 69 }, Case { 432.0, 440, "A, 32 cents flat", 69 },
                           Case { 432.0, 432, "A, in tune", 69 }, Case { 277.18, 440, "C sharp, in tune", 61 },
                           Case { 82.41, 440, "E, in tune", 40 } })
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz against " + juce::String (c.reference));
        // A new fixture for each case, so no reading carries over from the previous tone.
        TunerFixture f;
        setParameter (*f.processor, "tuneRef", (float) c.reference);
        f.editor->openTuner();
        // 60 ticks are 1.5 s on the test clock, long enough for the needle to settle.
        f.run (sine (c.hz), 60);
        EXPECT_TRUE (f.overlay().reading.shown);
        EXPECT_EQ (f.overlay().reading.note, c.note);
        EXPECT_EQ (f.spoken(), c.spoken);
        EXPECT_NEAR (f.overlay().reading.needle, f.overlay().reading.cents, 0.05f) << "the needle settled on the cents";
    }
}

TEST (TunerOverlay, SpeaksAtMostOnceASecondAndClosesOnAHostRestore)
{
    TunerFixture f;
    auto& editor = *f.editor;
    editor.openTuner();
    // Times are measured from opening, on the test clock.
    const double opened = f.clock.seconds;
    EXPECT_EQ (f.spoken(), noNote);

    std::vector<std::pair<double, juce::String>> said;
    // Each change in the spoken text is recorded with the test-clock time at which it appeared.
    const auto listen = [&] (const Signal& s, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            const auto before = f.spoken();
            f.tick (s);
            if (f.spoken() != before)
                said.push_back ({ f.clock.seconds - opened, f.spoken() });
        }
    };
    // 50 ticks are 1.25 s, so the second tone runs from 1.25 s to 2.5 s and the silence for the
    // following 3 s.
    listen (sine (440.0), 50);  // shown within 0.3 s, said at 1 s
    listen (sine (466.16), 50); // A sharp from 1.25 s, shown soon, said a second after the last
    listen ([] (double) { return 0.0f; }, 120);
    ASSERT_GE (said.size(), 3u);
    EXPECT_EQ (said[0].second, "A, in tune");
    EXPECT_GE (said[0].first, 1.0 - 1e-6);
    EXPECT_LT (said[0].first, 1.05);
    EXPECT_EQ (said[1].second, "A sharp, in tune");
    EXPECT_LT (said[1].first - said[0].first, 1.05) << "a waiting change is said as soon as the second is over";
    // Any two successive utterances are at least a second apart; the 1e-6 absorbs the
    // floating-point sum of 25 ms steps.
    for (size_t i = 1; i < said.size(); ++i)
        EXPECT_GE (said[i].first - said[i - 1].first, 1.0 - 1e-6) << said[i].second;
    EXPECT_EQ (said.back().second, noNote);

    // A host restoring its state clears the tuner switch: the next step closes the overlay.
    juce::MemoryBlock state;
    // Saving and restoring the state clears tunerOpen, but the editor only sees this on its next
    // tunerTick.
    f.processor->getStateInformation (state);
    f.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (f.processor->tunerOpen.load());
    editor.tunerTick();
    EXPECT_FALSE (editor.isTunerOpen());
    EXPECT_FALSE (editor.tunerTimer.isTimerRunning());
}

TEST (TunerOverlay, RepaintsOnlyWhatTheReadingChanged)
{
    TunerFixture f;
    auto& editor = *f.editor;
    // The editor must be visible to take repaints.
    editor.setVisible (true);
    editor.openTuner();
    const auto panel = editor.toScreen ({ 176.0f, 119.0f, 800.0f, 450.0f });

    // Silence: nothing moves, nothing is repainted.
    f.run ([] (double) { return 0.0f; }, 20);
    EXPECT_EQ (describe (repaintsOf (editor, [&] { f.tick ([] (double) { return 0.0f; }); })), "nothing");

    // The note arriving repaints the needle's path and the windows, inside the panel.
    juce::Array<juce::Rectangle<int>> all;
    for (int i = 0; i < 40; ++i)
        all.addArray (repaintsOf (editor, [&] { f.tick (sine (432.0)); }));
    ASSERT_TRUE (f.overlay().reading.shown);
    ASSERT_FALSE (all.isEmpty());
    juce::RectangleList<int> area;
    for (auto r : all)
    {
        EXPECT_TRUE (panel.contains (r)) << r.toString();
        area.add (r);
    }
    // For example, at 1x the panel is 800 × 450 = 360000 pixels, so the bounding box of every
    // repaint must stay under 180000.
    EXPECT_LT ((double) area.getBounds().getWidth() * area.getBounds().getHeight(), 0.5 * panel.getWidth() * panel.getHeight());

    // A steady note with the needle at rest costs nothing.
    f.run (sine (432.0), 20);
    EXPECT_EQ (describe (repaintsOf (editor, [&] { f.tick (sine (432.0)); })), "nothing");
}

TEST (TunerOverlay, ExcludesThePresetBrowser)
{
    TunerFixture f;
    auto& editor = *f.editor;
    Window window (editor);
    ASSERT_NE (editor.browser, nullptr);
    // The browser and the tuner exclude each other whichever one opens second, and closing the
    // tuner this way also clears the processor's flag.
    editor.browser->openBrowser();
    ASSERT_TRUE (editor.browser->open);
    editor.openTuner();
    EXPECT_TRUE (editor.isTunerOpen());
    EXPECT_FALSE (editor.browser->open) << "opening the tuner closes the browser";
    editor.browser->openBrowser();
    EXPECT_FALSE (editor.isTunerOpen()) << "opening the browser closes the tuner";
    EXPECT_FALSE (f.processor->tunerOpen.load());
}

TEST (TunerOverlay, PicturesOnAnInTuneAndAFlatTone)
{
    struct Shot
    {
        double hz;
        const char* name;
        juce::Colour colour;
    };
    // Green for an in-tune reading and amber for a flat one; before any tone, neither colour
    // appears in the note window.
    for (const auto& shot : { Shot { 440.0, "440", MarlockEditor::tunerGreen }, Shot { 432.0, "flat", MarlockEditor::tunerAmber } })
    {
        TunerFixture f;
        auto& editor = *f.editor;
        editor.openTuner();
        const auto noteWindow = editor.toScreen ({ 479.8f, 412.7f, 193.3f, 119.1f });
        const auto before = editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_EQ (countColour (before, noteWindow, shot.colour), 0) << "no note yet";

        f.run (sine (shot.hz), 60);
        for (const float scale : { 1.0f, 2.0f })
        {
            // The snapshot is taken at the given scale, so the note window is scaled by the same
            // factor and rounded before counting.
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
            savePng (image, juce::String ("tuner-open-") + shot.name + "-" + juce::String ((int) scale) + "x.png");
            const auto window = (noteWindow.toFloat() * scale).toNearestInt();
            EXPECT_GT (countColour (image, window, shot.colour), 100) << shot.name << " at " << scale;
        }
    }

    // The panel drawn in code when the catalogue has none.
    CatalogueWithout art ({ "tunerPanel", "tunerIcon" });
    TunerFixture f;
    // Assigning a new editor destroys the old one; overlay() and spoken() now refer to the new
    // editor.
    f.editor = std::make_unique<MarlockEditor> (*f.processor, art.source());
    f.editor->setSize (1152, 768);
    f.editor->openTuner();
    // Without the panel art the overlay leaves art mode and shows the sound group drawn in code.
    EXPECT_FALSE (f.overlay().artMode());
    EXPECT_TRUE (f.overlay().soundGroup.isVisible());
    f.run (sine (432.0), 60);
    savePng (f.editor->createComponentSnapshot (f.editor->getLocalBounds()), "tuner-open-flat-drawn-1x.png");
}
