#include "PresetSource.h"
#include "PluginProcessor.h"

namespace mk
{
namespace
{
    PresetFolder userFolder (const juce::String& name, bool loose)
    {
        PresetFolder folder { loose ? juce::String ("LOOSE") : name, true, loose, {}, {} };
        folder.files = MarlockProcessor::userPresetFiles (loose ? juce::String() : name);
        for (const auto& f : folder.files)
            folder.presets.add (f.getFileNameWithoutExtension());
        return folder;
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
        folders.push_back (userFolder (name, false));

    auto loose = userFolder ({}, true);
    if (! loose.presets.isEmpty())
        folders.push_back (std::move (loose));
    return folders;
}

bool PresetSource::loadFactory (MarlockProcessor& processor, const juce::String& folder, const juce::String& name)
{
    return processor.loadFactoryPreset (folder, name);
}

juce::File PresetSource::listedFile (const PresetFolder& folder, const juce::String& name)
{
    const int i = folder.presets.indexOf (name);
    return folder.user && i >= 0 ? folder.files[i] : juce::File();
}

bool PresetSource::loadUser (MarlockProcessor& processor, const PresetFolder& folder, const juce::String& name)
{
    const auto file = listedFile (folder, name);
    return file != juce::File() && processor.loadUserPreset (file);
}
} // namespace mk
