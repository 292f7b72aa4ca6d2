// The standalone program on the test's own display, driven by real X events (xdotool): a
// click on a page tab and a pedal dragged onto another. What its window shows is compared
// with this process's own rendering of the face in the expected state.
#include "FaceRig.h"

#include <unistd.h>

using namespace face_test;

namespace
{
bool run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess child;
    if (! child.start (command))
        return false;
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    if (output != nullptr)
        *output = text;
    return child.getExitCode() == 0;
}

juce::Image screen()
{
    const auto file = juce::File::createTempFile (".png");
    run ({ "/usr/bin/import", "-window", "root", "png:" + file.getFullPathName() });
    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image.convertedToFormat (juce::Image::ARGB);
}

// Mean difference (0..255) between the editor's own picture and the screen at an offset,
// over a grid of points of an area of the editor.
double difference (const juce::Image::BitmapData& shown, juce::Point<int> at, const juce::Image::BitmapData& expected,
                   juce::Rectangle<int> area, int step = 8)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); y += step)
        for (int x = area.getX(); x < area.getRight(); x += step)
        {
            const auto a = shown.getPixelColour (at.x + x, at.y + y), b = expected.getPixelColour (x, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue());
            n += 3;
        }
    return n > 0 ? sum / n : 1.0e9;
}

double difference (const juce::Image& shown, juce::Point<int> at, const juce::Image& expected, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
    return difference (a, at, b, area);
}

// The face in a state, rendered here at 1152 x 768.
juce::Image expectedFace (int page, int pedalOrder)
{
    auto processor = makeProcessor();
    setParam (*processor, "pedalOrder", (float) pedalOrder);
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    e.showPage (page);
    return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

struct Standalone
{
    Standalone()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("face-home-" + juce::String ((int) getpid()), "", false);
        home.createDirectory();
        started = program.start ({ "/usr/bin/env", "HOME=" + home.getFullPathName(), testpaths::text (MARLOCK_STANDALONE) });
    }
    ~Standalone()
    {
        program.kill();
        home.deleteRecursively();
    }
    bool windowShown()
    {
        for (int i = 0; i < 200; ++i)
        {
            juce::String ids;
            if (run ({ "/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Marlock Amplifier" }, &ids)
                && ids.trim().isNotEmpty())
                return true;
            juce::Thread::sleep (100);
        }
        return false;
    }
    static void pointer (juce::Point<int> p) { kit_test::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) }); }

    juce::File home;
    juce::ChildProcess program;
    bool started = false;
};
} // namespace

TEST (StandaloneEndToEnd, ClickATabAndDragAPedalWithRealXEvents)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile() || ! juce::File ("/usr/bin/import").existsAsFile())
        GTEST_SKIP() << "xdotool or imagemagick is not installed";

    const auto stage = expectedFace (0, 0);
    const auto pedals = expectedFace (1, 0);
    const auto swapped = expectedFace (1, 5);

    Standalone app;
    ASSERT_TRUE (app.started);
    ASSERT_TRUE (app.windowShown());

    // Where the editor is: the place on the screen where the Stage's tabs and rig match ours,
    // looked for until its first paint has come (a loaded machine opens it slowly).
    const juce::Rectangle<int> tabsAndRig (0, 0, 1152, 200);
    juce::Point<int> editor;
    double best = 1.0e9;
    for (int attempt = 0; attempt < 40 && best >= 4.0; ++attempt)
    {
        juce::Thread::sleep (250);
        const auto shown = screen();
        ASSERT_TRUE (shown.isValid());
        const juce::Image::BitmapData screenPixels (shown, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData stagePixels (stage, juce::Image::BitmapData::readOnly);
        for (int y = 0; y + 768 <= shown.getHeight(); ++y)
            for (int x = 0; x + 1152 <= shown.getWidth(); ++x)
            {
                if (difference (screenPixels, { x, y }, stagePixels, { 16, 16, 480, 48 }, 24) > 12.0)
                    continue;
                const double d = difference (screenPixels, { x, y }, stagePixels, tabsAndRig);
                if (d < best)
                {
                    best = d;
                    editor = { x, y };
                }
            }
    }
    ASSERT_LT (best, 4.0) << "the Stage is not on the screen as this process draws it";

    // The board as the screen shows it, once it looks like `expected` or after ten seconds.
    const juce::Rectangle<int> board (40, 300, 1070, 380);
    const auto settle = [&] (const juce::Image& expected)
    {
        juce::Image shown;
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            juce::Thread::sleep (250);
            shown = screen();
            if (difference (shown, editor, expected, board) < 4.0)
                break;
        }
        return shown;
    };

    // A click on the Pedals tab.
    Standalone::pointer (editor + juce::Point<int> (198, 40));
    kit_test::xdotool ({ "click", "1" });
    auto shown = settle (pedals);
    EXPECT_LT (difference (shown, editor, pedals, board), 4.0) << "the Pedals page shows";
    EXPECT_GT (difference (shown, editor, stage, board), 20.0);

    // The Plimm (rightmost) taken below its stomp switch and dragged onto the Fritch.
    const juce::Point<int> from (913, 650), to (214, 650);
    Standalone::pointer (editor + from);
    kit_test::xdotool ({ "mousedown", "1" });
    for (int i = 1; i <= 20; ++i)
    {
        Standalone::pointer (editor + from + (to - from) * i / 20);
        juce::Thread::sleep (15);
    }
    kit_test::xdotool ({ "mouseup", "1" });
    shown = settle (swapped);
    EXPECT_LT (difference (shown, editor, swapped, board), 4.0) << "order 5: Fritch, Teffle, Plimm";
    EXPECT_GT (difference (shown, editor, pedals, board), 20.0);

    Standalone::pointer ({ 1915, 5 });
}
