#include "PluginHolder.h"
#include "SettingsFile.h"
#include "rk_common/RegularFile.h"
#include "rk_common/UserFolders.h"
#include "rkamp/xml/StateText.h"
#include "rkamp/names/Names.h"
#include "rkamp/xml/UntrustedXml.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace rk::standalone
{
namespace
{
// The device setup saved by the last run, or null (also when reading it failed, from running
// out of memory, say).
std::unique_ptr<juce::XmlElement> savedSetup (juce::PropertySet* settings)
{
    try
    {
        return settings != nullptr ? SettingsFile::xmlValue (settings->getValue ("audioSetup")) : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

// The framework caps an ALSA device at 256 channels, and writes a channel choice as one binary
// digit a channel. ALSA's card and device names are at most 80 characters each.
constexpr int maxChannelMaskLength = 256;
constexpr int maxDeviceNameLength = 1024;

// The device setup as it is kept: device names and identifiers as valid Unicode.
void keepNamesValid (juce::XmlElement& setup)
{
    for (auto* e = &setup; e != nullptr; e = e == &setup ? setup.getFirstChildElement() : e->getNextElement())
        for (int i = 0; i < e->getNumAttributes(); ++i)
            if (const auto value = rkamp::validName (e->getAttributeValue (i)); value != e->getAttributeValue (i))
                e->setAttribute (e->getAttributeName (i), value);
}

// A device whose name holds what is not a character is kept under its name with U+FFFD in
// its place: the saved name stands for the present device of that type whose name reads so.
void matchKeptDeviceNames (juce::AudioDeviceManager& manager, juce::XmlElement& setup)
{
    const std::pair<const char*, bool> names[] = {
        { "audioOutputDeviceName", false }, { "audioInputDeviceName", true }, { "audioDeviceName", false }
    };
    const auto anyKept = std::any_of (std::begin (names), std::end (names), [&setup] (const auto& n)
                                      { return setup.getStringAttribute (n.first).containsChar (0xfffd); });
    if (! anyKept)
        return;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != setup.getStringAttribute ("deviceType"))
            continue;
        for (const auto& [attribute, input] : names)
        {
            const auto kept = setup.getStringAttribute (attribute);
            if (! kept.containsChar (0xfffd))
                continue;
            if (const auto present = presentDeviceName (kept, type->getDeviceNames (input)); present.isNotEmpty())
                setup.setAttribute (attribute, present);
        }
    }
}

// The last state file's path as the settings keep it, byte for byte in valid text: a path that
// is UTF-8 as it is (as the versions before kept every path); any other as a file URL, each byte
// outside printable ASCII and each '%' as "%XX". A kept path starts with '/', so neither form
// can be taken for the other.
constexpr const char* fileUrlStart = "file://";

juce::String keptPath (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (rkamp::validName (path) == path)
        return path;
    static const char hex[] = "0123456789ABCDEF";
    std::string url (fileUrlStart);
    for (const auto* c = path.toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = (unsigned char) *c;
        if (byte > ' ' && byte < 0x7f && byte != '%')
            url += (char) byte;
        else
            url += { '%', hex[byte >> 4], hex[byte & 15] };
    }
    return juce::String (url);
}

// The path a kept value stands for, with its bytes; empty for a URL that is not one keptPath
// writes.
juce::String pathOf (const juce::String& kept)
{
    if (! kept.startsWith (fileUrlStart))
        return kept;
    const auto text = kept.substring ((int) std::strlen (fileUrlStart)).toStdString();
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            bytes += text[i];
            continue;
        }
        const auto digits = text.substr (i + 1, 2);
        if (digits.size() != 2 || ! std::isxdigit ((unsigned char) digits[0]) || ! std::isxdigit ((unsigned char) digits[1])
            || digits == "00")
            return {};
        bytes += (char) std::stoi (digits, nullptr, 16);
        i += 2;
    }
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

int busChannels (const juce::AudioProcessor* p, bool input, bool defaultLayout)
{
    if (p == nullptr)
        return 0;
    if (auto* bus = p->getBus (input, 0))
        return juce::jmax (0, defaultLayout ? bus->getDefaultLayout().size() : bus->getNumberOfChannels());
    return 0;
}
} // namespace

