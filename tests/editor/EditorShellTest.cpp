// The editor's shell: the face decision, pages by tabs, hot spots, arrows and Escape, the
// state-tree properties, bad properties, timers, and many editors in one process.
#include "EditorRig.h"
#include "JuceTestEnvironment.h"

#include <map>

#include <malloc.h>
#include <thread>

using namespace editor_test;

// Google Test takes ownership of the environment it is given; keeping the returned pointer in a
// static makes the registration happen during static initialisation, before any test runs.
static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new testing_support::JuceEnvironment);

namespace
{
// The nine base names that the first test removes one at a time, each of which must turn the
// editor to its fallback face.
const char* const facePictures[9] = { "stagePlate", "pedalsBoard", "ampGround", "ampHead", "rackPlate",
                                      "tabStage",   "tabPedals",   "tabAmp",    "tabRack" };

bool isKey (juce::Component* c)
{
    return dynamic_cast<MarlockEditor::Key*> (c) != nullptr;
}

int editorPageProperty (MarlockProcessor& p)
{
    // -99 is returned when the property is absent, so a test can tell a page never written from
    // any page that was.
    return (int) p.apvts.state.getProperty ("editorPage", -99);
}

// Memory this process holds from the allocator, in kilobytes (freed blocks that the allocator
// keeps for reuse do not count, so big decoded pictures freed and decoded again do not look
// like growth).
long allocatedKb()
{
    // mallinfo2 is the glibc call; uordblks is the bytes in allocated ordinary blocks and hblkhd
    // the bytes in mmapped blocks, so their sum leaves out free chunks the heap keeps.
    const auto info = mallinfo2();
    return (long) ((info.uordblks + info.hblkhd) / 1024);
}
} // namespace

TEST (EditorShell, AnyMissingBasePictureGivesTheCodeDrawnFace)
{
    auto processor = makeProcessor();
    // Page 2 is stored first so that a fallback editor ignoring it shows as page 0, and the check
    // after the loop proves no fallback editor overwrote it.
    processor->apvts.state.setProperty ("editorPage", 2, nullptr);
    for (auto* missing : facePictures)
    {
        SCOPED_TRACE (missing);
        CatalogueWithout art ({ missing });
        MarlockEditor editor (*processor, art.source());
        EXPECT_FALSE (editor.faceMode);
        EXPECT_EQ (editor.pageTabs.size(), 0);
        EXPECT_EQ (editor.browser, nullptr);
        EXPECT_EQ (editor.page, 0) << "the stored page is not read";
        // Every child but the keys shows; no key, switch, grip or hot spot is a child at all.
        for (auto* child : editor.getChildren())
        {
            EXPECT_FALSE (isKey (child)) << child->getTitle();
            // The tuner overlay and the one child with that title may stay hidden; every other
            // child must be visible.
            if (child != editor.tunerOverlay.get() && child->getTitle() != "Kestrow Audio")
                EXPECT_TRUE (child->isVisible()) << child->getTitle();
        }
        EXPECT_EQ (editor.driveSwitch.getParentComponent(), nullptr);
        EXPECT_EQ (editor.micGrip.getParentComponent(), nullptr);
        // keyPressed returning false means the key is not consumed and passes on.
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no pages to go back from";
    }
    EXPECT_EQ (editorPageProperty (*processor), 2) << "the fallback face writes no page";

    // The same processor with the full catalogue does read the stored page 2, so the fallback
    // results above come from the missing picture and not from the state.
    MarlockEditor full (*processor);
    EXPECT_TRUE (full.faceMode);
    EXPECT_EQ (full.pageTabs.size(), 4);
    EXPECT_EQ (full.page, 2);
    EXPECT_EQ (full.driveSwitch.getParentComponent(), &full);
}

