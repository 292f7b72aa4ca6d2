/*
 * Adapts a JUCE audio processor to the CLAP plug-in interface: the factory creates a Plugin, and
 * its clap_plugin struct sends every host call through static PluginCallbacks to member functions.
 * init builds one Param per processor parameter, each with a hashed id kept in a sorted lookup
 * table and an atomic set of bits for events owed to the host. process splits each block at event
 * times and at the activated maximum size, and moves audio through a scratch buffer. Changes the
 * processor makes itself are queued as bits, pushed out at the next block or flush, and become
 * dirty marks, rescans or restart requests on the host's main thread; HostApplyScope marks threads
 * applying host changes so these are not echoed back. GUI calls hold ScopedMessageLock and size an
 * X11 child window to the editor times the host scale.
 */
#include "ClapPlugin.h"
#include "ClapEventLoop.h"
#include "rk_common/EditorBase.h"
#include "processor/PluginProcessor.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// JUCE's processor factory function; init calls it under the message lock and keeps the result in
// proc.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace mkclap
{
namespace
{
// Feature list for the descriptor, read by the host up to the nullptr terminator.
const char* const features[] = { "audio-effect", nullptr };

// Largest state blob we accept from a host (the processor's own limit too).
constexpr int64_t maxStateBytes = 8 * 1024 * 1024;

// Writes text into a host-owned buffer of capacity bytes, always NUL-terminated. Example: with
// capacity 4, "aé!" (bytes 61 C3 A9 21) keeps n=3, because byte 3 is 0x21 and not a continuation
// byte, so "aé" is written. With capacity 3, n=2 lands on 0xA9, a continuation byte, so n backs up
// to 1 and only "a" is written.
void copyBounded (char* out, uint32_t capacity, const juce::String& text)
{
    // Zero capacity leaves no room even for the terminator, so nothing is written.
    if (out == nullptr || capacity == 0)
        return;
    const char* utf8 = text.toRawUTF8();
    // n is the whole text, or capacity-1 bytes when the text is too long. Only in the second case
    // does the loop below run: it looks at the first byte left out, and while that byte has the
    // 10xxxxxx form it moves n back, stopping at the lead byte of the split sequence.
    size_t n = std::min<size_t> (std::strlen (utf8), capacity - 1);
    // Never cut a UTF-8 sequence in half.
    if (n < std::strlen (utf8))
        while (n > 0 && (static_cast<unsigned char> (utf8[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy (out, utf8, n);
    out[n] = 0;
}

// Returns the current layout of bus 0 in the given direction, or nullptr when that bus is missing
// or disabled. portCount and portInfo use it, so a disabled bus is reported as no port at all.
const juce::AudioChannelSet* mainLayout (const juce::AudioProcessor& p, bool isInput)
{
    if (auto* bus = p.getBus (isInput, 0))
        if (bus->isEnabled())
            return &bus->getCurrentLayout();
    return nullptr;
}

// The calling thread's identity as a number. init stores it as the host's main thread, and
// HostApplyScope and fromHost compare against it; HostApplyScope treats 0 as a free slot.
unsigned long thisThread() { return static_cast<unsigned long> (pthread_self()); }
} // namespace

// RAII marker that writes the current thread into a free hostApplying slot for its lifetime, so
// listener callbacks raised while a host change is applied find fromHost() true and queue nothing.
// A slot is claimed by compare-exchange from 0, so the audio thread applying an event and the main
// thread loading state can each hold one at once. When no slot is free, slot stays nullptr and the
// destructor clears nothing.
struct Plugin::HostApplyScope
{
    explicit HostApplyScope (Plugin& p)
    {
        const unsigned long me = thisThread();
        for (auto& s : p.hostApplying)
        {
            unsigned long expected = 0;
            if (s.compare_exchange_strong (expected, me))
            {
                slot = &s;
                return;
            }
        }
    }
    ~HostApplyScope()
    {
        if (slot != nullptr)
            slot->store (0);
    }
    std::atomic<unsigned long>* slot = nullptr;
};

// Returned by factoryDescriptor for index 0 and set on each instance by the constructor;
// factoryCreate accepts only a request whose id equals this descriptor's id.
const clap_plugin_descriptor descriptor = {
    MK_CLAP_VERSION_INIT,
    "com.kestrowaudio.marlock-amplifier",
    "Marlock Amplifier",
    "Kestrow Audio",
    "https://kestrowaudio.example",
    "",
    "",
    "0.3.1",
    "A two-channel valve guitar amp with its cabinet and microphone.",
    features,
};

// Turns a JUCE string id into a 32-bit CLAP id that depends only on the string, not on the
// parameter's position. Each UTF-8 byte is XORed into the hash, which is then multiplied with
// unsigned wrap-around. A hash equal to CLAP_INVALID_ID becomes 0.
clap_id paramIdFor (const juce::String& stringId)
{
    uint32_t h = 2166136261u;
    for (const char* c = stringId.toRawUTF8(); *c != 0; ++c)
    {
        h ^= static_cast<unsigned char> (*c);
        h *= 16777619u;
    }
    return h == CLAP_INVALID_ID ? 0u : h;
}

// Clamps the host's plain value into [minValue, maxValue] before converting, so an out-of-range
// value becomes 0 or 1 in normalised terms. Without a RangedAudioParameter the clamped value is
// used as the normalised one.
float Plugin::Param::toNormalised (double plain) const
{
    plain = juce::jlimit (minValue, maxValue, plain);
    return ranged != nullptr ? ranged->convertTo0to1 (static_cast<float> (plain)) : static_cast<float> (plain);
}

// Inverse of toNormalised, with no clamping; callers here pass normalised values that come from
// the parameter itself.
double Plugin::Param::toPlain (float normalised) const
{
    return ranged != nullptr ? static_cast<double> (ranged->convertFrom0to1 (normalised)) : static_cast<double> (normalised);
}

//==============================================================================
// C callbacks
struct PluginCallbacks
{
    // Plugin::from maps the host's handle back to the instance stored in plugin_data by the
    // constructor; each callback below only forwards to a member.
    static Plugin* self (const clap_plugin* p) { return Plugin::from (p); }

    static bool init (const clap_plugin* p) { return self (p)->init(); }
    // Deletes the instance that factoryCreate made with new; the destructor then tears down the
    // listener, the editor, the activation and the processor in that order.
    static void destroy (const clap_plugin* p) { delete self (p); }
    static bool activate (const clap_plugin* p, double r, uint32_t mn, uint32_t mx) { return self (p)->activate (r, mn, mx); }
    static void deactivate (const clap_plugin* p) { self (p)->deactivate(); }
    // Refused unless activated; deactivate clears processing again, so a start is only valid
    // between activate and deactivate.
    static bool startProcessing (const clap_plugin* p)
    {
        auto* s = self (p);
        if (! s->active)
            return false;
        s->processing = true;
        return true;
    }
    static void stopProcessing (const clap_plugin* p) { self (p)->processing = false; }
    // The host may call reset when proc is still null, for example after a failed init, hence the
    // check.
    static void reset (const clap_plugin* p)
    {
        if (auto* pr = self (p)->proc.get())
            pr->reset();
    }
    static clap_process_status process (const clap_plugin* p, const clap_process* pr) { return self (p)->process (pr); }
    // The callback that tellHost asks for. newTurn first allows a new dirty mark, then queued
    // latency, dirty and rescan work runs.
    static void onMainThread (const clap_plugin* p)
    {
        self (p)->newTurn();
        self (p)->runMainThreadWork();
    }

    // audio ports
    static uint32_t portCount (const clap_plugin* p, bool in) { return self (p)->portCount (in); }
    static bool portGet (const clap_plugin* p, uint32_t i, bool in, clap_audio_port_info* info) { return self (p)->portInfo (i, in, info); }

    // params
    static uint32_t paramCount (const clap_plugin* p) { return static_cast<uint32_t> (self (p)->params.size()); }
    static bool paramInfo (const clap_plugin* p, uint32_t i, clap_param_info* info) { return self (p)->getParamInfo (i, info); }
    static bool paramValue (const clap_plugin* p, clap_id id, double* v) { return self (p)->getParamValue (id, v); }
    static bool valueToText (const clap_plugin* p, clap_id id, double v, char* out, uint32_t cap) { return self (p)->valueToText (id, v, out, cap); }
    static bool textToValue (const clap_plugin* p, clap_id id, const char* t, double* v) { return self (p)->textToValue (id, t, v); }
    // The host's flush for when there are no process calls; flushParams applies the input events
    // and drains pending output.
    static void flush (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) { self (p)->flushParams (in, out); }

    // state
    static bool save (const clap_plugin* p, const clap_ostream* s) { return self (p)->saveState (s); }
    static bool load (const clap_plugin* p, const clap_istream* s)
    {
        // Nothing the host hands over may end its process: a state whose reading failed is refused.
        try
        {
            return self (p)->loadState (s);
        }
        catch (...)
        {
            return false;
        }
    }

    // latency, tail
    static uint32_t latency (const clap_plugin* p)
    {
        auto* pr = self (p)->proc.get();
        // A negative latency from the processor is reported as 0.
        return pr != nullptr ? static_cast<uint32_t> (std::max (0, pr->getLatencySamples())) : 0u;
    }
    static uint32_t tail (const clap_plugin* p)
    {
        auto* s = self (p);
        if (s->proc == nullptr)
            return 0;
        const double seconds = s->proc->getTailLengthSeconds();
        // Before activation the processor's rate may still be 0, so 48 kHz is assumed for the
        // conversion. Example: a 2.5 s tail at 44100 Hz reports 110250 samples.
        const double rate = s->proc->getSampleRate() > 0 ? s->proc->getSampleRate() : 48000.0;
        if (! std::isfinite (seconds) || seconds <= 0)
            return 0;
        // Capped at 2147483647: a 1e6 s tail at 48 kHz would be 4.8e10 samples and reports the cap
        // instead of overflowing the cast.
        return static_cast<uint32_t> (std::min (seconds * rate, 2147483647.0));
    }

    // gui
    static bool isApiSupported (const clap_plugin*, const char* api, bool floating)
    {
        // Only embedded X11 windows are accepted; any other API or a floating request is refused.
        // guiCreate reuses this check.
        return api != nullptr && std::strcmp (api, MK_CLAP_WINDOW_API_X11) == 0 && ! floating;
    }
    static bool preferredApi (const clap_plugin*, const char** api, bool* floating)
    {
        if (api != nullptr)
            *api = MK_CLAP_WINDOW_API_X11;
        if (floating != nullptr)
            *floating = false;
        return true;
    }
    static bool guiCreate (const clap_plugin* p, const char* api, bool fl) { return self (p)->guiCreate (api, fl); }
    static void guiDestroy (const clap_plugin* p) { self (p)->guiDestroy(); }
    static bool guiSetScale (const clap_plugin* p, double scale) { return self (p)->guiSetScale (scale); }
    static bool guiGetSize (const clap_plugin* p, uint32_t* w, uint32_t* h) { return self (p)->guiGetSize (w, h); }
    static bool guiCanResize (const clap_plugin* p) { return self (p)->guiCanResize(); }
    static bool guiResizeHints (const clap_plugin* p, clap_gui_resize_hints* h) { return self (p)->guiResizeHints (h); }
    static bool guiAdjustSize (const clap_plugin* p, uint32_t* w, uint32_t* h) { return self (p)->guiAdjustSize (w, h); }
    static bool guiSetSize (const clap_plugin* p, uint32_t w, uint32_t h) { return self (p)->guiSetSize (w, h); }
    static bool guiSetParent (const clap_plugin* p, const clap_window* w) { return self (p)->guiSetParent (w); }
    // Transient parents and titles apply only to floating windows, which are never accepted, so
    // both are no-ops.
    static bool guiSetTransient (const clap_plugin*, const clap_window*) { return false; }
    static void guiSuggestTitle (const clap_plugin*, const char*) {}
    static bool guiShow (const clap_plugin* p) { return self (p)->guiShow (true); }
    static bool guiHide (const clap_plugin* p) { return self (p)->guiShow (false); }

    // host event loop
    static void onTimer (const clap_plugin* p, clap_id id) { EventLoop::onTimer (p, id); }
    // Timer and fd callbacks go to EventLoop, which guiCreate attaches to this instance and host.
    static void onFd (const clap_plugin* p, int fd, clap_posix_fd_flags) { EventLoop::onFd (p, fd); }
};

namespace
{
// Extension tables are static and shared by every instance; each entry forwards through
// PluginCallbacks, which finds the instance from the handle.
const clap_plugin_audio_ports audioPortsExt = { PluginCallbacks::portCount, PluginCallbacks::portGet };
const clap_plugin_params paramsExt = { PluginCallbacks::paramCount, PluginCallbacks::paramInfo, PluginCallbacks::paramValue,
                                       PluginCallbacks::valueToText, PluginCallbacks::textToValue, PluginCallbacks::flush };
const clap_plugin_state stateExt = { PluginCallbacks::save, PluginCallbacks::load };
const clap_plugin_latency latencyExt = { PluginCallbacks::latency };
const clap_plugin_tail tailExt = { PluginCallbacks::tail };
const clap_plugin_gui guiExt = {
    PluginCallbacks::isApiSupported, PluginCallbacks::preferredApi, PluginCallbacks::guiCreate, PluginCallbacks::guiDestroy,
    PluginCallbacks::guiSetScale, PluginCallbacks::guiGetSize, PluginCallbacks::guiCanResize, PluginCallbacks::guiResizeHints,
    PluginCallbacks::guiAdjustSize, PluginCallbacks::guiSetSize, PluginCallbacks::guiSetParent, PluginCallbacks::guiSetTransient,
    PluginCallbacks::guiSuggestTitle, PluginCallbacks::guiShow, PluginCallbacks::guiHide,
};
const clap_plugin_timer_support timerExt = { PluginCallbacks::onTimer };
const clap_plugin_posix_fd_support fdExt = { PluginCallbacks::onFd };
} // namespace

// Finds the id by exact string match in a fixed table. A null or unknown id returns nullptr, which
// tells the host the extension is absent. The handle is not used because the tables are the same
// for every instance.
const void* Plugin::getExtension (const clap_plugin*, const char* id)
{
    if (id == nullptr)
        return nullptr;
    struct Entry { const char* name; const void* ext; };
    static const Entry table[] = {
        { MK_CLAP_EXT_AUDIO_PORTS, &audioPortsExt }, { MK_CLAP_EXT_PARAMS, &paramsExt },
        { MK_CLAP_EXT_STATE, &stateExt },            { MK_CLAP_EXT_LATENCY, &latencyExt },
        { MK_CLAP_EXT_TAIL, &tailExt },              { MK_CLAP_EXT_GUI, &guiExt },
        { MK_CLAP_EXT_TIMER_SUPPORT, &timerExt },    { MK_CLAP_EXT_POSIX_FD_SUPPORT, &fdExt },
    };
    for (auto& e : table)
        if (std::strcmp (id, e.name) == 0)
            return e.ext;
    return nullptr;
}

//==============================================================================
Plugin::Plugin (const clap_host* h) : host (h)
{
    // plugin_data carries this so the callbacks can find the object; the function pointers are the
    // static PluginCallbacks.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = PluginCallbacks::init;
    plugin.destroy = PluginCallbacks::destroy;
    plugin.activate = PluginCallbacks::activate;
    plugin.deactivate = PluginCallbacks::deactivate;
    plugin.start_processing = PluginCallbacks::startProcessing;
    plugin.stop_processing = PluginCallbacks::stopProcessing;
    plugin.reset = PluginCallbacks::reset;
    plugin.process = PluginCallbacks::process;
    // getExtension is static and ignores which instance is asking.
    plugin.get_extension = getExtension;
    plugin.on_main_thread = PluginCallbacks::onMainThread;
}

// The order matters. The listener and any queued async update are cut first, so nothing from the
// processor reaches the host during teardown. Then the editor and the activation go, then the
// processor, and the shared event loop is released last.
Plugin::~Plugin()
{
    {
        // From here on the processor's changes (an impulse response that finishes loading, the
        // editor going) no longer reach the host, nor does work still waiting for its loop.
        ScopedMessageLock lock;
        if (proc != nullptr)
            proc->removeListener (this);
        // Drops a handleAsyncUpdate already queued by tellHost or runMainThreadWork.
        cancelPendingUpdate();
    }
    // guiDestroy detaches from EventLoop, so it runs before the loop is released at the end.
    if (editor != nullptr)
        guiDestroy();
    // Releases the processor's resources when the host destroys an instance that is still
    // activated.
    if (active)
        deactivate();

    {
        // The processor stops its loader as it goes, so a call into the listener still under
        // way when it was removed has returned: nothing can queue the update again, and under
        // the lock none is being delivered.
        ScopedMessageLock lock;
        proc.reset();
        // Cancelled a second time, dropping an update queued between the first cancel and the
        // processor's removal.
        cancelPendingUpdate();
    }
    // Only an instance whose init reached acquire calls release, which keeps the two balanced.
    if (loopAcquired)
        EventLoop::release();
}

// Runs on the host's main thread, which is remembered here; later host calls on that thread do
// their main-thread work at once. A repeated call after a successful one returns true and redoes
// nothing.
bool Plugin::init()
{
    if (proc != nullptr)
        return true;

    mainThread = thisThread();
    // A host without get_extension, or one lacking an extension, leaves that pointer null; every
    // use below checks it.
    auto ext = [this] (const char* id) { return host->get_extension != nullptr ? host->get_extension (host, id) : nullptr; };
    hostParams = static_cast<const clap_host_params*> (ext (MK_CLAP_EXT_PARAMS));
    hostLatency = static_cast<const clap_host_latency*> (ext (MK_CLAP_EXT_LATENCY));
    hostGui = static_cast<const clap_host_gui*> (ext (MK_CLAP_EXT_GUI));
    hostState = static_cast<const clap_host_state*> (ext (MK_CLAP_EXT_STATE));

    // loopAcquired is set right away, so the destructor releases the loop even when creating the
    // processor fails.
    EventLoop::acquire();
    loopAcquired = true;

    {
        ScopedMessageLock lock;
        proc.reset (createPluginFilter());
    }
    if (proc == nullptr)
        return false;

    // params keeps the processor's own order, so an index into params equals the JUCE parameter
    // index that the listener callbacks pass to markOutput.
    const auto& all = proc->getParameters();
    params.resize (static_cast<size_t> (all.size()));
    for (int i = 0; i < all.size(); ++i)
    {
        auto& p = params[static_cast<size_t> (i)];
        p.param = all[i];
        p.ranged = dynamic_cast<juce::RangedAudioParameter*> (p.param);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p.param);
        // A parameter without a string id is hashed from "#" and its index, for example "#3", so
        // its id depends on its position.
        p.id = paramIdFor (withId != nullptr ? withId->getParameterID() : "#" + juce::String (i));
        if (p.ranged != nullptr)
        {
            const auto& r = p.ranged->getNormalisableRange();
            p.minValue = r.start;
            p.maxValue = r.end;
        }
        // The default is stored in plain units, the same units the host gets for min, max and
        // values.
        p.defaultValue = p.toPlain (p.param->getDefaultValue());
        // Stepped: choices, switches and whole-number parameters.
        bool wholeSteps = false;
        if (p.ranged != nullptr)
        {
            const auto& r = p.ranged->getNormalisableRange();
            // A ranged parameter counts as stepped when its interval is a whole number of at least
            // 1 and its start is whole too. Example: start 0 with interval 1 is stepped; an
            // interval of 0.5 or a start of 0.5 is not.
            wholeSteps = r.interval >= 1.0f && r.interval == std::round (r.interval) && r.start == std::round (r.start);
        }
        if (p.param->isDiscrete() || p.param->isBoolean() || wholeSteps)
            p.flags |= CLAP_PARAM_IS_STEPPED;
        if (p.param->isAutomatable())
            p.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    }

    // Ids must be unique: a clash (never seen in practice) moves on to the next free value.
    for (size_t i = 0; i < params.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (params[j].id == params[i].id)
            {
                // The later of two clashing ids is bumped by one, and a value that would land on
                // CLAP_INVALID_ID wraps to 0.
                params[i].id = (params[i].id + 1) == CLAP_INVALID_ID ? 0u : params[i].id + 1;
                // j becomes the largest size_t, so ++j wraps to 0 and the scan restarts over all
                // earlier entries, because the bumped value may clash with one already checked.
                j = static_cast<size_t> (-1);
            }

    // idIndex holds (id, index) pairs sorted by id, which indexOf binary-searches.
    for (size_t i = 0; i < params.size(); ++i)
        idIndex.emplace_back (params[i].id, static_cast<int> (i));
    std::sort (idIndex.begin(), idIndex.end());

    // Each entry holds the outBegin, outValue and outEnd bits still to be sent for one parameter.
    // markOutput sets them from any thread, and drainOutput takes them on the thread that
    // processes or flushes.
    pendingOut.reset (new std::atomic<uint32_t>[params.size() + 1]);
    for (size_t i = 0; i < params.size(); ++i)
        pendingOut[i] = 0;

    // A provisional 48 kHz, 512-sample configuration with the processor's own channel counts, used
    // until activate supplies the host's.
    proc->setPlayConfigDetails (proc->getTotalNumInputChannels(), proc->getTotalNumOutputChannels(), 48000.0, 512);
    // Listening starts only after params and pendingOut exist, since every callback indexes into
    // both.
    proc->addListener (this);
    return true;
}

// Refused before init, when already active, for a non-finite or non-positive rate, for a zero
// maximum block, and above 2^24 (16,777,216) frames.
bool Plugin::activate (double rate, uint32_t minFrames, uint32_t maxFrames)
{
    juce::ignoreUnused (minFrames);
    if (proc == nullptr || active || ! std::isfinite (rate) || rate <= 0 || maxFrames == 0 || maxFrames > (1u << 24))
        return false;

    // scratch has at least one channel, or as many as the wider of input and output, each
    // maxFrames long. render copies host audio into it, so the audio thread never allocates.
    const int channels = std::max (1, std::max (proc->getTotalNumInputChannels(), proc->getTotalNumOutputChannels()));
    scratch.setSize (channels, static_cast<int> (maxFrames));
    scratch.clear();
    // process never renders more than maxBlock frames at once, which matches the length of
    // scratch.
    maxBlock = maxFrames;

    proc->setRateAndBufferSizeDetails (rate, static_cast<int> (maxFrames));
    proc->setNonRealtime (false);
    proc->prepareToPlay (rate, static_cast<int> (maxFrames));
    // Stored so runMainThreadWork can tell a real latency change from a repeated notice.
    reportedLatency = proc->getLatencySamples();
    active = true;
    return true;
}

// Also clears processing, so startProcessing needs a new activate before it succeeds.
void Plugin::deactivate()
{
    if (! active)
        return;
    active = false;
    processing = false;
    proc->releaseResources();
}

// True only on the thread that called init, which is taken to be the host's main thread.
bool Plugin::onHostMainThread() const { return thisThread() == mainThread; }

// On the host's main thread the host hears at once (of a changed state, once a turn of its
// loop). From any other thread (our own message thread, the impulse-response loader) it is
// asked for a main-thread callback, and the work is also done by the next of: that callback,
// a main-thread flush, or JUCE's message loop when the host's main thread runs it.
void Plugin::tellHost (std::atomic<bool>& what)
{
    // exchange reports whether the flag was already set. Only the first setter asks the host for a
    // callback, so many changes before it arrives make a single request.
    const bool wasWaiting = what.exchange (true);
    if (onHostMainThread())
    {
        runMainThreadWork();
        return;
    }
    if (! wasWaiting && host->request_callback != nullptr)
        host->request_callback (host);
    triggerAsyncUpdate();
}

// Makes the host calls that must happen on its main thread. On any other thread it returns at once
// and leaves the flags set for a later run.
void Plugin::runMainThreadWork()
{
    if (! onHostMainThread())
        return;
    // Latency can only change at activation: a real change while active asks for a restart.
    if (latencyChanged.exchange (false) && active && proc->getLatencySamples() != reportedLatency
        && host->request_restart != nullptr)
        host->request_restart (host);
    // Once a turn: a preset sets every value, and the host hears of one change. A change held
    // back is covered by the mark already given; a save starts a new turn.
    if (stateDirty.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr
        && ! dirtyTold.exchange (true))
    {
        // dirtyTold stays true until newTurn or handleAsyncUpdate clears it. Example: a preset
        // setting 40 values while the turn is open leads to one mark_dirty.
        hostState->mark_dirty (host);
        triggerAsyncUpdate(); // its coming back ends the turn
    }
    // CLAP_PARAM_RESCAN_VALUES makes the host read every value again, after a preset loaded from
    // the editor.
    if (rescanValues.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
}

// Acts only on the host's main thread. onMainThread, saveState and flushParams call it so the next
// change can mark the state dirty again.
void Plugin::newTurn()
{
    if (onHostMainThread())
        dirtyTold = false;
}

// Runs from JUCE's message loop. Clearing dirtyTold ends the turn that mark_dirty began; the
// queued work then runs only if this is also the host's main thread.
void Plugin::handleAsyncUpdate()
{
    dirtyTold = false;
    runMainThreadWork();
}

//==============================================================================
// Audio thread
clap_process_status Plugin::process (const clap_process* p)
{
    // A host must activate before calling process; null process data is refused as well.
    if (! active || p == nullptr)
        return CLAP_PROCESS_ERROR;

    const uint32_t frames = p->frames_count;
    const clap_input_events* in = p->in_events;
    // A missing or incomplete event list is treated as empty.
    const uint32_t count = (in != nullptr && in->size != nullptr && in->get != nullptr) ? in->size (in) : 0;
    uint32_t next = 0;
    uint32_t pos = 0;

    // Parameter changes take effect at their sample: each stretch ends at the next event time or
    // after maxBlock frames. Example: 256 frames, events at 0 and 100, maxBlock 512: the first
    // event applies, frames 0–100 render, the second event applies, frames 100–256 render.
    while (pos < frames)
    {
        // Events due by now take effect before the next stretch of audio.
        uint32_t until = frames;
        while (next < count)
        {
            const auto* e = in->get (in, next);
            // Events are taken in list order. One timed at or before pos applies now; a later one
            // ends the stretch, capped at frames.
            if (e != nullptr && e->time > pos)
            {
                until = std::min (frames, e->time);
                break;
            }
            applyEvent (e);
            ++next;
        }

        // Caps each stretch at the activated size, so it fits in scratch.
        until = std::min (until, pos + maxBlock);
        render (p, pos, until - pos);
        pos = until;
    }

    // Events timed at or past the end of the block still apply, after all the audio.
    for (; next < count; ++next)
        applyEvent (in->get (in, next));

    // Output events are sent once per block, after the audio.
    drainOutput (p->out_events);
    return CLAP_PROCESS_CONTINUE;
}

// Renders frames samples from offset start. Host input channels the processor uses are copied into
// scratch and the rest are zeroed; the processor runs in place; its output channels are copied
// back, and extra host output channels get silence.
void Plugin::render (const clap_process* p, uint32_t start, uint32_t frames)
{
    const int n = static_cast<int> (frames);
    const int channels = scratch.getNumChannels();
    const int procIn = proc->getTotalNumInputChannels();
    const int procOut = proc->getTotalNumOutputChannels();

    const clap_audio_buffer* inBuf = (p->audio_inputs_count > 0 && p->audio_inputs != nullptr) ? p->audio_inputs : nullptr;
    clap_audio_buffer* outBuf = (p->audio_outputs_count > 0 && p->audio_outputs != nullptr) ? p->audio_outputs : nullptr;

    // chans points into scratch; at most 32 channels are passed to the processor.
    float* chans[32] = {};
    for (int ch = 0; ch < channels && ch < 32; ++ch)
    {
        float* d = scratch.getWritePointer (ch);
        chans[ch] = d;
        const float* src = nullptr;
        // Only 32-bit host data is read. A channel beyond the processor's input count or the
        // host's channel count is fed silence.
        if (inBuf != nullptr && inBuf->data32 != nullptr && ch < procIn && static_cast<uint32_t> (ch) < inBuf->channel_count)
            src = inBuf->data32[ch];
        if (src != nullptr)
            std::memcpy (d, src + start, sizeof (float) * frames);
        else
            std::memset (d, 0, sizeof (float) * frames);
    }

    // Wraps the scratch memory without copying, n samples long even though scratch holds maxBlock.
    juce::AudioBuffer<float> buffer (chans, std::min (channels, 32), n);
    proc->processBlock (buffer, midi);
    // Cleared after each stretch, so the next stretch starts with an empty MIDI buffer.
    midi.clear();

    if (outBuf == nullptr || outBuf->data32 == nullptr)
        return;
    for (uint32_t ch = 0; ch < outBuf->channel_count; ++ch)
    {
        float* dst = outBuf->data32[ch];
        if (dst == nullptr)
            continue;
        if (static_cast<int> (ch) < procOut && static_cast<int> (ch) < channels)
            std::memcpy (dst + start, chans[ch], sizeof (float) * frames);
        else
            std::memset (dst + start, 0, sizeof (float) * frames);
    }
    // No output channel is flagged as constant, since the copied audio is not checked.
    outBuf->constant_mask = 0;
}

// Only core-space parameter value events at least as large as the full struct are used; any other
// event, or an unknown id, is ignored.
void Plugin::applyEvent (const clap_event_header* e)
{
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE
        || e->size < sizeof (clap_event_param_value))
        return;
    const auto* v = reinterpret_cast<const clap_event_param_value*> (e);
    const int index = indexOf (v->param_id);
    if (index >= 0)
        applyParam (index, v->value);
}

// Host values arrive plain and are turned into normalised values for JUCE; NaN and infinities are
// dropped.
void Plugin::applyParam (int index, double plainValue)
{
    if (! std::isfinite (plainValue))
        return;
    auto& p = params[static_cast<size_t> (index)];
    const float norm = p.toNormalised (plainValue);
    // The processor hears the change through its parameter listeners; our own
    // listener knows the host sent it and sends nothing back.
    const HostApplyScope scope (*this);
    // setValue only stores the value. sendValueChangedMessageToListeners, called inside the scope,
    // is what notifies the listeners.
    p.param->setValue (norm);
    p.param->sendValueChangedMessageToListeners (norm);
}

// Applies every input event in order with no audio, as flushParams needs.
void Plugin::applyEvents (const clap_input_events* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;
    const uint32_t count = in->size (in);
    for (uint32_t i = 0; i < count; ++i)
        applyEvent (in->get (in, i));
}

// Sends the queued events for each parameter: gesture begin, then the value, then gesture end.
// Bits whose push fails are put back for the next drain.
void Plugin::drainOutput (const clap_output_events* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return;
    // Cleared first: a change after this point asks for the next flush.
    flushRequested = false;
    // With nothing queued, a block skips the loop over every parameter.
    if (! anyPendingOut.exchange (false))
        return;

    for (size_t i = 0; i < params.size(); ++i)
    {
        // exchange(0) takes the bits atomically: a concurrent markOutput either lands before it
        // and is sent now, or after it and waits for the next drain.
        const uint32_t bits = pendingOut[i].exchange (0);
        if (bits == 0)
            continue;
        const auto& p = params[i];
        uint32_t failed = 0;

        if ((bits & outBegin) != 0)
        {
            clap_event_param_gesture g {};
            g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0 };
            g.param_id = p.id;
            if (! out->try_push (out, &g.header))
                failed |= outBegin;
        }
        if ((bits & outValue) != 0)
        {
            clap_event_param_value v {};
            v.header = { sizeof (v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            v.param_id = p.id;
            v.cookie = nullptr;
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            // The value is read at drain time, so several changes between drains send only the
            // latest one.
            v.value = p.toPlain (p.param->getValue());
            if (! out->try_push (out, &v.header))
                failed |= outValue;
        }
        if ((bits & outEnd) != 0)
        {
            clap_event_param_gesture g {};
            g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_END, 0 };
            g.param_id = p.id;
            if (! out->try_push (out, &g.header))
                failed |= outEnd;
        }
        // Failed bits are merged with any set in the meantime, and anyPendingOut is raised so the
        // next drain retries them.
        if (failed != 0)
        {
            pendingOut[i].fetch_or (failed);
            anyPendingOut = true;
        }
    }
}

//==============================================================================
// Params
int Plugin::indexOf (clap_id id) const
{
    // Pairing the id with -1 finds the first entry for that id, since every stored index is at
    // least 0. Returns -1 for an unknown id.
    auto it = std::lower_bound (idIndex.begin(), idIndex.end(), std::make_pair (id, -1));
    return (it != idIndex.end() && it->first == id) ? it->second : -1;
}

bool Plugin::getParamInfo (uint32_t index, clap_param_info* info) const
{
    if (info == nullptr || index >= params.size())
        return false;
    const auto& p = params[index];
    std::memset (info, 0, sizeof (*info));
    info->id = p.id;
    info->flags = p.flags;
    // The cookie points at the Param; params is sized only in init, so the address does not change
    // afterwards.
    info->cookie = const_cast<Param*> (&p);
    // The name is asked for at up to 255 characters, and copyBounded then fits it to the CLAP name
    // field.
    copyBounded (info->name, sizeof (info->name), p.param->getName (255));
    info->min_value = p.minValue;
    info->max_value = p.maxValue;
    info->default_value = p.defaultValue;
    return true;
}

bool Plugin::getParamValue (clap_id id, double* out) const
{
    const int index = indexOf (id);
    if (index < 0 || out == nullptr)
        return false;
    const auto& p = params[static_cast<size_t> (index)];
    *out = p.toPlain (p.param->getValue());
    return true;
}

bool Plugin::valueToText (clap_id id, double value, char* out, uint32_t capacity) const
{
    const int index = indexOf (id);
    // Non-finite values get no text; finite values out of range are clamped by toNormalised before
    // formatting.
    if (index < 0 || out == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;
    const auto& p = params[static_cast<size_t> (index)];
    copyBounded (out, capacity, p.param->getText (p.toNormalised (value), 1024));
    return true;
}

// Parses with the parameter's getValueForText and checks that the result formats back to the same
// text. If it does not, it searches the range for values that do.
bool Plugin::textToValue (clap_id id, const char* text, double* out) const
{
    const int index = indexOf (id);
    if (index < 0 || text == nullptr || out == nullptr)
        return false;
    const auto& p = params[static_cast<size_t> (index)];
    const auto wanted = juce::String::fromUTF8 (text).trim();
    double v = p.toPlain (p.param->getValueForText (wanted));
    if (! std::isfinite (v))
        return false;

    // When the processor's own parsing does not give back this text (a unit it
    // writes but does not read, such as "%"), take the middle of the run of values
    // that show exactly this text.
    auto textOf = [&p] (double x) { return p.param->getText (p.toNormalised (x), 1024).trim(); };
    if (textOf (v) != wanted && p.maxValue > p.minValue)
    {
        const double step = p.ranged != nullptr ? p.ranged->getNormalisableRange().interval : 0.0;
        const double span = p.maxValue - p.minValue;
        // The search samples the range: one point per interval for a ranged parameter with a
        // positive interval, at most 20000, and otherwise 2000 evenly spaced points. Example:
        // 0..100 with interval 0.5 gives 200 steps.
        const int steps = step > 0 ? static_cast<int> (std::min (20000.0, std::round (span / step))) : 2000;
        int first = -1, last = -1;
        // Finds the first run of matching samples and stops at its end; a later run showing the
        // same text is never looked at.
        for (int k = 0; k <= steps; ++k)
        {
            if (textOf (p.minValue + span * k / steps) == wanted)
            {
                first = first < 0 ? k : first;
                last = k;
            }
            else if (first >= 0)
            {
                break;
            }
        }
        // The middle index uses integer division, and the chosen sample goes through toNormalised
        // and toPlain, which clamp it and move it onto the range's grid. Example: matches at k
        // 10..13 of 200 over 0..100 give k 11 and value 5.5.
        if (first >= 0)
            v = p.toPlain (p.toNormalised (p.minValue + span * ((first + last) / 2) / steps));
    }
    *out = v;
    return true;
}

// The host's flush for when no process calls come: a new turn, then input applied, then output
// drained.
void Plugin::flushParams (const clap_input_events* in, const clap_output_events* out)
{
    newTurn();
    applyEvents (in);
    drainOutput (out);
    runMainThreadWork(); // only when the host flushes on its main thread (inactive)
}

//==============================================================================
// Changes made by the processor itself (editor, presets): queued for the host.
bool Plugin::fromHost() const
{
    // True when the calling thread holds hostApplying slot 0 or 1, that is, it is inside a
    // HostApplyScope.
    const unsigned long me = thisThread();
    return hostApplying[0].load() == me || hostApplying[1].load() == me;
}

// Queues bits for the host from any thread. Out-of-range indices and changes the host is applying
// itself are dropped.
void Plugin::markOutput (int index, uint32_t bits)
{
    if (index < 0 || static_cast<size_t> (index) >= params.size() || fromHost())
        return;
    // Bits only accumulate: a begin, a value and an end that arrive before one drain are sent
    // together, in that order.
    pendingOut[static_cast<size_t> (index)].fetch_or (bits);
    anyPendingOut = true;

    // Asked for whether or not the host is processing: a started plug-in may not be given
    // process calls (a stopped transport). One request stands until a flush or block drains it.
    if (! flushRequested.exchange (true) && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
    // A new value is a change of the saved state; the host's own changes never come here.
    if ((bits & outValue) != 0)
        tellHost (stateDirty);
}

// JUCE's parameter callbacks each become one output bit for the same index, which matches the
// order of params.
void Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) { markOutput (index, outValue); }
void Plugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) { markOutput (index, outBegin); }
void Plugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) { markOutput (index, outEnd); }

// Processor-wide changes become flags for runMainThreadWork. A latency change is passed on whoever
// caused it.
void Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        tellHost (latencyChanged);
    // The user changed the impulse response or the loaded preset; a state the host loads it
    // knows about itself.
    if (details.nonParameterStateChanged && ! fromHost())
        tellHost (stateDirty);
    // A preset loaded from the editor: every value is read again.
    if (details.programChanged && ! fromHost())
        tellHost (rescanValues);
}

//==============================================================================
// State
bool Plugin::saveState (const clap_ostream* stream)
{
    if (proc == nullptr || stream == nullptr || stream->write == nullptr)
        return false;
    // The host takes its session for saved: the next change must mark it dirty again.
    newTurn();
    // The processor writes its whole state to memory under the message lock, and the memory is
    // then streamed out.
    juce::MemoryBlock blob;
    {
        ScopedMessageLock lock;
        proc->getStateInformation (blob);
    }
    const auto* data = static_cast<const char*> (blob.getData());
    const uint64_t size = blob.getSize();
    uint64_t done = 0;
    while (done < size)
    {
        // A host stream may accept fewer bytes per call, so writing loops. A zero, negative or
        // too-large count fails the save.
        const int64_t n = stream->write (stream, data + done, size - done);
        if (n <= 0 || static_cast<uint64_t> (n) > size - done)
            return false;
        done += static_cast<uint64_t> (n);
    }
    return true;
}

// Collects the whole stream up to maxStateBytes, then restores it in one call. An empty stream or
// a read error refuses the load.
bool Plugin::loadState (const clap_istream* stream)
{
    if (proc == nullptr || stream == nullptr || stream->read == nullptr)
        return false;

    // Grown geometrically: a host may hand the state over a few bytes at a time.
    juce::MemoryOutputStream received;
    char chunk[16384];
    for (;;)
    {
        // Reads until the stream returns 0. A negative count, or one larger than the chunk, is an
        // error.
        const int64_t n = stream->read (stream, chunk, sizeof (chunk));
        if (n == 0)
            break;
        if (n < 0 || n > static_cast<int64_t> (sizeof (chunk))
            || static_cast<int64_t> (received.getDataSize()) + n > maxStateBytes)
            return false;
        received.write (chunk, static_cast<size_t> (n));
    }
    if (received.getDataSize() == 0)
        return false;

    // Read once, with the product's reader: a blob that is not one of the processor's
    // states is refused and changes nothing.
    ScopedMessageLock lock;
    // Restoring goes through the concrete processor class's restoreState, which reports whether
    // the blob was accepted.
    auto* marlock = dynamic_cast<MarlockProcessor*> (proc.get());
    if (marlock == nullptr)
        return false;
    {
        // Inside HostApplyScope, the change callbacks raised by the restore are neither queued for
        // the host nor marked dirty.
        const HostApplyScope scope (*this);
        if (! marlock->restoreState (received.getData(), static_cast<int> (received.getDataSize())))
            return false;
    }

    // The host started the load and reads the values itself: no events and no rescan,
    // which hosts take for a change of the session.
    for (size_t i = 0; i < params.size(); ++i)
        pendingOut[i].fetch_and (~static_cast<uint32_t> (outValue));
    return true;
}

//==============================================================================
// Audio ports
uint32_t Plugin::portCount (bool isInput) const
{
    // One main port per direction when bus 0 exists and is enabled, otherwise none.
    return (proc != nullptr && mainLayout (*proc, isInput) != nullptr) ? 1u : 0u;
}

bool Plugin::portInfo (uint32_t index, bool isInput, clap_audio_port_info* info) const
{
    if (proc == nullptr || info == nullptr || index != 0)
        return false;
    const auto* layout = mainLayout (*proc, isInput);
    if (layout == nullptr)
        return false;
    std::memset (info, 0, sizeof (*info));
    info->id = 0;
    copyBounded (info->name, sizeof (info->name), proc->getBus (isInput, 0)->getName());
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = static_cast<uint32_t> (layout->size());
    // Mono and stereo get a port type name; any other channel count leaves the type unspecified.
    info->port_type = layout->size() == 1 ? "mono" : layout->size() == 2 ? "stereo" : nullptr;
    // The port is not paired with another for in-place processing.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

//==============================================================================
// GUI
bool Plugin::guiCreate (const char* api, bool floating)
{
    // One editor at a time, only after init, and only for an accepted API.
    if (proc == nullptr || editor != nullptr || ! PluginCallbacks::isApiSupported (&plugin, api, floating))
        return false;

    // attach reports whether the host drives the editor's loop; only then does the editor's
    // removal need a detach.
    editorHostDriven = EventLoop::attach (&plugin, host);
    {
        ScopedMessageLock lock;
        editor.reset (proc->createEditorIfNeeded());
        if (editor != nullptr)
        {
            window = std::make_unique<EditorWindow>();
            window->addAndMakeVisible (*editor);
            // Applies a scale the host set before the editor existed.
            if (hostScale != 1.0)
                editor->setScaleFactor ((float) hostScale);
            fitWindow();
            // The component listener makes each editor resize refit the window and, unless the
            // host caused it, ask the host for the new size.
            editor->addComponentListener (this);
        }
    }
    // No editor was made, so the attach is undone and the call fails.
    if (editor == nullptr)
    {
        if (editorHostDriven)
            EventLoop::detach (&plugin);
        editorHostDriven = false;
        return false;
    }
    return true;
}

// The listener is removed before the editor is deleted, and the window goes after the editor it
// holds.
void Plugin::guiDestroy()
{
    if (editor == nullptr)
        return;
    {
        ScopedMessageLock lock;
        editor->removeComponentListener (this);
        editor.reset();
        window.reset();
    }
    if (editorHostDriven)
        EventLoop::detach (&plugin);
    editorHostDriven = false;
}

bool Plugin::guiSetScale (double scale)
{
    // X11 sizes are window pixels: the host's scale is the editor's, told before or after create.
    if (! rk::EditorBase::isUsableHostScale (scale))
        return false;
    // Stored even without an editor, so guiCreate can apply it later.
    hostScale = scale;
    if (editor != nullptr)
    {
        ScopedMessageLock lock;
        editor->setScaleFactor ((float) scale);
        fitWindow();
    }
    return true;
}

// The desktop scale of the window's screen, at least 0.25; 1 until the window has a native peer.
double Plugin::platformScale() const
{
    if (window != nullptr)
        if (auto* peer = window->getPeer())
            return juce::jmax (0.25, peer->getPlatformScaleFactor());
    return 1.0;
}

// Host pixels per editor unit. Example: host 2 × platform 1 gives 2, so a 400×300 editor reports
// 800×600.
double Plugin::guiScale() const { return hostScale * platformScale(); }

// Sizes the outer window to the editor times the host scale only. It returns early when the size
// already matches, so repeated calls cause no repaint.
void Plugin::fitWindow()
{
    if (editor == nullptr || window == nullptr)
        return;
    const auto size = juce::Point<int> (juce::roundToInt (editor->getWidth() * hostScale),
                                        juce::roundToInt (editor->getHeight() * hostScale));
    if (size == juce::Point<int> (window->getWidth(), window->getHeight()))
        return;
    window->setSize (size.x, size.y);
    // The editor repainted itself at its new size while its window still had the old one, and
    // the framework asks for a resized window's repaint before it gives the native window its
    // new size: the part that is new would stay unpainted.
    window->repaint();
}

// Reported in host pixels as the editor size times guiScale; a zero-sized editor counts as
// failure.
bool Plugin::guiGetSize (uint32_t* w, uint32_t* h)
{
    if (editor == nullptr || w == nullptr || h == nullptr)
        return false;
    ScopedMessageLock lock;
    const double s = guiScale();
    *w = static_cast<uint32_t> (juce::roundToInt (editor->getWidth() * s));
    *h = static_cast<uint32_t> (juce::roundToInt (editor->getHeight() * s));
    return *w > 0 && *h > 0;
}

bool Plugin::guiCanResize()
{
    if (editor == nullptr)
        return false;
    ScopedMessageLock lock;
    return editor->isResizable();
}

// Hints are given only for a resizable editor; a fixed aspect ratio from its constrainer becomes a
// whole-number ratio.
bool Plugin::guiResizeHints (clap_gui_resize_hints* hints)
{
    if (editor == nullptr || hints == nullptr)
        return false;
    ScopedMessageLock lock;
    if (! editor->isResizable())
        return false;
    *hints = {};
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    const double aspect = editor->getConstrainer() != nullptr ? editor->getConstrainer()->getFixedAspectRatio() : 0.0;
    if (aspect > 0.0)
    {
        // The ratio in small whole numbers: 1.5 is 3:2.
        const int w = juce::roundToInt (aspect * 10000.0), h = 10000;
        int a = w, b = h;
        // Euclid's algorithm: for 1.25, gcd(12500, 10000) is 2500, giving 5:4; 1.7778 gives
        // 17778:10000, reduced by 2 to 8889:5000.
        while (b != 0)
            a = std::exchange (b, a % b);
        hints->preserve_aspect_ratio = true;
        hints->aspect_ratio_width = static_cast<uint32_t> (w / a);
        hints->aspect_ratio_height = static_cast<uint32_t> (h / a);
    }
    return true;
}

// Converts the host's proposed size into editor units, clamps it to the constrainer's limits, fits
// the aspect ratio, and returns the result rounded to whole editor units and scaled back to host
// pixels.
bool Plugin::guiAdjustSize (uint32_t* w, uint32_t* h)
{
    if (editor == nullptr || w == nullptr || h == nullptr)
        return false;
    ScopedMessageLock lock;
    if (! editor->isResizable())
        return false;
    const double s = guiScale();
    double width = *w / s, height = *h / s;
    int minW = 1, minH = 1, maxW = 1 << 16, maxH = 1 << 16;
    double aspect = 0.0;
    if (auto* c = editor->getConstrainer())
    {
        minW = juce::jmax (1, c->getMinimumWidth());
        minH = juce::jmax (1, c->getMinimumHeight());
        maxW = juce::jmax (minW, c->getMaximumWidth());
        maxH = juce::jmax (minH, c->getMaximumHeight());
        aspect = c->getFixedAspectRatio();
    }
    width = juce::jlimit ((double) minW, (double) maxW, width);
    height = juce::jlimit ((double) minH, (double) maxH, height);
    if (aspect > 0.0)
    {
        // The largest size of the editor's proportions inside the one asked for, within the limits.
        if (width > height * aspect)
            width = height * aspect;
        else
            height = width / aspect;
        // If fitting the ratio fell below a minimum, the smallest size with that ratio is taken
        // instead. Example: aspect 2, minimum 200×150, proposal 250×150 first becomes 250×125,
        // then 300×150.
        if (width < minW || height < minH)
        {
            width = juce::jmax ((double) minW, minH * aspect);
            height = width / aspect;
        }
    }
    *w = static_cast<uint32_t> (juce::roundToInt (juce::roundToInt (width) * s));
    *h = static_cast<uint32_t> (juce::roundToInt (juce::roundToInt (height) * s));
    return true;
}

// Takes a size in host pixels and converts it to editor units. A fixed-size editor accepts only
// its current size.
bool Plugin::guiSetSize (uint32_t w, uint32_t h)
{
    if (editor == nullptr)
        return false;
    ScopedMessageLock lock;
    const double s = guiScale();
    const int lw = juce::roundToInt (w / s), lh = juce::roundToInt (h / s);
    if (! editor->isResizable())
        return lw == editor->getWidth() && lh == editor->getHeight();
    // While inSetSize is true, componentMovedOrResized does not ask the host to resize in answer
    // to the host's own change.
    const juce::ScopedValueSetter<bool> svs (inSetSize, true);
    editor->setSize (lw, lh);
    return true;
}

bool Plugin::guiSetParent (const clap_window* parentWindow)
{
    if (editor == nullptr || parentWindow == nullptr || parentWindow->api == nullptr
        || std::strcmp (parentWindow->api, MK_CLAP_WINDOW_API_X11) != 0 || parentWindow->x11 == 0)
        return false;
    ScopedMessageLock lock;
    editor->setOpaque (true);
    // The window becomes a child of the host's X11 window, whose id is passed as the native parent
    // handle.
    window->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (parentWindow->x11)));
    window->setVisible (true);
    // Success means JUCE created a native peer for the window.
    return window->getPeer() != nullptr;
}

bool Plugin::guiShow (bool visible)
{
    if (editor == nullptr)
        return false;
    ScopedMessageLock lock;
    window->setVisible (visible);
    return true;
}

// Every editor resize refits the outer window; a resize the editor made itself is also passed to
// the host with request_resize.
void Plugin::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;
    fitWindow();
    if (inSetSize || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;
    uint32_t w = 0, h = 0;
    if (guiGetSize (&w, &h))
        hostGui->request_resize (host, w, h);
}

//==============================================================================
// Entry and factory
namespace
{
// Counts entry init calls against deinit calls; deinit decrements only a positive count.
std::atomic<int> entryInits { 0 };

uint32_t factoryCount (const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* factoryDescriptor (const clap_plugin_factory*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

// Creates an instance only for a compatible host and for this plug-in's id; the host then frees it
// through destroy.
const clap_plugin* factoryCreate (const clap_plugin_factory*, const clap_host* host, const char* id)
{
    if (host == nullptr || id == nullptr || ! clapVersionIsCompatible (host->clap_version)
        || std::strcmp (id, descriptor.id) != 0)
        return nullptr;
    return (new Plugin (host))->clapPlugin();
}

const clap_plugin_factory factory = { factoryCount, factoryDescriptor, factoryCreate };

bool entryInit (const char*)
{
    ++entryInits;
    return true;
}

void entryDeinit()
{
    if (entryInits.load() > 0)
        --entryInits;
}

const void* entryGetFactory (const char* id)
{
    return (id != nullptr && std::strcmp (id, MK_CLAP_PLUGIN_FACTORY_ID) == 0) ? &factory : nullptr;
}
} // namespace
} // namespace mkclap

// The exported symbol a host looks up in the shared library; default visibility keeps it exported
// when other symbols are hidden.
extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry clap_entry = {
    MK_CLAP_VERSION_INIT,
    mkclap::entryInit,
    mkclap::entryDeinit,
    mkclap::entryGetFactory,
};
