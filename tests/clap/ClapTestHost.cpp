/*
 * Provides a test host that loads a CLAP plug-in library, creates and drives one instance, and
 * records every host callback it receives. Library opens the shared object and finds its factory.
 * Host supplies the clap_host table and host extensions, counting requests and running an optional
 * hook while destruction is under way. Instance wraps one plug-in and its extensions and pairs
 * activate/start with stop/deactivate. InputEvents, OutputEvents and Audio build the event lists
 * and buffers that Audio::run hands to process, and Host::pump stands in for a main-thread loop
 * that serves callbacks, fds and timers.
 */
#include "ClapTestHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

namespace testhost
{
std::string marlockClapPath()
{
    // A plug-in built in the directory named by the build-directory environment variable wins, but
    // only if the file can actually be opened; otherwise the compiled-in path is used.
    if (const char* dir = std::getenv ("MARLOCK_BUILD_DIR"))
    {
        std::string p = std::string (dir) + "/plugins/Marlock/clap/marlock.clap";
        if (FILE* f = std::fopen (p.c_str(), "rb"))
        {
            std::fclose (f);
            return p;
        }
    }
    return MARLOCK_CLAP_PATH;
}

uint32_t fnv1a (const char* s)
{
    // FNV-1a 32-bit offset basis and prime: each byte is XORed in, then the hash is multiplied,
    // wrapping mod 2^32. An empty string hashes to the offset basis.
    uint32_t h = 2166136261u;
    for (; *s != 0; ++s)
    {
        h ^= static_cast<unsigned char> (*s);
        h *= 16777619u;
    }
    return h;
}

//==============================================================================
Library::Library (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load so missing symbols fail here, and RTLD_LOCAL keeps
    // the plug-in's symbols out of the global namespace.
    handle = dlopen (path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (handle == nullptr)
    {
        err = dlerror();
        return;
    }
    entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr)
    {
        err = "no clap_entry";
        return;
    }
    // Each failure step leaves err set and returns early, so the later members stay unset and
    // inited stays false.
    if (! clapVersionIsCompatible (entry->clap_version))
    {
        err = "incompatible clap version";
        return;
    }
    if (! entry->init (path.c_str()))
    {
        err = "init failed";
        return;
    }
    // Set right after a successful init, before the factory lookup, so the destructor still calls
    // deinit when the factory is missing.
    inited = true;
    factory = static_cast<const clap_plugin_factory*> (entry->get_factory (MK_CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        err = "no plug-in factory";
}

Library::~Library()
{
    // deinit runs before dlclose because entry points into the library's memory.
    if (inited)
        entry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
Host::Host (bool withEventLoop) : eventLoop (withEventLoop)
{
    host.clap_version = MK_CLAP_VERSION_INIT;
    // Every callback below gets only the clap_host pointer, so host_data carrying this is how they
    // find the Host again.
    host.host_data = this;
    host.name = "marlock test host";
    host.vendor = "Kestrow Audio";
    host.url = "https://kestrowaudio.example";
    host.version = "1.0";
    host.get_extension = getExtension;
    host.request_restart = [] (const clap_host* h) { ++asked (h)->requestRestart; };
    host.request_process = [] (const clap_host* h) { ++asked (h)->requestProcess; };
    host.request_callback = [] (const clap_host* h) { ++asked (h)->requestCallback; };

    // rescan goes through onMain, so it also counts calls made off the main thread, and it keeps
    // the last flags for tests to inspect.
    params.rescan = [] (const clap_host* h, uint32_t flags) { ++onMain (h)->rescans; self (h)->lastRescanFlags = flags; };
    params.clear = [] (const clap_host* h, clap_id, uint32_t) { asked (h); };
    params.request_flush = [] (const clap_host* h) { ++asked (h)->requestFlush; };
    latency.changed = [] (const clap_host* h) { ++asked (h)->latencyChanged; };
    state.mark_dirty = [] (const clap_host* h) { ++onMain (h)->markDirty; };
    gui.resize_hints_changed = [] (const clap_host* h) { asked (h); };
    gui.request_resize = [] (const clap_host* h, uint32_t w, uint32_t hh)
    {
        auto* self = asked (h);
        self->requestedWidth = w;
        self->requestedHeight = hh;
        ++self->resizeRequests;
        return true;
    };
    gui.request_show = [] (const clap_host* h) { asked (h); return true; };
    gui.request_hide = [] (const clap_host* h) { asked (h); return true; };
    gui.closed = [] (const clap_host* h, bool) { asked (h); };

    // Ids count up from nextTimerId and are never reused. The period is clamped to at least 1 ms,
    // and the first due time is the registration instant, so the timer fires on the next pump
    // pass.
    timerSupport.register_timer = [] (const clap_host* h, uint32_t period, clap_id* id) {
        auto* s = asked (h);
        *id = s->nextTimerId++;
        s->timers.push_back ({ *id, std::max (1u, period), std::chrono::steady_clock::now() });
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host* h, clap_id id) {
        // Unregister calls only duringDestroy, not asked, so unregistering during destruction runs
        // the hook but is not counted in asksWhileDestroying. Unknown ids return false.
        self (h)->duringDestroy();
        auto& t = self (h)->timers;
        auto it = std::find_if (t.begin(), t.end(), [id] (const Timer& x) { return x.id == id; });
        if (it == t.end())
            return false;
        t.erase (it);
        return true;
    };
    fdSupport.register_fd = [] (const clap_host* h, int fd, clap_posix_fd_flags) {
        auto& f = asked (h)->fds;
        // The same fd may not be registered twice, and modify succeeds only for an fd that is
        // already registered.
        if (std::find (f.begin(), f.end(), fd) != f.end())
            return false;
        f.push_back (fd);
        return true;
    };
    fdSupport.modify_fd = [] (const clap_host* h, int fd, clap_posix_fd_flags) {
        auto& f = asked (h)->fds;
        return std::find (f.begin(), f.end(), fd) != f.end();
    };
    fdSupport.unregister_fd = [] (const clap_host* h, int fd) {
        self (h)->duringDestroy();
        auto& f = self (h)->fds;
        auto it = std::find (f.begin(), f.end(), fd);
        if (it == f.end())
            return false;
        f.erase (it);
        return true;
    };
}

// Shared entry for host callbacks: it counts calls made while destroying is set and gives the
// destruction hook a chance to run.
Host* Host::asked (const clap_host* h)
{
    auto* s = self (h);
    if (s->destroying)
        ++s->asksWhileDestroying;
    s->duringDestroy();
    return s;
}

void Host::duringDestroy()
{
    // The hook fires at most once: exchange clears it before the call, so a callback made from
    // inside the hook cannot run it again. It runs only on the main thread.
    if (std::this_thread::get_id() == mainThread && destroying && whileDestroying)
        std::exchange (whileDestroying, nullptr)();
}

Host* Host::onMain (const clap_host* h)
{
    auto* s = asked (h);
    // Used for callbacks that must run on the main thread; it counts violations instead of
    // failing, so a test can assert on the count.
    if (std::this_thread::get_id() != s->mainThread)
        ++s->offMainThreadCalls;
    return s;
}

const void* Host::getExtension (const clap_host* h, const char* id)
{
    auto* s = self (h);
    if (std::strcmp (id, MK_CLAP_EXT_PARAMS) == 0) return &s->params;
    if (std::strcmp (id, MK_CLAP_EXT_LATENCY) == 0) return &s->latency;
    if (std::strcmp (id, MK_CLAP_EXT_STATE) == 0) return &s->state;
    if (std::strcmp (id, MK_CLAP_EXT_GUI) == 0) return &s->gui;
    // Timer and fd support are offered only when the host was built with an event loop, so a
    // plug-in can be tested both with and without them.
    if (s->eventLoop && std::strcmp (id, MK_CLAP_EXT_TIMER_SUPPORT) == 0) return &s->timerSupport;
    if (s->eventLoop && std::strcmp (id, MK_CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &s->fdSupport;
    return nullptr;
}

void Host::pump (const clap_plugin* plugin, int ms)
{
    auto* timerExt = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, MK_CLAP_EXT_TIMER_SUPPORT));
    auto* fdExt = static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, MK_CLAP_EXT_POSIX_FD_SUPPORT));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

    while (std::chrono::steady_clock::now() < end)
    {
        // exchange(0) folds any number of pending request_callback calls into a single
        // on_main_thread call. When answersCallbacks is off, requests keep piling up in the
        // counter.
        if (answersCallbacks && requestCallback.exchange (0) > 0)
            plugin->on_main_thread (plugin);

        std::vector<pollfd> pfds;
        for (int fd : fds)
            pfds.push_back ({ fd, POLLIN, 0 });
        // The 2 ms timeout also paces the loop when no fds are registered; the poll result is
        // ignored, and revents are read directly.
        poll (pfds.data(), pfds.size(), 2);
        for (auto& p : pfds)
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && fdExt != nullptr)
                fdExt->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);

        const auto now = std::chrono::steady_clock::now();
        // The copy is walked instead of the live list. The live entry's next due time is set
        // before on_timer, so a callback that unregisters or registers timers does not disturb the
        // walk. A 10 ms period due at t fires again at the first pass at or after now+10 ms,
        // measured from when it fired rather than from t.
        const auto due = timers; // the callback may change the list
        for (auto& t : due)
            if (now >= t.due && timerExt != nullptr)
            {
                for (auto& live : timers)
                    if (live.id == t.id)
                        live.due = now + std::chrono::milliseconds (t.periodMs);
                timerExt->on_timer (plugin, t.id);
            }
    }
}