TEST (EditorShell, PagesByTabsHotSpotsArrowsAndEscape)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    editor.setSize (1152, 768);
    Window window (editor);

    // Tabs, clicked where they are drawn.
    for (int i : { 2, 1, 3, 0 })
    {
        window.wait();
        window.click (window.centreOf (*editor.pageTabs[i]));
        EXPECT_EQ (editor.page, i);
        EXPECT_EQ (editorPageProperty (*processor), i);
        // Exactly one tab is toggled on at any time, the one for the current page.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (editor.pageTabs[k]->getToggleState(), k == i) << "tab " << k;
    }

    // The Stage's hot spots open their pages, exactly as showPage does.
    for (auto [key, target] : { std::pair<MarlockEditor::Key*, int> { &editor.ampKey, 2 },
                                { &editor.rackKey, 3 },
                                { &editor.pedalboardKey, 1 } })
    {
        // Every hot spot lives on the Stage, so the page goes back to 0 before each click, and the
        // ASSERT makes sure the key is on screen where the click lands.
        editor.showPage (0);
        ASSERT_TRUE (key->isShowing()) << key->getTitle();
        window.wait();
        window.click (window.centreOf (*key));
        EXPECT_EQ (editor.page, target) << key->getTitle();
        EXPECT_EQ (editorPageProperty (*processor), target);
    }

    // Arrows on a focused tab cycle the pages and move the focus with them.
    editor.showPage (0);
    editor.pageTabs[0]->grabKeyboardFocus();
    // Left from the first tab wraps round to page 3, right from 3 wraps to 0, and a further right
    // goes to 1; the keyboard focus follows each step.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (editor.page, 3);
    EXPECT_TRUE (editor.pageTabs[3]->hasKeyboardFocus (false));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (editor.page, 0);
    EXPECT_TRUE (editor.pageTabs[0]->hasKeyboardFocus (false));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (editor.page, 1);

    // Escape: the tuner first, then back to the Stage; on the Stage it is not handled.
    editor.showPage (2);
    editor.grabKeyboardFocus();
    editor.openTuner();
    ASSERT_TRUE (editor.isTunerOpen());
    // The first Escape only closes the tuner, which also clears the processor's tunerOpen flag,
    // and the page stays at 2; the next one, here with Shift held, returns to the Stage.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.isTunerOpen());
    EXPECT_FALSE (processor->tunerOpen.load());
    EXPECT_EQ (editor.page, 2) << "Escape with the tuner open stays on the page";
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (editor.page, 0);
    // On the Stage Escape goes unhandled; from page 3 Ctrl+Escape still returns to 0, and a plain
    // letter is not handled at all.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    editor.showPage (3);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (editor.page, 0);
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a')));

    // Showing the page already shown writes the property again.
    processor->apvts.state.setProperty ("editorPage", 9, nullptr);
    window.wait();
    // The property was set to 9 behind the editor's back; a click on tab 0, the page already
    // shown, must still write 0.
    window.click (window.centreOf (*editor.pageTabs[0]));
    EXPECT_EQ (editorPageProperty (*processor), 0);
}

TEST (EditorShell, PageAndAmpViewTravelWithTheHostState)
{
    juce::MemoryBlock blob;
    {
        auto processor = makeProcessor();
        MarlockEditor editor (*processor);
        // Both the page and the amp view live in the processor's state tree, so
        // getStateInformation carries them inside the blob.
        editor.showPage (3);
        editor.showAmpView (true, false);
        processor->getStateInformation (blob);
    }
    auto restored = makeProcessor();
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    MarlockEditor editor (*restored);
    EXPECT_EQ (editor.page, 3);
    EXPECT_TRUE (editor.ampDown);
    // slideY already equals its target and no slide is running, so the restored down view appears
    // at once.
    EXPECT_FLOAT_EQ (editor.slideY, editor.slideTarget()) << "opened in the down view without a slide";
    EXPECT_FALSE (editor.sliding);
}

