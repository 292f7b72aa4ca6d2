#pragma once
#include <juce_core/juce_core.h>
#include <sys/stat.h>

namespace rk
{
// Opens a file for reading when its path names a regular file (through links), without
// blocking; returns the descriptor, or -1. Nothing else is opened, so a device, a pipe or a
// dangling link is never touched, and the open file is checked again, since the path may name
// something else by then. `info`, when given, receives the open file's status.
int openRegularFile (const juce::File& file, struct stat* info = nullptr);

enum class FileRead
{
    read,
    tooLarge,
    unreadable // not a regular file, or it could not be read
};

// Reads a file whole, but refuses before reading anything that is not a regular file (a
// device or a pipe may never end, or block) or is larger than maxBytes, and reads no more
// than that even from a file that grows meanwhile.
FileRead readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);

// True when the path names something (through links) that is not a regular file.
bool isOtherThanRegularFile (const juce::File& file);

// Renames `from` to `to` without ever replacing anything at `to`: false, with errno EEXIST,
// when something is there, and false for any other failure, the entry staying where it was.
bool moveNoReplace (const juce::File& from, const juce::File& to);
} // namespace rk
