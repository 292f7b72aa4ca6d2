#pragma once
// Runs the processor in the standalone program: owns it, the audio device manager,
// the processor player and the MIDI restorer, and keeps the processor state, the
// device setup and the input-mute setting in the application's settings file.

#include <JuceHeader.h>

#include "MidiRestorer.h"

#include <atomic>
#include <functional>
#include <memory>

namespace rk::standalone
{
// An error box on screen; showing another, or destroying this, closes the earlier one.
class MessageBox
{
public:
    MessageBox() = default;
    ~MessageBox() { close(); }

    void showWarning (const juce::String& title, const juce::String& message);
    void close();
    juce::Component* current() const { return box.getComponent(); }

private:
    juce::Component::SafePointer<juce::AlertWindow> box;
    JUCE_DECLARE_NON_COPYABLE (MessageBox)
};

// The device setup the settings keep ("audioSetup"), as the holder hands it to the device
// manager: without the MIDI devices, which the restorer reopens, and without any value longer
// than a real device's, which then takes the manager's default. Null when it names no audio
// device (the default devices are then opened).
std::unique_ptr<juce::XmlElement> audioSetupToOpen (juce::PropertySet* settings);

// The present device (of those listed, as the device type names them) that a device name kept
// in the setup stands for: the first whose name reads so now; else the first whose name reads
// so as the version before the framework's UTF-8 mend read it, one U+FFFD for each sequence of
// bytes that is no character where each byte now gives one. Empty when none does.
juce::String presentDeviceName (const juce::String& kept, const juce::StringArray& present);

// Why a file could not be written, in words, from the error its writing met (an errno value).
juce::String reasonInWords (int error);

class PluginHolder : public juce::AudioIODeviceCallback,
                     public juce::Value::Listener
{
public:
    static constexpr double initialRate = 44100.0;
    static constexpr int initialBlock = 512;
    // The largest state the processor takes; a state file beyond it is not read.
    static constexpr size_t maxStateFileBytes = 8 * 1024 * 1024;

    explicit PluginHolder (juce::PropertySet* settings);
    ~PluginHolder() override;

    void handleCreatePlugin();
    // Takes the input mute and the processor state from the settings (the constructor does).
    void restoreSettings();
    void savePluginState();
    // Writes the device setup and the input mute into the settings when the devices were
    // opened in this run (the destructor writes them too, as they are then).
    void storeDeviceSettings();
    void openDevices();
    void init (bool enableAudioInput);

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void valueChanged (juce::Value& value) override;

    juce::File getLastFile() const;
    void showAudioSettingsDialog();
    void askUserToSaveState();
    void askUserToLoadState();

    // What the choosers do with the file picked (nothing for an empty one).
    void saveStateTo (const juce::File& file);
    void loadStateFrom (const juce::File& file);

    int numInputChannels() const;
    int numOutputChannels() const;

    juce::PropertySet* settings = nullptr;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    bool feedbackLoop = true;
    std::atomic<bool> muteInput { false };
    juce::Value shouldMuteInput;
    juce::AudioBuffer<float> emptyBuffer;
    std::unique_ptr<juce::FileChooser> stateFileChooser;
    MessageBox messageBox;
    bool devicesOpened = false;
    juce::Value deviceNote;
    std::unique_ptr<MidiRestorer> restorer;
    // The settings dialog works on deviceManager, so it goes when the holder goes.
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;

    // Test seam: when set, error boxes come here (title, message) instead of on screen.
    std::function<void (const juce::String&, const juce::String&)> errorBoxHook;
    void showError (const juce::String& title, const juce::String& message);

    class SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (PluginHolder& owner, int maxIns, int maxOuts);
        ~SettingsComponent() override = default;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void childBoundsChanged (juce::Component* child) override;
        void setToRecommendedSize();

        PluginHolder& owner;
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::Label shouldMuteLabel;
        juce::ToggleButton shouldMuteButton;
        bool isResizing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHolder)
};
} // namespace rk::standalone