// Stored properties are read as the framework converts them, the page then clamped; only what
// is no number at all falls back to the Stage and the view up.
TEST (EditorShell, StoredPropertiesReadAsNumbersAndNonNumbersGiveTheDefaults)
{
    // A stored pair of values and the page and down flag the editor must end up with.
    struct Case
    {
        juce::var pageValue, downValue;
        int page;
        bool down;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Worked cases from the table: 1.9 gives page 1, not 2; 7 and infinity clamp to 3, while -2
    // and "-5" clamp to 0; "abc", the empty string and NaN all give the Stage.
    const Case cases[] = {
        { "abc", "maybe", 0, false },
        { juce::var(), juce::var(), 0, false },
        { "2.5", 2, 2, true },
        { 2.5, "yes", 2, true },
        { 1.9, 0.5, 1, true },
        { "3rd", "0.5", 3, false },
        { nan, nan, 0, false },
        { inf, -inf, 3, true },
        { "", "", 0, false },
        { true, juce::var ("1 "), 1, true },
        { -2, 0, 0, false },
        { 7, "true", 3, true },   // out of range pages are clamped
        { "99999999999", "0", 3, false },
        { "-5", 1, 0, true },
        { " 1 ", "false", 1, false },
        { "-0.5", "No", 0, false },
    };
    auto processor = makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pageValue.toString() + " / " + c.downValue.toString());
        processor->apvts.state.setProperty ("editorPage", c.pageValue, nullptr);
        processor->apvts.state.setProperty ("editorAmpDown", c.downValue, nullptr);
        MarlockEditor editor (*processor);
        EXPECT_EQ (editor.page, c.page);
        EXPECT_EQ (editor.ampDown, c.down);
        // A view that is up must sit at slideY 0.
        if (! c.down)
            EXPECT_EQ (editor.slideY, 0.0f);
        // Whatever the stored values, every visible child must lie inside the editor's bounds.
        for (auto* child : editor.getChildren())
            if (child->isVisible())
                EXPECT_TRUE (editor.getLocalBounds().contains (child->getBounds())) << child->getTitle();
    }

    // The same through a host state, whose XML gives every value as text.
    const auto restoredWith = [&] (const juce::String& pageText, const juce::String& downText)
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        // The blob decodes to XML in which every property is an attribute of text; the two
        // properties are overwritten there and the XML is encoded again, as a host would hand it
        // back.
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        EXPECT_NE (xml, nullptr);
        xml->setAttribute ("editorPage", pageText);
        xml->setAttribute ("editorAmpDown", downText);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        auto restored = makeProcessor();
        restored->setStateInformation (changed.getData(), (int) changed.getSize());
        MarlockEditor editor (*restored);
        return std::make_pair (editor.page, editor.ampDown);
    };
    // "Rack" and "sometimes" are no numbers, so they give page 0 with the view up; the texts "2.5"
    // and "2" read just as the numbers do.
    EXPECT_EQ (restoredWith ("Rack", "sometimes"), std::make_pair (0, false));
    EXPECT_EQ (restoredWith ("2.5", "2"), std::make_pair (2, true));
}

TEST (EditorShell, OnlyTimersWithSomethingToMoveRun)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    // Collects the names of the running animator timers, in table order and joined by commas, so
    // each expectation compares a single string.
    const auto running = [&]
    {
        juce::StringArray r;
        const std::pair<const char*, MarlockEditor::Animator*> timers[] = {
            { "tuner", &editor.tunerTimer },   { "teffle", &editor.teffleTimer }, { "irMessage", &editor.irMessageTimer },
            { "nibbet", &editor.nibbetTimer }, { "meter", &editor.meterTimer },   { "slide", &editor.slideTimer },
        };
        for (auto& [name, timer] : timers)
            if (timer->isTimerRunning())
                r.add (name);
        return r.joinIntoString (",");
    };
    // The nibbet plays and the small rack meter swings on the Stage; the Rack has the big meter.
    EXPECT_EQ (running(), "nibbet,meter");
    editor.showPage (1);
    // Pages 1 and 2 run no timer, and page 3 runs only its meter.
    EXPECT_EQ (running(), "");
    editor.showPage (2);
    EXPECT_EQ (running(), "");
    editor.showPage (3);
    EXPECT_EQ (running(), "meter");
    // Opening the tuner adds its timer; closing it stops that timer alone.
    editor.openTuner();
    EXPECT_EQ (running(), "tuner,meter");
    editor.closeTuner();
    EXPECT_EQ (running(), "meter");

    CatalogueWithout art ({ "ampHead" });
    MarlockEditor fallback (*processor, art.source());
    // The fallback face, here brought on by a missing ampHead, starts none of these timers.
    const auto fallbackRunning = fallback.nibbetTimer.isTimerRunning() || fallback.meterTimer.isTimerRunning()
                                 || fallback.slideTimer.isTimerRunning() || fallback.teffleTimer.isTimerRunning();
    EXPECT_FALSE (fallbackRunning);
}

