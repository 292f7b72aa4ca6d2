/*
 * Builds the browser's PresetFolder lists from the processor's factory and user libraries, and
 * loads a chosen preset through the processor. User folders keep each preset's file, so loadUser
 * opens the file at that index instead of looking the name up. The userFolders overload without
 * arguments starts from a fresh listing.
 */
#include "PresetSource.h"
#include "processor/PluginProcessor.h"
#include "rkamp/names/Names.h"

namespace mk
{
std::vector<PresetFolder> PresetSource::factoryFolders()
{
    std::vector<PresetFolder> folders;
    for (const auto& name : MarlockProcessor::listFactoryFolders())
        folders.push_back ({ name, false, false, MarlockProcessor::listFactoryPresets (name), {}, name });
    return folders;
}

std::vector<PresetFolder> PresetSource::userFolders()
{
    MarlockProcessor::UserLibraryListing fresh;
    return userFolders (fresh);
}

std::vector<PresetFolder> PresetSource::userFolders (MarlockProcessor::UserLibraryListing& kept)
{
    std::vector<PresetFolder> folders;
    for (auto& listed : MarlockProcessor::userLibrary (kept))
    {
        const bool loose = listed.name.isEmpty();
        const auto shown = loose ? juce::String ("LOOSE") : rkamp::keptFileName (listed.name);
        PresetFolder folder { shown, true, loose, {}, std::move (listed.files), loose ? shown : listed.name };
        // presets is built in the order of files, so index i names files[i], which listedFile
        // relies on.
        for (const auto& f : folder.files)
            folder.presets.add (rkamp::keptFileName (f.getFileNameWithoutExtension()));
        // The unnamed root folder becomes LOOSE and is dropped when it holds no presets; named
        // folders stay even when empty.
        if (! loose || ! folder.presets.isEmpty())
            folders.push_back (std::move (folder));
    }
    return folders;
}

bool PresetSource::loadFactory (MarlockProcessor& processor, const juce::String& folder, const juce::String& name)
{
    return processor.loadFactoryPreset (folder, name);
}

juce::File PresetSource::listedFile (const PresetFolder& folder, int preset)
{
    // Factory folders keep no files and give an empty file, which makes loadUser return false
    // without calling the processor; preset must be a valid index into files.
    return folder.user ? folder.files[preset] : juce::File();
}

bool PresetSource::loadUser (MarlockProcessor& processor, const PresetFolder& folder, int preset)
{
    const auto file = listedFile (folder, preset);
    return file != juce::File() && processor.loadUserPreset (file);
}
} // namespace mk
