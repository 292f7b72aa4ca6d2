#pragma once
#include "processor/PluginProcessor.h"

#include <vector>

namespace mk
{
// One folder as the preset browser lists it.
struct PresetFolder
{
    juce::String name;          // factory folder, user folder as shown, or "LOOSE"
    bool user = false;          // a user folder (LOOSE too)
    bool loose = false;         // the presets lying directly in the user preset root
    juce::StringArray presets;  // in the library's order, as shown
    juce::Array<juce::File> files;  // user folders: the file of each preset, by index
    // A user folder's name on disk, byte for byte, which tells it from folders whose names are
    // shown alike; the name otherwise.
    juce::String diskName;
};

// The processor's preset library as folders, and loading from them.
struct PresetSource
{
    static std::vector<PresetFolder> factoryFolders();
    // The user folders, then LOOSE when the root holds any preset.
    static std::vector<PresetFolder> userFolders();
    // The same, reading from disk only what changed since `kept` was last brought up to date.
    static std::vector<PresetFolder> userFolders (MarlockProcessor::UserLibraryListing& kept);
    static bool loadFactory (MarlockProcessor& processor, const juce::String& folder, const juce::String& name);
    // Loads the listed file of the folder's preset of that index: names the store would not
    // make lead to other files, and several such files may be listed under one name.
    static bool loadUser (MarlockProcessor& processor, const PresetFolder& folder, int preset);
    // The listed file of a user folder's preset of that index; an empty file when there is none.
    static juce::File listedFile (const PresetFolder& folder, int preset);
};
} // namespace mk