//==============================================================================
Instance::Instance (const Library& lib, const Host& host, const char* id)
{
    if (! lib.ok())
        return;
    // With no id given, the factory's first descriptor is used; an empty factory leaves plugin
    // null.
    if (id == nullptr)
    {
        auto* d = lib.factory->get_plugin_descriptor (lib.factory, 0);
        if (d == nullptr)
            return;
        id = d->id;
    }
    plugin = lib.factory->create_plugin (lib.factory, host.get(), id);
    if (plugin == nullptr)
        return;
    // Extensions are queried only after init succeeds; otherwise they stay unset.
    initialised = plugin->init (plugin);
    if (! initialised)
        return;
    params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, MK_CLAP_EXT_PARAMS));
    ports = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, MK_CLAP_EXT_AUDIO_PORTS));
    state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, MK_CLAP_EXT_STATE));
    latency = static_cast<const clap_plugin_latency*> (plugin->get_extension (plugin, MK_CLAP_EXT_LATENCY));
    gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, MK_CLAP_EXT_GUI));
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;
    // deactivate is called first, so destroy never runs while the plug-in is still active or
    // processing.
    deactivate();
    plugin->destroy (plugin);
}

bool Instance::activate (double rate, uint32_t minFrames, uint32_t maxFrames)
{
    // Calling deactivate first lets a test call activate again with new settings. The result is
    // true only if both activate and start_processing succeed.
    deactivate();
    active = plugin->activate (plugin, rate, minFrames, maxFrames);
    if (active)
        processing = plugin->start_processing (plugin);
    return active && processing;
}

