// The impulse-response slot: loading on the loader thread, the editor's view, restores
// racing loads, shutdown, and the lock-free hand-over to the audio thread.
#include "IrSlotSupport.h"
#include "RtGuard.h"
#include "rkamp/irio/Irio.h"

#include <unistd.h>

using namespace irslot;

namespace
{
const auto* const env = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

struct Files
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("marlock-irslot-" + juce::String ((int) getpid()), "", false);
    Files() { dir.createDirectory(); }
    ~Files() { dir.deleteRecursively(); }

    juce::File good (const juce::String& name, float amp = 0.5f)
    {
        std::vector<float> x (2400, 0.0f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = amp * std::exp (-(float) i / 200.0f) * (i % 3 == 0 ? 1.0f : -0.5f);
        auto f = dir.getChildFile (name + ".wav");
        EXPECT_TRUE (writeWav (f, 48000.0, { x }));
        return f;
    }
    juce::File bad()
    {
        auto f = dir.getChildFile ("notes.wav");
        f.replaceWithText ("not audio");
        return f;
    }
};
} // namespace

TEST (IrInfo, SpeakersFromName)
{
    const std::pair<const char*, int> cases[] = {
        { "Room A 4x12", 3 }, { "2 X 12 open", 2 }, { "Studio 1x12", 1 }, { "412 closed", 3 }, { "cab 212", 2 },
        { "3x12", 3 },        { "4x122", 3 },       { "", 3 },            { "8x10 fridge", 3 }, { "112 and 4x12", 3 },
        { "1  x  10", 1 },    { "3x12 then 2x10", 2 }, { "x12 110", 1 },  { "1212", 3 },        { "9x12 212", 2 },
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ (IrInfo::speakersFromName (name), expected) << name;
}

TEST (IrSlot, LoadsFilesOnTheLoaderThreadAndKeepsTheGoodOneOnFailure)
{
    Files files;
    auto p = makeProcessor (48000.0, 256);

    const auto info0 = p->getIrInfo();
    EXPECT_TRUE (info0.name.isEmpty());
    EXPECT_EQ (info0.speakers, 3);

    const auto file = files.good ("Studio 2x12");
    p->loadIrFile (file);
    ASSERT_TRUE (waitForLoader (*p));

    rkamp::IrData expected;
    ASSERT_TRUE (rkamp::irio::fromFile (file, expected, rkamp::irio::referenceFor<mk::Engine>()).wasOk());
    auto info = p->getIrInfo();
    EXPECT_EQ (info.name, "Studio 2x12");
    EXPECT_EQ (info.speakers, 2);
    EXPECT_TRUE (info.error.isEmpty());
    EXPECT_EQ (info.gainDb, expected.gainDb);
    EXPECT_EQ (info.lawDb, expected.lawDb);
    EXPECT_FALSE (info.truncated);
    EXPECT_TRUE (p->irJustLoaded.exchange (false));

    // The audio copy waits, already scaled by the level-matching gain.
    auto* pending = p->irStage.pendingIr.load();
    ASSERT_NE (pending, nullptr);
    const float g = (float) std::pow (10.0, expected.gainDb / 20.0);
    EXPECT_NEAR (pending->buffer.getSample (0, 0), expected.buffer.getSample (0, 0) * g, 1e-6f);

    // A failed load keeps the good response and reports the file's message.
    p->loadIrFile (files.bad());
    ASSERT_TRUE (waitForLoader (*p));
    info = p->getIrInfo();
    EXPECT_EQ (info.name, "Studio 2x12");
    EXPECT_EQ (info.gainDb, expected.gainDb);
    EXPECT_EQ (info.error, rkamp::irio::messages::notAudio);
    EXPECT_FALSE (p->irJustLoaded.exchange (false));
    EXPECT_EQ (p->irStage.pendingIr.load(), pending);

    // Two loads in quick succession: both run in order; the first copy, never taken, is freed.
    p->loadIrFile (files.good ("first 1x12"));
    p->loadIrFile (files.good ("second 4x12"));
    ASSERT_TRUE (waitForLoader (*p));
    info = p->getIrInfo();
    EXPECT_EQ (info.name, "second 4x12");
    EXPECT_EQ (info.speakers, 3);
    EXPECT_TRUE (info.error.isEmpty());
    ASSERT_NE (p->irStage.pendingIr.load(), nullptr);
    EXPECT_EQ (p->irStage.pendingIr.load()->name, "second 4x12");
}

TEST (IrSlot, ARestoreWinsOverALoadStillInFlight)
{
    Files files;
    for (bool loadFails : { false, true })
    {
        SCOPED_TRACE (loadFails ? "failing load" : "good load");
        auto p = makeProcessor (48000.0, 256);
        p->setIr (impulses (48000.0, { { { 0, 1.0f } } }, 0.0, "before"), {});
        p->prepareToPlay (48000.0, 256);
        setParam (*p, "cab", 1.0f);

        // Hold the loader thread so the load is still queued when the state arrives.
        juce::WaitableEvent release;
        p->loaderPool->addJob ([&release] { release.wait (20000); });
        p->loadIrFile (loadFails ? files.bad() : files.good ("late 4x12"));

        // The host restores a state: a damaged IR, so none, and the cabinet as saved.
        p->setIr (nullptr, "IR ERROR");
        release.signal();
        ASSERT_TRUE (waitForLoader (*p));

        const auto info = p->getIrInfo();
        EXPECT_TRUE (info.name.isEmpty());
        EXPECT_EQ (info.error, "IR ERROR");
        EXPECT_FALSE (p->irJustLoaded.load());
        ASSERT_NE (p->irStage.pendingIr.load(), nullptr);
        EXPECT_FALSE (p->irStage.pendingIr.load()->isValid());

        // A load asked for after the restore goes through.
        p->loadIrFile (files.good ("after 1x12"));
        ASSERT_TRUE (waitForLoader (*p));
        EXPECT_EQ (p->getIrInfo().name, "after 1x12");
        EXPECT_TRUE (p->irJustLoaded.load());
    }
}

TEST (IrSlot, DestructionStopsTheLoaderWithoutWaitingOutItsJobs)
{
    Files files;
    std::atomic<bool> sawExit { false };
    {
        auto p = makeProcessor (48000.0, 256);
        juce::WaitableEvent started;
        p->loaderPool->addJob ([&sawExit, &started]
        {
            started.signal();
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            while (! job->shouldExit())
                juce::Thread::sleep (1);
            sawExit = true;
        });
        p->loadIrFile (files.good ("never 2x12"));
        p->loadIrFile (files.good ("never either"));
        ASSERT_TRUE (started.wait (10000));
    }
    EXPECT_TRUE (sawExit.load());
}

int threadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// The framework's convolution runs a thread of its own that wakes every 10 ms: a processor
// makes it with its first response, not before.
TEST (IrSlot, TheConvolutionThreadComesWithTheFirstResponse)
{
    auto p = makeProcessor (48000.0, 128);
    p->prepareToPlay (48000.0, 128);
    p->setIr (nullptr, "unreadable");
    const int without = threadsOfThisProcess();
    p->setIr (impulses (48000.0, { { { 3, 0.7f } } }), {});
    EXPECT_EQ (threadsOfThisProcess(), without + 1);
    p->setIr (impulses (48000.0, { { { 5, 0.6f } } }), {});
    EXPECT_EQ (threadsOfThisProcess(), without + 1);
}

TEST (IrSlot, HandOverNeverAllocatesOnTheAudioThreadAndWaitsForAFreeSlot)
{
    auto p = makeProcessor (48000.0, 128);
    p->prepareToPlay (48000.0, 128);
    setParam (*p, "cab", 5.0f);
    const auto x = signal (128, 48000.0);
    block (*p, x.data(), 128);

    // A response arrives while audio runs: taken, played and parked without allocation.
    p->setIr (impulses (48000.0, { { { 3, 0.7f } }, { { 5, 0.6f } } }), {});
    auto* holder = p->irStage.pendingIr.load();
    bool sounded = false;
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 400 && ! sounded; ++i)
    {
        buffer.clear();
        buffer.copyFrom (0, 0, x.data(), 128);
        {
            rtguard::Scope guard;
            p->processBlock (buffer, midi);
            const auto c = guard.counts();
            ASSERT_TRUE (c.clean()) << "block " << i << ": " << c.allocations << " allocations, "
                                    << c.frees << " frees, " << c.locks << " locks";
        }
        // Played once the convolution has swapped in the new response and the switch fade is over.
        sounded = p->irStage.irLoaded && p->irActiveApplied && p->switchPhase == 0
                  && p->irStage.convolution.load() != nullptr
                  && p->irStage.convolution.load()->getCurrentIRSize() == 256;
        juce::Thread::sleep (2);
    }
    EXPECT_TRUE (sounded);
    EXPECT_TRUE (p->irStage.irLoaded);
    EXPECT_TRUE (p->irStage.irStereo);
    EXPECT_EQ (p->irStage.pendingIr.load(), nullptr);
    EXPECT_EQ (p->irStage.retiredIrs[0].load(), holder);
    EXPECT_EQ (holder->buffer.getNumSamples(), 0); // its samples went to the convolution

    // The next restore or load frees parked holders.
    p->setIr (impulses (48000.0, { { { 0, 1.0f } } }), {});
    EXPECT_EQ (p->irStage.retiredIrs[0].load(), nullptr);

    // With every retired slot taken, the response waits in pendingIr.
    rkamp::IrData parked[4];
    for (size_t i = 0; i < 4; ++i)
        p->irStage.retiredIrs[i].store (&parked[i]);
    auto* waiting = p->irStage.pendingIr.load();
    block (*p, x.data(), 128);
    EXPECT_EQ (p->irStage.pendingIr.load(), waiting);
    p->irStage.retiredIrs[2].store (nullptr);
    block (*p, x.data(), 128);
    EXPECT_EQ (p->irStage.pendingIr.load(), nullptr);
    EXPECT_EQ (p->irStage.retiredIrs[2].load(), waiting);
    for (size_t i : { 0, 1, 3 })
        p->irStage.retiredIrs[i].store (nullptr);

    // A cleared response turns the convolution off.
    p->setIr (nullptr, {});
    block (*p, x.data(), 128);
    EXPECT_FALSE (p->irStage.irLoaded);
}