TEST (EditorShell, FirstPageDecodesOnlyWhatItDraws)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    ASSERT_EQ (editor.page, 0);
    // One snapshot paints page 0, which is what decodes the pictures; the store must exist once it
    // is done.
    editor.createComponentSnapshot (editor.getLocalBounds());
    ASSERT_NE (editor.skin.store, nullptr);

    int decoded = 0;
    for (int i = 0; i < RKArt::namedResourceListSize; ++i)
    {
        juce::String base, extension;
        int scale = 1;
        // Only PNG entries whose names split into a base, a scale and an extension are checked.
        if (! rk::splitResourceName (RKArt::namedResourceList[i], base, scale, extension) || extension != "png")
            continue;
        const auto* art = editor.skin.store->find (base);
        // Scales 1 to 3 select variants 0 to 2, with any other scale clamped into that range; a
        // picture counts only if that variant holds a decoded image.
        if (art == nullptr || ! art->variants[(size_t) juce::jlimit (1, 3, scale) - 1].decoded.isValid())
            continue;
        ++decoded;
        // Every decoded picture must be one that the Stage draws, judged by these name rules, and
        // the check after the loop requires at least one decoded picture.
        const bool onStage = base.startsWith ("stage") || base.startsWith ("tab") || base == "logo"
                             || base == "tunerIcon" || base.startsWith ("presetsTab") || base.startsWith ("presetsGlyphs");
        EXPECT_TRUE (onStage) << base << " @" << scale << "x decoded for the Stage";
    }
    EXPECT_GT (decoded, 0);
}

TEST (EditorShell, FiftyEditorsComeAndGoWithoutLeaksOrRadioClashes)
{
    auto processor = makeProcessor();
    // The processor is prepared so that it can run processBlock at the end.
    processor->prepareToPlay (48000.0, 256);
    const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();

    const auto openAndClose = [&]
    {
        auto editor = std::make_unique<MarlockEditor> (*processor);
        {
            Window window (*editor);
            // Each editor opens in its own window on a random page with the tuner open, and
            // pump(5) runs before the radio group checks.
            editor->showPage ((int) (juce::Random::getSystemRandom().nextInt (4)));
            editor->openTuner();
            pump (5);

            // Radio groups: the page tabs share one, each row has its own, and no two groups of
            // the editor's direct children meet.
            std::map<int, juce::String> owner;
            // Each nonzero radio group id is recorded with its first owner, and the same id under
            // a second owner fails; id 0 means no group and is skipped.
            const auto claim = [&] (juce::Button& b, const juce::String& who)
            {
                const int id = b.getRadioGroupId();
                if (id == 0)
                    return;
                auto [it, fresh] = owner.emplace (id, who);
                EXPECT_TRUE (fresh || it->second == who) << id << " is used by " << it->second << " and " << who;
            };
            for (auto* tab : editor->pageTabs)
                claim (*tab, "tabs");
            for (auto [row, who] : { std::pair<MarlockEditor::KeyRow*, const char*> { &editor->cabRow, "cab" },
                                     { &editor->speakerRow, "speaker" },
                                     { &editor->micRow, "mic" } })
                for (auto* key : row->keys)
                    claim (*key, who);
        }
        // The window goes out of scope first, and only then is the editor destroyed.
        editor.reset();
    };

    // The first windows fill the font, glyph and window-system caches for good.
    for (int i = 0; i < 20; ++i)
        openAndClose();
    // The baseline is taken only after 20 warm-up rounds, so the growth counts just the 50 rounds
    // that follow.
    const long before = allocatedKb();
    for (int i = 0; i < 50; ++i)
        openAndClose();
    const long grown = allocatedKb() - before;
    RecordProperty ("allocatedKbGrowth", (int) grown);
    // Growth must stay under 512 kB for the 50 editors, and the desktop component count shows
    // every window was removed.
    EXPECT_LT (grown, 512) << "kB more after 50 editors";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);

    // The processor outlives them all and still plays, with the tuner feed off.
    EXPECT_FALSE (processor->tunerOpen.load());
    // One block of silence through the processor, after every editor is gone, must come out with
    // finite samples.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 100)));
}

