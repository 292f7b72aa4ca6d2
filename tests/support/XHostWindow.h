#pragma once
// A host's own top-level X window for embedding a plug-in editor. Include after gtest: Xlib's
// macros clash with gtest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

namespace testing_support
{
class XHostWindow
{
public:
    XHostWindow (int width, int height)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        // Like any toolkit-based host, keep X protocol errors from ending the process (on a
        // bare server with no window manager, atoms such as WM_PROTOCOLS do not exist yet).
        XSetErrorHandler (countXError);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }
    ~XHostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
    bool ok() const { return display != nullptr; }

    // The size of the screen the window is on.
    bool screenSize (int* w, int* h) const
    {
        if (display == nullptr)
            return false;
        *w = DisplayWidth (display, DefaultScreen (display));
        *h = DisplayHeight (display, DefaultScreen (display));
        return true;
    }

    // The window's children, and the size of the first when asked.
    unsigned children (int* w = nullptr, int* h = nullptr)
    {
        XSync (display, False);
        Window root = 0, parent = 0, *list = nullptr;
        unsigned n = 0;
        if (XQueryTree (display, window, &root, &parent, &list, &n) == 0)
            return 0;
        if (n > 0 && w != nullptr && h != nullptr)
        {
            XWindowAttributes a {};
            XGetWindowAttributes (display, list[0], &a);
            *w = a.width;
            *h = a.height;
        }
        if (list != nullptr)
            XFree (list);
        return n;
    }

    // The window's pixels in (0, 0, w, h) as 0xRRGGBB, row by row; empty when they cannot be read.
    std::vector<unsigned> grab (int w, int h)
    {
        XSync (display, False);
        XImage* image = XGetImage (display, window, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        std::vector<unsigned> pixels ((size_t) w * (size_t) h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[(size_t) y * (size_t) w + (size_t) x] = (unsigned) XGetPixel (image, x, y) & 0xffffffu;
        XDestroyImage (image);
        return pixels;
    }

    static inline int xErrors = 0;
    Display* display = nullptr;
    Window window = 0;

private:
    static int countXError (Display*, XErrorEvent*)
    {
        ++xErrors;
        return 0;
    }
};
} // namespace testing_support
