#pragma once
// A small CLAP host for tests: loads a .clap with dlopen and drives it the way
// hosts and validators do. It uses nothing of the plug-in but its C interface.

#include "ClapAbi.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testhost
{
std::string marlockClapPath();

// One loaded .clap: dlopen, clap_entry, init and the plug-in factory.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();
    bool ok() const { return factory != nullptr; }
    const std::string& error() const { return err; }

    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;

private:
    bool inited = false;
    std::string err;
};

// The host object with the extensions a plug-in may ask for. Counts what the plug-in requests.
class Host
{
public:
    // eventLoop: offer timer and posix-fd support (the plug-in then runs its GUI on our thread).
    explicit Host (bool eventLoop = false);

    const clap_host* get() const { return &host; }

    std::atomic<int> requestFlush { 0 }, requestCallback { 0 }, requestRestart { 0 }, requestProcess { 0 };
    std::atomic<int> rescans { 0 }, markDirty { 0 }, latencyChanged { 0 }, resizeRequests { 0 };
    std::atomic<uint32_t> requestedWidth { 0 }, requestedHeight { 0 }; // the last resize request
    uint32_t lastRescanFlags = 0;
    // The main thread is the one that built the host; main-thread-only calls made on any other count here.
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMainThreadCalls { 0 };
    // When false, request_callback is counted but on_main_thread is never called.
    bool answersCallbacks = true;

    // Teardown: a test sets `destroying` before the plug-in's destroy. What the plug-in asks of
    // the host from then on counts in asksWhileDestroying (giving back its timers and fds does
    // not). `whileDestroying` runs once, at the first host call made meanwhile on the main thread:
    // a test lets something happen right inside destroy.
    std::atomic<bool> destroying { false };
    std::atomic<int> asksWhileDestroying { 0 };
    std::function<void()> whileDestroying;

    struct Timer { clap_id id; uint32_t periodMs; std::chrono::steady_clock::time_point due; };
    std::vector<Timer> timers;
    std::vector<int> fds;
    clap_id nextTimerId = 100;

    // Runs host-side callbacks (fds, timers, on_main_thread) for about ms milliseconds.
    void pump (const clap_plugin* plugin, int ms);

private:
    clap_host host {};
    bool eventLoop;
    clap_host_params params {};
    clap_host_latency latency {};
    clap_host_state state {};
    clap_host_gui gui {};
    clap_host_timer_support timerSupport {};
    clap_host_posix_fd_support fdSupport {};

    static Host* self (const clap_host* h) { return static_cast<Host*> (h->host_data); }
    static Host* asked (const clap_host* h);
    static Host* onMain (const clap_host* h);
    void duringDestroy();
    static const void* getExtension (const clap_host* h, const char* id);
};

// A created and initialised plug-in with its extensions.
class Instance
{
public:
    Instance (const Library& lib, const Host& host, const char* id = nullptr);
    ~Instance();
    bool ok() const { return plugin != nullptr && initialised; }

    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_gui* gui = nullptr;

    bool activate (double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool active = false, processing = false;

    std::vector<clap_param_info> paramInfos() const;
    double value (clap_id id) const;
    std::string text (clap_id id, double value, uint32_t capacity = 256) const;

    // State through streams that move at most chunk bytes per call (0: everything at once).
    bool save (std::vector<uint8_t>& out, size_t chunk = 0) const;
    bool load (const std::vector<uint8_t>& in, size_t chunk = 0) const;
    bool load (const void* data, size_t size, size_t chunk = 0) const;

private:
    bool initialised = false;
};

// Input events in time order.
class InputEvents
{
public:
    InputEvents();
    void clear() { events.clear(); }
    void paramValue (uint32_t time, clap_id id, double value);
    void gesture (uint32_t time, clap_id id, bool begin);
    void raw (const clap_event_header& h, size_t size);
    const clap_input_events* get() const { return &list; }
    size_t size() const { return events.size(); }

private:
    struct Slot { alignas (8) unsigned char bytes[64]; };
    std::vector<Slot> events;
    clap_input_events list {};
};

// Output events kept without allocating (fixed capacity).
class OutputEvents
{
public:
    explicit OutputEvents (size_t capacity = 4096);
    const clap_output_events* get() const { return &list; }
    void clear() { count = 0; }

    struct Event { uint16_t type; uint32_t time; clap_id id; double value; };
    std::vector<Event> store;
    size_t count = 0;
    bool refuse = false; // when set, every push fails

private:
    clap_output_events list {};
};

// Audio buffers for process calls: the main ports first (in[c], out[c]), then any
// further ports as extraIn / extraOut counts of channels (fed silence).
class Audio
{
public:
    Audio (uint32_t inChannels, uint32_t outChannels, uint32_t maxFrames,
           std::vector<uint32_t> extraIn = {}, std::vector<uint32_t> extraOut = {});

    // Fills the input, runs process, leaves the output in out[ch].
    clap_process_status run (const Instance& inst, uint32_t frames, bool inPlace,
                             const InputEvents* in = nullptr, OutputEvents* out = nullptr);

    std::vector<std::vector<float>> in, out;
    int64_t steadyTime = 0;
    bool nullEvents = false;

private:
    std::vector<float*> inPtrs, outPtrs;
    std::vector<uint32_t> extraIn, extraOut;
    std::vector<std::vector<float>> extraData;
    std::vector<std::vector<float*>> extraPtrs;
    InputEvents emptyIn;
    OutputEvents sink { 256 };
};

uint32_t fnv1a (const char* s);
} // namespace testhost
