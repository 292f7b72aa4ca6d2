// The plug-in's editor as an LV2 host shows it: the built bundle's X11 UI found through lilv,
// instantiated into a host window with instance access, driven by idle calls, resized by the
// host and closed again, several times over one plug-in instance.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include "Lv2Player.h"
#include "Lv2TestHost.h"

#include "CanvasCheck.h"
#include "XHostWindow.h" // after gtest: Xlib's macros clash with gtest's names
#include "Xdotool.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct ResizeRequests
{
    int width = 0, height = 0, count = 0;
    static int request (LV2UI_Feature_Handle h, int w, int hh)
    {
        auto& self = *static_cast<ResizeRequests*> (h);
        self.width = w;
        self.height = hh;
        ++self.count;
        return 0;
    }
};

void writeNothing (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// The UI's window tells an embedder its limits (0.6 of 1152 x 768 up to 6000 x 6000) and, as
// its base size, the size it has, so that the embedder's minimum never exceeds its natural size.
void expectSizeHints (Display* display, Window window, int width, int height)
{
    XSizeHints hints {};
    long supplied = 0;
    ASSERT_NE (XGetWMNormalHints (display, window, &hints, &supplied), 0);
    ASSERT_EQ (hints.flags & (PMinSize | PMaxSize | PBaseSize), PMinSize | PMaxSize | PBaseSize);
    EXPECT_EQ (hints.min_width, 691);
    EXPECT_EQ (hints.min_height, 461);
    EXPECT_EQ (hints.max_width, 6000);
    EXPECT_EQ (hints.max_height, 6000);
    EXPECT_EQ (hints.base_width, width);
    EXPECT_EQ (hints.base_height, height);
}
} // namespace

TEST (Lv2Ui, TheEditorOpensSizesAndClosesInAHostWindow)
{
    testing_support::XHostWindow win (1600, 1100);
    if (! win.ok())
        GTEST_SKIP() << "no X display";

    const std::string bundle = MARLOCK_LV2_BUNDLE;
    setenv ("LV2_PATH", bundle.substr (0, bundle.find_last_of ('/')).c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* pluginUri = lilv_new_uri (world, MARLOCK_LV2_URI);
    LilvNode* x11Class = lilv_new_uri (world, LV2_UI__X11UI);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    ASSERT_NE (plugin, nullptr);

    // The plug-in's one UI is an X11 UI in the bundle.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, x11Class));
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* uiBundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));

    testing_support::Lv2Features host;
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, host.get());
    ASSERT_NE (instance, nullptr);

    void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    auto* entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (entry, nullptr);
    const LV2UI_Descriptor* descriptor = entry (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (uiUri, descriptor->URI);
    auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    auto* resize = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
    ASSERT_NE (idle, nullptr);
    ASSERT_NE (resize, nullptr);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        ResizeRequests requests;
        LV2UI_Resize hostResize { &requests, &ResizeRequests::request };
        LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (win.window) };
        LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        LV2_Feature resizeFeature { LV2_UI__resize, &hostResize };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* uiFeatures[] = { host.find (LV2_URID__map), &parent, &access, &resizeFeature, &idleFeature,
                                            host.find (LV2_OPTIONS__options), nullptr };

        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = descriptor->instantiate (descriptor, MARLOCK_LV2_URI, uiBundle, writeNothing, nullptr, &widget, uiFeatures);
        ASSERT_NE (handle, nullptr);
        EXPECT_NE (widget, nullptr);

        const auto idleFor = [&] (int ms)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
            while (std::chrono::steady_clock::now() < end)
            {
                EXPECT_EQ (idle->idle (handle), 0);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        };
        idleFor (200);

        // The editor asked for its own size: the canvas's 3:2, no smaller than 0.6 of it.
        EXPECT_GE (requests.count, 1);
        EXPECT_GE (requests.width, 691);
        EXPECT_NEAR ((double) requests.width / requests.height, 1.5, 0.01);
        int w = 0, h = 0;
        EXPECT_EQ (win.children (&w, &h), 1u);
        EXPECT_EQ (w, requests.width);
        EXPECT_EQ (h, requests.height);

        // The host sizes it.
        EXPECT_EQ (resize->ui_resize (handle, 1500, 1000), 0);
        idleFor (100);
        EXPECT_EQ (win.children (&w, &h), 1u);
        EXPECT_EQ (w, 1500);
        EXPECT_EQ (h, 1000);
        expectSizeHints (win.display, (Window) (uintptr_t) widget, 1500, 1000);

        // Sizes of other proportions: the editor takes each whole and shows the whole canvas.
        struct Shape
        {
            const char* name;
            int w, h;
        };
        for (const auto& shape : { Shape { "wide", 1590, 700 }, Shape { "tall", 800, 1060 }, Shape { "minimum", 691, 461 },
                                   Shape { "odd", 1001, 777 } })
        {
            if (round > 0)
                break;
            SCOPED_TRACE (shape.name);
            EXPECT_EQ (resize->ui_resize (handle, shape.w, shape.h), 0);
            std::string wrong;
            std::vector<unsigned> shot;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20); // a hang guard only
            do
            {
                idleFor (50);
                shot = win.grab (shape.w, shape.h);
                wrong = testing_support::checkCanvas (shot, shape.w, shape.h);
            } while (! wrong.empty() && std::chrono::steady_clock::now() < end);
            EXPECT_EQ (wrong, "");
            EXPECT_EQ (win.children (&w, &h), 1u);
            EXPECT_EQ (w, shape.w);
            EXPECT_EQ (h, shape.h);
            expectSizeHints (win.display, (Window) (uintptr_t) widget, shape.w, shape.h);
            testing_support::writePpm (shot, shape.w, shape.h, testing_support::screenshotFile (std::string ("lv2-shape-") + shape.name + ".ppm"));
        }

        descriptor->cleanup (handle);
        EXPECT_EQ (win.children(), 0u);
    }

    dlclose (library);
    lilv_instance_free (instance);
    lilv_free (binary);
    lilv_free (uiBundle);
    lilv_uis_free (uis);
    lilv_node_free (x11Class);
    lilv_node_free (pluginUri);
    lilv_world_free (world);
}

