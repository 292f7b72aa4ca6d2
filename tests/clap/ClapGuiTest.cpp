// The editor embedded into a host window through the plug-in's "clap.gui", with
// JUCE's event loop run by the plug-in's own thread or by the host (timer and fd support).

#include "ClapTestHost.h"

#include <gtest/gtest.h>
#include "CanvasCheck.h"
#include "XHostWindow.h" // after gtest: Xlib's macros clash with gtest's names
#include "Xdotool.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace testhost;

namespace
{
using HostWindow = testing_support::XHostWindow;

// What the waits below wait for takes milliseconds; their limit only ends a test that would
// hang, and is far from what a loaded or instrumented machine needs.
constexpr int hangLimitMs = 20000;

// Waits, pumping the host's loop when it runs one, until cond holds or ms pass.
template <typename Cond>
bool waitFor (Host& host, const Instance& inst, bool hostLoop, int ms, Cond cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (std::chrono::steady_clock::now() < end)
    {
        if (cond())
            return true;
        if (hostLoop)
            host.pump (inst.plugin, 5);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return cond();
}

struct GuiCase : ::testing::TestWithParam<bool>
{
};
} // namespace

TEST (ClapGui, OffersEmbeddedX11Only)
{
    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    Host host;
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_NE (inst.gui, nullptr);
    EXPECT_TRUE (inst.gui->is_api_supported (inst.plugin, "x11", false));
    EXPECT_FALSE (inst.gui->is_api_supported (inst.plugin, "x11", true));
    EXPECT_FALSE (inst.gui->is_api_supported (inst.plugin, "wayland", false));
    EXPECT_FALSE (inst.gui->is_api_supported (inst.plugin, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (inst.gui->get_preferred_api (inst.plugin, &api, &floating));
    EXPECT_STREQ (api, "x11");
    EXPECT_FALSE (floating);
    EXPECT_FALSE (inst.gui->create (inst.plugin, "cocoa", false));
    EXPECT_FALSE (inst.gui->create (inst.plugin, "x11", true));
}

TEST_P (GuiCase, EditorEmbedsAndClosesCleanlyManyTimes)
{
    const bool hostLoop = GetParam();
    HostWindow win (1200, 800);
    if (! win.ok())
        GTEST_SKIP() << "no X display";

    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    Host host (hostLoop);
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_TRUE (inst.activate (48000.0, 1, 256));

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (inst.gui->create (inst.plugin, "x11", false));
        EXPECT_FALSE (inst.gui->create (inst.plugin, "x11", false)) << "only one editor at a time";
        if (hostLoop)
        {
            EXPECT_FALSE (host.timers.empty());
            EXPECT_FALSE (host.fds.empty());
        }
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w, &h));
        EXPECT_GT (w, 0u);
        EXPECT_GT (h, 0u);

        clap_window cw {};
        cw.api = "x11";
        cw.x11 = win.window;
        ASSERT_TRUE (inst.gui->set_parent (inst.plugin, &cw));
        ASSERT_TRUE (inst.gui->show (inst.plugin));
        EXPECT_TRUE (waitFor (host, inst, hostLoop, hangLimitMs, [&] { return win.children() >= 1; }));
        ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w, &h));
        ASSERT_TRUE (inst.gui->can_resize (inst.plugin));

        // Resizable both ways, in any proportions.
        clap_gui_resize_hints hints {};
        ASSERT_TRUE (inst.gui->get_resize_hints (inst.plugin, &hints));
        EXPECT_TRUE (hints.can_resize_horizontally);
        EXPECT_TRUE (hints.can_resize_vertically);
        EXPECT_FALSE (hints.preserve_aspect_ratio);

        // Sizes are brought into the limits (0.6 of 1152 x 768, rounded, up to 6000), each side alone.
        struct Adjust
        {
            uint32_t w, h, expectW, expectH;
        };
        for (const auto& a : { Adjust { 100, 50, 691, 461 }, Adjust { 9000, 9000, 6000, 6000 },
                               Adjust { 2000, 800, 2000, 800 }, Adjust { 900, 1500, 900, 1500 },
                               Adjust { 600, 3000, 691, 3000 }, Adjust { 1728, 1152, 1728, 1152 } })
        {
            uint32_t aw = a.w, ah = a.h;
            ASSERT_TRUE (inst.gui->adjust_size (inst.plugin, &aw, &ah));
            EXPECT_EQ (aw, a.expectW) << a.w << " x " << a.h;
            EXPECT_EQ (ah, a.expectH) << a.w << " x " << a.h;
        }
        uint32_t rw = 1500 + 3 * (uint32_t) round, rh = 1000;
        ASSERT_TRUE (inst.gui->adjust_size (inst.plugin, &rw, &rh));
        EXPECT_TRUE (inst.gui->set_size (inst.plugin, rw, rh));
        uint32_t gw = 0, gh = 0;
        ASSERT_TRUE (inst.gui->get_size (inst.plugin, &gw, &gh));
        EXPECT_EQ (gw, rw);
        EXPECT_EQ (gh, rh);
        EXPECT_TRUE (inst.gui->set_size (inst.plugin, w, h)) << "back to its own size";
        ASSERT_TRUE (inst.gui->hide (inst.plugin));
        inst.gui->destroy (inst.plugin);
        EXPECT_TRUE (waitFor (host, inst, hostLoop, hangLimitMs, [&] { return win.children() == 0; }));
        if (hostLoop)
        {
            EXPECT_TRUE (host.timers.empty()) << "timer left registered";
            EXPECT_TRUE (host.fds.empty()) << "fd left registered";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EventLoop, GuiCase, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? std::string ("HostTimerAndFds") : std::string ("OwnThread"); });