juce::String presentDeviceName (const juce::String& kept, const juce::StringArray& present)
{
    for (const auto& name : present)
        if (rkamp::validName (name) == kept)
            return name;
    for (const auto& name : present)
        if (rkamp::sameWithReplacementRunsAsOne (rkamp::validName (name).toRawUTF8(), kept.toRawUTF8()))
            return name;
    return {};
}

juce::String reasonInWords (int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM: return TRANS ("no permission to write there");
        case EROFS: return TRANS ("the disk is read-only");
        case ENOSPC:
        case EDQUOT: return TRANS ("no space left on the disk");
        case ENOENT: return TRANS ("no such folder");
        case ENOTDIR: return TRANS ("a file stands where a folder should be");
        case EISDIR: return TRANS ("a folder stands where the file should be");
        case EINVAL: return TRANS ("something other than a file stands there");
        case ELOOP: return TRANS ("its links lead round in a circle");
        case ENAMETOOLONG: return TRANS ("the name is too long");
        case EIO: return TRANS ("the disk reported an error");
        default: return juce::String (std::strerror (error));
    }
}

std::unique_ptr<juce::XmlElement> audioSetupToOpen (juce::PropertySet* settings)
{
    auto setup = savedSetup (settings);
    if (setup == nullptr)
        return nullptr;

    // The restorer reopens saved MIDI devices one at a time; the manager opens none itself.
    setup->deleteAllChildElementsWithTagName ("MIDIINPUT");
    setup->removeAttribute ("defaultMidiOutput");
    setup->removeAttribute ("defaultMidiOutputDevice");

    // A value longer than any device has is no device's: the manager takes its default instead.
    // A channel choice it would read a digit at a time, in time that grows with the square of
    // the length.
    for (const char* name : { "audioDeviceInChans", "audioDeviceOutChans" })
        if (setup->getStringAttribute (name).length() > maxChannelMaskLength)
            setup->removeAttribute (name);
    for (const char* name : { "deviceType", "audioDeviceName", "audioInputDeviceName", "audioOutputDeviceName" })
        if (setup->getStringAttribute (name).length() > maxDeviceNameLength)
            setup->removeAttribute (name);

    // A setup that names no audio device holds no choice: it is what a run on the default
    // devices leaves behind. Handed to the manager it would open no device at all.
    if (! setup->hasAttribute ("audioDeviceName") && ! setup->hasAttribute ("audioOutputDeviceName")
        && ! setup->hasAttribute ("audioInputDeviceName"))
        return nullptr;
    return setup;
}

//==============================================================================
void MessageBox::showWarning (const juce::String& title, const juce::String& message)
{
    close();
    auto* w = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon);
    w->addButton (TRANS ("OK"), 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    box = w;
    w->enterModalState (true, nullptr, true);
}

void MessageBox::close()
{
    // The modal manager deletes the box once it has left the modal state.
    if (auto* w = box.getComponent())
        w->exitModalState (0);
    box = nullptr;
}

//==============================================================================
PluginHolder::PluginHolder (juce::PropertySet* settingsToUse) : settings (settingsToUse)
{
    shouldMuteInput.addListener (this);
    shouldMuteInput = false;

    handleCreatePlugin();

    restoreSettings();
}

