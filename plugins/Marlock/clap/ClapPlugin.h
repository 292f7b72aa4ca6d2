#pragma once
// The CLAP plug-in object that presents a juce::AudioProcessor to a CLAP host.

#include "ClapAbi.h"
#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mkclap
{
extern const clap_plugin_descriptor descriptor;

// Stable CLAP id of a parameter: FNV-1a (32 bit) of its string id.
clap_id paramIdFor (const juce::String& stringId);

class Plugin final : private juce::AudioProcessorListener,
                     private juce::ComponentListener,
                     private juce::AsyncUpdater
{
public:
    explicit Plugin (const clap_host* host);
    ~Plugin() override;

    const clap_plugin* clapPlugin() const { return &plugin; }
    juce::AudioProcessor* processor() const { return proc.get(); }

    static Plugin* from (const clap_plugin* p) { return p != nullptr ? static_cast<Plugin*> (p->plugin_data) : nullptr; }

private:
    struct Param
    {
        juce::AudioProcessorParameter* param = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        clap_id id = CLAP_INVALID_ID;
        uint32_t flags = 0;
        double minValue = 0, maxValue = 1, defaultValue = 0;

        float toNormalised (double plain) const;
        double toPlain (float normalised) const;
    };

    // plug-in
    bool init();
    bool activate (double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process* p);

    // Host calls that belong on its main thread (dirty state, rescan, restart).
    bool onHostMainThread() const;
    void tellHost (std::atomic<bool>& what);
    void runMainThreadWork();
    void newTurn();
    void handleAsyncUpdate() override;

    // audio
    void render (const clap_process* p, uint32_t start, uint32_t frames);
    void applyEvent (const clap_event_header* e);
    void applyParam (int index, double plainValue);
    void applyEvents (const clap_input_events* in);
    void drainOutput (const clap_output_events* out);

    // params
    int indexOf (clap_id id) const;
    bool getParamInfo (uint32_t index, clap_param_info* info) const;
    bool getParamValue (clap_id id, double* out) const;
    bool valueToText (clap_id id, double value, char* out, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double* out) const;
    void flushParams (const clap_input_events* in, const clap_output_events* out);

    // state
    bool saveState (const clap_ostream* stream);
    bool loadState (const clap_istream* stream);

    // audio ports
    uint32_t portCount (bool isInput) const;
    bool portInfo (uint32_t index, bool isInput, clap_audio_port_info* info) const;

    // gui
    bool guiCreate (const char* api, bool floating);
    void guiDestroy();
    bool guiSetScale (double scale);
    // Window pixels per editor pixel, and per pixel of the editor's window component.
    double guiScale() const;
    double platformScale() const;
    // The editor's window takes the editor's size at the host's scale.
    void fitWindow();
    bool guiGetSize (uint32_t* w, uint32_t* h);
    bool guiCanResize();
    bool guiResizeHints (clap_gui_resize_hints* hints);
    bool guiAdjustSize (uint32_t* w, uint32_t* h);
    bool guiSetSize (uint32_t w, uint32_t h);
    bool guiSetParent (const clap_window* parentWindow);
    bool guiShow (bool visible);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void markOutput (int index, uint32_t bits);
    bool fromHost() const;

    // juce::ComponentListener
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    static const void* getExtension (const clap_plugin* p, const char* id);

    clap_plugin plugin {};
    const clap_host* host;
    const clap_host_params* hostParams = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_state* hostState = nullptr;

    unsigned long mainThread = 0; // the thread that called init
    bool loopAcquired = false;
    std::unique_ptr<juce::AudioProcessor> proc;
    std::vector<Param> params;
    std::vector<std::pair<clap_id, int>> idIndex; // sorted by id

    bool active = false;
    std::atomic<bool> processing { false };
    juce::AudioBuffer<float> scratch;
    uint32_t maxBlock = 0;
    juce::MidiBuffer midi;

    // Changes the processor made itself (editor, preset), waiting for the host.
    enum : uint32_t { outValue = 1, outBegin = 2, outEnd = 4 };
    std::unique_ptr<std::atomic<uint32_t>[]> pendingOut;
    std::atomic<bool> anyPendingOut { false };
    std::atomic<bool> flushRequested { false };
    // Threads applying host changes right now (audio and main may overlap); their
    // echoes through the processor's listeners are not sent back.
    std::atomic<unsigned long> hostApplying[2] { { 0 }, { 0 } };
    struct HostApplyScope;
    int reportedLatency = 0;
    // Waiting for the host's main thread.
    std::atomic<bool> latencyChanged { false }, stateDirty { false }, rescanValues { false };
    // The host was told of a change of the state in this turn of its main thread, which ends
    // when our queued update comes back or the host calls in (callback, flush, save).
    std::atomic<bool> dirtyTold { false };

    // The editor sits in a window component of its own, scaled by the host's scale: the
    // framework applies a top-level component's own transform to its drawing but not to the
    // mouse positions it looks up components with.
    struct EditorWindow final : juce::Component
    {
        EditorWindow() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };
    std::unique_ptr<EditorWindow> window; // outlives the editor
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool editorHostDriven = false;
    double hostScale = 1.0; // as set_scale gave it
    bool inSetSize = false;

    friend struct PluginCallbacks;
    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace mkclap
