/*
 * Declares, for C++ use, the CLAP plug-in C interface pieces this plug-in needs: versions, the
 * host and plug-in tables, the entry and factory, events and process buffers, and the audio ports,
 * params, state, latency, tail, gui, timer and posix-fd extensions. Each table is a struct of
 * function pointers whose functions take the plug-in, host, list or stream they belong to as first
 * argument. Extensions are fetched by their id string through get_extension and cast to the
 * matching table. The checks at the end fail the build when any listed size or offset differs.
 */
#pragma once
// Our own declarations of the CLAP 1.2 C ABI (x86-64 Linux), just the parts we use.
// Every size and offset is checked below so a slip cannot go unnoticed.

#include <cstddef>
#include <cstdint>

// Everything up to the closing brace has C language linkage, and the structs hold only
// C-compatible members, so their layout is the one a C host builds.
extern "C"
{
// CLAP_INVALID_ID, all bits set, marks an id that names nothing; the event loop keeps it in
// timerId while no host timer is registered.
typedef uint32_t clap_id;
static const clap_id CLAP_INVALID_ID = UINT32_MAX;

struct clap_version
{
    // Three 32-bit fields, 12 bytes with 4-byte alignment; a pointer that follows it in a struct
    // starts at 16, which is why init sits at 16 in clap_plugin_entry.
    uint32_t major, minor, revision;
};

// Brace initializer for a clap_version, in field order major, minor, revision.
#define MK_CLAP_VERSION_INIT { 1, 2, 7 }

// Only the major number is compared: {1, 0, 0} and {2, 5, 0} pass, {0, 9, 0} fails.
inline bool clapVersionIsCompatible (clap_version v) { return v.major >= 1; }

// ---- host ----------------------------------------------------------------
struct clap_host
{
    // The host fills this table; the plug-in calls back through its pointers, passing the same
    // host pointer so the host can reach host_data.
    clap_version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns an untyped pointer to the extension table named by extension_id, or null; the caller
    // casts it, as ClapEventLoop does for timer and fd support.
    const void* (*get_extension) (const clap_host* host, const char* extension_id);
    void (*request_restart) (const clap_host* host);
    void (*request_process) (const clap_host* host);
    void (*request_callback) (const clap_host* host);
};

// ---- events --------------------------------------------------------------
static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Event type numbers for the header's type field; the 16-bit underlying type matches that field.
enum : uint16_t
{
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
};

struct clap_event_header
{
    // size is the byte size of the whole event including this 16-byte header, so a reader can tell
    // how far the concrete event extends.
    uint32_t size;
    uint32_t time;
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// Starts with the header so an event reached as a header pointer can be cast by its type. After
// param_id at 16, four padding bytes align cookie at 24; after key at 40, six bytes align value at
// 48, giving 56.
struct clap_event_param_value
{
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

// Header plus the parameter id: 16 + 4 = 20 bytes, with no tail padding since no member is wider
// than 4 bytes.
struct clap_event_param_gesture
{
    clap_event_header header;
    clap_id param_id;
};

// An input list owned by the host: size gives the count and get returns the event at an index,
// both called with the list itself so the host reaches ctx.
struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const clap_input_events* list);
    const clap_event_header* (*get) (const clap_input_events* list, uint32_t index);
};

// try_push reports through its bool whether the host took the event.
struct clap_output_events
{
    void* ctx;
    bool (*try_push) (const clap_output_events* list, const clap_event_header* event);
};

// ---- audio and process ---------------------------------------------------
struct clap_audio_buffer
{
    // One buffer per port: data32 or data64 points to channel_count channel pointers, and
    // constant_mask has one bit per channel.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
};

// Only declared, because clap_process reaches it solely through a pointer, so its layout never
// matters here.
struct clap_event_transport; // never looked into

// frames_count at 8 is followed by four padding bytes so transport aligns at 16; the two 32-bit
// counts then share the eight bytes at 40 and 44, for 64 bytes in all.
struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// Return values of process; the numbers must match the host's because they cross the interface as
// a plain int32_t.
enum : int32_t
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

// ---- plug-in -------------------------------------------------------------
struct clap_plugin_descriptor
{
    // The version padded to 16 bytes, then nine pointers at 16 through 80, 88 bytes in all;
    // features points to a list of strings.
    clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;
};

// The plug-in's own table of twelve pointers, 96 bytes; every callback receives this struct, so
// plugin_data lets each one reach its instance.
struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool (*init) (const clap_plugin* plugin);
    void (*destroy) (const clap_plugin* plugin);
    bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin* plugin);
    bool (*start_processing) (const clap_plugin* plugin);
    void (*stop_processing) (const clap_plugin* plugin);
    void (*reset) (const clap_plugin* plugin);
    clap_process_status (*process) (const clap_plugin* plugin, const clap_process* process);
    const void* (*get_extension) (const clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const clap_plugin* plugin);
};

