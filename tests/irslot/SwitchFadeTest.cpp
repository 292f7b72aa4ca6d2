// The cabinet switch fade: which changes fade, and the sample-exact 5 ms out and in.
#include "IrSlotSupport.h"

using namespace irslot;

namespace
{
struct Rig
{
    int cab, mic;
};

// A prepared processor on the given cabinet and microphone, optionally with a response loaded.
std::unique_ptr<MarlockProcessor> rig (Rig r, bool withIr, int blockSize = 100)
{
    auto p = makeProcessor (48000.0, blockSize);
    setParam (*p, "cab", (float) r.cab);
    setParam (*p, "micType", (float) r.mic);
    if (withIr)
        p->setIr (impulses (48000.0, { { { 0, 1.0f }, { 40, 0.3f } } }), {});
    p->prepareToPlay (48000.0, blockSize);
    return p;
}
} // namespace

TEST (SwitchFade, DecisionTable)
{
    struct Case { const char* name; Rig from, to; bool withIr; bool fades; int appliedCab; };
    const Case cases[] = {
        { "same cabinet and microphone", { 2, 1 }, { 2, 1 }, false, false, 2 },
        { "speaker cabinet to another, same microphone", { 1, 0 }, { 3, 0 }, false, false, 3 },
        { "microphone on Direct", { 0, 0 }, { 0, 2 }, false, false, 0 },
        { "microphone on 2x12 Open", { 2, 0 }, { 2, 1 }, false, true, 2 },
        { "speaker cabinet to Direct", { 2, 0 }, { 0, 0 }, false, true, 2 },
        { "Direct to Torn", { 0, 0 }, { 4, 0 }, false, true, 0 },
        { "cabinet and microphone", { 1, 0 }, { 3, 2 }, false, true, 1 },
        { "IR selected, response loaded", { 1, 0 }, { 5, 0 }, true, true, 1 },
        { "IR selected, nothing loaded: Direct", { 1, 0 }, { 5, 0 }, false, true, 1 },
        { "IR deselected", { 5, 0 }, { 0, 0 }, true, true, 0 },
        { "microphone while on IR", { 5, 0 }, { 5, 2 }, true, false, 0 },
    };
    const auto x = signal (100, 48000.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = rig (c.from, c.withIr);
        block (*p, x.data(), 100);
        ASSERT_EQ (p->switchPhase, 0);
        setParam (*p, "cab", (float) c.to.cab);
        setParam (*p, "micType", (float) c.to.mic);
        block (*p, x.data(), 100);
        EXPECT_EQ (p->switchPhase == 1, c.fades);
        EXPECT_EQ (p->appliedCab, c.appliedCab);
        EXPECT_EQ (p->engine->target.cab, c.appliedCab);
    }
}

TEST (SwitchFade, FadeOutSpansBlocksAndSwitchesOnItsLastSample)
{
    // 5 ms at 48 kHz is 240 samples; blocks of 100 split the fade-out 100 / 100 / 40.
    const auto x = signal (1000, 48000.0);
    auto p = rig ({ 2, 0 }, false);
    auto still = rig ({ 2, 0 }, false); // the same rig without the change
    ASSERT_EQ (p->switchFade, 240);
    block (*p, x.data(), 100);
    block (*still, x.data(), 100);

    setParam (*p, "cab", 0.0f);
    std::vector<float> out, ref;
    for (int b = 1; b < 10; ++b)
    {
        const auto o = block (*p, x.data() + 100 * b, 100);
        const auto r = block (*still, x.data() + 100 * b, 100);
        out.insert (out.end(), o[0].begin(), o[0].end());
        ref.insert (ref.end(), r[0].begin(), r[0].end());
        // Both outputs carry the same gain.
        for (int j = 0; j < 100; ++j)
            ASSERT_EQ (o[0][(size_t) j], o[1][(size_t) j]);
        if (b == 1 || b == 2)
            EXPECT_EQ (p->appliedCab, 2);
        if (b == 3)
            EXPECT_EQ (p->appliedCab, 0);
    }

    // Fade-out: the unchanged engine's output times 239/240 ... 1/240, 0.
    for (int k = 0; k < 240; ++k)
        ASSERT_EQ (out[(size_t) k], ref[(size_t) k] * ((float) (239 - k) / 240.0f)) << k;
    // Fade-in on Direct from sample 40 of the third block: 0, 1/240, ... then full level.
    EXPECT_EQ (out[240], 0.0f);
    EXPECT_EQ (p->switchPhase, 0);
    float early = 0.0f, late = 0.0f;
    for (int k = 241; k < 260; ++k)
        early = std::max (early, std::abs (out[(size_t) k]));
    for (int k = 481; k < 700; ++k)
        late = std::max (late, std::abs (out[(size_t) k]));
    EXPECT_GT (early, 0.0f);
    EXPECT_LT (early, 0.2f * late);
}

