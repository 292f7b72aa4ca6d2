/*
 * Matches each saved MIDI device to a present one and queues the matches, inputs first and then at
 * most one output. Each queued device is opened by a probe job that writes into its own shared
 * Probe slot. The owner calls start once, then calls poll on the message thread, which switches a
 * finished device on only after ready is set and then starts the next probe. A probe running past
 * lateAfterMs adds the device's name to the note, and the name is taken out again once that probe
 * finishes. Devices switched on leave the saved lists, so what remains there is what was not
 * restored.
 */
#include "Restorer.h"
#include "rkamp/names/SameName.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace rk::standalone::midi
{
namespace
{
// The present device that a saved one stands for: same identifier first, else same name,
// else the same name as the version before the framework's UTF-8 mend wrote it.
const Device* match (const std::vector<Device>& present, const Device& saved)
{
    // Every present device is checked by identifier before any is checked by name, so an
    // identifier match wins over a different device with the same name.
    for (auto& d : present)
        if (d.identifier == saved.identifier)
            return &d;
    for (auto& d : present)
        if (d.name == saved.name)
            return &d;
    for (auto& d : present)
        if (rkamp::sameWithReplacementRunsAsOne (d.name.c_str(), saved.name.c_str()))
            return &d;
    return nullptr;
}
} // namespace

// Example: names {"A", "B"} with waiting 1 give: MIDI devices "A", "B" did not answer, so they
// were skipped (1 more waits behind). Unplug them and plug back in, then restart the app.
std::string lateNote (const std::vector<std::string>& names, std::size_t waiting)
{
    // An empty list gives an empty note, which clears the note once the last late device has
    // answered.
    if (names.empty())
        return {};

    const bool one = names.size() == 1;
    std::string text = one ? "MIDI device " : "MIDI devices ";
    text += "\"";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i > 0 ? "\", \"" : "") + names[i];
    text += "\" did not answer, so ";
    text += one ? "it was" : "they were";
    text += " skipped";
    if (waiting > 0)
        text += " (" + std::to_string (waiting) + " more " + (waiting == 1 ? "waits" : "wait") + " behind)";
    text += ". Unplug ";
    text += one ? "it" : "them";
    text += " and plug back in, then restart the app.";
    return text;
}

std::atomic<int>& Restorer::outstanding()
{
    // One counter for the whole process, shared by every Restorer and by jobs that outlive theirs.
    static std::atomic<int> count { 0 };
    return count;
}

Restorer::Restorer (Host hooks) : host (std::move (hooks)) {}

// A probe thread still running keeps its own reference to its Probe and is left alone.
Restorer::~Restorer() = default;

void Restorer::start (Choice mode, std::vector<Device> inputs, Device output)
{
    choice = mode;
    savedOutput = std::move (output);
    presentInputs = host.listInputs ? host.listInputs() : std::vector<Device> {};
    savedInputs = std::move (inputs);

    // A saved input with no match, or one matched to a device with an empty identifier, is never
    // queued and stays in savedInputs.
    for (auto& saved : savedInputs)
        if (auto* found = match (presentInputs, saved); found != nullptr && ! found->identifier.empty())
            queue.push_back ({ saved.name, saved.identifier, found->identifier, false });

    // A Device with both fields empty means no output was saved, so outputs are not even listed.
    if (! savedOutput.name.empty() || ! savedOutput.identifier.empty())
    {
        const auto outputs = host.listOutputs ? host.listOutputs() : std::vector<Device> {};
        if (auto* found = match (outputs, savedOutput); found != nullptr && ! found->identifier.empty())
            queue.push_back ({ savedOutput.name, savedOutput.identifier, found->identifier, true });
    }

    startNext();
}

void Restorer::startNext()
{
    if (queue.empty())
    {
        probe = nullptr;
        return;
    }

    current = queue.front();
    queue.erase (queue.begin());
    probe = std::make_shared<Probe>();
    late = false;
    startedMs = host.now ? host.now() : 0.0;
    // Counted before the job exists, so the count covers the job from the moment it can start.
    outstanding().fetch_add (1);

    // The job touches only its own copies and its Probe, so it may outlive the restorer.
    auto job = [item = current, open = host.open, slot = probe]
    {
        Handle handle;
        if (open)
            handle = open (item);
        // The handle is stored before done is released, so poll's acquire load of done also sees
        // the handle.
        slot->handle = std::move (handle);
        slot->done.store (true, std::memory_order_release);
        outstanding().fetch_sub (1);
    };

    if (host.run)
    {
        host.run (std::move (job));
        return;
    }

    try
    {
        std::thread (std::move (job)).detach();
    }
    catch (...)
    {
        // No thread to be had: the device counts as one that could not be opened.
        probe->done.store (true, std::memory_order_release);
        outstanding().fetch_sub (1);
    }
}

bool Restorer::poll()
{
    if (probe == nullptr)
        return false;

    if (probe->done.load (std::memory_order_acquire))
    {
        // The probe is done but the devices are not ready yet, so it is kept and true is returned
        // so that polling goes on.
        if (! ready)
            return true;

        switchOn();
        if (late)
        {
            lateNames.erase (std::remove (lateNames.begin(), lateNames.end(), current.name), lateNames.end());
            updateNote();
        }
        startNext();
    }
    else if (! late && host.now && host.now() - startedMs > lateAfterMs)
    {
        // Marked late only once per probe, and a name already listed is not added twice.
        late = true;
        if (std::find (lateNames.begin(), lateNames.end(), current.name) == lateNames.end())
            lateNames.push_back (current.name);
        updateNote();
    }

    return probe != nullptr;
}

void Restorer::switchOn()
{
    // If switching on fails or the open returned nothing, the device stays in the saved lists.
    if (probe->handle != nullptr && host.switchOn && host.switchOn (current, probe->handle))
    {
        if (current.output)
            savedOutput = {};
        else
            savedInputs.erase (std::remove (savedInputs.begin(), savedInputs.end(), Device { current.name, current.savedId }),
                               savedInputs.end());
    }

    // Dropping the handle here closes the device unless switchOn kept its own reference.
    probe->handle = nullptr;
    probe = nullptr;
}

void Restorer::updateNote()
{
    if (host.note)
        host.note (lateNote (lateNames, queue.size()));
}
} // namespace rk::standalone::midi