void Instance::deactivate()
{
    // stop_processing must come before deactivate; the flags make repeated calls harmless.
    if (processing)
        plugin->stop_processing (plugin);
    processing = false;
    if (active)
        plugin->deactivate (plugin);
    active = false;
}

std::vector<clap_param_info> Instance::paramInfos() const
{
    std::vector<clap_param_info> infos;
    if (params == nullptr)
        return infos;
    const uint32_t n = params->count (plugin);
    infos.resize (n);
    // Entries whose get_info fails keep their slot but get CLAP_INVALID_ID, so indices still match
    // the plug-in's parameter order.
    for (uint32_t i = 0; i < n; ++i)
        if (! params->get_info (plugin, i, &infos[i]))
            infos[i].id = CLAP_INVALID_ID;
    return infos;
}

double Instance::value (clap_id id) const
{
    // The sentinel shows whether get_value actually wrote a value, even when its return value is
    // ignored.
    double v = -1.0e300;
    params->get_value (plugin, id, &v);
    return v;
}

std::string Instance::text (clap_id id, double value, uint32_t capacity) const
{
    // The 16 extra bytes filled with 0x7f let writes past capacity stay inside the vector, where a
    // test can detect them. A failed conversion returns the literal "<false>".
    std::vector<char> buf (capacity + 16, '\x7f');
    if (! params->value_to_text (plugin, id, value, buf.data(), capacity))
        return "<false>";
    return std::string (buf.data());
}

namespace
{
struct OStream
{
    // chunk caps the bytes taken per write call; 0 means no cap.
    std::vector<uint8_t>* out;
    size_t chunk;
};
struct IStream
{
    const uint8_t* in;
    // pos is how far reading has got; it never exceeds size, since each read takes at most size -
    // pos bytes.
    size_t size, pos, chunk;
};
} // namespace