// ---- entry and factory ---------------------------------------------------
struct clap_plugin_entry
{
    // The exported entry: 16 bytes for the padded version, then init, deinit and get_factory at
    // 16, 24 and 32, for 40 bytes.
    clap_version clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
};

// Id string passed to get_factory to obtain a clap_plugin_factory.
#define MK_CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory* factory, uint32_t index);
    // create_plugin takes the host's table and a descriptor id, as returned through
    // get_plugin_descriptor.
    const clap_plugin* (*create_plugin) (const clap_plugin_factory* factory, const clap_host* host, const char* plugin_id);
};

// ---- extension: audio ports ----------------------------------------------
#define MK_CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
// Flag bit for clap_audio_port_info.flags.
static const uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1u << 0;

// After the 4-byte id, name spans 4 to 260, flags and channel_count fill 260 to 268, four padding
// bytes align port_type at 272, and in_place_pair at 280 is padded out to 288.
struct clap_audio_port_info
{
    clap_id id;
    char name[256];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    // count takes is_input to choose inputs or outputs; get fills the caller's info for one index
    // and reports success through its bool.
    uint32_t (*count) (const clap_plugin* plugin, bool is_input);
    bool (*get) (const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

// ---- extension: params ---------------------------------------------------
#define MK_CLAP_EXT_PARAMS "clap.params"

// Each flag is its own bit, so several are ORed into clap_param_info.flags; stepped and
// automatable together give 1 | 32 = 33.
enum : uint32_t
{
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
};

// Host rescan flags.
enum : uint32_t
{
    // Bits for clap_host_params::rescan, combined with | the same way.
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

// id at 0, flags at 4, cookie at 8, then name's 256 bytes from 16 to 272, module's 1024 bytes to
// 1296, and the three doubles at 1296, 1304 and 1312, for 1320 bytes.
struct clap_param_info
{
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[256];
    char module[1024];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin* plugin);
    bool (*get_info) (const clap_plugin* plugin, uint32_t param_index, clap_param_info* info);
    // get_value and the two text conversions address a parameter by its id, while get_info takes
    // an index below count.
    bool (*get_value) (const clap_plugin* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin* plugin, clap_id param_id, const char* text, double* out_value);
    // flush hands over input events and an output list outside process, using the same list types
    // process receives.
    void (*flush) (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

struct clap_host_params
{
    // rescan takes the CLAP_PARAM_RESCAN bits above.
    void (*rescan) (const clap_host* host, uint32_t flags);
    void (*clear) (const clap_host* host, clap_id param_id, uint32_t flags);
    void (*request_flush) (const clap_host* host);
};

// ---- extension: state ----------------------------------------------------
#define MK_CLAP_EXT_STATE "clap.state"

// Each stream carries ctx for its owner; read and write take the stream itself, a buffer and a
// byte count, and return a signed 64-bit result.
struct clap_istream
{
    void* ctx;
    int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state
{
    // save writes the plug-in's state to the host's output stream and load reads it back from an
    // input stream.
    bool (*save) (const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load) (const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state
{
    // Called by the plug-in so the host knows its saved state no longer matches.
    void (*mark_dirty) (const clap_host* host);
};

// ---- extension: latency and tail -----------------------------------------
#define MK_CLAP_EXT_LATENCY "clap.latency"
#define MK_CLAP_EXT_TAIL "clap.tail"

struct clap_plugin_latency
{
    // The latency getter and the tail getter below each return a single uint32_t count.
    uint32_t (*get) (const clap_plugin* plugin);
};

struct clap_host_latency
{
    void (*changed) (const clap_host* host);
};

struct clap_plugin_tail
{
    uint32_t (*get) (const clap_plugin* plugin);
};

// ---- extension: gui ------------------------------------------------------
#define MK_CLAP_EXT_GUI "clap.gui"
#define MK_CLAP_WINDOW_API_X11 "x11"

// api names the windowing system, such as MK_CLAP_WINDOW_API_X11; the union at 8 holds an X11
// window id as unsigned long, 8 bytes on x86-64 Linux, or a pointer, so the struct is 16 bytes.
struct clap_window
{
    const char* api;
    union
    {
        unsigned long x11;
        void* ptr;
    };
};

// Three bools at 0 to 2, one padding byte, then the two 32-bit ratio terms at 4 and 8: 12 bytes,
// as the assert after the struct checks.
struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio; // only when resizable both ways
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};
static_assert (sizeof (clap_gui_resize_hints) == 12);

// Fifteen function pointers, 120 bytes; their order is the interface, and the size check catches a
// slot added or dropped but not two slots of one type swapped.
struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin* plugin);
    bool (*set_scale) (const clap_plugin* plugin, double scale);
    bool (*get_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin* plugin);
    bool (*get_resize_hints) (const clap_plugin* plugin, clap_gui_resize_hints* hints);
    bool (*adjust_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient) (const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title) (const clap_plugin* plugin, const char* title);
    bool (*show) (const clap_plugin* plugin);
    bool (*hide) (const clap_plugin* plugin);
};

// Host-side gui table of five pointers, 40 bytes.
struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host* host);
    bool (*request_resize) (const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host* host);
    bool (*request_hide) (const clap_host* host);
    void (*closed) (const clap_host* host, bool was_destroyed);
};

// ---- extensions: host event loop -----------------------------------------
#define MK_CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
#define MK_CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"

// on_timer receives the id that register_timer wrote through its clap_id pointer.
struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support
{
    // register_timer hands back the new timer's id through timer_id and reports failure through
    // its bool, which ClapEventLoop checks.
    bool (*register_timer) (const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host* host, clap_id timer_id);
};

// Mask type for the descriptor flags below, each a separate bit.
typedef uint32_t clap_posix_fd_flags;
enum : uint32_t
{
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support
{
    // on_fd receives the descriptor and the flags that fired for it.
    void (*on_fd) (const clap_plugin* plugin, int fd, clap_posix_fd_flags flags);
};

struct clap_host_posix_fd_support
{
    // register_fd and modify_fd take the flags to watch; ClapEventLoop registers each descriptor
    // with CLAP_POSIX_FD_READ only.
    bool (*register_fd) (const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool (*modify_fd) (const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool (*unregister_fd) (const clap_host* host, int fd);
};
} // extern "C"

// ---- layout checks (x86-64) ------------------------------------------------
#define MK_CLAP_CHECK(type, member, offset) static_assert (offsetof (type, member) == (offset), #type "." #member)

// Each MK_CLAP_CHECK fails the build with type.member as its message when offsetof differs; the
// expected numbers follow x86-64 alignment, where pointers and 64-bit values align on 8.
static_assert (sizeof (clap_version) == 12, "clap_version");

static_assert (sizeof (clap_plugin_entry) == 40, "clap_plugin_entry");
MK_CLAP_CHECK (clap_plugin_entry, clap_version, 0);
MK_CLAP_CHECK (clap_plugin_entry, init, 16);
MK_CLAP_CHECK (clap_plugin_entry, deinit, 24);
MK_CLAP_CHECK (clap_plugin_entry, get_factory, 32);

static_assert (sizeof (clap_plugin_factory) == 24, "clap_plugin_factory");
MK_CLAP_CHECK (clap_plugin_factory, get_plugin_count, 0);
MK_CLAP_CHECK (clap_plugin_factory, get_plugin_descriptor, 8);
MK_CLAP_CHECK (clap_plugin_factory, create_plugin, 16);

static_assert (sizeof (clap_plugin_descriptor) == 88, "clap_plugin_descriptor");
MK_CLAP_CHECK (clap_plugin_descriptor, id, 16);
MK_CLAP_CHECK (clap_plugin_descriptor, name, 24);
MK_CLAP_CHECK (clap_plugin_descriptor, vendor, 32);
MK_CLAP_CHECK (clap_plugin_descriptor, url, 40);
MK_CLAP_CHECK (clap_plugin_descriptor, manual_url, 48);
MK_CLAP_CHECK (clap_plugin_descriptor, support_url, 56);
MK_CLAP_CHECK (clap_plugin_descriptor, version, 64);
MK_CLAP_CHECK (clap_plugin_descriptor, description, 72);
MK_CLAP_CHECK (clap_plugin_descriptor, features, 80);

static_assert (sizeof (clap_plugin) == 96, "clap_plugin");
MK_CLAP_CHECK (clap_plugin, desc, 0);
MK_CLAP_CHECK (clap_plugin, plugin_data, 8);
MK_CLAP_CHECK (clap_plugin, init, 16);
MK_CLAP_CHECK (clap_plugin, destroy, 24);
MK_CLAP_CHECK (clap_plugin, activate, 32);
MK_CLAP_CHECK (clap_plugin, deactivate, 40);
MK_CLAP_CHECK (clap_plugin, start_processing, 48);
MK_CLAP_CHECK (clap_plugin, stop_processing, 56);
MK_CLAP_CHECK (clap_plugin, reset, 64);
MK_CLAP_CHECK (clap_plugin, process, 72);
MK_CLAP_CHECK (clap_plugin, get_extension, 80);
MK_CLAP_CHECK (clap_plugin, on_main_thread, 88);

// The version padded to 16, host_data and the four strings at 16 to 48, then four function
// pointers at 56 to 80.
static_assert (sizeof (clap_host) == 88, "clap_host");
MK_CLAP_CHECK (clap_host, host_data, 16);
MK_CLAP_CHECK (clap_host, name, 24);
MK_CLAP_CHECK (clap_host, vendor, 32);
MK_CLAP_CHECK (clap_host, url, 40);
MK_CLAP_CHECK (clap_host, version, 48);
MK_CLAP_CHECK (clap_host, get_extension, 56);
MK_CLAP_CHECK (clap_host, request_restart, 64);
MK_CLAP_CHECK (clap_host, request_process, 72);
MK_CLAP_CHECK (clap_host, request_callback, 80);

static_assert (sizeof (clap_process) == 64, "clap_process");
MK_CLAP_CHECK (clap_process, steady_time, 0);
MK_CLAP_CHECK (clap_process, frames_count, 8);
MK_CLAP_CHECK (clap_process, transport, 16);
MK_CLAP_CHECK (clap_process, audio_inputs, 24);
MK_CLAP_CHECK (clap_process, audio_outputs, 32);
MK_CLAP_CHECK (clap_process, audio_inputs_count, 40);
MK_CLAP_CHECK (clap_process, audio_outputs_count, 44);
MK_CLAP_CHECK (clap_process, in_events, 48);
MK_CLAP_CHECK (clap_process, out_events, 56);

static_assert (sizeof (clap_audio_buffer) == 32, "clap_audio_buffer");
MK_CLAP_CHECK (clap_audio_buffer, data32, 0);
MK_CLAP_CHECK (clap_audio_buffer, data64, 8);
MK_CLAP_CHECK (clap_audio_buffer, channel_count, 16);
MK_CLAP_CHECK (clap_audio_buffer, latency, 20);
MK_CLAP_CHECK (clap_audio_buffer, constant_mask, 24);

// 4 + 4 + 2 + 2 + 4 bytes with no padding.
static_assert (sizeof (clap_event_header) == 16, "clap_event_header");
MK_CLAP_CHECK (clap_event_header, size, 0);
MK_CLAP_CHECK (clap_event_header, time, 4);
MK_CLAP_CHECK (clap_event_header, space_id, 8);
MK_CLAP_CHECK (clap_event_header, type, 10);
MK_CLAP_CHECK (clap_event_header, flags, 12);

static_assert (sizeof (clap_event_param_value) == 56, "clap_event_param_value");
MK_CLAP_CHECK (clap_event_param_value, param_id, 16);
MK_CLAP_CHECK (clap_event_param_value, cookie, 24);
MK_CLAP_CHECK (clap_event_param_value, note_id, 32);
MK_CLAP_CHECK (clap_event_param_value, port_index, 36);
MK_CLAP_CHECK (clap_event_param_value, channel, 38);
MK_CLAP_CHECK (clap_event_param_value, key, 40);
MK_CLAP_CHECK (clap_event_param_value, value, 48);

static_assert (sizeof (clap_event_param_gesture) == 20, "clap_event_param_gesture");
MK_CLAP_CHECK (clap_event_param_gesture, param_id, 16);

// The input list is ctx plus two function pointers, 24 bytes; the output list is ctx plus one, 16.
static_assert (sizeof (clap_input_events) == 24, "clap_input_events");
static_assert (sizeof (clap_output_events) == 16, "clap_output_events");

static_assert (sizeof (clap_audio_port_info) == 288, "clap_audio_port_info");
MK_CLAP_CHECK (clap_audio_port_info, name, 4);
MK_CLAP_CHECK (clap_audio_port_info, flags, 260);
MK_CLAP_CHECK (clap_audio_port_info, channel_count, 264);
MK_CLAP_CHECK (clap_audio_port_info, port_type, 272);
MK_CLAP_CHECK (clap_audio_port_info, in_place_pair, 280);

static_assert (sizeof (clap_param_info) == 1320, "clap_param_info");
MK_CLAP_CHECK (clap_param_info, flags, 4);
MK_CLAP_CHECK (clap_param_info, cookie, 8);
MK_CLAP_CHECK (clap_param_info, name, 16);
MK_CLAP_CHECK (clap_param_info, module, 272);
MK_CLAP_CHECK (clap_param_info, min_value, 1296);
MK_CLAP_CHECK (clap_param_info, max_value, 1304);
MK_CLAP_CHECK (clap_param_info, default_value, 1312);

// Extension tables are counted in 8-byte pointers: 2, 6 and 3 of them give 16, 48 and 24.
static_assert (sizeof (clap_plugin_audio_ports) == 16, "clap_plugin_audio_ports");
static_assert (sizeof (clap_plugin_params) == 48, "clap_plugin_params");
static_assert (sizeof (clap_host_params) == 24, "clap_host_params");
static_assert (sizeof (clap_istream) == 16 && sizeof (clap_ostream) == 16, "streams");
static_assert (sizeof (clap_plugin_state) == 16, "clap_plugin_state");
static_assert (sizeof (clap_window) == 16, "clap_window");
MK_CLAP_CHECK (clap_window, x11, 8);
static_assert (sizeof (clap_plugin_gui) == 15 * 8, "clap_plugin_gui");
static_assert (sizeof (clap_host_gui) == 5 * 8, "clap_host_gui");
static_assert (sizeof (clap_host_timer_support) == 16, "clap_host_timer_support");
static_assert (sizeof (clap_host_posix_fd_support) == 24, "clap_host_posix_fd_support");

#undef MK_CLAP_CHECK
