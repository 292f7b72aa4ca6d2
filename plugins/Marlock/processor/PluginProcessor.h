#pragma once
#include <JuceHeader.h>
#include "engine/Engine.h"
#include "IrStage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The audio processor every deliverable wraps. Members the editor reads without
// locks are public; the audio thread never blocks on any of them.
class MarlockProcessor : public juce::AudioProcessor,
                         public juce::ChangeBroadcaster
{
public:
    MarlockProcessor();
    ~MarlockProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The same, telling whether the blob was one of our states: nothing changes when not.
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The 39 host parameters in host order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The engine's settings from the current parameter values.
    mk::Engine::Settings readSettings() const;

    // Message thread: runs change() once, muted around it while audio is playing.
    void runPresetChange (const std::function<void()>& change);
    // Audio thread: the preset gate's gain for the next output sample.
    float presetNextGain() noexcept;
    static constexpr juce::uint32 presetGateTimeoutMs = 60;

    // Meters, written by the audio thread.
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> rackLevel { 0.0f };

    juce::AudioProcessorValueTreeState apvts;

    // Tuner feed: decimated, filtered mono input for the editor's tuner.
    struct TunerSection
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        float s1 = 0.0f, s2 = 0.0f;
    };
    static constexpr int tunerRingSize = 8192;
    double tunerRate = 12000.0;
    int tunerDecimation = 4;
    int tunerCount = 0;
    std::array<TunerSection, 3> tunerFilters {};
    std::array<float, tunerRingSize> tunerRing {};
    std::atomic<std::uint64_t> tunerWritten { 0 };
    std::atomic<bool> tunerOpen { false };
    std::atomic<bool> tunerReset { false };

    // Preset gate: 0 idle, 1 fade requested, 2 silent, 3 change applied.
    std::atomic<int> presetGate { 0 };
    std::atomic<juce::uint32> lastBlockMs { 0 }; // 0: no powered block yet
    // The gate's millisecond clock: each powered block is stamped with it, and runPresetChange
    // reads it for the 100 ms since the last block and for its timeout. Tests put a clock of
    // their own here before any block runs; it must not allocate, lock or block.
    juce::uint32 (*gateClock)() noexcept = &juce::Time::getMillisecondCounter;
    int gatePhase = 0;                            // 0 open, 1 fading out, 2 silent, 3 holding, 4 fading in
    int gateCounter = 0;
    int gateFadeOut = 240;
    int gateHold = 1440;
    int gateFadeIn = 480;

    // Loaded preset identity, guarded by presetLock.
    bool presetFactory = false;
    juce::String presetFolder;
    juce::String presetName;
    // The user preset file this processor loaded or saved under that identity, which tells
    // apart files listed under one name; empty for a factory preset and a restored state (a
    // host state keeps the name and the folder only).
    juce::File presetFile;

    // Cached raw parameter values (parameter units; choices as their index).
    struct RawParameters
    {
        std::atomic<float>* input = nullptr;
        std::atomic<float>* cleanVolume = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* driveVolume = nullptr;
        std::atomic<float>* bass = nullptr;
        std::atomic<float>* mid = nullptr;
        std::atomic<float>* treble = nullptr;
        std::atomic<float>* presence = nullptr;
        std::atomic<float>* master = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* cab = nullptr;
        std::atomic<float>* micType = nullptr;
        std::atomic<float>* micPosition = nullptr;
        std::atomic<float>* micDistance = nullptr;
        std::atomic<float>* speaker = nullptr;
        std::atomic<float>* compOn = nullptr;
        std::atomic<float>* compSustain = nullptr;
        std::atomic<float>* chorusOn = nullptr;
        std::atomic<float>* chorusSpeed = nullptr;
        std::atomic<float>* fuzzOn = nullptr;
        std::atomic<float>* fuzz = nullptr;
        std::atomic<float>* fuzzVolume = nullptr;
        std::atomic<float>* reverbOn = nullptr;
        std::atomic<float>* reverbDecay = nullptr;
        std::atomic<float>* reverbMix = nullptr;
        std::atomic<float>* delayOn = nullptr;
        std::atomic<float>* delayTime = nullptr;
        std::atomic<float>* delayRepeats = nullptr;
        std::atomic<float>* delayMix = nullptr;
        std::atomic<float>* loopOrder = nullptr;
        std::atomic<float>* tuneSilence = nullptr;
        std::atomic<float>* compRelease = nullptr;
        std::atomic<float>* rackOn = nullptr;
        std::atomic<float>* rackInput = nullptr;
        std::atomic<float>* rackOutput = nullptr;
        std::atomic<float>* pedalOrder = nullptr;
        std::atomic<float>* ampPower = nullptr;
    };
    RawParameters raw;

    std::unique_ptr<mk::Engine> engine;

    // Tuner mute ("Silenced" while the tuner is open): a 20 ms ramp.
    float muteGain = 1.0f;
    float muteStep = 0.001f;

    // Message side of the impulse response.
    juce::String irError;
    juce::CriticalSection presetLock;
    std::atomic<bool> irJustLoaded { false };

    // User impulse response (IrSlot.cpp). currentIr and irError are guarded by presetLock.
    void loadIrFile (const juce::File& file);
    IrInfo getIrInfo() const;
    void setIr (std::unique_ptr<rkamp::IrData> ir, const juce::String& error);
    std::unique_ptr<rkamp::IrData> currentIr;
    rkamp::IrStage irStage;
    std::atomic<int> irRestores { 0 }; // counts setIr calls other than file loads

    // Impulse-response loads run here, one at a time. A load job reaches the processor
    // only through loaderLink, which the destructor cuts, so a job stuck in I/O past
    // shutdown outlives the processor safely (IrSlot.cpp).
    struct LoaderLink
    {
        juce::CriticalSection lock;
        MarlockProcessor* processor = nullptr;
    };
    std::shared_ptr<LoaderLink> loaderLink { std::make_shared<LoaderLink>() };
    std::unique_ptr<juce::ThreadPool> loaderPool { std::make_unique<juce::ThreadPool> (1) };
    static constexpr int loaderStopWaitMs = 10000;

    // Cabinet switch fade and state generation.
    bool irActiveApplied = false;
    bool convResetRequest = false;
    std::atomic<int> stateGeneration { 0 };
    int lastGeneration = 0;
    int appliedCab = 1;
    int appliedMic = 0;
    int switchPhase = 0;
    int switchCounter = 0;
    int switchFade = 240;

    //==============================================================================
    // Presets and host state (PresetXml.cpp, StateMigrations.cpp, FactoryPresets.cpp,
    // UserPresetStore.cpp, HostState.cpp). Everything here runs on the message thread.

    // Preset document: "STATE" with one "PARAM" per parameter except the excluded three.
    std::unique_ptr<juce::XmlElement> presetToXml() const;
    bool applyPresetXml (const juce::XmlElement& document);
    // True when applyPresetXml would take the document: the preset's root with a parameter it knows.
    bool isPresetDocument (const juce::XmlElement& document) const;
    static bool isPresetExcluded (const juce::String& parameterId);

    // Migrations of older documents, each editing the document in place.
    static void mapOldChorus (juce::XmlElement&);
    static void mapOldMic (juce::XmlElement&);
    static void mapOldSpeaker (juce::XmlElement&);
    static void dropOldCompLevel (juce::XmlElement&);
    static void mapOldCompRelease (juce::XmlElement&);
    static void mapOldRack (juce::XmlElement&);
    static void mapOldPedalOrder (juce::XmlElement&);
    static void mapOldPower (juce::XmlElement&);
    static float nearestChorusSpeed (float rate, float depth);

    // Factory library, built once from the compiled-in preset files.
    struct FactoryPreset
    {
        juce::String folder;
        juce::String name;
        std::unique_ptr<juce::XmlElement> state;
    };
    static const std::vector<FactoryPreset>& factoryLibrary();
    static juce::StringArray listFactoryFolders();
    static juce::StringArray listFactoryPresets (const juce::String& folder);
    static const FactoryPreset* findFactoryPreset (const juce::String& folder, const juce::String& name);
    static bool isFactoryFolder (const juce::String& name);
    bool loadFactoryPreset (const juce::String& folder, const juce::String& name);

    // User preset store: ".marlock" files in a one-level folder tree.
    static juce::String legalPresetName (const juce::String& name);
    static juce::String legalFolderName (const juce::String& name);
    static juce::File userPresetFolder();
    static juce::File userFolderPath (const juce::String& folder);
    static juce::File userPresetFile (const juce::String& name, const juce::String& folder);
    static juce::StringArray userFolders();
    static juce::Array<juce::File> userPresetFiles (const juce::String& folder);
    // The whole library in one pass: each of userFolders() with its userPresetFiles(), then
    // the root's own presets under an empty name.
    struct UserFolderFiles
    {
        juce::String name; // the folder's name on disk, byte for byte (userFolders() shows it valid)
        juce::Array<juce::File> files;
    };
    static std::vector<UserFolderFiles> userLibrary();
    // What a listing of the library read, kept so that the next listing reads again only the
    // root or folders that changed on disk since, whoever changed them: each is read again
    // when its stamp (identity, modification and change times, size) differs from the one
    // taken before it was read, or while it changed too shortly before that read for a later
    // change to be sure of bearing another stamp.
    struct UserLibraryListing
    {
        struct Stamp
        {
            bool exists = false;
            juce::uint64 device = 0, inode = 0;
            juce::uint32 mode = 0;
            juce::int64 modifiedNs = 0, changedNs = 0, size = 0;
            bool operator== (const Stamp&) const;
        };
        struct Read
        {
            Stamp stamp;
            bool settled = false;
            juce::Array<juce::File> files;
            // The symbolic links among the folder's entries, and what each pointed at: its
            // target's folder or file can appear or go while the folder itself stays as it was.
            juce::Array<juce::File> links;
            std::vector<Stamp> targets;
        };
        Read root;                                                   // files: the root's own presets
        std::vector<std::pair<juce::String, juce::File>> folders;    // listed names on disk and their folders
        std::unordered_map<juce::String, Read> byPath;               // each listed folder's presets
    };
    static std::vector<UserFolderFiles> userLibrary (UserLibraryListing& kept);
    static bool createUserFolder (const juce::String& folder);
    static bool renameUserFolder (const juce::String& oldFolder, const juce::String& newFolder);
    static bool deleteUserFolder (const juce::String& folder);
    bool saveUserPreset (const juce::String& name, const juce::String& folder);
    bool loadUserPreset (const juce::File& file);
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName, const juce::String& folder);
    bool deleteUserPreset (const juce::String& name, const juce::String& folder);
    // The same for one preset file of the tree as listed, whatever its name on disk: renamed
    // beside itself to a legal name, or deleted. A file of another name is never touched.
    enum class PresetRename { renamed = 0, taken = 1, failed = 2 };
    PresetRename renameUserPresetFile (const juce::File& file, const juce::String& newName);
    bool deleteUserPresetFile (const juce::File& file);
    bool moveUserPreset (const juce::String& name, const juce::String& oldFolder, const juce::String& newFolder);

    // The "IR" child of the host state (HostState.cpp).
    void writeIrState (juce::XmlElement& state);
    void restoreIrState (juce::XmlElement& state);

    // Tells the wrappers that the user changed something the host state holds besides the
    // parameters (impulse response, loaded preset), so that hosts save it. The editor's view
    // (page, amp slid down, browser width) is saved too but is no edit: it never calls this.
    // Restoring a host state never calls it.
    void userChangedState();
    //==============================================================================

    // Samples in a fade or hold of the given length: max(1, round-half-even(seconds x rate)).
    static int fadeSamples (double seconds, double rate) noexcept;