// The host gives the editor sizes of other proportions than the canvas's: the editor takes each
// one whole, and the whole canvas shows in it, centred, with background margins.
TEST (ClapGui, TheCanvasFitsWhateverShapeTheHostGives)
{
    HostWindow win (1900, 1060);
    if (! win.ok())
        GTEST_SKIP() << "no X display";
    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    Host host;
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_TRUE (inst.gui->create (inst.plugin, "x11", false));
    clap_window cw {};
    cw.api = "x11";
    cw.x11 = win.window;
    ASSERT_TRUE (inst.gui->set_parent (inst.plugin, &cw));
    ASSERT_TRUE (inst.gui->show (inst.plugin));

    struct Shape
    {
        const char* name;
        uint32_t w, h;
    };
    for (const auto& shape : { Shape { "wide", 1800, 700 }, Shape { "tall", 800, 1050 }, Shape { "minimum", 691, 461 },
                               Shape { "odd", 1001, 777 }, Shape { "canvas", 1152, 768 } })
    {
        SCOPED_TRACE (shape.name);
        uint32_t w = shape.w, h = shape.h;
        ASSERT_TRUE (inst.gui->adjust_size (inst.plugin, &w, &h));
        EXPECT_EQ (w, shape.w);
        EXPECT_EQ (h, shape.h);
        ASSERT_TRUE (inst.gui->set_size (inst.plugin, w, h));

        // The editor's window is the size given, so nothing of it lies outside.
        int ew = 0, eh = 0;
        EXPECT_TRUE (waitFor (host, inst, false, hangLimitMs, [&] { return win.children (&ew, &eh) == 1 && ew == (int) w && eh == (int) h; }))
            << ew << " x " << eh;
        std::string wrong;
        std::vector<unsigned> shot;
        waitFor (host, inst, false, hangLimitMs, [&]
        {
            shot = win.grab ((int) w, (int) h);
            wrong = testing_support::checkCanvas (shot, (int) w, (int) h);
            return wrong.empty();
        });
        EXPECT_EQ (wrong, "");
        testing_support::writePpm (shot, (int) w, (int) h, testing_support::screenshotFile (std::string ("clap-shape-") + shape.name + ".ppm"));
    }
    inst.gui->destroy (inst.plugin);
}

