// The factory library: the compiled-in preset files, parsed once per process.
#include "processor/PluginProcessor.h"
#include "MarlockPresetData.h"
#include <algorithm>

namespace
{
    // One compiled-in .presets resource; file sets the order in which the files are parsed.
    struct Res
    {
        juce::String file;
        const char* data = nullptr;
        int size = 0;
    };

    // Flattens every file into presets, in file order and then document order. A file that fails
    // to parse, has another root tag or has no folder is skipped whole; a preset without a name is
    // skipped alone.
    std::vector<MarlockProcessor::FactoryPreset> buildLibrary()
    {
        std::vector<Res> files;
        for (int i = 0; i < MarlockPresetData::namedResourceListSize; ++i)
        {
            const auto* resName = MarlockPresetData::namedResourceList[i];
            int size = 0;
            const auto* data = MarlockPresetData::getNamedResource (resName, size);
            const auto* original = MarlockPresetData::getNamedResourceOriginalFilename (resName);
            if (data != nullptr && original != nullptr
                && juce::String (original).endsWithIgnoreCase (".presets"))
                files.push_back ({ juce::String (original), data, size });
        }
        // Sorting by original name fixes the order whatever the resource table's order. compare is
        // case-sensitive, so 'B.presets' comes before 'a.presets'.
        std::sort (files.begin(), files.end(),
                   [] (const Res& a, const Res& b) { return a.file.compare (b.file) < 0; });

        std::vector<MarlockProcessor::FactoryPreset> library;
        for (const auto& f : files)
        {
            const auto text = juce::String::fromUTF8 (f.data, f.size);
            const auto root = juce::parseXML (text);
            if (root == nullptr || ! root->hasTagName ("MARLOCKFACTORY"))
                continue;
            const auto folder = root->getStringAttribute ("folder").trim();
            if (folder.isEmpty())
                continue;

            // Files sharing a folder attribute both add to that folder, and duplicate names are
            // kept; findFactoryPreset returns the first.
            for (auto* preset : root->getChildWithTagNameIterator ("PRESET"))
            {
                const auto name = preset->getStringAttribute ("name").trim();
                if (name.isEmpty())
                    continue;
                auto state = std::make_unique<juce::XmlElement> ("STATE");
                state->setAttribute ("micChoices", 3);
                state->setAttribute ("presetVersion", 1);
                for (auto* param : preset->getChildWithTagNameIterator ("PARAM"))
                    state->addChildElement (new juce::XmlElement (*param));
                library.push_back ({ folder, name, std::move (state) });
            }
        }
        return library;
    }
}

const std::vector<MarlockProcessor::FactoryPreset>& MarlockProcessor::factoryLibrary()
{
    // Built on the first call only; the vector lives for the process, so pointers from
    // findFactoryPreset stay valid.
    static const std::vector<FactoryPreset> library = buildLibrary();
    return library;
}

juce::StringArray MarlockProcessor::listFactoryFolders()
{
    juce::StringArray folders;
    // Folders keep first-seen order; contains is case-sensitive here, so folders that differ only
    // in case are both listed.
    for (const auto& p : factoryLibrary())
        if (! folders.contains (p.folder))
            folders.add (p.folder);
    return folders;
}

juce::StringArray MarlockProcessor::listFactoryPresets (const juce::String& folder)
{
    const auto wanted = folder.trim();
    juce::StringArray names;
    for (const auto& p : factoryLibrary())
        if (p.folder.equalsIgnoreCase (wanted))
            names.add (p.name);
    return names;
}

// Both names are trimmed and compared ignoring case; the first match in library order wins, or
// null if none matches.
const MarlockProcessor::FactoryPreset* MarlockProcessor::findFactoryPreset (const juce::String& folder,
                                                                             const juce::String& name)
{
    const auto f = folder.trim(), n = name.trim();
    for (const auto& p : factoryLibrary())
        if (p.folder.equalsIgnoreCase (f) && p.name.equalsIgnoreCase (n))
            return &p;
    return nullptr;
}

bool MarlockProcessor::isFactoryFolder (const juce::String& name)
{
    const auto n = name.trim();
    if (n.isEmpty())
        return false;
    for (const auto& p : factoryLibrary())
        if (p.folder.equalsIgnoreCase (n))
            return true;
    return false;
}

bool MarlockProcessor::loadFactoryPreset (const juce::String& folder, const juce::String& name)
{
    const auto* preset = findFactoryPreset (folder, name);
    // The identity is set only after the values are applied, so a failed apply leaves it
    // unchanged.
    if (preset == nullptr || preset->state == nullptr || ! applyPresetXml (*preset->state))
        return false;
    {
        const juce::ScopedLock sl (presetLock);
        presetName = preset->name;
        presetFolder = preset->folder;
        // With presetFactory true, the user store never treats this as a loaded user file.
        presetFactory = true;
        presetFile = juce::File();
    }
    sendChangeMessage();
    userChangedState();
    return true;
}