namespace
{
// The bundle's UI library, found through lilv, and its descriptor with the idle interface.
class UiLibrary
{
public:
    explicit UiLibrary (const LilvPlugin* plugin)
    {
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        if (uis == nullptr || lilv_uis_size (uis) != 1)
        {
            lilv_uis_free (uis);
            return;
        }
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* folder = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        bundle = folder;
        library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binary);
        lilv_free (folder);
        lilv_uis_free (uis);
        auto* entry = library != nullptr
                          ? reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"))
                          : nullptr;
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor != nullptr)
            idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }
    ~UiLibrary()
    {
        if (library != nullptr)
            dlclose (library);
    }
    UiLibrary (const UiLibrary&) = delete;
    UiLibrary& operator= (const UiLibrary&) = delete;

    bool ok() const { return descriptor != nullptr && idle != nullptr; }

    std::string bundle;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

} // namespace

// A host plays the bundle with its editor open. Opening it, looking at other pages and idling
// change nothing the host saves: no state:StateChanged. A knob turned with the wheel reaches
// the host as its patch:Set with a state:StateChanged, by which the host marks its session
// modified; then all is quiet again.
TEST (Lv2Ui, AKnobTurnedInTheEditorIsAChangeOfTheState)
{
    testing_support::XHostWindow win (1600, 1100);
    if (! win.ok())
        GTEST_SKIP() << "no X display";
    if (! testing_support::haveXdotool())
        GTEST_SKIP() << "no xdotool";

    lv2test::World world (MARLOCK_LV2_BUNDLE);
    ASSERT_NE (world.plugin, nullptr);
    constexpr int block = 256;
    lv2test::Instance inst (world, 48000.0, block);
    ASSERT_TRUE (inst.ok());
    inst.silence (1, block);
    EXPECT_EQ (inst.told.size(), 39u);
    inst.told.clear();

    UiLibrary ui (world.plugin);
    ASSERT_TRUE (ui.ok());
    LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (win.window) };
    LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, inst.handle() };
    LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] = { inst.feature (LV2_URID__map), &parent, &instanceAccess, &idleFeature,
                                        inst.feature (LV2_OPTIONS__options), nullptr };
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = ui.descriptor->instantiate (ui.descriptor, MARLOCK_LV2_URI, ui.bundle.c_str(), writeNothing,
                                                      nullptr, &widget, uiFeatures);
    ASSERT_NE (handle, nullptr);

    // The host's loop: the UI's idle call and one block of audio, a block's time apart.
    const auto step = [&]
    {
        EXPECT_EQ (ui.idle->idle (handle), 0);
        inst.silence (1, block);
        std::this_thread::sleep_for (std::chrono::microseconds (1000000 * block / 48000));
    };
    const auto playFor = [&] (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
            step();
    };
    playFor (800);
    int w = 0, h = 0;
    ASSERT_EQ (win.children (&w, &h), 1u);
    const double scale = w / 1152.0; // the editor's canvas is 1152 x 768
    const auto at = [&] (double x, double y)
    {
        return std::vector<std::string> { "mousemove", "--window", std::to_string (win.window),
                                          std::to_string ((int) std::lround (x * scale)),
                                          std::to_string ((int) std::lround (y * scale)) };
    };
    EXPECT_TRUE (inst.told.empty()) << "opening the editor changes nothing";
    EXPECT_EQ (inst.stateChanges, 0);

    // The Pedals, Rack and Amp tabs, the last one shown.
    for (const double x : { 198.0, 446.0, 322.0 })
    {
        auto args = at (x, 40);
        args.insert (args.end(), { "click", "1" });
        ASSERT_TRUE (testing_support::xdotool (args, step));
        playFor (800); // the page slides in
    }
    EXPECT_TRUE (inst.told.empty()) << "looking at pages is no edit";
    EXPECT_EQ (inst.stateChanges, 0);

    // The wheel over TREBLE.
    auto args = at (646, 194);
    args.insert (args.end(), { "click", "4", "click", "4" });
    ASSERT_TRUE (testing_support::xdotool (args, step));
    playFor (500);
    const auto told = inst.lastTold();
    ASSERT_EQ (told.count ("treble"), 1u);
    EXPECT_GT (told.at ("treble").value, 5.0f);
    EXPECT_EQ (told.size(), 1u);
    EXPECT_GE (inst.stateChanges, 1);
    testing_support::writePpm (win.grab (w, h), w, h, testing_support::screenshotFile ("lv2-treble-turned.ppm"));

    // Played on without a touch: nothing more.
    inst.told.clear();
    const int notes = inst.stateChanges;
    playFor (800);
    EXPECT_TRUE (inst.told.empty());
    EXPECT_EQ (inst.stateChanges, notes);

    ui.descriptor->cleanup (handle);
}