bool Instance::save (std::vector<uint8_t>& out, size_t chunk) const
{
    // With a chunk size the stream accepts only part of each write, so the plug-in's save must
    // loop on short writes. For example, with chunk 3 a 10-byte write returns 3 and the plug-in
    // must resubmit the other 7.
    out.clear();
    OStream ctx { &out, chunk };
    clap_ostream s { &ctx, [] (const clap_ostream* st, const void* buf, uint64_t size) -> int64_t {
                        auto* c = static_cast<OStream*> (st->ctx);
                        const size_t n = c->chunk > 0 ? std::min<size_t> (c->chunk, size) : size;
                        auto* b = static_cast<const uint8_t*> (buf);
                        c->out->insert (c->out->end(), b, b + n);
                        return static_cast<int64_t> (n);
                    } };
    return state->save (plugin, &s);
}

bool Instance::load (const std::vector<uint8_t>& in, size_t chunk) const
{
    return load (in.data(), in.size(), chunk);
}

bool Instance::load (const void* data, size_t size, size_t chunk) const
{
    IStream ctx { static_cast<const uint8_t*> (data), size, 0, chunk };
    clap_istream s { &ctx, [] (const clap_istream* st, void* buf, uint64_t size) -> int64_t {
                        auto* c = static_cast<IStream*> (st->ctx);
                        // A read returns the smallest of the request, the bytes left and the chunk
                        // cap. With size 10, pos 8 and a request of 5 it returns 2, and a further
                        // read returns 0, which marks the end of the data.
                        size_t n = std::min<size_t> (size, c->size - c->pos);
                        if (c->chunk > 0)
                            n = std::min (n, c->chunk);
                        if (n > 0)
                            std::memcpy (buf, c->in + c->pos, n);
                        c->pos += n;
                        return static_cast<int64_t> (n);
                    } };
    return state->load (plugin, &s);
}

//==============================================================================
InputEvents::InputEvents()
{
    // Each event is copied into a fixed-size Slot, so get can hand out pointers into the vector.
    // Pushing past the reserved capacity reallocates the vector and invalidates pointers already
    // returned.
    events.reserve (1024);
    list.ctx = this;
    list.size = [] (const clap_input_events* l) { return static_cast<uint32_t> (static_cast<const InputEvents*> (l->ctx)->events.size()); };
    list.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header* {
        auto* s = static_cast<const InputEvents*> (l->ctx);
        return i < s->events.size() ? reinterpret_cast<const clap_event_header*> (s->events[i].bytes) : nullptr;
    };
}

void InputEvents::raw (const clap_event_header& h, size_t size)
{
    Slot s {};
    // Events larger than a Slot are truncated to the slot size, while their header still states
    // the full size.
    std::memcpy (s.bytes, &h, std::min (size, sizeof (s.bytes)));
    events.push_back (s);
}

void InputEvents::paramValue (uint32_t time, clap_id id, double value)
{
    clap_event_param_value e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    // -1 in note, port, channel and key means the value applies to the parameter as a whole.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    raw (e.header, sizeof (e));
}

void InputEvents::gesture (uint32_t time, clap_id id, bool begin)
{
    clap_event_param_gesture e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID,
                 static_cast<uint16_t> (begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0 };
    e.param_id = id;
    raw (e.header, sizeof (e));
}