TEST (ClapGui, TwoEditorsOnAHostLoopHandOverAndPluginDiesWithEditorOpen)
{
    HostWindow win (1200, 800);
    if (! win.ok())
        GTEST_SKIP() << "no X display";
    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    Host host (true);
    auto a = std::make_unique<Instance> (lib, host);
    auto b = std::make_unique<Instance> (lib, host);
    ASSERT_TRUE (a->ok() && b->ok());

    clap_window cw {};
    cw.api = "x11";
    cw.x11 = win.window;
    for (auto* inst : { a.get(), b.get() })
    {
        ASSERT_TRUE (inst->gui->create (inst->plugin, "x11", false));
        ASSERT_TRUE (inst->gui->set_parent (inst->plugin, &cw));
        ASSERT_TRUE (inst->gui->show (inst->plugin));
    }
    EXPECT_TRUE (waitFor (host, *a, true, hangLimitMs, [&] { return win.children() == 2; }));

    // The first editor owned the host registrations; closing it hands them to the second.
    a->gui->destroy (a->plugin);
    EXPECT_FALSE (host.timers.empty());
    EXPECT_FALSE (host.fds.empty());
    EXPECT_TRUE (waitFor (host, *b, true, hangLimitMs, [&] { return win.children() == 1; }));

    // A host that destroys the plug-in with its editor still open.
    b.reset();
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
    EXPECT_EQ (win.children(), 0u);
    a.reset();
}

namespace
{
// Runs xdotool while the host's loop keeps running.
bool xdotool (Host& host, const Instance& inst, std::vector<std::string> args)
{
    const bool ran = testing_support::xdotool (std::move (args), [&] { host.pump (inst.plugin, 5); });
    host.pump (inst.plugin, 50);
    return ran;
}
} // namespace

// A host with a stopped transport: active and started, never a process call, never an
// on_main_thread. The user looks at the pages, which the state keeps but which is no edit, and
// turns TREBLE on the amp with the wheel; the host hears of that change on its main thread at
// once, and its next flush carries the value.
TEST (ClapGui, EditorChangesReachAHostThatNeitherProcessesNorCallsBack)
{
    HostWindow win (1200, 800);
    if (! win.ok())
        GTEST_SKIP() << "no X display";
    if (! testing_support::haveXdotool())
        GTEST_SKIP() << "no xdotool";

    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    Host host (true);
    host.answersCallbacks = false;
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_TRUE (inst.activate (48000.0, 1, 256));
    ASSERT_TRUE (inst.processing);

    ASSERT_TRUE (inst.gui->create (inst.plugin, "x11", false));
    clap_window cw {};
    cw.api = "x11";
    cw.x11 = win.window;
    ASSERT_TRUE (inst.gui->set_parent (inst.plugin, &cw));
    ASSERT_TRUE (inst.gui->show (inst.plugin));
    ASSERT_TRUE (waitFor (host, inst, true, hangLimitMs, [&] { return win.children() >= 1; }));
    host.pump (inst.plugin, 500);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w, &h));
    const double scale = w / 1152.0; // the editor's canvas is 1152 x 768
    auto at = [scale] (double x, double y) {
        return std::vector<std::string> { "mousemove", std::to_string ((int) std::lround (x * scale)),
                                          std::to_string ((int) std::lround (y * scale)) };
    };
    const clap_id treble = fnv1a ("treble");
    ASSERT_EQ (inst.value (treble), 5.0);
    EXPECT_EQ (host.markDirty.load(), 0) << "opening the editor changes nothing";
    EXPECT_EQ (host.requestFlush.load(), 0);

    // The Pedals, Rack and Amp tabs, the last one shown.
    std::vector<uint8_t> saved;
    ASSERT_TRUE (inst.save (saved));
    for (const double x : { 198.0, 446.0, 322.0 })
    {
        auto args = at (x, 40);
        args.insert (args.end(), { "click", "1" });
        ASSERT_TRUE (xdotool (host, inst, args));
        host.pump (inst.plugin, 800); // the page slides in
    }
    EXPECT_EQ (host.markDirty.load(), 0) << "looking at pages is no edit";
    EXPECT_EQ (host.requestFlush.load(), 0);
    ASSERT_TRUE (inst.save (saved));
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("editorPage=\"2\""), std::string::npos)
        << "the state keeps the page";

    // The wheel over TREBLE.
    const int dirty = host.markDirty.load();
    auto args = at (646, 194);
    args.insert (args.end(), { "click", "4", "click", "4" });
    ASSERT_TRUE (xdotool (host, inst, args));
    EXPECT_TRUE (waitFor (host, inst, true, hangLimitMs, [&] { return inst.value (treble) != 5.0; }));
    EXPECT_GT (host.markDirty.load(), dirty) << "marked dirty without on_main_thread";
    EXPECT_GE (host.requestFlush.load(), 1) << "asked for a flush although started";
    EXPECT_EQ (host.requestCallback.load(), 0) << "nothing waits for a callback";

    // The host's flush (on its audio thread while active) carries the new value.
    OutputEvents out;
    std::thread audio ([&] { inst.params->flush (inst.plugin, InputEvents().get(), out.get()); });
    audio.join();
    double sent = -1.0;
    for (size_t i = 0; i < out.count; ++i)
        if (out.store[i].type == CLAP_EVENT_PARAM_VALUE && out.store[i].id == treble)
            sent = out.store[i].value;
    EXPECT_GT (sent, 5.0);
    EXPECT_EQ (sent, inst.value (treble));
    EXPECT_EQ (host.offMainThreadCalls.load(), 0);

    inst.gui->destroy (inst.plugin);
}