namespace
{
// An editor opened by a host that tells its UI scale as ui:scaleFactor (a 32-bit atom:Float
// option at instantiation, or later through the UI's options interface), as Ardour does.
class ScaledUi
{
public:
    ScaledUi (UiLibrary& uiIn, lv2test::Instance& inst, Window parentWindow, float factor)
        : ui (uiIn),
          features (testing_support::Lv2Features::Shape { { { LV2_UI__scaleFactor, LV2_ATOM__Float, 4, (double) factor } } })
    {
        hostResize = { &requests, &ResizeRequests::request };
        parent = { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
        access = { LV2_INSTANCE_ACCESS_URI, inst.handle() };
        resizeFeature = { LV2_UI__resize, &hostResize };
        const LV2_Feature* list[] = { features.find (LV2_URID__map), &parent, &access, &resizeFeature, &idleFeature,
                                      features.find (LV2_OPTIONS__options), nullptr };
        handle = ui.descriptor->instantiate (ui.descriptor, MARLOCK_LV2_URI, ui.bundle.c_str(), writeNothing, nullptr,
                                             &widget, list);
        options = static_cast<const LV2_Options_Interface*> (ui.descriptor->extension_data (LV2_OPTIONS__interface));
        resize = static_cast<const LV2UI_Resize*> (ui.descriptor->extension_data (LV2_UI__resize));
    }
    ~ScaledUi()
    {
        if (handle != nullptr)
            ui.descriptor->cleanup (handle);
    }

    bool ok() const { return handle != nullptr && options != nullptr && resize != nullptr; }

    void idleFor (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
        {
            ui.idle->idle (handle);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    // Screenshots of the window's top-left w x h until the canvas shows painted in it; what is wrong.
    std::string canvasShot (testing_support::XHostWindow& win, int w, int h, std::vector<unsigned>& shot)
    {
        std::string wrong;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20); // a hang guard only
        do
        {
            idleFor (50);
            shot = win.grab (w, h);
            wrong = testing_support::checkPaintedCanvas (shot, w, h);
        } while (! wrong.empty() && std::chrono::steady_clock::now() < end);
        return wrong;
    }

    // The host's scale changes while the editor is open.
    void setFactor (float factor)
    {
        const LV2_Options_Option list[] = {
            { LV2_OPTIONS_INSTANCE, 0, features.urids (LV2_UI__scaleFactor), sizeof (float), features.urids (LV2_ATOM__Float), &factor },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        EXPECT_EQ (options->set (handle, list), (uint32_t) LV2_OPTIONS_SUCCESS);
    }

    ResizeRequests requests; // the UI's own
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Resize* resize = nullptr;

private:
    UiLibrary& ui;
    testing_support::Lv2Features features;
    LV2UI_Resize hostResize {};
    LV2_Feature parent {}, access {}, resizeFeature {}, idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Options_Interface* options = nullptr;
};

// The window the host shows (the editor's size times the factor) for the opening scale's room,
// the screen divided by the factor: 0.7 of its height up to 1.5x the 1152 x 768 canvas, else the
// canvas as long as it takes at most 0.9 of the room, else 0.9 of the room, never below 0.6x.
struct ScaledOpening
{
    int screenW, screenH;
    float factor;
    int windowW, windowH;
};
const ScaledOpening scaledOpenings[] = {
    { 1920, 1080, 1.0f, 1152, 768 },  // room 1920 x 1080: the canvas
    { 1920, 1080, 1.5f, 1458, 972 },  // room 1280 x 720: 0.84375 x canvas = 972 x 648
    { 1920, 1080, 2.0f, 1458, 972 },  // room 960 x 540: 0.6328125 x canvas = 729 x 486
    { 3840, 2160, 1.0f, 1728, 1152 }, // room 3840 x 2160: 1.5 x canvas
    { 3840, 2160, 1.5f, 2268, 1512 }, // room 2560 x 1440: 1.3125 x canvas = 1512 x 1008
    { 3840, 2160, 2.0f, 2304, 1536 }, // room 1920 x 1080: the canvas
};

// The plug-in played by our lilv host, and the bundle's UI library.
struct Lv2UiScale : ::testing::Test
{
    lv2test::World world { MARLOCK_LV2_BUNDLE };
    std::unique_ptr<lv2test::Instance> instance;
    std::unique_ptr<UiLibrary> library;

    bool loaded()
    {
        if (world.plugin == nullptr)
            return false;
        instance = std::make_unique<lv2test::Instance> (world, 48000.0, 256);
        library = std::make_unique<UiLibrary> (world.plugin);
        return instance->ok() && library->ok();
    }
};
} // namespace

// A host at 100%, 150% and 200%: the window it shows fits the screen, no smaller than the
// editor's minimum at that scale, and the canvas fills it. On another screen only the fit is
// checked. (This program runs on a 1920 x 1080 screen, and once more on a 3840 x 2160 one.)
TEST_F (Lv2UiScale, TheWindowAtTheHostsScaleFitsTheScreen)
{
    int screenW = 0, screenH = 0;
    testing_support::XHostWindow probe (16, 16);
    if (! probe.ok() || ! probe.screenSize (&screenW, &screenH))
        GTEST_SKIP() << "no X display";
    testing_support::XHostWindow win (screenW, screenH);
    ASSERT_TRUE (loaded());
    auto& inst = *instance;

    for (const float factor : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (factor);
        ScaledUi ui (*library, inst, win.window, factor);
        ASSERT_TRUE (ui.ok());
        ui.idleFor (300);
        int w = 0, h = 0;
        ASSERT_EQ (win.children (&w, &h), 1u);
        EXPECT_EQ (w, ui.requests.width);
        EXPECT_EQ (h, ui.requests.height);
        EXPECT_LE (w, screenW);
        EXPECT_LE (h, screenH);
        EXPECT_GE (w, (int) std::floor (691 * factor));
        EXPECT_GE (h, (int) std::floor (461 * factor));
        for (const auto& o : scaledOpenings)
            if (o.screenW == screenW && o.screenH == screenH && o.factor == factor)
            {
                EXPECT_EQ (w, o.windowW);
                EXPECT_EQ (h, o.windowH);
            }

        std::vector<unsigned> shot;
        EXPECT_EQ (ui.canvasShot (win, w, h, shot), "");
        testing_support::writePpm (shot, w, h, testing_support::screenshotFile ("lv2-scale-" + std::to_string (screenW) + "-" +
                                                                               std::to_string ((int) (factor * 100)) + ".ppm"));
    }
}

// The host's scale changes while the editor is open: an editor at its opening size takes the
// opening size for the new scale; one the host gave another shape keeps that shape.
TEST_F (Lv2UiScale, AScaleChangedWhileOpenKeepsTheEditorsShape)
{
    testing_support::XHostWindow win (1920, 1080);
    int screenW = 0, screenH = 0;
    if (! win.ok() || ! win.screenSize (&screenW, &screenH))
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE (loaded());
    auto& inst = *instance;

    ScaledUi ui (*library, inst, win.window, 1.5f);
    ASSERT_TRUE (ui.ok());
    ui.idleFor (200);
    int w = 0, h = 0;
    ui.setFactor (2.0f);
    ui.idleFor (200);
    ASSERT_EQ (win.children (&w, &h), 1u);
    EXPECT_EQ (w, ui.requests.width);
    EXPECT_EQ (h, ui.requests.height);
    for (const auto& o : scaledOpenings)
        if (o.screenW == screenW && o.screenH == screenH && o.factor == 2.0f)
        {
            EXPECT_EQ (w, o.windowW);
            EXPECT_EQ (h, o.windowH);
        }

    // The host makes it wide; a smaller scale shrinks it as a whole, keeping the shape.
    ASSERT_EQ (ui.resize->ui_resize (ui.handle, 1800, 1000), 0);
    ui.idleFor (200);
    ASSERT_EQ (win.children (&w, &h), 1u);
    ASSERT_EQ (w, 1800);
    ASSERT_EQ (h, 1000);
    const int before = ui.requests.count;
    ui.setFactor (1.0f);
    ui.idleFor (200);
    ASSERT_EQ (win.children (&w, &h), 1u);
    EXPECT_GT (ui.requests.count, before);
    EXPECT_EQ (w, ui.requests.width);
    EXPECT_EQ (h, ui.requests.height);
    EXPECT_NEAR ((double) w / h, 1800.0 / 1000.0, 0.005);
    EXPECT_LE (w, screenW);
    EXPECT_LE (h, screenH);
    std::vector<unsigned> shot;
    EXPECT_EQ (ui.canvasShot (win, w, h, shot), "");

    // A factor no screen has changes nothing.
    for (const float bad : { 0.0f, -2.0f, std::nanf (""), 1000.0f })
    {
        ui.setFactor (bad);
        ui.idleFor (50);
        int bw = 0, bh = 0;
        ASSERT_EQ (win.children (&bw, &bh), 1u);
        EXPECT_EQ (bw, w);
        EXPECT_EQ (bh, h);
    }
}
