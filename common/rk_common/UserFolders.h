#pragma once
#include <juce_core/juce_core.h>

namespace rk
{
// The user's documents folder and per-user application data folder, found as the framework
// finds them on Linux: the first line of "~/.config/user-dirs.dirs" that begins with
// "XDG_DOCUMENTS_DIR" (or "XDG_CONFIG_HOME") and names an existing folder, "$HOME" standing
// for the home folder, else "~/Documents" (or "~/.config"). Unlike the framework, which reads
// that file at every call with a blocking open and no limit, the file is read once for each
// home folder, and only when it is a regular file of at most `maxUserDirsBytes`: a pipe or a
// device there gives the fallbacks at once.
juce::File userDocumentsFolder();
juce::File userApplicationDataFolder();

constexpr size_t maxUserDirsBytes = 64 * 1024;
} // namespace rk
