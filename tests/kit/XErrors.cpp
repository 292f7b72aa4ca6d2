// Kept apart from the framework's headers, whose names clash with Xlib's.
#include <X11/Xlib.h>

namespace kit_test
{
namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrors() { XSetErrorHandler (ignoreXError); }
} // namespace kit_test
