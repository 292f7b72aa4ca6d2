#pragma once
// The test's X server given a German keyboard with a Compose key (right Control), as a German
// desktop has it, and the keys a user types a name with on it.
#include "TestPaths.h"

namespace keys_test
{
inline bool run (const juce::StringArray& command)
{
    juce::ChildProcess child;
    return child.start (command, 0) && child.waitForProcessToFinish (60000) && child.getExitCode() == 0;
}

// The German layout: ü and ß on keys of their own, the euro sign on AltGr+E, acute and circumflex
// as dead keys. A French é, a Cyrillic ж, a Chinese 中 and a dead tilde get keys of their own.
inline bool germanKeyboardWithCompose()
{
    return run ({ "setxkbmap", "-layout", "de", "-option", "compose:rctrl" })
           && run ({ testpaths::text (MARLOCK_KEEP_KEYSYMS), "eacute", "Cyrillic_zhe", "U4E2D", "dead_tilde" });
}

// "Café Grüße € ж 中 Canción ê ã æ x": the letters on their keys, ó ê ã with dead keys, æ with
// the Compose key, and an acute before q, which the Compose table has no letter for: the
// sequence ends with the q, which types nothing.
inline juce::StringArray typedKeys()
{
    return { "C", "a", "f", "eacute", "space", "G", "r", "udiaeresis", "ssharp", "e", "space", "EuroSign", "space",
             "Cyrillic_zhe", "space", "U4E2D", "space", "C", "a", "n", "c", "i", "dead_acute", "o", "n", "space",
             "dead_circumflex", "e", "space", "dead_tilde", "a", "space", "Multi_key", "a", "e", "space",
             "dead_acute", "q", "x" };
}
} // namespace keys_test
