/*
 * Tests MarlockProcessor's audio callback from outside, using the fixture helpers makeProcessor,
 * run, testSignal and setParam. The tests cover the fixed answers and bus layouts, the lengths
 * prepareToPlay derives from the sample rate, and the dry path that power-off and host bypass
 * share, with its 5-sample latency. They also cover splitting oversized blocks, the absence of
 * allocations and locks on the audio thread, the output peak and rack meters, the tuner mute ramp,
 * and how a new state generation reaches the engine. Each test builds its own processor, so no
 * state carries between tests.
 */
#include "ProcessorFixture.h"
#include "RtGuard.h"

using namespace testing_support;

namespace
{
using Channels = std::vector<std::vector<float>>;

// Output sample j must equal input sample j - 5 (0 before the input began).
void expectFiveLate (const std::vector<float>& in, const std::vector<float>& out, int from = 0)
{
    // Both vectors are indexed by the same j, so a length mismatch would compare unrelated
    // samples.
    ASSERT_EQ (in.size(), out.size());
    for (size_t j = (size_t) from; j < out.size(); ++j)
    {
        // The first 5 output samples predate the input and must be exactly 0; for example, j = 7
        // must equal in[2].
        const float want = j >= 5 ? in[j - 5] : 0.0f;
        ASSERT_EQ (out[j], want) << "sample " << j;
    }
}
} // namespace