TEST (EditorShell, RowsNeverTakeThePageTabsRadioGroup)
{
    auto processor = makeProcessor();
    // nextGroup is shared by every KeyRow; it is saved, then set just below pageTabGroup so the
    // rows built next have to step over the page tabs' id.
    const int saved = MarlockEditor::KeyRow::nextGroup.load();
    MarlockEditor::KeyRow::nextGroup = MarlockEditor::pageTabGroup - 1;
    {
        MarlockEditor editor (*processor);
        // With nextGroup at pageTabGroup - 1, cab takes that id, speaker skips pageTabGroup and
        // gets + 1, and mic gets + 2.
        EXPECT_EQ (editor.cabRow.keys[0]->getRadioGroupId(), MarlockEditor::pageTabGroup - 1);
        EXPECT_EQ (editor.speakerRow.keys[0]->getRadioGroupId(), MarlockEditor::pageTabGroup + 1);
        EXPECT_EQ (editor.micRow.keys[0]->getRadioGroupId(), MarlockEditor::pageTabGroup + 2);

        // Choosing a speaker leaves the page tabs alone.
        editor.showPage (2);
        editor.speakerRow.keys[1]->triggerClick();
        pump (20);
        EXPECT_TRUE (editor.pageTabs[2]->getToggleState());
    }
    // The counter is put back no lower than it has reached, so ids handed out in this test are not
    // given out again.
    MarlockEditor::KeyRow::nextGroup = juce::jmax (saved, MarlockEditor::KeyRow::nextGroup.load());
}

// The editor keeps size limits only: any shape between 0.6 of the canvas and 6000 x 6000, also
// through its own corner resizer, which can make it smaller than its opening size.
TEST (EditorShell, TakesAnyWindowShapeWithinItsLimits)
{
    auto processor = makeProcessor();
    MarlockEditor editor (*processor);
    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // A ratio of 0 means no fixed aspect ratio.
    EXPECT_EQ (limits->getFixedAspectRatio(), 0.0);

    struct Ask
    {
        int w, h, expectW, expectH;
    };
    // Each ask and the size it must give: 100 x 100 is raised to the minimum 691 x 461, 9000 x 500
    // has its width cut to 6000 while the height stays, and the others pass unchanged.
    for (const auto& a : { Ask { 1500, 768, 1500, 768 }, Ask { 1200, 950, 1200, 950 }, Ask { 100, 100, 691, 461 },
                           Ask { 700, 5000, 700, 5000 }, Ask { 9000, 500, 6000, 500 } })
    {
        editor.setBoundsConstrained ({ 0, 0, a.w, a.h });
        EXPECT_EQ (editor.getWidth(), a.expectW) << a.w << " x " << a.h;
        EXPECT_EQ (editor.getHeight(), a.expectH) << a.w << " x " << a.h;
    }

    editor.setSize (1152, 768);
    // The corner resizer is found by type among the direct children; it must be visible and sit in
    // the bottom-right corner.
    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* c : editor.getChildren())
        if (auto* r = dynamic_cast<juce::ResizableCornerComponent*> (c))
            corner = r;
    ASSERT_NE (corner, nullptr);
    ASSERT_TRUE (corner->isVisible());
    EXPECT_EQ (corner->getRight(), 1152);
    EXPECT_EQ (corner->getBottom(), 768);

    // A drag of the corner 300 px left and 100 px up; then one far beyond the minimum.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto drag = [&] (juce::Point<float> by)
    {
        // Each drag starts at the corner's centre and ends moved by the given offset, all its
        // events carrying the same time.
        const juce::Point<float> start (corner->getWidth() / 2.0f, corner->getHeight() / 2.0f);
        const auto t0 = juce::Time::getCurrentTime();
        const auto event = [&] (juce::Point<float> at, bool dragged)
        {
            return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     corner, corner, t0, start, t0, 1, dragged);
        };
        // The events go straight to the corner's mouse listener instead of through a window.
        auto& mouse = static_cast<juce::MouseListener&> (*corner);
        mouse.mouseDown (event (start, false));
        mouse.mouseDrag (event (start + by, true));
        mouse.mouseUp (event (start + by, true));
    };
    drag ({ -300.0f, -100.0f });
    // From 1152 x 768, 300 px left and 100 px up gives 852 x 668, smaller than the opening size.
    EXPECT_EQ (editor.getWidth(), 852);
    EXPECT_EQ (editor.getHeight(), 668);
    drag ({ -2000.0f, -2000.0f });
    // A drag far past the limits stops at the minimum of 691 x 461.
    EXPECT_EQ (editor.getWidth(), 691);
    EXPECT_EQ (editor.getHeight(), 461);
}
