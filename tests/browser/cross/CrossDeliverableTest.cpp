// A preset saved through the standalone program's browser is listed by the CLAP plug-in's
// browser: both driven by real X events (xdotool) on an X server of their own, in one HOME.
#include "ClapTestHost.h"

#include <gtest/gtest.h>
#include "XHostWindow.h" // after gtest: Xlib's macros clash with gtest's names

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
std::string run (const std::string& command)
{
    std::string out;
    if (auto* p = ::popen (command.c_str(), "r"))
    {
        char buf[256];
        while (std::fgets (buf, sizeof (buf), p) != nullptr)
            out += buf;
        ::pclose (p);
    }
    return out;
}

bool waitFor (int ms, const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (std::chrono::steady_clock::now() < end)
    {
        if (cond())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return cond();
}

bool exists (const std::string& path)
{
    struct stat st {};
    return ::stat (path.c_str(), &st) == 0;
}

// A click at a point given in design pixels of an editor whose top-left corner and scale are known.
struct EditorOnScreen
{
    int x = 0, y = 0;
    double scale = 1.0;

    void click (double designX, double designY) const
    {
        const int sx = x + (int) std::lround (designX * scale), sy = y + (int) std::lround (designY * scale);
        run ("xdotool mousemove " + std::to_string (sx) + " " + std::to_string (sy) + " click 1");
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }
};

struct TempHome
{
    TempHome()
    {
        char pattern[] = "/tmp/browsercrossXXXXXX";
        dir = ::mkdtemp (pattern);
        if (auto* h = std::getenv ("HOME"))
            oldHome = h;
        ::setenv ("HOME", dir.c_str(), 1);
    }
    ~TempHome()
    {
        ::setenv ("HOME", oldHome.c_str(), 1);
        run ("rm -rf '" + dir + "'");
    }
    std::string dir, oldHome;
};
} // namespace

TEST (BrowserAcrossDeliverables, SavedInTheStandaloneListedByTheClapPlugin)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    TempHome home;
    const std::string presetFile = home.dir + "/.config/Kestrow Audio/Marlock Amplifier/Presets/MY TONES/Cross Check.marlock";

    // The standalone program, started here and ended by its own id.
    pid_t standalone = 0;
    {
        char* argv[] = { const_cast<char*> (MARLOCK_STANDALONE_PATH), nullptr };
        ASSERT_EQ (::posix_spawn (&standalone, MARLOCK_STANDALONE_PATH, nullptr, nullptr, argv, environ), 0);
    }
    std::string window;
    waitFor (20000, [&] {
        window = run ("xdotool search --onlyvisible --name '^Marlock Amplifier$' 2>/dev/null | head -n1");
        return ! window.empty();
    });
    ASSERT_FALSE (window.empty()) << "the standalone window did not appear";
    window.erase (window.find_last_not_of ("\n") + 1);
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));

    // The editor fills the window's content below the title and notice bars, inside a 4-pixel frame.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    const auto geometry = run ("xdotool getwindowgeometry --shell " + window);
    std::sscanf (geometry.substr (geometry.find ("X=")).c_str(), "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &wx, &wy, &ww, &wh);
    ASSERT_GT (ww, 8);
    EditorOnScreen standaloneEditor;
    standaloneEditor.scale = (ww - 8) / 1152.0;
    standaloneEditor.x = wx + 4;
    standaloneEditor.y = wy + wh - 4 - (int) std::lround (768 * standaloneEditor.scale);
    run ("xdotool windowfocus " + window);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    // The PRESETS tab, the Save key, a name, Return: saved into MY TONES, made on the way.
    standaloneEditor.click (1137, 171);
    standaloneEditor.click (967, 655);
    run ("xdotool type --delay 30 'Cross Check'");
    run ("xdotool key Return");
    const bool saved = waitFor (10000, [&] { return exists (presetFile); });
    ::kill (standalone, SIGTERM);
    ::waitpid (standalone, nullptr, 0);
    ASSERT_TRUE (saved) << "the standalone browser did not save " << presetFile;

    // The CLAP plug-in's editor in a host window of ours; its browser lists MY TONES and the preset.
    testing_support::XHostWindow host (1200, 800);
    ASSERT_TRUE (host.ok());

    {
        testhost::Library lib (testhost::marlockClapPath());
        ASSERT_TRUE (lib.ok()) << lib.error();
        testhost::Host clapHost;
        testhost::Instance inst (lib, clapHost);
        ASSERT_TRUE (inst.ok());
        ASSERT_TRUE (inst.gui->create (inst.plugin, "x11", false));
        clap_window cw {};
        cw.api = "x11";
        cw.x11 = host.window;
        ASSERT_TRUE (inst.gui->set_parent (inst.plugin, &cw));
        ASSERT_TRUE (inst.gui->show (inst.plugin));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (inst.gui->get_size (inst.plugin, &w, &h));
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));

        EditorOnScreen plugin;
        plugin.scale = w / 1152.0;
        Window child = 0;
        XTranslateCoordinates (host.display, host.window, DefaultRootWindow (host.display), 0, 0, &plugin.x, &plugin.y, &child);

        // Tab; the narrow list: six factory folders, the spacer, MY TONES; then its one preset.
        plugin.click (1137, 171);
        plugin.click (1021, 100 + 7 * 22 + 9);
        plugin.click (1021, 100 + 8 * 22 + 9);

        std::string state;
        const bool loaded = waitFor (10000, [&] {
            std::vector<uint8_t> bytes;
            if (! inst.save (bytes))
                return false;
            state.assign (bytes.begin(), bytes.end());
            return state.find ("presetName=\"Cross Check\"") != std::string::npos;
        });
        EXPECT_TRUE (loaded) << "the plug-in did not load the preset saved by the standalone program";
        EXPECT_NE (state.find ("presetFolder=\"MY TONES\""), std::string::npos);
        inst.gui->destroy (inst.plugin);
    }
}
