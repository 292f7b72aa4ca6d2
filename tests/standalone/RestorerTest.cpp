// The MIDI device restorer through fake hooks: the test runs each probe's job when it
// likes and moves a clock of its own.

#include "Restorer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace rk::standalone::midi;

namespace
{
// Stands in for every hook the restorer calls and records what it was asked. Started probes are
// stored rather than run, so a probe's open happens only when the test calls its job. The clock is
// a plain number the test sets by hand, read as milliseconds.
struct FakeHost
{
    std::vector<Device> inputs;
    std::vector<Device> outputs;
    double clock = 0.0;
    // A test finishes the latest probe by calling jobs.back(); with one probe at a time, the size
    // is also the count of probes started.
    std::vector<std::function<void()>> jobs;  // started probes, in order
    std::vector<Item> opened;                 // what the jobs opened, in order
    std::vector<Item> switched;               // what was switched on
    std::vector<std::string> notes;
    // Counts calls to listOutputs, so a test can show that the output list is fetched only when an
    // output was saved.
    int outputLists = 0;
    bool openFails = false;
    bool switchFails = false;
    // The count of handles opened and not yet deleted; it should be back at 0 when a test ends. It
    // is shared so each handle's deleter holds its own copy of the count.
    std::shared_ptr<int> liveHandles = std::make_shared<int> (0);

    Host hooks()
    {
        Host h;
        h.listInputs = [this] { return inputs; };
        h.listOutputs = [this]
        {
            ++outputLists;
            return outputs;
        };
        // Every open is recorded, failed ones too. With openFails set it returns an empty handle;
        // otherwise it raises the live count, and the handle's deleter lowers it again.
        h.open = [this] (const Item& item) -> Handle
        {
            opened.push_back (item);
            if (openFails)
                return {};
            ++*liveHandles;
            return Handle (new int (0), [count = liveHandles] (void* p)
            {
                --*count;
                delete static_cast<int*> (p);
            });
        };
        // Only queues the job, so the probe stays pending until the test runs it.
        h.run = [this] (std::function<void()> job) { jobs.push_back (std::move (job)); };
        // The check on the handle catches a device switched on after an open that returned
        // nothing. The return value tells the restorer whether the switch worked.
        h.switchOn = [this] (const Item& item, Handle& handle)
        {
            EXPECT_NE (handle, nullptr);
            switched.push_back (item);
            return ! switchFails;
        };
        h.note = [this] (const std::string& text) { notes.push_back (text); };
        h.now = [this] { return clock; };
        return h;
    }
};

Device dev (const char* name, const char* id) { return { name, id }; }
} // namespace

// With no saved inputs and no saved output, start queues no probe and fetches no output list. poll
// returns false, as it does whenever nothing is left to do.
TEST (MidiRestorer, NoSavedDevicesStartsNothing)
{
    FakeHost host;
    host.inputs = { dev ("Keys", "k1") };
    Restorer r (host.hooks());
    r.start (Choice::automatic, {}, {});
    EXPECT_FALSE (r.probing());
    EXPECT_TRUE (host.jobs.empty());
    EXPECT_EQ (host.outputLists, 0);
    EXPECT_FALSE (r.poll());
    EXPECT_TRUE (host.notes.empty());
}

// The saved order here is Keys then Pedal, while the host lists Pedal first. The probes follow the
// saved order, k1 then p1, and the output s1 comes last.
TEST (MidiRestorer, ProbesOneAtATimeInputsInOrderThenOutput)
{
    FakeHost host;
    host.inputs = { dev ("Pedal", "p1"), dev ("Keys", "k1") };
    host.outputs = { dev ("Synth", "s1") };
    // outstanding() is shared by every restorer in the process, so the test checks it against the
    // value taken before it started.
    const int before = Restorer::outstanding().load();

    Restorer r (host.hooks());
    // Set before start so that a finished probe is switched on at the next poll;
    // FinishedProbeWaitsUntilReady shows the case without it.
    r.ready = true;
    r.start (Choice::chosen, { dev ("Keys", "k1"), dev ("Pedal", "p1") }, dev ("Synth", "s1"));

    const char* expected[] = { "k1", "p1", "s1" };
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ (host.jobs.size(), (size_t) i + 1) << "one probe at a time";
        EXPECT_EQ (Restorer::outstanding().load(), before + 1);
        EXPECT_TRUE (r.poll()) << "nothing happens before the open returns";
        EXPECT_EQ (host.switched.size(), (size_t) i);
        // Running the job performs the open; the outstanding count drops as soon as the job
        // returns, before any poll.
        host.jobs.back()();
        EXPECT_EQ (Restorer::outstanding().load(), before);
        // This poll switches the opened item on and starts the next probe. That is why the next
        // pass finds one more job.
        r.poll();
        ASSERT_EQ (host.switched.size(), (size_t) i + 1);
        EXPECT_EQ (host.switched.back().id, expected[i]);
        EXPECT_EQ (host.switched.back().output, i == 2);
    }
    EXPECT_FALSE (r.probing());
    EXPECT_FALSE (r.poll());
    EXPECT_TRUE (r.unopenedInputs().empty());
    EXPECT_EQ (r.unopenedOutput(), Device {});
    // Each probe's own handle has been released by the end, after its item was switched on.
    EXPECT_EQ (*host.liveHandles, 0) << "every probe's own connection is closed";
    EXPECT_TRUE (host.notes.empty());
}

