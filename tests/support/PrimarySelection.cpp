/*
 * Reads PRIMARY over a private Xlib connection: it asks the owner to convert the selection to
 * UTF8_STRING into a property on an unmapped 1×1 window, waits up to five seconds for
 * SelectionNotify, then reads and deletes that property. Once the display opens, the window and
 * connection are released before returning.
 */
#include "PrimarySelection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <poll.h>

std::optional<std::string> testing_support::primarySelectionText()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;
    std::optional<std::string> text;
    const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom (display, "UTF8_STRING", False), into = XInternAtom (display, "MARLOCK_TEST_PRIMARY", False);
    if (XGetSelectionOwner (display, XA_PRIMARY) != None)
    {
        XConvertSelection (display, XA_PRIMARY, utf8, into, window, CurrentTime);
        XFlush (display);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        XEvent event;
        bool answered = false;
        // XCheckTypedWindowEvent does not block, so poll waits up to 20 ms for input on the
        // connection between checks.
        while (! (answered = XCheckTypedWindowEvent (display, window, SelectionNotify, &event))
               && std::chrono::steady_clock::now() < giveUp)
        {
            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            ::poll (&connection, 1, 20);
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A refused conversion reports property None; True deletes the property once read, which
        // is limited to 65536 32-bit units.
        if (answered && event.xselection.property != None
            && XGetWindowProperty (display, window, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
            text = std::string (reinterpret_cast<const char*> (data), count);
        if (data != nullptr)
            XFree (data);
    }
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    return text;
}
