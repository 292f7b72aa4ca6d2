// Feeds arbitrary settings files to the standalone program's start: the settings file's
// reading, and what the plug-in holder takes from it (the processor state and the input mute,
// as its constructor takes them, and the device setup it hands the device manager).
#include "FuzzSupport.h"
#include "PluginHolder.h"
#include "SettingsFile.h"
#include "rkamp/names/Names.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
#define require(x) fuzz::requireAt ((x), "fuzz_settings", __LINE__)

const juce::File& settingsFile()
{
    static const juce::File f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("fuzz_settings_" + juce::String (::getpid()))
                                    .getChildFile ("Marlock Amplifier.settings");
    return f;
}

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Marlock Amplifier";
    o.filenameSuffix = ".settings";
    o.millisecondsBeforeSaving = -1; // saved only when asked
    return o;
}

// Seeds for a corpus folder named by MARLOCK_FUZZ_SEEDS: settings as the program writes them.
void writeSeeds (const juce::File& dir)
{
    dir.createDirectory();
    rk::standalone::PluginHolder source (nullptr);
    source.processor->getParameters()[0]->setValueNotifyingHost (0.3f);
    juce::MemoryBlock blob;
    source.processor->getStateInformation (blob);

    rk::standalone::SettingsFile settings (dir.getChildFile ("program.settings"), options());
    settings.setValue ("filterState", blob.toBase64Encoding());
    settings.setValue ("shouldMuteInput", true);
    settings.setValue ("windowX", 40);
    settings.setValue ("windowY", 60);
    settings.setValue ("lastStateFile", "/home/user/Documents/tone.state");
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "HDA Intel PCH, ALC3246 Analog; Direct hardware device");
    setup.setAttribute ("audioInputDeviceName", "HDA Intel PCH, ALC3246 Analog; Direct hardware device");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.setAttribute ("audioDeviceBufferSize", 256);
    setup.setAttribute ("audioDeviceInChans", "1");
    setup.setAttribute ("audioDeviceOutChans", "11");
    auto* midi = setup.createNewChildElement ("MIDIINPUT");
    midi->setAttribute ("name", "Keys");
    midi->setAttribute ("identifier", "keys-id");
    settings.setValue ("audioSetup", &setup);
    settings.save();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    settingsFile().getParentDirectory().createDirectory();
    if (const char* dir = std::getenv ("MARLOCK_FUZZ_SEEDS"))
        writeSeeds (juce::File (juce::String::fromUTF8 (dir)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! settingsFile().replaceWithData (data, size))
        return 0;
    rk::standalone::SettingsFile settings (settingsFile(), options());
    if (! settings.load())
    {
        require (settings.getAllProperties().size() == 0);
        return 0;
    }

    // The holder's start: the state restored or the defaults kept, every parameter usable.
    // One holder serves every input: a processor made and ended for each would start and stop
    // its loader thread each time, which is not what is read here.
    static auto* holder = new rk::standalone::PluginHolder (nullptr);
    holder->settings = &settings;
    holder->restoreSettings();
    holder->settings = nullptr;
    for (auto* param : holder->processor->getParameters())
        require (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f);

    // What the device manager is given holds only what a real device could, and is read as
    // the manager reads it.
    if (auto setup = rk::standalone::audioSetupToOpen (&settings))
    {
        require (setup->getChildByName ("MIDIINPUT") == nullptr);
        for (const char* name : { "audioDeviceInChans", "audioDeviceOutChans" })
        {
            require (setup->getStringAttribute (name).length() <= 256);
            juce::BigInteger mask;
            mask.parseString (setup->getStringAttribute (name, "11"), 2);
        }
        for (const char* name : { "deviceType", "audioDeviceName", "audioInputDeviceName", "audioOutputDeviceName" })
            require (setup->getStringAttribute (name).length() <= 1024);

        // A kept device name stands for one listed device at most, and for the first that
        // reads exactly so whenever one does.
        static const auto present = []
        {
            juce::StringArray names;
            for (const std::string bytes : { "Paced null", "Paced \xed\xa0\x80", "Paced \xef\xbf\xbd", "Paced \xf4\x90\x80\x80x",
                                             "Paced \xe0\x80", "\xef\xbf\xbd\xef\xbf", "" })
                names.add (juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size())));
            return names;
        }();
        for (const char* name : { "audioDeviceName", "audioInputDeviceName", "audioOutputDeviceName" })
        {
            const auto kept = setup->getStringAttribute (name);
            const auto found = rk::standalone::presentDeviceName (kept, present);
            require (found.isEmpty() || present.contains (found));
            for (const auto& p : present)
                if (rkamp::validName (p) == kept)
                {
                    require (found == p);
                    break;
                }
        }
    }

    // What was read is saved and reads back, every name with it. A value that reads as XML is
    // saved as an element, and so may come back in another spelling; once saved it stays.
    const auto read = settings.getAllProperties();
    require (settings.save());
    rk::standalone::SettingsFile again (settingsFile(), options());
    require (again.load());
    require (again.getAllProperties().getAllKeys() == read.getAllKeys());
    require (again.save());
    rk::standalone::SettingsFile third (settingsFile(), options());
    require (third.load());
    require (third.getAllProperties() == again.getAllProperties());
    return 0;
}
