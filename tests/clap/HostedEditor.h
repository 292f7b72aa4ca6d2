#pragma once
// The plug-in's editor shown in a host window of the test's own, as a host embeds it. Include
// after gtest where both are used: Xlib's macros clash with gtest's names.
#include "ClapTestHost.h"
#include "XHostWindow.h"

#include <chrono>
#include <thread>

namespace testhost
{
// Creates, embeds and shows the editor, and waits up to 20 s for its window to appear: running
// the host's loop meanwhile where the host runs the editor's events (`hostLoop`). Nothing where
// it did not appear; `failed` says what went wrong.
class HostedEditor
{
public:
    HostedEditor (Host& host, Instance& inst, bool hostLoop, int width, int height) : win (width, height)
    {
        if (! win.ok())
        {
            failed = "no X display";
            return;
        }
        clap_window cw {};
        cw.api = "x11";
        cw.x11 = win.window;
        if (! inst.gui->create (inst.plugin, "x11", false) || ! inst.gui->set_parent (inst.plugin, &cw)
            || ! inst.gui->show (inst.plugin))
        {
            failed = "no editor";
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (win.children() == 0 && std::chrono::steady_clock::now() < end)
            if (hostLoop)
                host.pump (inst.plugin, 5);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (win.children() == 0)
            failed = "the editor never showed";
    }

    testing_support::XHostWindow win;
    const char* failed = nullptr;
};
} // namespace testhost
