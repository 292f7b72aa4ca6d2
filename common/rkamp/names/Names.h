#pragma once
// Names taken from outside: of files, folders, paths and devices.

#include "rkamp/names/SameName.h"

#include <juce_core/juce_core.h>

namespace rkamp
{
// Names that stand for a file's name (a preset's, its folder's, an impulse response's) are
// at most this many bytes of UTF-8, as file names are.
constexpr int maxNameBytes = 255;

// The name cut to at most maxNameBytes bytes of UTF-8, before a whole character.
juce::String clippedName (const juce::String& name);

// The name as valid UTF-8: each byte of it that starts no well-formed sequence (a stray
// continuation byte, a Latin-1 letter, an overlong form, a surrogate, a code point above
// U+10FFFF, a sequence cut short) as U+FFFD, as the framework reads such a byte. A file's,
// folder's or path's name keeps its bytes as they are, so that it opens; every name taken from
// outside (a file's, a folder's, a path, a device's) is kept so where it is shown or written
// into a document, for a document that holds bytes that are no characters is one that no
// reader takes.
juce::String validName (const juce::String& name);

// A file's or folder's name as the product keeps it (of an impulse response, a preset, a
// preset folder): valid, and clipped as a name read from a document is.
juce::String keptFileName (const juce::String& name);
} // namespace rkamp
