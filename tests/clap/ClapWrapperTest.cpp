// The CLAP layer linked into the test itself, so a test can act as the editor or a
// preset does (changing the processor's parameters directly) and watch what the host receives.

#include "ClapPlugin.h"
#include "processor/PluginProcessor.h"
#include "ClapTestHost.h"
#include "IrSlotSupport.h"
#include "TestSupport.h"
#include "RtGuard.h"
#include "Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <unistd.h>

extern "C" const clap_plugin_entry clap_entry;

using namespace testhost;
using testing_support::eventually;

namespace
{
struct Plugged
{
    explicit Plugged (Host& h) : host (h)
    {
        clap_entry.init ("in-process");
        auto* f = static_cast<const clap_plugin_factory*> (clap_entry.get_factory (MK_CLAP_PLUGIN_FACTORY_ID));
        plugin = f->create_plugin (f, host.get(), mkclap::descriptor.id);
        if (plugin != nullptr && plugin->init (plugin))
        {
            params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, MK_CLAP_EXT_PARAMS));
            gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, MK_CLAP_EXT_GUI));
            state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, MK_CLAP_EXT_STATE));
        }
    }
    ~Plugged()
    {
        destroy();
        clap_entry.deinit();
    }

    // As a host ends an instance; the host knows destroy is under way.
    void destroy()
    {
        if (plugin == nullptr)
            return;
        if (processing)
            plugin->stop_processing (plugin);
        if (active)
            plugin->deactivate (plugin);
        host.destroying = true;
        plugin->destroy (std::exchange (plugin, nullptr));
        host.destroying = false;
    }

    juce::AudioProcessorParameter& param (const char* id) const
    {
        for (auto* p : mkclap::Plugin::from (plugin)->processor()->getParameters())
            if (auto* w = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); w != nullptr && w->getParameterID() == id)
                return *p;
        throw std::runtime_error (id);
    }

    void start()
    {
        active = plugin->activate (plugin, 48000.0, 1, 512);
        processing = active && plugin->start_processing (plugin);
    }

    clap_process_status process (uint32_t frames, OutputEvents& out)
    {
        float in[512] = {}, l[512] = {}, r[512] = {};
        float* ins[] = { in };
        float* outs[] = { l, r };
        clap_audio_buffer ib { ins, nullptr, 1, 0, 0 }, ob { outs, nullptr, 2, 0, 0 };
        clap_process p {};
        p.frames_count = frames;
        p.audio_inputs = &ib;
        p.audio_outputs = &ob;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = none.get();
        p.out_events = out.get();
        return plugin->process (plugin, &p);
    }

    Host& host;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_state* state = nullptr;
    bool active = false, processing = false;
    InputEvents none; // built up front: the test itself must not allocate inside a guard
};

MarlockProcessor& processor (const Plugged& pl)
{
    return *dynamic_cast<MarlockProcessor*> (mkclap::Plugin::from (pl.plugin)->processor());
}

// The host state through the plug-in's streams, whole.
bool saveState (const Plugged& pl, std::vector<uint8_t>& blob)
{
    clap_ostream os { &blob, [] (const clap_ostream* s, const void* d, uint64_t n) -> int64_t {
                         auto* v = static_cast<std::vector<uint8_t>*> (s->ctx);
                         v->insert (v->end(), static_cast<const uint8_t*> (d), static_cast<const uint8_t*> (d) + n);
                         return static_cast<int64_t> (n);
                     } };
    return pl.state->save (pl.plugin, &os);
}

bool loadState (const Plugged& pl, const std::vector<uint8_t>& blob)
{
    struct Reader { const std::vector<uint8_t>* v; size_t pos; } reader { &blob, 0 };
    clap_istream is { &reader, [] (const clap_istream* s, void* d, uint64_t n) -> int64_t {
                         auto* r = static_cast<Reader*> (s->ctx);
                         const size_t k = std::min<size_t> (n, r->v->size() - r->pos);
                         std::memcpy (d, r->v->data() + r->pos, k);
                         r->pos += k;
                         return static_cast<int64_t> (k);
                     } };
    return pl.state->load (pl.plugin, &is);
}

} // namespace

