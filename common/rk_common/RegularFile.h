#pragma once
#include <JuceHeader.h>
#include <sys/stat.h>

namespace rk
{
// Opens a file for reading when its path names a regular file (through links), without
// blocking; returns the descriptor, or -1. Nothing else is opened, so a device, a pipe or a
// dangling link is never touched, and the open file is checked again, since the path may name
// something else by then. `info`, when given, receives the open file's status.
int openRegularFile (const juce::File& file, struct stat* info = nullptr);
} // namespace rk
