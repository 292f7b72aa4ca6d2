// The kit's tests' dealings with Xlib itself, kept apart from the framework's other headers,
// whose names clash with Xlib's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace kit_test
{
namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrors() { XSetErrorHandler (ignoreXError); }

bool roundTripReadsEventsAhead()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync (display, False);
    return XEventsQueued (display, QueuedAlready) > 0;
}
} // namespace kit_test
