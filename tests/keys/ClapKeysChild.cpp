// A host that types a preset's name into marlock.clap's browser with real X key events, as a
// user at its keyboard would (see PluginNameFieldTest.cpp), and says what became of it.
//
//   clap_keys_child KEYSYM...
//
// Like a GTK host it takes its locale from the environment (setlocale (LC_ALL, "")) and runs the
// editor's events on its own main thread (timer and fd support). With MARLOCK_KEYS_THREAD_LOCALE
// set, that thread holds a locale of its own, as a host's thread may: C in every category but
// the character type, which the variable names. With MARLOCK_KEYS_WITHOUT_XKBCOMMON set, the
// process loads no libxkbcommon, as on a machine that lacks it.
//
// It opens the browser, starts the Save step, presses the keys (xdotool names) and Return, and
// prints on its standard output:
//   saved <the file name saved, or nothing after 20 s>
//   locale set <times setlocale was asked to set a locale while the keys were typed>
//   process locale kept <1 where the process's locale was the same after the keys>
//   thread locale kept <1 where the thread's locale was the same after the keys>

#include "HostedEditor.h"
#include "LibraryCalls.h"
#include "Xdotool.h"

#include <dirent.h>
#include <locale.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testhost;

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "clap_keys_child: %s\n", what);
    std::_Exit (100);
}

std::string presetFileIn (const std::string& folder)
{
    std::string found;
    if (DIR* dir = opendir (folder.c_str()))
    {
        while (auto* e = readdir (dir))
        {
            const std::string name = e->d_name;
            if (name.size() > 8 && name.compare (name.size() - 8, 8, ".marlock") == 0)
                found = name;
        }
        closedir (dir);
    }
    return found;
}
} // namespace

int main (int argc, char** argv)
{
    std::setlocale (LC_ALL, "");
    locale_t own = nullptr;
    if (const char* type = std::getenv ("MARLOCK_KEYS_THREAD_LOCALE"))
    {
        own = newlocale (LC_CTYPE_MASK, type, (locale_t) nullptr);
        if (own == nullptr)
            fail ("no such locale for the thread");
        uselocale (own);
    }

    const char* home = std::getenv ("HOME");
    if (home == nullptr)
        fail ("no HOME");
    const std::string folder = std::string (home) + "/.config/Kestrow Audio/Marlock Amplifier/Presets/MY TONES";

    Library lib (marlockClapPath());
    if (! lib.ok())
        fail (lib.error().c_str());
    Host host (true);
    Instance inst (lib, host);
    if (! inst.ok())
        fail ("no instance");

    const auto pump = [&] { host.pump (inst.plugin, 5); };
    HostedEditor editor (host, inst, true, 1200, 800);
    if (editor.failed != nullptr)
        fail (editor.failed);
    auto& win = editor.win;
    host.pump (inst.plugin, 1000);

    uint32_t w = 0, h = 0;
    if (! inst.gui->get_size (inst.plugin, &w, &h) || w == 0)
        fail ("no editor size");
    const double scale = w / 1152.0;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (win.display, win.window, DefaultRootWindow (win.display), 0, 0, &x, &y, &child);
    const auto click = [&] (double designX, double designY) {
        const auto sx = std::to_string (x + (int) std::lround (designX * scale));
        const auto sy = std::to_string (y + (int) std::lround (designY * scale));
        if (! testing_support::xdotool ({ "mousemove", sx, sy, "click", "1" }, pump))
            fail ("xdotool could not click");
        host.pump (inst.plugin, 300);
    };

    // The PRESETS tab, then the Save key: the name field takes the keys.
    click (1137, 171);
    click (967, 655);

    const std::string processLocale = std::setlocale (LC_ALL, nullptr);
    const locale_t threadLocale = uselocale ((locale_t) nullptr);
    keys_test::localeSets = 0;
    std::vector<std::string> keys { "key", "--delay", "40" };
    keys.insert (keys.end(), argv + 1, argv + argc);
    keys.push_back ("Return");
    if (! testing_support::xdotool (keys, pump))
        fail ("xdotool could not type");

    std::string saved;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while ((saved = presetFileIn (folder)).empty() && std::chrono::steady_clock::now() < end)
        pump();
    const int sets = keys_test::localeSets;

    std::printf ("saved %s\n", saved.c_str());
    std::printf ("locale set %d\n", sets);
    std::printf ("process locale kept %d\n", processLocale == std::setlocale (LC_ALL, nullptr) ? 1 : 0);
    std::printf ("thread locale kept %d\n", threadLocale == uselocale ((locale_t) nullptr) ? 1 : 0);
    std::fflush (stdout);

    inst.gui->destroy (inst.plugin);
    if (own != nullptr)
    {
        uselocale (LC_GLOBAL_LOCALE);
        freelocale (own);
    }
    return 0;
}