TEST (SwitchFade, FadeInGainsAreExactWhenTheEngineIsSilent)
{
    // With a constant engine output the gains show directly: drive the gains by
    // watching the counters, sample by sample, through blocks of one sample.
    const auto x = signal (2000, 48000.0);
    auto p = rig ({ 2, 0 }, false, 1);
    for (int i = 0; i < 10; ++i)
        block (*p, x.data() + i, 1);
    setParam (*p, "micType", 2.0f);

    std::vector<int> phases, counters;
    for (int i = 0; i < 600; ++i)
    {
        block (*p, x.data() + 10 + i, 1);
        phases.push_back (p->switchPhase);
        counters.push_back (p->switchCounter);
    }
    // 240 samples out (the last one leaves the counter at 0 and switches), then 240 in.
    for (int i = 0; i < 239; ++i)
    {
        ASSERT_EQ (phases[(size_t) i], 1) << i;
        ASSERT_EQ (counters[(size_t) i], 239 - i) << i;
    }
    EXPECT_EQ (phases[239], 2);
    EXPECT_EQ (counters[239], 240);
    for (int i = 240; i < 479; ++i)
        ASSERT_EQ (phases[(size_t) i], 2) << i;
    EXPECT_EQ (phases[479], 0);
    EXPECT_EQ (p->appliedMic, 2);
}

TEST (SwitchFade, ChangesDuringAFade)
{
    const auto x = signal (100, 48000.0);

    // A second change during the fade-out is applied at the same switch.
    auto p = rig ({ 2, 0 }, false);
    block (*p, x.data(), 100);
    setParam (*p, "cab", 0.0f);
    block (*p, x.data(), 100);
    setParam (*p, "cab", 3.0f);
    setParam (*p, "micType", 1.0f);
    block (*p, x.data(), 100);
    EXPECT_EQ (p->switchPhase, 1);
    block (*p, x.data(), 100);
    EXPECT_EQ (p->switchPhase, 2);
    EXPECT_EQ (p->appliedCab, 3);
    EXPECT_EQ (p->appliedMic, 1);

    // A change during the fade-in waits for the fade-in to end, then fades again.
    setParam (*p, "cab", 0.0f);
    block (*p, x.data(), 100);
    EXPECT_EQ (p->switchPhase, 2);
    EXPECT_EQ (p->appliedCab, 3);
    block (*p, x.data(), 100); // fade-in ends inside this block
    EXPECT_EQ (p->switchPhase, 0);
    block (*p, x.data(), 100);
    EXPECT_EQ (p->switchPhase, 1);
}