//==============================================================================
OutputEvents::OutputEvents (size_t capacity) : store (capacity)
{
    list.ctx = this;
    list.try_push = [] (const clap_output_events* l, const clap_event_header* h) {
        auto* s = static_cast<OutputEvents*> (l->ctx);
        // Pushes fail when refuse is set, when the fixed store is full, or when the header is
        // null, so a test can check how a plug-in handles a full output queue.
        if (s->refuse || s->count >= s->store.size() || h == nullptr)
            return false;
        // Only type, time, parameter id and value are kept; other event types are stored with
        // CLAP_INVALID_ID and 0.0. The size check guards against reading past a header that is too
        // short for its stated type.
        Event e { h->type, h->time, CLAP_INVALID_ID, 0.0 };
        if (h->type == CLAP_EVENT_PARAM_VALUE && h->size >= sizeof (clap_event_param_value))
        {
            auto* v = reinterpret_cast<const clap_event_param_value*> (h);
            e.id = v->param_id;
            e.value = v->value;
        }
        else if ((h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
                 && h->size >= sizeof (clap_event_param_gesture))
        {
            e.id = reinterpret_cast<const clap_event_param_gesture*> (h)->param_id;
        }
        s->store[s->count++] = e;
        return true;
    };
}

//==============================================================================
Audio::Audio (uint32_t inChannels, uint32_t outChannels, uint32_t maxFrames, std::vector<uint32_t> xIn, std::vector<uint32_t> xOut)
    : in (inChannels, std::vector<float> (maxFrames)), out (outChannels, std::vector<float> (maxFrames)),
      inPtrs (inChannels), outPtrs (outChannels), extraIn (std::move (xIn)), extraOut (std::move (xOut))
{
    // Extra port buffers are laid out flat in extraData, first the extra input ports and then the
    // extra output ports, one vector per channel. extraPtrs holds one pointer list per port,
    // filled in by run.
    for (auto* list : { &extraIn, &extraOut })
        for (uint32_t channels : *list)
        {
            std::vector<float*> ptrs;
            for (uint32_t c = 0; c < channels; ++c)
            {
                extraData.emplace_back (maxFrames, 0.0f);
                ptrs.push_back (nullptr);
            }
            extraPtrs.push_back (ptrs);
        }
}

clap_process_status Audio::run (const Instance& inst, uint32_t frames, bool inPlace, const InputEvents* ev, OutputEvents* oe)
{
    for (size_t c = 0; c < out.size(); ++c)
    {
        outPtrs[c] = out[c].data();
        std::fill (out[c].begin(), out[c].begin() + frames, 1.0e6f); // junk the plug-in must overwrite
    }
    for (size_t c = 0; c < in.size(); ++c)
    {
        // In place, the input is copied into the output buffer and the input pointer aliases it,
        // so the plug-in reads and writes the same memory. Input channels without a matching
        // output stay separate.
        if (inPlace && c < out.size())
        {
            std::copy (in[c].begin(), in[c].begin() + frames, out[c].begin());
            inPtrs[c] = out[c].data();
        }
        else
        {
            inPtrs[c] = in[c].data();
        }
    }

    // Slot 0 of each array is the main port, leaving seven slots for extra ports; the k < 7 limit
    // keeps the indexing inside the arrays.
    clap_audio_buffer ibs[8] {}, obs[8] {};
    auto& ib = ibs[0];
    auto& ob = obs[0];
    ib.data32 = inPtrs.data();
    ib.channel_count = static_cast<uint32_t> (in.size());
    ob.data32 = outPtrs.data();
    ob.channel_count = static_cast<uint32_t> (out.size());
    size_t port = 0, data = 0;
    // Ports are taken in the same order the constructor laid them out, so data walks extraData in
    // step with extraPtrs.
    for (size_t k = 0; k < extraIn.size() + extraOut.size() && k < 7; ++k, ++port)
    {
        const bool isIn = k < extraIn.size();
        auto& ptrs = extraPtrs[port];
        for (auto& p : ptrs)
        {
            p = extraData[data++].data();
            // Extra inputs are zeroed on every call; extra outputs keep whatever the last call
            // left in them.
            if (isIn)
                std::fill (p, p + frames, 0.0f);
        }
        // An output port's index is shifted down by the number of extra inputs. With two extra
        // inputs and one extra output, k = 2 goes to obs[1].
        auto& b = isIn ? ibs[1 + k] : obs[1 + k - extraIn.size()];
        b.data32 = ptrs.data();
        b.channel_count = static_cast<uint32_t> (ptrs.size());
    }

    clap_process p {};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = ibs;
    p.audio_outputs = obs;
    // With no main input channels the plug-in is told there are no input ports at all, even if
    // extra inputs were set up.
    p.audio_inputs_count = in.empty() ? 0u : static_cast<uint32_t> (1 + extraIn.size());
    p.audio_outputs_count = static_cast<uint32_t> (1 + extraOut.size());
    p.in_events = ev != nullptr ? ev->get() : emptyIn.get();
    p.out_events = oe != nullptr ? oe->get() : sink.get();
    // When the caller passes no output list, the internal sink is cleared on each call so it
    // cannot fill up and start refusing events.
    if (oe == nullptr)
        sink.clear();
    // steady_time moves forward by exactly the frames of each block: blocks of 64 give 0, 64, 128
    // and so on, counting from the starting value.
    steadyTime += frames;
    return inst.plugin->process (inst.plugin, &p);
}
} // namespace testhost