void PluginHolder::restoreSettings()
{
    if (settings == nullptr)
        return;

    shouldMuteInput = settings->getBoolValue ("shouldMuteInput", false);

    // Only a text exactly as the framework writes it is read; with any other the processor
    // keeps its defaults.
    const auto text = settings->getValue ("filterState");
    rkamp::restoreFromStateText (*processor, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

PluginHolder::~PluginHolder()
{
    delete settingsDialog.getComponent();
    player.setProcessor (nullptr);
    processor = nullptr;

    if (devicesOpened)
    {
        storeDeviceSettings();
        deviceManager.removeMidiInputDeviceCallback ({}, &player);
        deviceManager.removeAudioCallback (this);
    }

    restorer = nullptr;
    shouldMuteInput.removeListener (this);
}

void PluginHolder::storeDeviceSettings()
{
    if (! devicesOpened || settings == nullptr)
        return;
    auto setup = deviceManager.createStateXml();
    if (setup == nullptr)
        setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    if (restorer != nullptr)
        restorer->addUnopenedTo (*setup);
    keepNamesValid (*setup);
    // The setup may be the one read from the settings (rkamp::singleLineXml).
    settings->setValue ("audioSetup", rkamp::singleLineXml (*setup));
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void PluginHolder::handleCreatePlugin()
{
    // Made while the wrapper type is the standalone one, so the processor knows where it runs.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor = std::move (made);
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (initialRate, initialBlock);
    feedbackLoop = numInputChannels() > 0 && numOutputChannels() > 0;
}

int PluginHolder::numInputChannels() const { return busChannels (processor.get(), true, false); }
int PluginHolder::numOutputChannels() const { return busChannels (processor.get(), false, false); }

void PluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue ("filterState", data.toBase64Encoding());
}

void PluginHolder::openDevices()
{
    if (devicesOpened)
        return;
    devicesOpened = true;

    std::vector<midi::Device> inputs;
    midi::Device output;
    if (auto setup = savedSetup (settings))
    {
        for (auto* child : setup->getChildWithTagNameIterator ("MIDIINPUT"))
            inputs.push_back ({ child->getStringAttribute ("name").toStdString(),
                                child->getStringAttribute ("identifier").toStdString() });
        output = { setup->getStringAttribute ("defaultMidiOutput").toStdString(),
                   setup->getStringAttribute ("defaultMidiOutputDevice").toStdString() };
    }
    const auto mode = inputs.empty() ? midi::Choice::automatic : midi::Choice::chosen;

    restorer = nullptr;
    restorer = std::make_unique<MidiRestorer> (deviceManager, deviceNote);
    restorer->restorer.start (mode, std::move (inputs), std::move (output));
    if (restorer->restorer.probing())
        restorer->startTimer (MidiRestorer::pollMs);
    else
        restorer->stopTimer();

    if (numInputChannels() <= 0)
    {
        init (false);
        return;
    }

    using Permissions = juce::RuntimePermissions;
    if (Permissions::isRequired (Permissions::recordAudio) && ! Permissions::isGranted (Permissions::recordAudio))
        Permissions::request (Permissions::recordAudio, [this] (bool granted) { init (granted); });
    else
        init (true);
}

void PluginHolder::init (bool enableAudioInput)
{
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    auto setup = audioSetupToOpen (settings);
    if (setup != nullptr)
        matchKeptDeviceNames (deviceManager, *setup);
    if (settings != nullptr)
        shouldMuteInput = settings->getBoolValue ("shouldMuteInput", false);

    deviceManager.initialise (enableAudioInput ? numInputChannels() : 0, numOutputChannels(), setup.get(), true, {}, nullptr);

    player.setProcessor (processor.get());

    if (restorer != nullptr)
        restorer->restorer.ready = true;
}

//==============================================================================
void PluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInput.load (std::memory_order_relaxed))
    {
        if (numInputs > emptyBuffer.getNumChannels() || numSamples > emptyBuffer.getNumSamples())
        {
            // A block larger than the device announced: silence rather than read past the buffer.
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[c], numSamples);
            return;
        }
        emptyBuffer.clear(); // does nothing while it is still clear
        inputs = emptyBuffer.getArrayOfReadPointers();
    }

    player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void PluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(), device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void PluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

void PluginHolder::valueChanged (juce::Value& value)
{
    muteInput = (bool) value.getValue();
}