TEST (SwitchFade, IrInAndOut)
{
    const auto x = signal (100, 48000.0);
    auto p = rig ({ 1, 0 }, true);
    ASSERT_TRUE (p->irStage.irLoaded);
    ASSERT_FALSE (p->irActiveApplied);
    for (int i = 0; i < 3; ++i)
        block (*p, x.data(), 100);

    // Selecting IR: the speaker cabinet fades out, then Direct plays into the convolution.
    setParam (*p, "cab", 5.0f);
    std::vector<float> out;
    for (int i = 0; i < 8; ++i)
    {
        const auto o = block (*p, x.data(), 100);
        out.insert (out.end(), o[0].begin(), o[0].end());
    }
    EXPECT_TRUE (p->irActiveApplied);
    EXPECT_EQ (p->appliedCab, 0);
    EXPECT_EQ (out[239], 0.0f);
    EXPECT_NEAR (out[240], 0.0f, 1e-6f); // the convolution was reset: the fade starts from silence

    // A new response while IR plays: no switch fade.
    p->setIr (impulses (48000.0, { { { 0, 0.5f } } }), {});
    block (*p, x.data(), 100);
    EXPECT_EQ (p->switchPhase, 0);
    EXPECT_TRUE (p->irActiveApplied);

    // The response goes away while applied: fade over to Direct without convolution.
    p->setIr (nullptr, {});
    block (*p, x.data(), 100);
    EXPECT_EQ (p->switchPhase, 1);
    for (int i = 0; i < 4; ++i)
        block (*p, x.data(), 100);
    EXPECT_FALSE (p->irActiveApplied);
    EXPECT_EQ (p->appliedCab, 0);

    // Deselecting IR with a response loaded: the convolved output fades out.
    auto q = rig ({ 5, 0 }, true);
    ASSERT_TRUE (q->irActiveApplied);
    block (*q, x.data(), 100);
    setParam (*q, "cab", 2.0f);
    out.clear();
    for (int i = 0; i < 6; ++i)
    {
        const auto o = block (*q, x.data(), 100);
        out.insert (out.end(), o[0].begin(), o[0].end());
    }
    EXPECT_FALSE (q->irActiveApplied);
    EXPECT_EQ (q->appliedCab, 2);
    EXPECT_EQ (out[239], 0.0f);
    EXPECT_EQ (out[240], 0.0f);
    EXPECT_NE (out[100], 0.0f);
}

namespace
{
// Largest RMS over 10 ms windows (hop 2.5 ms) of out[from, to).
double loudestWindow (const std::vector<float>& out, size_t from, size_t to)
{
    const size_t window = 480, hop = 120;
    double loudest = 0.0;
    for (size_t at = from; at + window <= to; at += hop)
    {
        double sum = 0.0;
        for (size_t j = at; j < at + window; ++j)
            sum += (double) out[j] * out[j];
        loudest = std::max (loudest, std::sqrt (sum / (double) window));
    }
    return loudest;
}

std::vector<float> sine220 (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0);
    return x;
}
} // namespace

TEST (SwitchFade, NoCabinetOrMicrophoneChangeSwellsTheOutput)
{
    // A steady 220 Hz sine; after any cabinet or microphone change the output never
    // rises more than 1.5 dB above the steady level of the old or the new setting.
    const int settle = 14400, after = 19200, blockSize = 256;
    const auto x = sine220 (settle + after);
    const double allowed = std::pow (10.0, 1.5 / 20.0);

    double steady[5][3];
    for (int cab = 0; cab < 5; ++cab)
        for (int mic = 0; mic < 3; ++mic)
        {
            auto p = rig ({ cab, mic }, false, blockSize);
            const auto out = run (*p, x, blockSize);
            steady[cab][mic] = loudestWindow (out[0], (size_t) settle, x.size());
            ASSERT_GT (steady[cab][mic], 0.01);
        }

    for (int fromCab = 0; fromCab < 5; ++fromCab)
        for (int fromMic = 0; fromMic < 3; ++fromMic)
            for (int toCab = 0; toCab < 5; ++toCab)
                for (int toMic = 0; toMic < 3; ++toMic)
                {
                    if ((fromCab == toCab) == (fromMic == toMic))
                        continue; // one of the two changes at a time
                    SCOPED_TRACE (juce::String::formatted ("cab %d mic %d -> cab %d mic %d", fromCab, fromMic, toCab, toMic).toStdString());
                    auto p = rig ({ fromCab, fromMic }, false, blockSize);
                    std::vector<float> in (x.begin(), x.begin() + settle);
                    auto out = run (*p, in, blockSize)[0];
                    setParam (*p, "cab", (float) toCab);
                    setParam (*p, "micType", (float) toMic);
                    in.assign (x.begin() + settle, x.end());
                    const auto rest = run (*p, in, blockSize)[0];
                    out.insert (out.end(), rest.begin(), rest.end());
                    const double level = loudestWindow (out, (size_t) settle - 480, out.size());
                    const double limit = allowed * std::max (steady[fromCab][fromMic], steady[toCab][toMic]);
                    EXPECT_LE (level, limit) << 20.0 * std::log10 (level / std::max (steady[fromCab][fromMic], steady[toCab][toMic])) << " dB over";
                }
}
