#include "PresetSource.h"
#include "PluginProcessor.h"

namespace mk
{
namespace
{
    juce::StringArray presetNames (const juce::String& folder)
    {
        juce::StringArray names;
        for (const auto& f : MarlockProcessor::userPresetFiles (folder))
            names.add (f.getFileNameWithoutExtension());
        return names;
    }
}

std::vector<PresetFolder> PresetSource::factoryFolders()
{
    std::vector<PresetFolder> folders;
    for (const auto& name : MarlockProcessor::listFactoryFolders())
        folders.push_back ({ name, false, false, MarlockProcessor::listFactoryPresets (name) });
    return folders;
}

std::vector<PresetFolder> PresetSource::userFolders()
{
    std::vector<PresetFolder> folders;
    for (const auto& name : MarlockProcessor::userFolders())
        folders.push_back ({ name, true, false, presetNames (name) });

    PresetFolder loose { "LOOSE", true, true, presetNames ({}) };
    if (! loose.presets.isEmpty())
        folders.push_back (std::move (loose));
    return folders;
}

bool PresetSource::loadFactory (MarlockProcessor& processor, const juce::String& folder, const juce::String& name)
{
    return processor.loadFactoryPreset (folder, name);
}

bool PresetSource::loadUser (MarlockProcessor& processor, const PresetFolder& folder, const juce::String& name)
{
    return processor.loadUserPreset (MarlockProcessor::userPresetFile (name, folder.loose ? juce::String() : folder.name));
}
} // namespace mk
