#pragma once
// The test's X server, reached through a connection of its own: the text of the PRIMARY
// selection, and keys for xdotool to type with. (Xlib stays out of the tests' units, whose names
// its macros clash with.)
#include <optional>
#include <string>

namespace testing_support
{
// The text the PRIMARY selection holds, as UTF-8 (a GTK entry holds it while text in it is
// selected, as its inline completion is); none while no window holds it or its holder does not
// answer within a few seconds.
std::optional<std::string> primarySelectionText();

// Puts the character (a Unicode code point) on a key of the keyboard that has none, unless a key
// has it already; true once a key has it. xdotool types a character that no key has by lending
// it a key for that one press and taking it back at once: a client that reads the press only
// after that (on a busy machine) reads another character or none. With a key of its own, the
// character is typed as any other.
bool keepCharacterOnAKey (char32_t character);

// The same for a keysym (a dead key, the euro sign, a Cyrillic letter as a Russian layout gives
// them): puts it on a key of its own unless a key has it already at some level; true once one has.
bool keepKeysymOnAKey (unsigned long keysym);
} // namespace testing_support
