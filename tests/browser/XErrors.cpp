/*
 * Installs an Xlib error handler that ignores every X error.
 */
#include <X11/Xlib.h>

namespace browsertest
{
namespace
{
int ignore (Display*, XErrorEvent*)
{
    return 0;
}
}

void ignoreXErrors()
{
    XSetErrorHandler (ignore);
}
} // namespace browsertest