TEST (MidiRestorer, MatchesByIdentifierThenNameAndKeepsWhatIsMissing)
{
    FakeHost host;
    host.inputs = { dev ("Keys", "k2"), dev ("Pads", "x1"), dev ("Blank", "") };
    Restorer r (host.hooks());
    r.ready = true;
    r.start (Choice::chosen,
             { dev ("Keys", "k1"),     // identifier changed, name present: opened as k2
               dev ("Drums", "x1"),    // identifier present under another name: opened as x1
               dev ("Gone", "g1"),     // not present: never queued
               dev ("Blank", "") },    // matches a device without identifier: not queued
             {});

    // Each pass runs the newest probe and then polls so that the next one starts. ids collects the
    // identifier that was actually opened.
    std::vector<std::string> ids;
    while (r.probing())
    {
        host.jobs.back()();
        ids.push_back (host.opened.back().id);
        r.poll();
    }
    EXPECT_EQ (ids, (std::vector<std::string> { "k2", "x1" }));
    // The switched item keeps the saved identifier k1, although k2 was the one opened.
    EXPECT_EQ (host.switched[0].savedId, "k1");
    EXPECT_EQ (host.outputLists, 0) << "no saved output, no output list";
    // Devices that were never queued are returned in their saved order.
    EXPECT_EQ (r.unopenedInputs(), (std::vector<Device> { dev ("Gone", "g1"), dev ("Blank", "") }));
}

// The loop runs twice: once where every open fails, and once where the opens work but every
// switch-on fails. In both cases the input and the output stay in the unopened lists.
TEST (MidiRestorer, DevicesThatCannotBeBroughtBackStaySaved)
{
    for (const bool openFails : { true, false })
    {
        FakeHost host;
        host.inputs = { dev ("Keys", "k1") };
        host.outputs = { dev ("Synth", "s1") };
        host.openFails = openFails;
        host.switchFails = ! openFails;
        Restorer r (host.hooks());
        r.ready = true;
        r.start (Choice::chosen, { dev ("Keys", "k1") }, dev ("Synth", "s1"));
        while (r.probing())
        {
            host.jobs.back()();
            r.poll();
        }
        EXPECT_EQ (host.jobs.size(), 2u) << "the queue moves on";
        EXPECT_EQ (host.switched.size(), openFails ? 0u : 2u) << "a failed open is never switched on";
        EXPECT_EQ (r.unopenedInputs(), (std::vector<Device> { dev ("Keys", "k1") }));
        EXPECT_EQ (r.unopenedOutput(), dev ("Synth", "s1"));
        EXPECT_TRUE (host.notes.empty()) << "failures are not reported";
        EXPECT_EQ (*host.liveHandles, 0);
    }
}

// Without ready, a probe that has finished is held and poll keeps returning true. Once ready is
// set, one poll switches the device on, and with the queue empty it returns false.
TEST (MidiRestorer, FinishedProbeWaitsUntilReady)
{
    FakeHost host;
    host.inputs = { dev ("Keys", "k1") };
    Restorer r (host.hooks());
    r.start (Choice::chosen, { dev ("Keys", "k1") }, {});
    host.jobs.back()();
    EXPECT_TRUE (r.poll());
    EXPECT_TRUE (host.switched.empty());
    r.ready = true;
    EXPECT_FALSE (r.poll());
    EXPECT_EQ (host.switched.size(), 1u);
}

