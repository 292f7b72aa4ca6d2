#pragma once
// Brings saved MIDI devices back one at a time. Opening a device can block for a
// long time (or for ever), so each open runs on a short-lived probe thread of its
// own; the device is switched on from the message thread only once its open has
// returned. Knows nothing of the framework: everything outside goes through Host.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rk::standalone::midi
{
struct Device
{
    std::string name;
    std::string identifier;

    bool operator== (const Device& other) const
    {
        return name == other.name && identifier == other.identifier;
    }
};

// One device waiting for or under a probe. It is opened and switched on under `id`,
// the identifier of the present device that matched the saved one.
struct Item
{
    std::string name;
    std::string savedId;
    std::string id;
    bool output = false;
};

enum class Choice
{
    automatic = 0,
    chosen = 1
};

// Type-erased ownership of an opened device; releasing the last reference closes it.
using Handle = std::shared_ptr<void>;

struct Host
{
    std::function<std::vector<Device>()> listInputs;                 // message thread
    std::function<std::vector<Device>()> listOutputs;                // message thread
    std::function<Handle (const Item&)> open;                         // probe thread
    std::function<void (std::function<void()> job)> run;              // empty: a detached thread per job
    std::function<bool (const Item&, Handle& handle)> switchOn;       // message thread
    std::function<void (const std::string& text)> note;               // message thread
    std::function<double()> now;                                      // milliseconds
};

class Restorer
{
public:
    // The result slot of one probe thread, shared by the restorer and that thread.
    struct Probe
    {
        std::atomic<bool> done { false };
        Handle handle;
    };

    static constexpr double lateAfterMs = 1000.0;

    explicit Restorer (Host hooks);
    ~Restorer();

    void start (Choice mode, std::vector<Device> inputs, Device output);

    // The poll, every 20 ms on the message thread. Returns whether a probe still runs
    // (the owner keeps polling exactly while it does).
    bool poll();

    bool probing() const { return probe != nullptr; }

    // Saved devices not switched on (yet).
    const std::vector<Device>& unopenedInputs() const { return savedInputs; }
    const Device& unopenedOutput() const { return savedOutput; }

    // Probe threads started and not yet returned, process-wide.
    static std::atomic<int>& outstanding();

    // Set by the owner once the device manager is initialised: a finished probe is
    // switched on only from then on.
    bool ready = false;

private:
    void startNext();
    void switchOn();
    void updateNote();

    Host host;
    Choice choice = Choice::automatic;
    std::vector<Device> presentInputs;
    std::vector<Device> savedInputs;
    Device savedOutput;
    std::vector<Item> queue;
    Item current;
    std::shared_ptr<Probe> probe;
    bool late = false;
    double startedMs = 0.0;
    std::vector<std::string> lateNames;
};

// The note that names devices which did not answer; `waiting` devices queue behind.
std::string lateNote (const std::vector<std::string>& names, std::size_t waiting);
} // namespace rk::standalone::midi
