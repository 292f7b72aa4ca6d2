// keep_keysyms NAME...: puts each keysym named (as xdotool and xmodmap name them: "eacute",
// "dead_tilde", "U4E2D") on a key of the test's X server that has none, unless a key has it
// already, so that xdotool types it with that key instead of lending one a key for a single press.
#include "XClient.h"

#include <X11/Xlib.h>

#include <cstdio>

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const KeySym symbol = XStringToKeysym (argv[i]);
        if (symbol == NoSymbol || ! testing_support::keepKeysymOnAKey (symbol))
        {
            std::fprintf (stderr, "keep_keysyms: no key for %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
