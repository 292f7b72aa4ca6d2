#pragma once
#include <juce_core/juce_core.h>

namespace rk
{
// The folders, or the other entries, directly inside a folder (through links; hidden ones too,
// "." and ".." never), in the order the file system lists them, each named with the bytes of
// its name as they are, whether or not they are UTF-8. With `links`, every entry that is a
// symbolic link, of either kind or pointing at nothing, is added to it too.
juce::Array<juce::File> folderEntries (const juce::File& folder, bool folders, juce::Array<juce::File>* links = nullptr);
} // namespace rk
