#pragma once
#include <juce_core/juce_core.h>

namespace rk
{
// The folders, or the other entries, directly inside a folder (through links; hidden ones too,
// "." and ".." never), in the order the file system lists them, each named with the bytes of
// its name as they are, whether or not they are UTF-8.
juce::Array<juce::File> folderEntries (const juce::File& folder, bool folders);
} // namespace rk
