/*
 * Binds the MIDI restorer to the framework. Its hooks list the present MIDI devices, open probe
 * connections, switch a device on through the audio device manager, and post notes into the value
 * that the main window shows. A timer polls the restorer until it reports that it has finished.
 * When the device setup is stored, addUnopenedTo puts back the saved devices that were never
 * switched on, so they are tried again on the next run.
 */
#include "MidiRestorer.h"

#include "rkamp/names/Names.h"

namespace rk::standalone
{
std::vector<midi::Device> toDevices (const juce::Array<juce::MidiDeviceInfo>& infos)
{
    std::vector<midi::Device> devices;
    devices.reserve ((size_t) infos.size());
    for (auto& info : infos)
        devices.push_back ({ rkamp::validName (info.name).toStdString(), info.identifier.toStdString() });
    return devices;
}

MidiRestorer::NullCallback& MidiRestorer::nullCallback()
{
    // Made on first use by a probe thread; lives until the process ends.
    static auto* callback = new NullCallback();
    return *callback;
}

MidiRestorer::MidiRestorer (juce::AudioDeviceManager& m, juce::Value& note)
    : manager (m), deviceNote (note), restorer (hooks())
{
}

MidiRestorer::~MidiRestorer()
{
    // Stops polling before the restorer member is destroyed.
    stopTimer();
}

midi::Host MidiRestorer::hooks()
{
    midi::Host host;
    host.listInputs = [] { return toDevices (juce::MidiInput::getAvailableDevices()); };
    host.listOutputs = [] { return toDevices (juce::MidiOutput::getAvailableDevices()); };
    host.open = [] (const midi::Item& item) -> midi::Handle
    {
        const auto id = juce::String::fromUTF8 (item.id.c_str());
        if (item.output)
            return midi::Handle (juce::MidiOutput::openDevice (id));
        return midi::Handle (juce::MidiInput::openDevice (id, &nullCallback()));
    };
    host.switchOn = [this] (const midi::Item& item, midi::Handle& handle)
    {
        const auto id = juce::String::fromUTF8 (item.id.c_str());
        if (item.output)
        {
            manager.setDefaultMidiOutputDevice (id);
            // A second try is made only when the first did not take. Either way the probe handle
            // is released before returning, and the result says whether the manager now uses the
            // device.
            if (manager.getDefaultMidiOutputIdentifier() != id)
            {
                handle = nullptr; // our own connection may be what stands in the way
                manager.setDefaultMidiOutputDevice (id);
            }
            handle = nullptr;
            return manager.getDefaultMidiOutputIdentifier() == id;
        }

        // Inputs go through the same two tries as outputs.
        manager.setMidiInputDeviceEnabled (id, true);
        if (! manager.isMidiInputDeviceEnabled (id))
        {
            handle = nullptr;
            manager.setMidiInputDeviceEnabled (id, true);
        }
        handle = nullptr;
        return manager.isMidiInputDeviceEnabled (id);
    };
    host.note = [this] (const std::string& text) { deviceNote.setValue (juce::String::fromUTF8 (text.c_str())); };
    host.now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    return host;
}

void MidiRestorer::timerCallback()
{
    // poll returns false once the restorer has nothing left to do, and the timer then stops.
    if (! restorer.poll())
        stopTimer();
}

void MidiRestorer::addUnopenedTo (juce::XmlElement& setup) const
{
    // Each saved input that is still unopened is added unless the setup already lists its
    // identifier; for each such device, the scan runs over every MIDIINPUT child.
    for (auto& device : restorer.unopenedInputs())
    {
        const auto id = juce::String::fromUTF8 (device.identifier.c_str());
        bool listed = false;
        for (auto* child : setup.getChildWithTagNameIterator ("MIDIINPUT"))
            listed = listed || child->getStringAttribute ("identifier") == id;
        if (listed)
            continue;
        auto* child = setup.createNewChildElement ("MIDIINPUT");
        child->setAttribute ("name", juce::String::fromUTF8 (device.name.c_str()));
        child->setAttribute ("identifier", id);
    }

    auto& output = restorer.unopenedOutput();
    // The unopened output is written only when it names something and the manager's own setup has
    // chosen no output.
    if ((! output.name.empty() || ! output.identifier.empty()) && ! setup.hasAttribute ("defaultMidiOutputDevice"))
    {
        setup.setAttribute ("defaultMidiOutput", juce::String::fromUTF8 (output.name.c_str()));
        setup.setAttribute ("defaultMidiOutputDevice", juce::String::fromUTF8 (output.identifier.c_str()));
    }
}
} // namespace rk::standalone