private:
    bool readUserPreset (const juce::File& file); // loadUserPreset
    void designTunerFeed (double rate) noexcept;
    void feedTuner (const juce::AudioBuffer<float>& buffer, int ins, int n) noexcept;
    void dryPath (juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept;
    void writeBypassRing (const juce::AudioBuffer<float>& buffer, int ins, int n) noexcept;
    void runEngine (juce::AudioBuffer<float>& buffer, const mk::Engine::Settings& s,
                    int start, int end, int nIn, int nOut, int outs) noexcept;

    // Cabinet switch fade, impulse-response hand-over and convolution (SwitchFade.cpp, IrSlot.cpp).
    void prepareCabinetStage (double rate, int maximumBlock);
    void takePendingIr() noexcept;
    void resetConvolution() noexcept;
    bool irNow() const noexcept;
    void decideCabinetSwitch (const mk::Engine::Settings& s) noexcept;
    int segmentEnd (int start, int n) const noexcept;
    void finishSegment (juce::AudioBuffer<float>& buffer, int start, int end, int outs) noexcept;
    float nextSwitchGain() noexcept;
    void convolveSegment (juce::AudioBuffer<float>& buffer, int start, int length, int outs) noexcept;
    bool installIr (std::unique_ptr<rkamp::IrData> ir, const juce::String& error, int expectedRestores);
    void finishLoad (std::unique_ptr<rkamp::IrData> ir, const juce::Result& result, int expectedRestores);
    void stopLoader();
    bool irNowBlock = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockProcessor)
};

// The processor that createPluginFilter last made on the calling thread, handed over once:
// a plug-in wrapper that has the framework create the processor takes it here right after.
juce::AudioProcessor* takeFilterCreatedOnThisThread() noexcept;