TEST (IrSlot, ConvolutionPlaysTheLevelMatchedResponse)
{
    const double rate = 48000.0;
    const int n = 4096;
    const auto x = signal (n, rate);

    struct Case { const char* name; int outs; std::vector<std::vector<std::pair<int, float>>> taps; double gainDb; };
    const Case cases[] = {
        { "mono response, stereo out", 2, { { { 100, 1.0f } } }, 20.0 * std::log10 (0.5) },
        { "stereo response, stereo out", 2, { { { 10, 1.0f } }, { { 30, 0.5f } } }, 0.0 },
        { "stereo response, mono out", 1, { { { 10, 1.0f } }, { { 30, 1.0f } } }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reference: the engine on Direct without a response.
        auto direct = makeProcessor (rate, 512, c.outs);
        setParam (*direct, "cab", 0.0f);
        direct->prepareToPlay (rate, 512);
        const auto dry = run (*direct, x, 512);

        auto p = makeProcessor (rate, 512, c.outs);
        setParam (*p, "cab", 5.0f);
        p->setIr (impulses (rate, c.taps, c.gainDb), {});
        p->prepareToPlay (rate, 512);
        ASSERT_TRUE (p->irActiveApplied);
        const auto wet = run (*p, x, 512);

        const float g = (float) std::pow (10.0, c.gainDb / 20.0);
        for (int ch = 0; ch < c.outs; ++ch)
            for (int i = 200; i < n; i += 7)
            {
                double expected = 0.0;
                if (c.outs == 1)
                {
                    for (const auto& taps : c.taps)
                        for (auto [at, amp] : taps)
                            expected += 0.5 * amp * dry[0][(size_t) (i - at)];
                }
                else
                {
                    for (auto [at, amp] : c.taps[c.taps.size() == 1 ? 0 : (size_t) ch])
                        expected += amp * dry[(size_t) ch][(size_t) (i - at)];
                }
                ASSERT_NEAR (wet[(size_t) ch][(size_t) i], g * expected, 2e-4) << "channel " << ch << " sample " << i;
            }
    }
}

TEST (IrSlot, HostStateRestoreWinsOverALoadInFlight)
{
    Files files;
    // A saved session: a response named "saved 1x12" on the 2x12 cabinet.
    auto a = makeProcessor (48000.0, 256);
    a->setIr (impulses (48000.0, { { { 0, 0.9f }, { 20, 0.2f } } }, -3.0, "saved 1x12"), {});
    setParam (*a, "cab", 2.0f);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    auto b = makeProcessor (48000.0, 256);
    juce::WaitableEvent release;
    b->loaderPool->addJob ([&release] { release.wait (20000); });
    b->loadIrFile (files.good ("picked 4x12"));
    b->setStateInformation (state.getData(), (int) state.getSize());
    release.signal();
    ASSERT_TRUE (waitForLoader (*b));

    const auto info = b->getIrInfo();
    EXPECT_EQ (info.name, "saved 1x12");
    EXPECT_EQ (info.gainDb, -3.0);
    EXPECT_EQ (info.speakers, 1);
    EXPECT_FALSE (b->irJustLoaded.load()); // the editor will not switch the cabinet to IR
    EXPECT_EQ (b->apvts.getRawParameterValue ("cab")->load(), 2.0f);

    // And the restored state saves again as it came.
    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, state);
}
