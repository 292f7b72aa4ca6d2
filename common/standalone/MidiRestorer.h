#pragma once
// The MIDI device restorer bound to the framework: hooks over an audio device
// manager and the note value that the main window shows, polled every 20 ms.

#include <JuceHeader.h>

#include "Restorer.h"

namespace rk::standalone
{
std::vector<midi::Device> toDevices (const juce::Array<juce::MidiDeviceInfo>& infos);

class MidiRestorer : public juce::Timer
{
public:
    // Receives nothing: probe connections to inputs are never started.
    struct NullCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    };
    static NullCallback& nullCallback();

    static constexpr int pollMs = 20;

    MidiRestorer (juce::AudioDeviceManager& manager, juce::Value& deviceNote);
    ~MidiRestorer() override;

    void timerCallback() override;

    // Adds the saved devices that were never switched on to the setup about to be stored.
    void addUnopenedTo (juce::XmlElement& setup) const;

    juce::AudioDeviceManager& manager;
    juce::Value& deviceNote;
    midi::Restorer restorer;

private:
    midi::Host hooks();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRestorer)
};
} // namespace rk::standalone