//==============================================================================
juce::File PluginHolder::getLastFile() const
{
    // A chooser given a path that is not a folder opens in its parent with its name typed in:
    // only the last file itself, in a folder that still exists, may be given that way.
    const auto path = settings != nullptr ? pathOf (settings->getValue ("lastStateFile")) : juce::String();
    if (juce::File::isAbsolutePath (path) && juce::File (path).getParentDirectory().isDirectory())
        return juce::File (path);
    const auto documents = rk::userDocumentsFolder();
    if (documents.isDirectory())
        return documents;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void PluginHolder::askUserToSaveState()
{
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Save current state"), getLastFile(), juce::String(), true);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    stateFileChooser->launchAsync (flags, [this] (const juce::FileChooser& fc) { saveStateTo (fc.getResult()); });
}

void PluginHolder::askUserToLoadState()
{
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), getLastFile(), juce::String(), true);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    stateFileChooser->launchAsync (flags, [this] (const juce::FileChooser& fc) { loadStateFrom (fc.getResult()); });
}

void PluginHolder::saveStateTo (const juce::File& file)
{
    if (file == juce::File())
        return;
    if (settings != nullptr)
        settings->setValue ("lastStateFile", keptPath (file));

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    if (! rk::replaceFileContents (file, data.getData(), data.getSize()))
    {
        const auto reason = reasonInWords (errno);
        showError (TRANS ("Error whilst saving"),
                   TRANS ("Couldn't write to the specified file!") + "\n" + reason.substring (0, 1).toUpperCase()
                       + reason.substring (1) + ".");
    }
}

void PluginHolder::loadStateFrom (const juce::File& file)
{
    if (file == juce::File())
        return;
    if (settings != nullptr)
        settings->setValue ("lastStateFile", keptPath (file));

    // A file too large for a state cannot hold one: ignored like any other that holds none.
    // A file whose reading failed (running out of memory, say) is ignored as well.
    auto outcome = rk::FileRead::tooLarge;
    try
    {
        juce::MemoryBlock data;
        outcome = rk::readRegularFile (file, maxStateFileBytes, data);
        if (outcome == rk::FileRead::read)
            processor->setStateInformation (data.getData(), (int) data.getSize());
    }
    catch (...)
    {
    }
    if (outcome == rk::FileRead::unreadable)
        showError (TRANS ("Error whilst loading"), TRANS ("Couldn't read from the specified file!"));
}

void PluginHolder::showError (const juce::String& title, const juce::String& message)
{
    if (errorBoxHook)
        errorBoxHook (title, message);
    else
        messageBox.showWarning (title, message);
}

//==============================================================================
void PluginHolder::showAudioSettingsDialog()
{
    const int maxIns = busChannels (processor.get(), true, true);
    const int maxOuts = busChannels (processor.get(), false, true);

    auto content = std::make_unique<SettingsComponent> (*this, maxIns, maxOuts);
    content->setSize (500, 550);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned (content.release());
    o.dialogTitle = TRANS ("Audio/MIDI Settings");
    o.dialogBackgroundColour = o.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    delete settingsDialog.getComponent();
    settingsDialog = o.launchAsync();
}

PluginHolder::SettingsComponent::SettingsComponent (PluginHolder& holder, int maxIns, int maxOuts)
    : owner (holder),
      deviceSelector (holder.deviceManager, 0, maxIns, 0, maxOuts, true,
                      holder.processor != nullptr && holder.processor->producesMidi(), true, false),
      shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
      shouldMuteButton ("Mute audio input")
{
    setOpaque (true);
    shouldMuteButton.setClickingTogglesState (true);
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);
    if (owner.feedbackLoop)
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
}

void PluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PluginHolder::SettingsComponent::resized()
{
    const juce::ScopedValueSetter<bool> scope (isResizing, true);
    auto r = getLocalBounds();
    if (owner.feedbackLoop)
    {
        const int itemHeight = deviceSelector.getItemHeight();
        r.removeFromTop (itemHeight);
        shouldMuteButton.setBounds ((int) (0.35 * getWidth()), itemHeight / 2, (int) (0.6 * getWidth()), itemHeight);
        r.removeFromTop (itemHeight / 2);
    }
    deviceSelector.setBounds (r);
}

void PluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void PluginHolder::SettingsComponent::setToRecommendedSize()
{
    const int itemHeight = deviceSelector.getItemHeight();
    const int extra = owner.feedbackLoop ? itemHeight + itemHeight / 2 : 0;
    setSize (getWidth(), deviceSelector.getHeight() + extra);
}
} // namespace rk::standalone