// Nothing is prepared here, so these values must hold before prepareToPlay. The 12000 tuner rate
// matches what the 48 kHz fallback gives in the next test.
TEST (Processor, FixedAnswersBeforePreparation)
{
    MarlockProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 5);
    EXPECT_EQ (p.getName(), "Marlock Amplifier");
    EXPECT_DOUBLE_EQ (p.tunerRate, 12000.0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Program 3 does not exist, so the current program stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (7), juce::String());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    // Mono or stereo on each side is accepted in any mix; a disabled bus, a third input channel or
    // a 5.1 output is refused.
    struct Case { Set in, out; bool ok; };
    const Case cases[] {
        { Set::mono(), Set::stereo(), true }, { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },   { Set::stereo(), Set::mono(), true },
        { Set::disabled(), Set::stereo(), false }, { Set::discreteChannels (3), Set::stereo(), false },
        { Set::mono(), Set::create5point1(), false }, { Set::mono(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, PrepareSetsFadeLengthsAndTunerRates)
{
    // Fade-out, hold and fade-in come to about 5 ms, 30 ms and 10 ms of the rate, e.g. 240, 1440
    // and 480 at 48 kHz. In every row tunerRate is rate / decimation, e.g. 88200 / 7 = 12600.
    struct Case { double rate; int fadeOut, hold, fadeIn, decimation; double tunerRate; };
    const Case cases[] {
        { 44100.0, 220, 1323, 441, 4, 11025.0 }, { 48000.0, 240, 1440, 480, 4, 12000.0 },
        { 22050.0, 110, 662, 220, 2, 11025.0 },  { 88200.0, 441, 2646, 882, 7, 12600.0 },
        { 96000.0, 480, 2880, 960, 8, 12000.0 }, { 8000.0, 40, 240, 80, 1, 8000.0 },
        { 18000.0, 90, 540, 180, 2, 9000.0 },
        // Rates a host should never pass fall back to 48 kHz.
        { 0.0, 240, 1440, 480, 4, 12000.0 }, { -44100.0, 240, 1440, 480, 4, 12000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 240, 1440, 480, 4, 12000.0 },
        { std::numeric_limits<double>::infinity(), 240, 1440, 480, 4, 12000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        MarlockProcessor p;
        // Only the preparation uses the case's rate; the rate is then switched to 48 kHz without
        // re-preparing, so this also checks that lengths derived from a bad rate still give finite
        // audio.
        p.prepareToPlay (c.rate, 8);
        EXPECT_EQ (p.switchFade, c.fadeOut);
        EXPECT_EQ (p.gateFadeOut, c.fadeOut);
        EXPECT_EQ (p.gateHold, c.hold);
        EXPECT_EQ (p.gateFadeIn, c.fadeIn);
        EXPECT_EQ (p.tunerDecimation, c.decimation);
        EXPECT_DOUBLE_EQ (p.tunerRate, c.tunerRate);
        EXPECT_TRUE (std::isfinite (p.muteStep) && p.muteStep > 0.0f);
        EXPECT_EQ (p.getLatencySamples(), 5);

        // And the processor then plays finite audio.
        p.setRateAndBufferSizeDetails (48000.0, 8);
        const auto in = testSignal (600, 48000.0);
        const auto out = run (p, { in }, 100);
        for (const auto& ch : out)
            for (float v : ch)
                ASSERT_TRUE (std::isfinite (v));
    }
}

// Power-off and host bypass must both give the exact input 5 samples late, whatever the block size
// and channel layout.
TEST (Processor, PowerOffAndBypassGiveTheInputFiveSamplesLate)
{
    for (bool bypass : { false, true })
    {
        SCOPED_TRACE (bypass ? "host bypass" : "power off");
        // Mono in: both outputs carry the delayed input.
        {
            auto p = makeProcessor (48000.0, 64, 1, 2);
            if (! bypass)
                setParam (*p, "ampPower", 0.0f);
            // The meters are seeded so the test can see what the dry path does to them: the peak
            // must stay at 0.25 and the rack level must drop to 0. A reset of the convolution is
            // also requested.
            p->outputPeak = 0.25f;
            p->rackLevel = 0.5f;
            const auto in = testSignal (1000, 48000.0, 0.9f);
            // Each block size gets a fresh processor prepared for 128, so sizes of 1, 7, 64 and
            // 100 all fit within one prepared block.
            for (int block : { 1, 7, 64, 100 })
            {
                auto q = makeProcessor (48000.0, 128, 1, 2);
                if (! bypass)
                    setParam (*q, "ampPower", 0.0f);
                const auto out = run (*q, { in }, block, bypass);
                expectFiveLate (in, out[0]);
                expectFiveLate (in, out[1]);
            }
            run (*p, { in }, 64, bypass);
            EXPECT_EQ (p->outputPeak.load(), 0.25f);
            EXPECT_EQ (p->rackLevel.load(), 0.0f);
            EXPECT_TRUE (p->convResetRequest);
        }
        // Stereo in: channel for channel.
        {
            auto p = makeProcessor (44100.0, 64, 2, 2);
            if (! bypass)
                setParam (*p, "ampPower", 0.0f);
            const auto l = testSignal (500, 44100.0, 0.5f, 1);
            const auto r = testSignal (500, 44100.0, 0.3f, 2);
            const auto out = run (*p, { l, r }, 33, bypass);
            expectFiveLate (l, out[0]);
            expectFiveLate (r, out[1]);
        }
        // Stereo in, mono out: the left input.
        {
            // With two inputs and one output, the left input is the one that survives.
            auto p = makeProcessor (44100.0, 64, 2, 1);
            if (! bypass)
                setParam (*p, "ampPower", 0.0f);
            const auto l = testSignal (300, 44100.0, 0.5f, 3);
            const auto r = testSignal (300, 44100.0, 0.3f, 4);
            const auto out = run (*p, { l, r }, 50, bypass);
            ASSERT_EQ (out.size(), 1u);
            expectFiveLate (l, out[0]);
        }
    }
}

// The 5-sample delay line is shared between the powered and dry paths, so switching mid-stream
// neither drops nor repeats samples.
TEST (Processor, SwitchingPowerOffMidStreamContinuesTheDryPath)
{
    auto p = makeProcessor (48000.0, 64);
    const auto in = testSignal (640, 48000.0);
    std::vector<float> first (in.begin(), in.begin() + 320), second (in.begin() + 320, in.end());
    run (*p, { first }, 64); // powered
    setParam (*p, "ampPower", 0.0f);
    const auto out = run (*p, { second }, 64);
    // No gap, no repeat: the first unpowered sample is input sample 315.
    for (size_t j = 0; j < second.size(); ++j)
        ASSERT_EQ (out[0][j], in[320 + j - 5]) << j;

    // The same through a host bypass after powered blocks.
    auto q = makeProcessor (48000.0, 64);
    run (*q, { first }, 64);
    // Under bypass the right channel is checked, so the mono input must reach both outputs here
    // too.
    const auto bypassed = run (*q, { second }, 64, true);
    for (size_t j = 0; j < second.size(); ++j)
        ASSERT_EQ (bypassed[1][j], in[320 + j - 5]) << j;
}

// A 1024-sample block sent to a processor prepared for 64 must give, bit for bit, what 64-sample
// blocks give.
TEST (Processor, BlocksLongerThanPreparedArePlayedInPieces)
{
    const auto in = testSignal (4096, 48000.0);
    auto reference = makeProcessor (48000.0, 64);
    const auto want = run (*reference, { in }, 64);

    auto p = makeProcessor (48000.0, 64); // host announced 64, then sends 1024
    rtguard::Scope guard;
    const auto got = run (*p, { in }, 1024);
    (void) guard;
    for (int c = 0; c < 2; ++c)
        for (size_t j = 0; j < in.size(); ++j)
            ASSERT_EQ (got[(size_t) c][j], want[(size_t) c][j]) << "channel " << c << " sample " << j;
}

// Everything in the guarded loop must run without allocating, freeing or locking.
TEST (Processor, AudioThreadTakesNoLockAndAllocatesNothing)
{
    auto p = makeProcessor (48000.0, 512);
    const int n = 512;
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    const auto in = testSignal (n, 48000.0);
    auto fill = [&] { buffer.clear(); buffer.copyFrom (0, 0, in.data(), n); };
    auto* power = p->apvts.getParameter ("ampPower");

    // These flags are raised before the guard opens so that the tuner feed, its reset, a preset
    // fade and a new state generation are all handled inside the guarded blocks.
    p->tunerOpen = true;
    p->tunerReset = true;
    p->presetGate = 1; // a preset change asked for a fade
    ++p->stateGeneration;

    rtguard::Scope guard;
    for (int k = 0; k < 20; ++k)
    {
        fill();
        // Midway through, presetGate moves to 3, so a second gate state is also handled under the
        // guard.
        if (k == 10)
            p->presetGate = 3;
        p->processBlock (buffer, midi);
    }
    fill();
    // The bypassed callback is held to the same rule.
    p->processBlockBypassed (buffer, midi);
    const auto powered = guard.counts();
    EXPECT_TRUE (powered.clean()) << powered.allocations << " allocations, " << powered.frees << " frees, "
                                  << powered.locks << " locks";

    // The parameter is changed outside guard2, so only the unpowered blocks themselves are
    // counted.
    power->setValueNotifyingHost (0.0f);
    rtguard::Scope guard2;
    for (int k = 0; k < 5; ++k)
    {
        fill();
        p->processBlock (buffer, midi);
    }
    const auto off = guard2.counts();
    EXPECT_TRUE (off.clean()) << off.allocations << " allocations, " << off.locks << " locks";
}

// The audio side only ever raises outputPeak, to the highest magnitude on either channel so far.
// rackLevel tracks the rack needle after each block, scaled by a fixed factor, and is 0 when the
// needle is not above zero.
TEST (Processor, OutputPeakAndRackLevel)
{
    auto p = makeProcessor (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    float highest = 0.0f;
    for (int k = 0; k < 20; ++k)
    {
        // The first 10 blocks are loud and the last 10 are quiet, so the peak has to hold its
        // earlier maximum.
        const auto in = testSignal (256, 48000.0, k < 10 ? 0.5f : 0.05f, k);
        buffer.clear();
        buffer.copyFrom (0, 0, in.data(), 256);
        p->processBlock (buffer, midi);
        highest = juce::jmax (highest, buffer.getMagnitude (0, 0, 256), buffer.getMagnitude (1, 0, 256));
        EXPECT_EQ (p->outputPeak.load(), highest) << k; // raised, never lowered by the audio side

        const double needle = p->engine->rackNeedle.position;
        EXPECT_EQ (p->rackLevel.load(), needle > 0.0 ? (float) (needle * 1.1107207345) : 0.0f);
    }
    EXPECT_GT (highest, 0.0f);

    // The editor takes the peak; the next block raises it to that block's peak only.
    EXPECT_EQ (p->outputPeak.exchange (0.0f), highest);
    const auto quiet = testSignal (256, 48000.0, 0.01f, 99);
    buffer.clear();
    buffer.copyFrom (0, 0, quiet.data(), 256);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->outputPeak.load(), juce::jmax (buffer.getMagnitude (0, 0, 256), buffer.getMagnitude (1, 0, 256)));

    // A forced needle position shows through the level's scale.
    p->engine->rackNeedle.position = 0.5;
    buffer.clear();
    p->processBlock (buffer, midi);
    const double needle = p->engine->rackNeedle.position;
    EXPECT_EQ (p->rackLevel.load(), needle > 0.0 ? (float) (needle * 1.1107207345) : 0.0f);

    // Power off: rack level 0.
    setParam (*p, "ampPower", 0.0f);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->rackLevel.load(), 0.0f);
}

// At 48 kHz muteStep is 1/960, a ramp of about 20 ms that is applied one step per sample.
TEST (Processor, TunerMuteRampsToExactSilenceAndBack)
{
    auto p = makeProcessor (48000.0, 64);
    ASSERT_FLOAT_EQ (p->muteStep, 1.0f / 960.0f);
    p->tunerOpen = true; // tuneSilence defaults to "Silenced"
    const auto in = testSignal (4800, 48000.0, 0.5f);
    const std::vector<float> head (in.begin(), in.begin() + 960), tail (in.begin() + 960, in.end());
    run (*p, { head }, 64);
    // After 960 single-precision subtractions, a small remainder is still left in muteGain.
    EXPECT_GT (p->muteGain, 0.0f); // single-precision steps leave a little after 960
    const auto out = run (*p, { tail }, 64);
    // The 961st step clamps to exactly 0, so every later output sample is true silence rather than
    // a tiny value.
    EXPECT_EQ (p->muteGain, 0.0f); // ... and reach exactly 0 at the 961st sample
    for (size_t j = 0; j < tail.size(); ++j)
        ASSERT_EQ (out[0][j], 0.0f) << j;

    // Closing the tuner brings the level back over the same 961 samples.
    p->tunerOpen = false;
    // The ramp back up is also 961 samples long: 960 samples leave the gain just below 1, and one
    // more reaches exactly 1.
    run (*p, { std::vector<float> (960, 0.1f) }, 64);
    EXPECT_LT (p->muteGain, 1.0f);
    run (*p, { std::vector<float> (1, 0.1f) }, 64);
    EXPECT_EQ (p->muteGain, 1.0f);

    // "Sound through" leaves the output alone while the tuner is open.
    auto q = makeProcessor (48000.0, 64);
    auto r = makeProcessor (48000.0, 64);
    // A tuneSilence of 0 is "Sound through": with the tuner open, q must match r, which never
    // opened the tuner, sample for sample.
    setParam (*q, "tuneSilence", 0.0f);
    q->tunerOpen = true;
    EXPECT_EQ (run (*q, { in }, 64), run (*r, { in }, 64));
}

// A new state generation must raise the engine's delayResetRequest exactly once, on the next
// block.
TEST (Processor, NewStateGenerationReachesTheEngineDelayOnce)
{
    auto p = makeProcessor (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->engine->delayResetRequest = false;
    // With no generation change, an empty block leaves the request lowered.
    p->processBlock (empty, midi);
    EXPECT_FALSE (p->engine->delayResetRequest);
    // Even an empty preset change counts as a new generation.
    p->runPresetChange ([] {});
    p->processBlock (empty, midi); // a block of 0 samples still runs its per-block steps
    EXPECT_TRUE (p->engine->delayResetRequest);
    p->engine->delayResetRequest = false;
    p->processBlock (empty, midi);
    EXPECT_FALSE (p->engine->delayResetRequest);

    // Restoring state counts as a new generation and closes the tuner feed.
    juce::MemoryBlock state;
    // Restoring a state must both bump the generation and close the tuner feed.
    p->getStateInformation (state);
    p->tunerOpen = true;
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (p->tunerOpen.load());
    p->processBlock (empty, midi);
    EXPECT_TRUE (p->engine->delayResetRequest);
}

TEST (Processor, StateRoundTripAndGarbage)
{
    auto p = makeProcessor();
    setParam (*p, "gain", 8.5f);
    setParam (*p, "cab", 3.0f);
    juce::MemoryBlock state;
    p->getStateInformation (state);

    auto q = makeProcessor();
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (q->apvts.getRawParameterValue ("gain")->load(), 8.5f);
    EXPECT_FLOAT_EQ (q->apvts.getRawParameterValue ("cab")->load(), 3.0f);

    // A garbage block, a null pointer with size 0, and a state cut to 7 bytes must each leave the
    // parameters as they were, so gain stays at 8.5.
    const char garbage[] = "not a state at all";
    q->setStateInformation (garbage, (int) sizeof (garbage));
    q->setStateInformation (nullptr, 0);
    q->setStateInformation (state.getData(), 7); // truncated
    EXPECT_FLOAT_EQ (q->apvts.getRawParameterValue ("gain")->load(), 8.5f);
}
