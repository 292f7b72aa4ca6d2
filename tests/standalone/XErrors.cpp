// Like any toolkit, keep X protocol errors from ending the test program: on a bare
// server with no window manager some atoms that windows ask for do not exist.
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
const auto previousHandler = XSetErrorHandler (ignoreXError);
} // namespace
