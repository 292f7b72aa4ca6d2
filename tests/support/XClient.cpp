/*
 * Each call opens its own Xlib connection and closes it before returning. primarySelectionText
 * asks the PRIMARY owner to convert its selection to UTF8_STRING into a property on a 1x1 window
 * that is never mapped, waits up to five seconds for the answer, then reads and deletes that
 * property. keepKeysymOnAKey binds a keysym to the highest keycode that has no symbols at all.
 */
#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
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
        // The check does not block: between checks poll sleeps up to 20 ms or until the server
        // sends something, and `answered` keeps the last check's result once the deadline ends the
        // loop.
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
        // A property of None means the owner refused the conversion. Passing True deletes the
        // property once it is read.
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

bool testing_support::keepCharacterOnAKey (char32_t character)
{
    // The keysym of a Latin-1 character is its code; of any other, the code with 0x01000000.
    return keepKeysymOnAKey (character < 0x100 ? (KeySym) character : (KeySym) (0x01000000 + character));
}

bool testing_support::keepKeysymOnAKey (unsigned long symbol)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    bool kept = XKeysymToKeycode (display, symbol) != 0;
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes (display, &first, &last);
    KeySym* map = kept ? nullptr : XGetKeyboardMapping (display, (KeyCode) first, last - first + 1, &perKey);
    // Only runs when no key has the symbol already; keycodes are scanned from the last down.
    for (int key = last; map != nullptr && ! kept && key >= first; --key)
    {
        const KeySym* row = map + (key - first) * perKey;
        if (std::all_of (row, row + perKey, [] (KeySym s) { return s == NoSymbol; }))
        {
            KeySym both[] = { symbol, symbol };
            // Two symbols for one keycode put the keysym on both the plain and the shifted level.
            XChangeKeyboardMapping (display, key, 2, both, 1);
            // The change must reach the server before the connection closes.
            XSync (display, False);
            kept = true;
        }
    }
    if (map != nullptr)
        XFree (map);
    XCloseDisplay (display);
    return kept;
}