TEST (ClapWrapper, EditorGestureReachesTheIdleHostThroughAFlush)
{
    Host host;
    Plugged pl (host);
    ASSERT_NE (pl.params, nullptr);
    auto& treble = pl.param ("treble");

    treble.beginChangeGesture();
    treble.setValueNotifyingHost (0.8f);
    treble.setValueNotifyingHost (0.9f);
    treble.endChangeGesture();
    EXPECT_EQ (host.requestFlush.load(), 1) << "one request covers the whole gesture";

    OutputEvents out;
    pl.params->flush (pl.plugin, InputEvents().get(), out.get());
    ASSERT_EQ (out.count, 3u);
    const clap_id id = fnv1a ("treble");
    EXPECT_EQ (out.store[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (out.store[0].id, id);
    EXPECT_EQ (out.store[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.store[1].id, id);
    EXPECT_NEAR (out.store[1].value, 9.0, 1e-4);
    EXPECT_EQ (out.store[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ (out.store[2].id, id);

    out.clear();
    pl.params->flush (pl.plugin, InputEvents().get(), out.get());
    EXPECT_EQ (out.count, 0u) << "delivered once";

    // The next change asks for a flush again.
    pl.param ("cab").setValueNotifyingHost (0.0f);
    EXPECT_EQ (host.requestFlush.load(), 2);
}

TEST (ClapWrapper, PresetChangesWhileProcessingArriveInTheNextBlock)
{
    Host host;
    Plugged pl (host);
    pl.start();
    ASSERT_TRUE (pl.processing);

    // A preset sets many parameters at once, without gestures.
    pl.param ("gain").setValueNotifyingHost (0.3f);
    EXPECT_EQ (host.requestFlush.load(), 1) << "started is not the same as given process calls";

    OutputEvents out;
    OutputEvents warm;
    pl.process (256, warm); // first block after activation
    pl.param ("gain").setValueNotifyingHost (0.25f);
    pl.param ("cab").setValueNotifyingHost (1.0f);
    rtguard::Counts counts;
    {
        rtguard::Scope guard;
        ASSERT_EQ (pl.process (256, out), CLAP_PROCESS_CONTINUE);
        counts = guard.counts();
    }
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    ASSERT_EQ (out.count, 2u);
    for (size_t i = 0; i < out.count; ++i)
    {
        EXPECT_EQ (out.store[i].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_LT (out.store[i].time, 256u);
        if (out.store[i].id == fnv1a ("gain"))
        {
            EXPECT_NEAR (out.store[i].value, 2.5, 1e-4);
        }
        else
        {
            EXPECT_EQ (out.store[i].id, fnv1a ("cab"));
            EXPECT_EQ (out.store[i].value, 5.0);
        }
    }

    // A host whose output queue is full gets the events later rather than never.
    pl.param ("bass").setValueNotifyingHost (0.0f);
    out.clear();
    out.refuse = true;
    pl.process (64, out);
    out.refuse = false;
    pl.process (64, out);
    ASSERT_EQ (out.count, 1u);
    EXPECT_EQ (out.store[0].id, fnv1a ("bass"));
    EXPECT_EQ (out.store[0].value, 0.0);
}

TEST (ClapWrapper, HostStateLoadIsNeitherEchoedNorRescannedButAPresetLoadIs)
{
    Host host;
    Plugged a (host), b (host);
    a.param ("mid").setValueNotifyingHost (0.1f);
    a.param ("pedalOrder").setValueNotifyingHost (1.0f);

    std::vector<uint8_t> blob;
    ASSERT_TRUE (saveState (a, blob));

    OutputEvents drain;
    b.params->flush (b.plugin, InputEvents().get(), drain.get());
    host.pump (b.plugin, 50);
    const int rescans = host.rescans.load(), dirty = host.markDirty.load();

    // The host started the load and reads the values itself: a rescan or a value event
    // would tell it the session changed.
    ASSERT_TRUE (loadState (b, blob));
    host.pump (b.plugin, 100);
    EXPECT_EQ (host.rescans.load(), rescans);
    EXPECT_EQ (host.markDirty.load(), dirty);
    EXPECT_FLOAT_EQ (b.param ("mid").getValue(), 0.1f);
    OutputEvents out;
    b.params->flush (b.plugin, InputEvents().get(), out.get());
    EXPECT_EQ (out.count, 0u);

    // A preset loaded from the editor is a change the host did not make: every value goes
    // out as an event, and the host is asked to read them all again.
    auto* processor = dynamic_cast<MarlockProcessor*> (mkclap::Plugin::from (b.plugin)->processor());
    ASSERT_NE (processor, nullptr);
    ASSERT_TRUE (processor->loadFactoryPreset ("MEEK", "TIPTOE"));
    host.pump (b.plugin, 100);
    EXPECT_EQ (host.rescans.load(), rescans + 1);
    EXPECT_NE (host.lastRescanFlags & CLAP_PARAM_RESCAN_VALUES, 0u);
    out.clear();
    b.params->flush (b.plugin, InputEvents().get(), out.get());
    int values = 0;
    for (size_t i = 0; i < out.count; ++i)
        if (out.store[i].type == CLAP_EVENT_PARAM_VALUE)
        {
            ++values;
            if (out.store[i].id == fnv1a ("treble"))
                EXPECT_EQ (out.store[i].value, 4.0); // TIPTOE's treble
        }
    EXPECT_EQ (values, 36); // every parameter but power and the tuner's two
}

TEST (ClapWrapper, MessageLoopRunsOnOurThreadOrOnTheHostsLoop)
{
    // Without timer and fd support, our own message thread delivers JUCE's messages.
    {
        Host host (false);
        Plugged pl (host);
        std::atomic<bool> ran { false };
        juce::MessageManager::callAsync ([&] { ran = true; });
        EXPECT_TRUE (eventually ([&] { return ran.load(); }));
        ASSERT_TRUE (pl.gui->create (pl.plugin, "x11", false));
        EXPECT_TRUE (host.timers.empty() && host.fds.empty());
        ran = false;
        juce::MessageManager::callAsync ([&] { ran = true; });
        EXPECT_TRUE (eventually ([&] { return ran.load(); }));
        pl.gui->destroy (pl.plugin);
    }

    // With them, the editor's messages run on the host's thread when the host's loop calls in.
    Host host (true);
    Plugged pl (host);
    ASSERT_TRUE (pl.gui->create (pl.plugin, "x11", false));
    ASSERT_FALSE (host.timers.empty());
    ASSERT_FALSE (host.fds.empty());
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    std::atomic<bool> ran { false };
    std::thread::id ranOn;
    juce::MessageManager::callAsync ([&] { ranOn = std::this_thread::get_id(); ran = true; });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (ran.load()) << "nothing but the host's loop may run it";
    for (int i = 0; i < 400 && ! ran.load(); ++i) // a guard against a hang only
        host.pump (pl.plugin, 50);
    EXPECT_TRUE (ran.load());
    EXPECT_EQ (ranOn, std::this_thread::get_id());

    // A JUCE timer (the editor's animations use them) fires through the host's loop too.
    struct Tick : juce::Timer
    {
        std::atomic<int> n { 0 };
        void timerCallback() override { ++n; }
    } tick;
    tick.startTimer (5);
    host.pump (pl.plugin, 200);
    tick.stopTimer();
    EXPECT_GE (tick.n.load(), 3);

    // Closing the editor gives the loop back to our own thread.
    pl.gui->destroy (pl.plugin);
    EXPECT_TRUE (host.timers.empty() && host.fds.empty());
    ran = false;
    juce::MessageManager::callAsync ([&] { ran = true; });
    EXPECT_TRUE (eventually ([&] { return ran.load(); }));
}

TEST (ClapWrapper, HostDisplayUpdatesMarkStateDirtyButRestartOnlyForRealLatencyChanges)
{
    Host host;
    host.answersCallbacks = false;
    Plugged pl (host);
    pl.start();
    auto* proc = mkclap::Plugin::from (pl.plugin)->processor();

    // On the host's main thread the host hears at once, without a callback round trip. The
    // framework's default update names the latency too, although it did not change.
    proc->updateHostDisplay();
    proc->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    EXPECT_EQ (host.requestRestart.load(), 0);
    EXPECT_EQ (host.markDirty.load(), 1);
    EXPECT_EQ (host.requestCallback.load(), 0);

    proc->setLatencySamples (7);
    EXPECT_EQ (host.requestRestart.load(), 1);
    auto* latency = static_cast<const clap_plugin_latency*> (pl.plugin->get_extension (pl.plugin, MK_CLAP_EXT_LATENCY));
    EXPECT_EQ (latency->get (pl.plugin), 7u);

    // From another thread: nothing is called there; the host's callback does it.
    std::thread other ([proc] {
        proc->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    });
    other.join();
    EXPECT_EQ (host.markDirty.load(), 1);
    EXPECT_EQ (host.requestCallback.load(), 1);
    pl.plugin->on_main_thread (pl.plugin);
    EXPECT_EQ (host.markDirty.load(), 2);
    EXPECT_EQ (host.offMainThreadCalls.load(), 0);
}

namespace
{
// Every value event in out, by parameter id.
std::map<clap_id, double> valuesIn (const OutputEvents& out)
{
    std::map<clap_id, double> v;
    for (size_t i = 0; i < out.count; ++i)
        if (out.store[i].type == CLAP_EVENT_PARAM_VALUE)
            v[out.store[i].id] = out.store[i].value;
    return v;
}

// A short decaying impulse response as a wav file.
bool writeIr (const juce::File& f)
{
    std::vector<float> ir (2400);
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = 0.5f * std::exp (-(float) i / 200.0f);
    return irslot::writeWav (f, 48000.0, { ir });
}
} // namespace

// A host like a DAW with a stopped transport: the plug-in is active and started but never
// given a process call, and on_main_thread is never called. The editor runs on the host's
// own loop (timer and fd support), so the editor's changes arrive on the host's main thread.
// Each change marks the state dirty once: a factory preset, too, which sets every value. The
// editor's view (page, amp slid down, browser width) is saved with the state but is no edit.
TEST (ClapWrapper, EveryEditorChangeMarksDirtyOnceAtOnceAndTheNextFlushCarriesIt)
{
    Host host (true);
    host.answersCallbacks = false;
    Plugged pl (host);
    pl.start();
    ASSERT_TRUE (pl.processing);
    ASSERT_TRUE (pl.gui->create (pl.plugin, "x11", false));
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    auto* processor = &::processor (pl);
    presettest::TempHome home;

    juce::File irDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("marlock-clapdirty-" + juce::String ((int) getpid()), "");
    ASSERT_TRUE (irDir.createDirectory());
    const auto irFile = irDir.getChildFile ("Closet 1x12.wav");
    ASSERT_TRUE (writeIr (irFile));

    struct Change
    {
        const char* what;
        std::function<void()> make;
        std::map<clap_id, double> expectValues; // in the next flush (a subset)
        bool expectRescan;
        bool edit = true;                         // false: the view only, marking nothing
        std::function<bool()> arrived = nullptr;  // a change that completes later, on the loader thread
    };
    const Change changes[] = {
        { "TREBLE turned", [&] {
              auto& t = pl.param ("treble");
              t.beginChangeGesture();
              t.setValueNotifyingHost (0.8f);
              t.endChangeGesture();
          }, { { fnv1a ("treble"), 8.0 } }, false },
        { "factory preset loaded", [&] { ASSERT_TRUE (processor->loadFactoryPreset ("MEEK", "TIPTOE")); },
          { { fnv1a ("treble"), 4.0 } }, true },
        { "saved as a user preset (only the loaded preset's name changes)",
          [&] { ASSERT_TRUE (processor->saveUserPreset ("MY TONE", {})); }, {}, false },
        { "editor page", [&] { processor->apvts.state.setProperty ("editorPage", 2, nullptr); }, {}, false, false },
        { "amp slid down", [&] { processor->apvts.state.setProperty ("editorAmpDown", true, nullptr); }, {}, false, false },
        { "browser widened", [&] { processor->apvts.state.setProperty ("editorBrowserWide", true, nullptr); }, {}, false, false },
        { "impulse response loaded", [&] { processor->loadIrFile (irFile); }, {}, false, true,
          [&] { return processor->getIrInfo().name == "Closet 1x12"; } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const int dirty = host.markDirty.load(), rescans = host.rescans.load(), flushes = host.requestFlush.load();
        c.make();
        // The impulse response arrives from the loader thread: the host's loop brings it over.
        for (int i = 0; i < 400 && c.edit && (host.markDirty.load() == dirty || (c.arrived && ! c.arrived())); ++i)
            host.pump (pl.plugin, 5);
        host.pump (pl.plugin, c.edit ? 20 : 300);
        if (! c.edit)
            EXPECT_EQ (host.markDirty.load(), dirty) << "a look at another view is no edit";
        else if (c.arrived == nullptr)
            EXPECT_EQ (host.markDirty.load(), dirty + 1) << "once, however many values it changed";
        else   // once when asked and once when it arrives, or once if both fall in one turn
            EXPECT_TRUE (host.markDirty.load() == dirty + 1 || host.markDirty.load() == dirty + 2) << host.markDirty.load() - dirty;
        EXPECT_EQ (host.rescans.load(), rescans + (c.expectRescan ? 1 : 0));
        if (! c.expectValues.empty())
            EXPECT_EQ (host.requestFlush.load(), flushes + 1) << "one request covers the change";

        OutputEvents out;
        pl.params->flush (pl.plugin, InputEvents().get(), out.get());
        const auto values = valuesIn (out);
        for (const auto& [id, v] : c.expectValues)
        {
            ASSERT_EQ (values.count (id), 1u);
            EXPECT_NEAR (values.at (id), v, 1e-4);
        }
    }
    EXPECT_EQ (processor->getIrInfo().name, "Closet 1x12");

    // The host's own changes are not the editor's: automation through a flush, and a state
    // the host loads, mark nothing dirty, ask for no rescan and come back as no event.
    std::vector<uint8_t> blob;
    ASSERT_TRUE (saveState (pl, blob));
    host.pump (pl.plugin, 50);
    const int dirty = host.markDirty.load(), rescans = host.rescans.load();
    InputEvents automation;
    automation.paramValue (0, fnv1a ("bass"), 2.0);
    automation.paramValue (0, fnv1a ("cab"), 5.0);
    OutputEvents out;
    pl.params->flush (pl.plugin, automation.get(), out.get());
    EXPECT_EQ (out.count, 0u);
    EXPECT_FLOAT_EQ (pl.param ("bass").getValue(), 0.2f);

    ASSERT_TRUE (loadState (pl, blob));
    host.pump (pl.plugin, 100);
    EXPECT_EQ (host.markDirty.load(), dirty);
    EXPECT_EQ (host.rescans.load(), rescans);
    out.clear();
    pl.params->flush (pl.plugin, InputEvents().get(), out.get());
    EXPECT_EQ (out.count, 0u);
    EXPECT_NE (pl.param ("bass").getValue(), 0.2f) << "the loaded state, saved before the automation";

    EXPECT_EQ (host.offMainThreadCalls.load(), 0);
    pl.gui->destroy (pl.plugin);
    irDir.deleteRecursively();
}

// A host without timer and fd support: the editor runs on a message thread of the plug-in's
// own, where no main-thread call may be made. A host that never answers request_callback
// still hears of the change at its next flush on the main thread.
TEST (ClapWrapper, ChangesOnOurOwnMessageThreadWaitForTheHostsMainThread)
{
    Host host (false);
    host.answersCallbacks = false;
    Plugged pl (host);
    ASSERT_TRUE (pl.gui->create (pl.plugin, "x11", false));
    ASSERT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    std::atomic<bool> done { false };
    juce::MessageManager::callAsync ([&] {
        auto& t = pl.param ("treble");
        t.beginChangeGesture();
        t.setValueNotifyingHost (0.3f);
        t.endChangeGesture();
        done = true;
    });
    ASSERT_TRUE (eventually ([&] { return done.load(); }));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (host.markDirty.load(), 0);
    EXPECT_EQ (host.requestCallback.load(), 1);
    EXPECT_EQ (host.requestFlush.load(), 1);

    OutputEvents out;
    pl.params->flush (pl.plugin, InputEvents().get(), out.get()); // inactive: the main thread
    EXPECT_EQ (host.markDirty.load(), 1);
    const auto values = valuesIn (out);
    ASSERT_EQ (values.count (fnv1a ("treble")), 1u);
    EXPECT_NEAR (values.at (fnv1a ("treble")), 3.0, 1e-4);

    // A host that does answer gets it through on_main_thread; the editor's view marks nothing.
    done = false;
    juce::MessageManager::callAsync ([&] {
        auto& state = processor (pl).apvts.state;
        state.setProperty ("editorPage", 1, nullptr);
        state.setProperty ("editorAmpDown", true, nullptr);
        state.setProperty ("editorBrowserWide", true, nullptr);
        done = true;
    });
    ASSERT_TRUE (eventually ([&] { return done.load(); }));
    pl.plugin->on_main_thread (pl.plugin);
    EXPECT_EQ (host.markDirty.load(), 1);
    done = false;
    juce::MessageManager::callAsync ([&] { pl.param ("bass").setValueNotifyingHost (0.1f); done = true; });
    ASSERT_TRUE (eventually ([&] { return done.load(); }));
    EXPECT_EQ (host.markDirty.load(), 1);
    pl.plugin->on_main_thread (pl.plugin);
    EXPECT_EQ (host.markDirty.load(), 2);
    EXPECT_EQ (host.offMainThreadCalls.load(), 0);
    pl.gui->destroy (pl.plugin);
}

// A host save starts a new turn: the host takes its session for saved, so the next change
// after it marks the state dirty again, once, even within the turn of the host's loop whose
// earlier change was already marked. The editor on the host's loop, then on our own thread.
TEST (ClapWrapper, TheFirstChangeAfterAHostSaveMarksAgainOnce)
{
    for (const bool hostLoop : { true, false })
    {
        SCOPED_TRACE (hostLoop ? "editor on the host's loop" : "editor on our own message thread");
        Host host (hostLoop);
        Plugged pl (host);
        ASSERT_TRUE (pl.gui->create (pl.plugin, "x11", false));
        ASSERT_EQ (juce::MessageManager::getInstance()->isThisTheMessageThread(), hostLoop);

        // What the editor does, on the thread it runs on. From our own thread the host hears
        // of it at its next callback; on the host's loop at once, and the loop's turn goes on.
        auto editor = [&] (std::function<void()> change) {
            if (hostLoop)
                return change();
            std::atomic<bool> done { false };
            juce::MessageManager::callAsync ([&] { change(); done = true; });
            ASSERT_TRUE (eventually ([&] { return done.load(); }, 20000));
            EXPECT_TRUE (eventually ([&] { return host.requestCallback.load() > 0; }));
            host.pump (pl.plugin, 1);
        };
        auto turn = [&] (std::vector<std::pair<const char*, float>> values) {
            editor ([&] {
                for (const auto& [id, v] : values)
                {
                    auto& p = pl.param (id);
                    p.beginChangeGesture();
                    p.setValueNotifyingHost (v);
                    p.endChangeGesture();
                }
            });
        };
        std::vector<uint8_t> blob;

        turn ({ { "treble", 0.8f } });
        EXPECT_EQ (host.markDirty.load(), 1);
        ASSERT_TRUE (saveState (pl, blob));
        turn ({ { "bass", 0.1f }, { "mid", 0.2f } });
        host.pump (pl.plugin, 300);
        EXPECT_EQ (host.markDirty.load(), 2) << "the change after the save, once";

        // Saving is no change. An edit, a save and a preset in one turn: the preset, which sets
        // every value, marks once.
        ASSERT_TRUE (saveState (pl, blob));
        host.pump (pl.plugin, 300);
        EXPECT_EQ (host.markDirty.load(), 2);
        turn ({ { "treble", 0.4f } });
        EXPECT_EQ (host.markDirty.load(), 3);
        ASSERT_TRUE (saveState (pl, blob));
        editor ([&] { EXPECT_TRUE (processor (pl).loadFactoryPreset ("MEEK", "TIPTOE")); });
        host.pump (pl.plugin, 300);
        EXPECT_EQ (host.markDirty.load(), 4);
        EXPECT_EQ (host.offMainThreadCalls.load(), 0);
        pl.gui->destroy (pl.plugin);
    }
}

// A host that destroys the plug-in, its editor still open, while an impulse-response load is
// under way: the load finishes inside destroy, at the first call the plug-in makes to the host
// there (giving back the host's timer and fds as the editor goes). An earlier load's news still
// waits for the host's loop. From the moment destroy begins, the plug-in asks the host for nothing.
TEST (ClapWrapper, ALoadFinishingDuringDestroyAsksTheHostForNothing)
{
    Host host (true);
    host.answersCallbacks = false;
    Plugged pl (host);
    ASSERT_TRUE (pl.gui->create (pl.plugin, "x11", false));
    ASSERT_FALSE (host.fds.empty());
    auto& p = processor (pl);

    const auto irDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("marlock-clapend-" + juce::String ((int) getpid()), "");
    ASSERT_TRUE (irDir.createDirectory());
    const auto earlier = irDir.getChildFile ("Closet 1x12.wav"), during = irDir.getChildFile ("Stack 4x12.wav");
    ASSERT_TRUE (writeIr (earlier));
    ASSERT_TRUE (writeIr (during));

    // Jobs run one at a time, in order: a marker behind a load tells that it is done.
    juce::WaitableEvent release, earlierLoaded, loaded;
    p.loadIrFile (earlier);
    p.loaderPool->addJob ([&earlierLoaded] { earlierLoaded.signal(); });
    ASSERT_TRUE (earlierLoaded.wait (20000));
    EXPECT_EQ (host.markDirty.load(), 0) << "waits for the host's loop";

    // The loader is held until destroy is under way.
    p.loaderPool->addJob ([&release] { release.wait (20000); });
    p.loadIrFile (during);
    p.loaderPool->addJob ([&loaded] { loaded.signal(); });
    bool finishedInside = false;
    juce::String irInside;
    host.whileDestroying = [&] {
        release.signal();
        finishedInside = loaded.wait (20000);
        irInside = p.getIrInfo().name;
    };

    pl.destroy();
    EXPECT_TRUE (finishedInside);
    EXPECT_EQ (irInside, "Stack 4x12");
    EXPECT_EQ (host.asksWhileDestroying.load(), 0);
    irDir.deleteRecursively();
}
