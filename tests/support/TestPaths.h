#pragma once
// Paths as the build and the environment hand them to a test: bytes, UTF-8 on this system (a
// folder named "dossier é x" holds C3 A9). juce::String (const char*) and juce::File (const
// char*) take each byte as a character of its own, so a path held as a char* goes through
// these: the build folder's paths compiled in as literals.

#include <juce_core/juce_core.h>

namespace testpaths
{
inline juce::String text (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); }
inline juce::File file (const char* path) { return juce::File (text (path)); }

// The build folder the tests run in (MARLOCK_BUILD_DIR), else the working folder. The
// framework reads the environment's variables as UTF-8.
inline juce::File buildFolder()
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("MARLOCK_BUILD_DIR", {});
    return dir.isNotEmpty() ? juce::File (dir) : juce::File::getCurrentWorkingDirectory();
}

#ifdef MARLOCK_SOURCE_DIR
// A file of the source tree, by its path from the tree's root.
inline juce::File sourceFile (const char* relative) { return file (MARLOCK_SOURCE_DIR).getChildFile (text (relative)); }
#endif
} // namespace testpaths
