/*
 * Keeps a window's minimum, maximum and base size in WM_NORMAL_HINTS over a display connection of
 * its own. write stores the wanted sizes, selects property changes on the window and puts them.
 * handleEvents drains the connection and puts the sizes again when the hints changed and no longer
 * match. If the display fails to open, every method returns early and fd gives -1.
 */
#include "Lv2UiHints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lv2ui
{
struct WindowHints::Connection
{
    Display* display = XOpenDisplay (nullptr);
    Window window = 0;
    SizeHints wanted;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void put()
    {
        XSizeHints hints {};
        long supplied = 0;
        // Read first, so flags and fields other than the three sizes survive the rewrite.
        XGetWMNormalHints (display, window, &hints, &supplied); // keeps what others set there
        hints.flags |= PMinSize | PMaxSize | PBaseSize;
        hints.min_width = wanted.minWidth;
        hints.min_height = wanted.minHeight;
        hints.max_width = wanted.maxWidth;
        hints.max_height = wanted.maxHeight;
        hints.base_width = wanted.baseWidth;
        hints.base_height = wanted.baseHeight;
        XSetWMNormalHints (display, window, &hints);
        // Sends the request now, since nothing else on this connection flushes it.
        XFlush (display);
    }

    bool current()
    {
        XSizeHints hints {};
        long supplied = 0;
        if (XGetWMNormalHints (display, window, &hints, &supplied) == 0)
            return false;
        const long ours = PMinSize | PMaxSize | PBaseSize;
        return (hints.flags & ours) == ours && hints.min_width == wanted.minWidth && hints.min_height == wanted.minHeight
               && hints.max_width == wanted.maxWidth && hints.max_height == wanted.maxHeight
               && hints.base_width == wanted.baseWidth && hints.base_height == wanted.baseHeight;
    }
};

WindowHints::WindowHints() : connection (std::make_unique<Connection>()) {}
WindowHints::~WindowHints() = default;

int WindowHints::fd() const { return connection->display != nullptr ? ConnectionNumber (connection->display) : -1; }

void WindowHints::write (unsigned long window, const SizeHints& hints)
{
    auto& c = *connection;
    if (c.display == nullptr || window == 0)
        return;
    // Only a new window is selected again; the old window's selection is not undone.
    if (c.window != window)
    {
        c.window = window;
        XSelectInput (c.display, window, PropertyChangeMask); // this connection's own event mask
    }
    c.wanted = hints;
    c.put();
}

void WindowHints::handleEvents()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return;
    bool replaced = false;
    while (XPending (c.display) > 0)
    {
        XEvent event;
        XNextEvent (c.display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == c.window && event.xproperty.atom == XA_WM_NORMAL_HINTS)
            replaced = true;
    }
    // Our own put also raises PropertyNotify; comparing first means equal hints are not written
    // again, so the two never loop.
    if (replaced && c.window != 0 && ! c.current())
        c.put();
}
} // namespace lv2ui