// The start time is 5000 on the fake clock. A probe counts as late only when more than 1000 ms
// have passed: 6000 is not late, 6000.5 is. The note counts the two devices queued behind the late
// one.
TEST (MidiRestorer, LateDeviceIsNamedAfterOneSecondAndClearedWhenItAnswers)
{
    FakeHost host;
    host.inputs = { dev ("Slow Box", "a"), dev ("Keys", "b"), dev ("Pads", "c") };
    Restorer r (host.hooks());
    r.ready = true;
    host.clock = 5000.0;
    r.start (Choice::chosen, { dev ("Slow Box", "a"), dev ("Keys", "b"), dev ("Pads", "c") }, {});

    host.clock = 6000.0; // exactly 1000 ms: not yet
    EXPECT_TRUE (r.poll());
    EXPECT_TRUE (host.notes.empty());

    host.clock = 6000.5;
    EXPECT_TRUE (r.poll());
    ASSERT_EQ (host.notes.size(), 1u);
    EXPECT_EQ (host.notes[0], "MIDI device \"Slow Box\" did not answer, so it was skipped (2 more wait behind). "
                              "Unplug it and plug back in, then restart the app.");

    // Much later there is no second note, and no other probe starts while the late one is still
    // open.
    host.clock = 60000.0;
    r.poll();
    EXPECT_EQ (host.notes.size(), 1u) << "reported once";
    EXPECT_EQ (host.jobs.size(), 1u) << "the devices behind a late one wait";
    EXPECT_EQ (r.unopenedInputs().size(), 3u) << "quitting now writes all three back";

    // When the late probe finally returns, an empty note clears the message, the device is
    // switched on and the next probe starts.
    host.jobs[0](); // the answer comes after all
    r.poll();
    ASSERT_EQ (host.notes.size(), 2u);
    EXPECT_EQ (host.notes[1], "") << "the note goes";
    EXPECT_EQ (host.switched.size(), 1u) << "and the device is switched on";
    EXPECT_EQ (host.jobs.size(), 2u) << "and the queue moves on";
}

// Rules checked by the table: no names gives an empty text whatever the count. One name is
// singular and more than one are joined with commas. A count of 0 drops the bracket. A count of 1
// reads "waits", and any other count reads "wait".
TEST (MidiRestorer, NoteWording)
{
    const struct
    {
        std::vector<std::string> names;
        size_t waiting;
        const char* text;
    } cases[] = {
        { {}, 3, "" },
        { { "Keys" }, 0, "MIDI device \"Keys\" did not answer, so it was skipped. Unplug it and plug back in, then restart the app." },
        { { "Keys" }, 1, "MIDI device \"Keys\" did not answer, so it was skipped (1 more waits behind). Unplug it and plug back in, then restart the app." },
        { { "Keys" }, 12, "MIDI device \"Keys\" did not answer, so it was skipped (12 more wait behind). Unplug it and plug back in, then restart the app." },
        { { "Keys", "Pads" }, 0, "MIDI devices \"Keys\", \"Pads\" did not answer, so they were skipped. Unplug them and plug back in, then restart the app." },
        { { "A", "B", "C" }, 2, "MIDI devices \"A\", \"B\", \"C\" did not answer, so they were skipped (2 more wait behind). Unplug them and plug back in, then restart the app." },
    };
    for (auto& c : cases)
        EXPECT_EQ (lateNote (c.names, c.waiting), c.text);
}

// A probe stuck inside an open on a real thread: the restorer can go without waiting
// for it, the count of outstanding probes says so, and the thread still ends cleanly.
TEST (MidiRestorer, StuckProbeThreadOutlivesTheRestorer)
{
    FakeHost host;
    host.inputs = { dev ("Stuck", "s") };
    auto hooks = host.hooks();
    hooks.run = nullptr; // a detached thread of its own
    std::promise<void> release;
    auto released = release.get_future().share();
    auto closed = std::make_shared<std::atomic<bool>> (false);
    // Blocks until the test releases it. It captures the shared future and the flag by value, so
    // both stay valid on the probe's thread after the restorer is gone. The handle's deleter sets
    // the flag.
    hooks.open = [released, closed] (const Item&) -> Handle
    {
        released.wait();
        return Handle (new int (0), [closed] (void* p)
        {
            closed->store (true);
            delete static_cast<int*> (p);
        });
    };

    const int before = Restorer::outstanding().load();
    {
        Restorer r (hooks);
        r.ready = true;
        r.start (Choice::chosen, { dev ("Stuck", "s") }, {});
        EXPECT_EQ (Restorer::outstanding().load(), before + 1);
        EXPECT_TRUE (r.poll());
    } // gone while its probe is still inside the open
    // The restorer has been destroyed, but its probe is still counted, because the thread is still
    // inside the open.
    EXPECT_EQ (Restorer::outstanding().load(), before + 1);

    // Releasing the open lets the thread finish. The loop waits up to 1000 × 5 ms, that is 5 s,
    // for the handle to be closed.
    release.set_value();
    for (int i = 0; i < 1000 && ! closed->load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_TRUE (closed->load()) << "the opened device is closed when the orphaned probe ends";
    EXPECT_EQ (Restorer::outstanding().load(), before);
}