namespace
{
// The editor's size at set_scale (2) in window pixels: twice the opening size for the room of
// the screen divided by 2 (1920 x 1080: 0.6328125 x 1152 x 768 = 729 x 486; 3840 x 2160: the canvas).
struct ScaledSize
{
    int screenW, screenH, w, h;
};
const ScaledSize atScaleTwo[] = { { 1920, 1080, 1458, 972 }, { 3840, 2160, 2304, 1536 } };

// Mean difference of two screenshots of one size, per colour channel (0 to 255).
double meanDifference (const std::vector<unsigned>& a, const std::vector<unsigned>& b)
{
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : { 0, 8, 16 })
            sum += std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff));
    return sum / (3.0 * (double) a.size());
}
} // namespace

// A host at a UI scale of 2 tells the editor with set_scale: every size is in window pixels at
// that scale, the opening size fits the screen, the canvas fills the window drawn at full
// resolution, and the editor's resize corner asks the host for window pixels. (This program runs
// on a 1920 x 1080 screen, and once more on a 3840 x 2160 one.)
TEST (ClapGuiScale, AtTheHostsScaleOfTwoTheEditorFitsAndFills)
{
    int screenW = 0, screenH = 0;
    HostWindow win (64, 64);
    if (! win.ok() || ! win.screenSize (&screenW, &screenH))
        GTEST_SKIP() << "no X display";
    XResizeWindow (win.display, win.window, (unsigned) screenW, (unsigned) screenH);
    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    Host host;
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_TRUE (inst.gui->create (inst.plugin, "x11", false));

    uint32_t w1 = 0, h1 = 0;
    ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w1, &h1));
    for (const double bad : { 0.0, -2.0, std::nan (""), HUGE_VAL, 1e9 })
    {
        EXPECT_FALSE (inst.gui->set_scale (inst.plugin, bad)) << bad;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w, &h));
        EXPECT_EQ (w, w1);
        EXPECT_EQ (h, h1);
    }

    ASSERT_TRUE (inst.gui->set_scale (inst.plugin, 2.0));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w, &h));
    EXPECT_LE ((int) w, screenW);
    EXPECT_LE ((int) h, screenH);
    EXPECT_GE (w, 1382u); // the minimum, 691 x 461, at scale 2
    EXPECT_GE (h, 922u);
    for (const auto& s : atScaleTwo)
        if (s.screenW == screenW && s.screenH == screenH)
        {
            EXPECT_EQ ((int) w, s.w);
            EXPECT_EQ ((int) h, s.h);
        }

    // Limits in window pixels: 691 x 461 up to 6000 x 6000 editor pixels, times 2.
    struct Adjust
    {
        uint32_t w, h, expectW, expectH;
    };
    for (const auto& a : { Adjust { 100, 50, 1382, 922 }, Adjust { 20000, 20000, 12000, 12000 },
                           Adjust { 2000, 800, 2000, 922 }, Adjust { 1600, 1000, 1600, 1000 } })
    {
        uint32_t aw = a.w, ah = a.h;
        ASSERT_TRUE (inst.gui->adjust_size (inst.plugin, &aw, &ah));
        EXPECT_EQ (aw, a.expectW) << a.w << " x " << a.h;
        EXPECT_EQ (ah, a.expectH) << a.w << " x " << a.h;
    }
    clap_gui_resize_hints hints {};
    ASSERT_TRUE (inst.gui->get_resize_hints (inst.plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);

    clap_window cw {};
    cw.api = "x11";
    cw.x11 = win.window;
    ASSERT_TRUE (inst.gui->set_parent (inst.plugin, &cw));
    ASSERT_TRUE (inst.gui->show (inst.plugin));
    int ew = 0, eh = 0;
    EXPECT_TRUE (waitFor (host, inst, false, hangLimitMs, [&] { return win.children (&ew, &eh) == 1 && ew == (int) w && eh == (int) h; }))
        << ew << " x " << eh;
    const auto fills = [&] (uint32_t sw, uint32_t sh, std::vector<unsigned>& shot)
    {
        std::string wrong;
        waitFor (host, inst, false, hangLimitMs, [&]
        {
            shot = win.grab ((int) sw, (int) sh);
            wrong = testing_support::checkPaintedCanvas (shot, (int) sw, (int) sh);
            return wrong.empty();
        });
        return wrong;
    };
    std::vector<unsigned> atTwo;
    EXPECT_EQ (fills (w, h, atTwo), "");
    testing_support::writePpm (atTwo, (int) w, (int) h,
                               testing_support::screenshotFile ("clap-scale-" + std::to_string (screenW) + "-200.ppm"));

    // The same window at scale 1 shows the same picture: the editor drew at full resolution.
    ASSERT_TRUE (inst.gui->set_scale (inst.plugin, 1.0));
    ASSERT_TRUE (inst.gui->set_size (inst.plugin, w, h));
    std::vector<unsigned> atOne;
    EXPECT_EQ (fills (w, h, atOne), "");
    host.pump (inst.plugin, 300);
    atOne = win.grab ((int) w, (int) h);
    testing_support::writePpm (atOne, (int) w, (int) h,
                               testing_support::screenshotFile ("clap-scale-" + std::to_string (screenW) + "-100.ppm"));
    EXPECT_LT (meanDifference (atTwo, atOne), 3.0);
    ASSERT_TRUE (inst.gui->set_scale (inst.plugin, 2.0));
    ASSERT_TRUE (inst.gui->set_size (inst.plugin, w, h));

    // The host sizes it in window pixels.
    ASSERT_TRUE (inst.gui->set_size (inst.plugin, 1600, 1000));
    uint32_t gw = 0, gh = 0;
    ASSERT_TRUE (inst.gui->get_size (inst.plugin, &gw, &gh));
    EXPECT_EQ (gw, 1600u);
    EXPECT_EQ (gh, 1000u);
    EXPECT_TRUE (waitFor (host, inst, false, hangLimitMs, [&] { return win.children (&ew, &eh) == 1 && ew == 1600 && eh == 1000; }))
        << ew << " x " << eh;
    std::vector<unsigned> shot;
    EXPECT_EQ (fills (1600, 1000, shot), "");

    // A drag on the resize corner asks the host for the new size in window pixels.
    if (testing_support::haveXdotool())
    {
        // Step by step, each once the editor has taken the last. Under a fully loaded machine a
        // first press on a 3840x2160 screen was once seen to start no drag: the press is made
        // again (at most three times) before the drag is judged.
        const int before = host.resizeRequests.load();
        bool dragging = false;
        for (int attempt = 0; attempt < 3 && ! dragging; ++attempt)
        {
            if (attempt > 0)
                ASSERT_TRUE (xdotool (host, inst, { "mouseup", "1" }));
            ASSERT_TRUE (xdotool (host, inst, { "mousemove", "1594", "994" }));
            ASSERT_TRUE (xdotool (host, inst, { "mousedown", "1" }));
            ASSERT_TRUE (xdotool (host, inst, { "mousemove", "1634", "1024" }));
            dragging = waitFor (host, inst, false, hangLimitMs / 4, [&] { return host.resizeRequests.load() > before; });
        }
        EXPECT_TRUE (dragging);
        ASSERT_TRUE (xdotool (host, inst, { "mousemove", "1694", "1054" }));
        EXPECT_TRUE (waitFor (host, inst, false, hangLimitMs, [&] { return host.requestedWidth.load() == 1700u; }));
        ASSERT_TRUE (xdotool (host, inst, { "mouseup", "1" }));
        EXPECT_EQ (host.requestedWidth.load(), 1700u);
        EXPECT_EQ (host.requestedHeight.load(), 1060u);
    }
    inst.gui->destroy (inst.plugin);
}
