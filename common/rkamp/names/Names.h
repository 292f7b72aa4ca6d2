#pragma once
// Names taken from outside: of files, folders, paths and devices.

#include <juce_core/juce_core.h>

namespace rkamp
{
// Names that stand for a file's name (a preset's, its folder's, an impulse response's) are
// at most this many bytes of UTF-8, as file names are.
constexpr int maxNameBytes = 255;

// The name cut to at most maxNameBytes bytes of UTF-8, before a whole character.
juce::String clippedName (const juce::String& name);

// The name with each character that is no Unicode scalar value (a surrogate, a code point
// above U+10FFFF, as the framework decodes bytes of names that are not UTF-8), and each that
// it decodes from bytes it does not hold whole (see isReadWhole), as U+FFFD. Every name taken
// from outside (a file's, a folder's, a path, a device's) is kept so, for a document that
// holds such a character is one that no reader takes.
juce::String validName (const juce::String& name);

// True when the framework's strings hold these bytes (up to their zero) whole: each character
// it decodes from them takes all the bytes its first byte announces, and it writes the
// character again in as many bytes. Otherwise its ways of stepping through a string disagree
// (a stray continuation byte decodes to a character below U+0040, such as '/', a cut
// sequence is stepped over whole), its strings end at a zero it decodes (C0 80, or a stray
// byte after a five-byte form) when compared or cut, and some of its copies size a string
// by what they decode and overrun the memory they took. A path that is not held whole is
// neither listed nor opened.
bool isReadWhole (const char* utf8);

// A file's or folder's name as the product keeps it (of an impulse response, a preset, a
// preset folder): valid, and clipped as a name read from a document is.
juce::String keptFileName (const juce::String& name);
} // namespace rkamp
