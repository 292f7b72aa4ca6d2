// The cabinet, speaker and microphone end of the engine, measured through processChunk.
#include "engine/Engine.h"
#include "RtGuard.h"
#include "Spectrum.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using Settings = mk::Engine::Settings;
using cabtest::db;

namespace
{
constexpr double fs = 48000.0;

Settings unityOutput()
{
    Settings s;
    s.output = 9.0;   // output gain exactly 1
    return s;
}

std::unique_ptr<mk::Engine> makeEngine (const Settings& s, double rate = fs)
{
    auto e = std::make_unique<mk::Engine>();
    e->prepare (rate);
    e->snapTo (s);
    return e;
}

// Mono in, one output, in place, in 64-sample chunks. 'change' may edit the target before a chunk.
template <typename Change>
void render (mk::Engine& e, std::vector<float>& x, Change change)
{
    // One channel pointer, and processChunk is told one channel and one output; the last chunk is
    // shorter when the length of x is not a multiple of 64.
    float* ch[1] = { x.data() };
    for (int off = 0, k = 0; off < (int) x.size(); off += 64, ++k)
    {
        // change sees the chunk index k and the live target before that chunk runs, so an edit at
        // chunk k takes effect from sample 64 k.
        change (k, e.target);
        e.processChunk (ch, 1, 1, off, std::min (64, (int) x.size() - off));
    }
}
void render (mk::Engine& e, std::vector<float>& x)
{
    render (e, x, [] (int, Settings&) {});
}

// The first burst samples are uniform in plus or minus amp and the rest are zero; the fixed
// default seed gives every call the same signal, so renders of different settings can be compared
// sample by sample.
std::vector<float> noise (size_t length, size_t burst, double amp, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<float> x (length, 0.0f);
    for (size_t i = 0; i < burst; ++i)
        x[i] = (float) (amp * u (rng));
    return x;
}

// A fresh engine for each call, and x taken by value, so each render starts from the same state
// and the caller's input is left alone.
std::vector<float> rendered (const Settings& s, std::vector<float> x)
{
    auto e = makeEngine (s);
    render (*e, x);
    return x;
}

float peak (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

// The cabinet-only render (as the impulse-response level reference uses it) is exactly
// the tables' filters: speaker rows and trim, the cabinet's six rows, the microphone rows.
TEST (EngineCab, CabinetRenderFollowsTheTables)
{
    // secondPath marks the cases compared with cabtest::secondPathResponse instead of
    // tableResponse.
    struct Case { int cab, speaker, mic; double pos; bool secondPath; };
    std::vector<Case> cases;
    for (int cab = 0; cab <= 4; ++cab)
        for (int speaker = 0; speaker <= 2; ++speaker)
            for (int mic = 0; mic <= 2; ++mic)
                cases.push_back ({ cab, speaker, mic, 0.0, false });
    // From position 0.5 on the dynamic microphone is heard through its second path alone.
    cases.push_back ({ 1, 0, 0, 0.5, true });
    cases.push_back ({ 3, 0, 0, 0.5, true });

    for (double rate : { 48000.0, 44100.0 })
        for (const Case& c : cases)
        {
            // At 44.1 kHz only speaker 1 cases run, which also skips the two second-path cases
            // because they use speaker 0.
            if (rate != 48000.0 && c.speaker != 1)
                continue;
            Settings s;
            s.cab = c.cab;
            s.speaker = c.speaker;
            s.micType = c.mic;
            s.micPosition = c.pos;
            auto e = makeEngine (s, rate);
            // Set after snapTo and before any chunk, so the whole impulse response is taken in
            // this mode.
            e->renderMode = 5;
            std::vector<float> h (16384, 0.0f);
            h[0] = 1.0f;
            render (*e, h);
            for (double hz : cabtest::probeHz)
            {
                const auto want = c.secondPath ? cabtest::secondPathResponse (c.cab, hz, rate)
                                               : cabtest::tableResponse (c.cab, c.speaker, c.mic, hz, rate);
                ASSERT_NEAR (db (std::abs (cabtest::dftAt (h, hz, rate))), db (std::abs (want)), 0.02)
                    << "cab " << c.cab << " speaker " << c.speaker << " mic " << c.mic << " pos " << c.pos
                    << " at " << hz << " Hz, " << rate;
            }
        }
}

TEST (EngineCab, DirectCabinetRenderPassesTheImpulseAndTouchesOnlyItsChannels)
{
    Settings s;
    s.cab = 0;
    s.speaker = 2;
    s.micType = 1;
    s.micPosition = 0.8;
    s.micDistance = 0.6;
    auto e = makeEngine (s);
    e->renderMode = 5;
    // right starts at 0.25, so any write to it would show.
    std::vector<float> left (4096, 0.0f), right (4096, 0.25f);
    left[0] = 1.0f;
    float* ch[2] = { left.data(), right.data() };
    for (int off = 0; off < 4096; off += 64)
        e->processChunk (ch, 2, 1, off, 64);
    // An exact impulse means cab 0 applies no filter at all in this mode: a DC blocker would
    // already make left[1] nonzero, and the speaker 2 and placement settings have no effect.
    EXPECT_EQ (left[0], 1.0f);
    for (size_t i = 1; i < left.size(); ++i)
        ASSERT_EQ (left[i], 0.0f) << i;
    for (float v : right)
        ASSERT_EQ (v, 0.25f);
}

// Through the whole chain: the amplifier's output is the same whatever the cabinet, so each
// cabinet's spectrum divided by the Direct one is that cabinet's table response.
TEST (EngineCab, FullChainSpectraDifferAsTheTablesSay)
{
    // A 2400-sample (50 ms) burst, then silence for the rest of the one-second render, which
    // leaves room for the filters' tails.
    const auto input = noise (48000, 2400, 0.1);
    Settings direct = unityOutput();
    direct.cab = 0;
    const auto y0 = rendered (direct, input);
    ASSERT_TRUE (allFinite (y0));

    std::vector<cabtest::cplx> ref;
    double strongest = 0.0;
    for (double hz : cabtest::probeHz)
    {
        ref.push_back (cabtest::dftAt (y0, hz, fs));
        strongest = std::max (strongest, std::abs (ref.back()));
    }
    // Probes more than 60 dB below the strongest are skipped later, and at least 12 of them must
    // be usable.
    EXPECT_GE (std::count_if (ref.begin(), ref.end(), [&] (auto v) { return std::abs (v) >= 1e-3 * strongest; }), 12);

    // Cab 4, whose output depends on level as the Torn test below shows, is not covered by this
    // ratio check.
    for (int cab = 1; cab <= 3; ++cab)
        for (int speaker = 0; speaker <= 2; ++speaker)
            for (int mic = 0; mic <= 2; ++mic)
            {
                Settings s = direct;
                s.cab = cab;
                s.speaker = speaker;
                s.micType = mic;
                const auto y = rendered (s, input);
                ASSERT_TRUE (allFinite (y));
                for (size_t p = 0; p < std::size (cabtest::probeHz); ++p)
                {
                    if (std::abs (ref[p]) < 1e-3 * strongest)
                        continue;
                    const double hz = cabtest::probeHz[p];
                    // Dividing by the Direct spectrum cancels the amplifier and leaves the
                    // cabinet, speaker and microphone response that tableResponse gives.
                    const double got = db (std::abs (cabtest::dftAt (y, hz, fs) / ref[p]));
                    ASSERT_NEAR (got, db (std::abs (cabtest::tableResponse (cab, speaker, mic, hz, fs))), 0.1)
                        << "cab " << cab << " speaker " << speaker << " mic " << mic << " at " << hz;
                }
            }
}

TEST (EngineCab, TornBuzzesOnlyWhenLoudAndIgnoresTheSpeaker)
{
    Settings quiet = unityOutput();
    quiet.drive = 0;
    quiet.master = 2.0;
    Settings loud = unityOutput();   // a clean, loud tone: the buzz stands out
    loud.drive = 0;
    loud.master = 6.0;

    struct Level { Settings s; double amp; bool buzz; };
    for (const Level& level : { Level { quiet, 0.002, false }, Level { loud, 0.3, true } })
    {
        std::vector<float> input (48000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) (level.amp * std::sin (2.0 * M_PI * 196.0 * (double) i / fs));

        // What reaches the cabinet: the Direct render is the amplifier's output, DC-blocked.
        Settings direct = level.s;
        direct.cab = 0;
        // This gate checks that each level lands on the intended side of the cone's threshold, so
        // the test cannot pass for the wrong reason.
        const float ampPeak = peak (rendered (direct, input));
        if (level.buzz)
            ASSERT_GT (ampPeak, 0.2f) << "the cone needs an envelope above twice its threshold";
        else
            ASSERT_LT (ampPeak, 0.045f) << "the cone must stay below its threshold";

        Settings open = level.s;
        open.cab = 1;
        const auto y1 = rendered (open, input);
        Settings torn = level.s;
        torn.cab = 4;
        const auto yt = rendered (torn, input);
        ASSERT_TRUE (allFinite (yt));
        for (int speaker : { 1, 2 })
        {
            torn.speaker = speaker;
            // Bit-identical renders for speakers 1 and 2 show that the speaker setting has no
            // effect with cab 4.
            EXPECT_EQ (rendered (torn, input), yt) << "Torn is heard through speaker 0 only";
        }

        if (! level.buzz)
        {
            // Bit-identical to cab 1 when quiet, so the cone adds nothing below its threshold.
            EXPECT_EQ (yt, y1) << "below the threshold Torn is 1x12 Open";
            continue;
        }
        // Loud: the buzz adds upper partials, the loudness correction keeps the level.
        const std::vector<float> t1 (y1.begin() + 24000, y1.end()), tt (yt.begin() + 24000, yt.end());
        double buzzBand1 = 0.0, buzzBandT = 0.0;
        // From the 9th harmonic, 1764 Hz, up to 4116 Hz in steps of 196 Hz: 13 harmonic bins.
        for (double hz = 196.0 * 9; hz < 4200.0; hz += 196.0)
        {
            buzzBand1 += std::norm (cabtest::dftAt (t1, hz, fs));
            buzzBandT += std::norm (cabtest::dftAt (tt, hz, fs));
        }
        // Torn must carry more than 6 dB more energy than cab 1 in that band over the last half
        // second.
        EXPECT_GT (10.0 * std::log10 (buzzBandT / buzzBand1), 6.0) << ampPeak;
        EXPECT_NEAR (10.0 * std::log10 (cabtest::kWeightedPower (yt, 24000) / cabtest::kWeightedPower (y1, 24000)), 0.0, 1.5);
    }
}

// A speaker change moves the blend of the speaker chains linearly over 30 ms.
TEST (EngineCab, SpeakerChangeGlidesOver30ms)
{
    const auto input = noise (9600, 9600, 0.05);
    Settings from = unityOutput();
    from.cab = 3;
    from.speaker = 1;
    Settings to = from;
    to.speaker = 2;
    const auto ya = rendered (from, input);
    const auto yb = rendered (to, input);

    // The speaker change lands at sample 30 x 64 = 1920.
    const int switchChunk = 30, start = switchChunk * 64, ramp = 1440;   // 0.03 s at 48 kHz
    auto switched = input;
    auto e = makeEngine (from);
    render (*e, switched, [&] (int k, Settings& t) { if (k == switchChunk) t.speaker = 2; });
    ASSERT_TRUE (allFinite (switched));

    // Before the change the output must be bit-identical to the steady render, so the switch does
    // nothing ahead of its chunk.
    for (int i = 0; i < start; ++i)
        ASSERT_EQ (switched[(size_t) i], ya[(size_t) i]);
    // Fit each 64-sample window as (1 - a) ya + a yb and follow a.
    for (int w = start; w + 64 <= (int) input.size(); w += 64)
    {
        double num = 0.0, den = 0.0;
        for (int i = w; i < w + 64; ++i)
        {
            const double d = yb[(size_t) i] - ya[(size_t) i];
            num += (switched[(size_t) i] - ya[(size_t) i]) * d;
            den += d * d;
        }
        // Least-squares blend weight for this window: the projection of switched - ya onto yb -
        // ya.
        const double a = num / den;
        // The weight at sample n after the change is (n + 1) / ramp, so a window's mean weight is
        // (w - start + 32.5) / ramp; the first window expects 32.5 / 1440, about 0.023.
        const double expected = std::min (1.0, (w - start + 32.5) / ramp);
        EXPECT_NEAR (a, expected, 0.05) << "window at " << (w - start) << " samples after the change";
    }
    double err = 0.0, ref = 0.0;
    // Checked from 960 samples (20 ms) after the ramp ends; the residual must be 60 dB under the
    // new speaker's render.
    for (size_t i = (size_t) (start + ramp + 960); i < input.size(); ++i)
    {
        err += std::pow (switched[i] - yb[i], 2.0);
        ref += std::pow (yb[i], 2.0);
    }
    EXPECT_LT (err / ref, 1e-6);
}

// Position and distance change the tone, not the weighted loudness, through the whole chain.
TEST (EngineCab, PlacementShapesTheToneAtMatchedLoudness)
{
    const auto input = noise (48000, 2400, 0.1);
    struct Place { double pos, dist; };
    for (int cab : { 1, 3 })
        for (int mic = 0; mic <= 2; ++mic)
        {
            // The dynamic microphone is compared from position 0.5, where its blend is complete.
            const double basePos = mic == 0 ? 0.5 : 0.0;
            Settings base = unityOutput();
            base.cab = cab;
            base.micType = mic;
            base.micPosition = basePos;
            const auto y0 = rendered (base, input);
            std::vector<cabtest::cplx> ref;
            // The same micRefHz bins are weighted by micRefPower in the loudness measure below.
            for (double hz : mk::Engine::micRefHz)
                ref.push_back (cabtest::dftAt (y0, hz, fs));

            auto ratios = [&] (Place p)
            {
                Settings s = base;
                s.micPosition = p.pos;
                s.micDistance = p.dist;
                const auto y = rendered (s, input);
                EXPECT_TRUE (allFinite (y));
                std::vector<double> r;
                for (size_t i = 0; i < ref.size(); ++i)
                    r.push_back (std::norm (cabtest::dftAt (y, mk::Engine::micRefHz[i], fs) / ref[i]));
                return r;
            };
            auto loudnessDb = [] (const std::vector<double>& r)
            {
                double num = 0.0, den = 0.0;
                for (size_t i = 0; i < r.size(); ++i)
                {
                    num += mk::Engine::micRefPower[i] * r[i];
                    den += mk::Engine::micRefPower[i];
                }
                // The power ratios weighted by micRefPower, given as a level change in dB; 0 means
                // the weighted loudness is unchanged.
                return 10.0 * std::log10 (num / den);
            };
            // tiltDb (r, lo, hi) is the power change at r[hi] over the change at r[lo]; the far
            // check passes hi = 1 and lo = 9, setting 71 Hz against 1168 Hz.
            auto tiltDb = [] (const std::vector<double>& r, int lo, int hi) { return 10.0 * std::log10 (r[(size_t) hi] / r[(size_t) lo]); };

            // Three moves from the base: to the edge, fully backed off, and both; each must keep
            // the weighted loudness within 0.05 dB.
            const auto edge = ratios ({ 1.0, 0.0 });
            const auto far = ratios ({ basePos, 1.0 });
            const auto both = ratios ({ 1.0, 1.0 });
            for (const auto* r : { &edge, &far, &both })
                EXPECT_NEAR (loudnessDb (*r), 0.0, 0.05) << "cab " << cab << " mic " << mic;
            // Off the cone's axis: darker (6716 Hz against 409 Hz).
            EXPECT_LT (tiltDb (edge, 6, 14), -1.0) << "cab " << cab << " mic " << mic;
            // Backed off: less proximity bass (71 Hz against 1168 Hz).
            EXPECT_LT (tiltDb (far, 9, 1), -1.0) << "cab " << cab << " mic " << mic;
        }
}

TEST (EngineCab, MovingTheMicrophoneGlidesWithoutSteps)
{
    // A jump of distance and position is redesigned every chunk and cross-faded.
    std::vector<float> input (19200);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.05 * std::sin (2.0 * M_PI * 110.0 * (double) i / fs));
    Settings s = unityOutput();
    s.cab = 2;
    s.micType = 1;
    auto steady = input, moved = input;
    auto e = makeEngine (s);
    render (*e, steady);
    e = makeEngine (s);
    // Chunk 100 starts at sample 6400, where distance and position both jump to 1 together.
    render (*e, moved, [] (int k, Settings& t) { if (k == 100) { t.micDistance = 1.0; t.micPosition = 1.0; } });
    ASSERT_TRUE (allFinite (moved));

    double stepSteady = 0.0, stepMoved = 0.0;
    // From sample 6401 both renders are compared by their largest sample-to-sample step; a step
    // caused by the move would push moved's above 1.5 times steady's.
    for (size_t i = 6401; i < input.size(); ++i)
    {
        stepSteady = std::max (stepSteady, (double) std::fabs (steady[i] - steady[i - 1]));
        stepMoved = std::max (stepMoved, (double) std::fabs (moved[i] - moved[i - 1]));
    }
    EXPECT_LT (stepMoved, 1.5 * stepSteady);
    // And the move is heard: the end differs from the steady render.
    EXPECT_GT (std::fabs (cabtest::rms (moved.data() + 16000, 3200) - cabtest::rms (steady.data() + 16000, 3200)), 0.0);
}

TEST (EngineCab, ChangesNeverAllocateOrLock)
{
    Settings s = unityOutput();
    s.reverbOn = true;   // stereo chunks as well
    s.delayOn = true;
    auto e = makeEngine (s);
    auto left = noise (64, 64, 0.3), right = left;
    float* ch[2] = { left.data(), right.data() };
    // The guard's counts cover the chunks processed after this point, and counts().clean() must
    // hold at the end.
    rtguard::Scope guard;
    for (int k = 0; k < 600; ++k)
    {
        // Each field changes on its own cycle (every 40, 13, 17, 7 and 11 chunks), so the settings
        // change in many combinations.
        e->target.cab = (k / 40) % 5;
        e->target.speaker = (k / 13) % 3;
        e->target.micType = (k / 17) % 3;
        e->target.micPosition = ((k / 7) % 4) / 3.0;
        e->target.micDistance = ((k / 11) % 5) / 4.0;
        // Lengths run from 1 to 64 at offset 0 in the same buffers, so each chunk processes the
        // previous chunk's output.
        e->processChunk (ch, 2, 2, 0, (k % 64) + 1);
    }
    const auto counts = guard.counts();
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks << " locks";
    EXPECT_TRUE (std::isfinite (left[0]) && std::isfinite (right[0]));
}

// Leaving a cabinet for Direct: the cabinet and microphone sections change at once and the
// chosen speaker fades out toward speaker 0 (no filtering) over 30 ms.
TEST (EngineCab, LeavingACabinetFadesItsSpeakerOut)
{
    Settings s;
    s.cab = 1;
    s.speaker = 2;
    s.micType = 1;
    auto e = makeEngine (s);
    e->renderMode = 5;
    // The switch lands at sample 640, and ramp is 30 ms at 48 kHz.
    const int switchChunk = 10, start = switchChunk * 64, ramp = 1440;
    std::vector<float> x (64 * 40, 0.0f);
    x[(size_t) start] = 1.0f;
    render (*e, x, [] (int k, Settings& t) { if (k == switchChunk) t.cab = 0; });

    // Speaker 2's own impulse response, with its trim.
    std::vector<double> h2 (x.size() - (size_t) start);
    rkamp::BiquadState st[4];
    // Speaker 2's trim in dB as a linear gain, 10^(dB/20).
    const double trim = std::pow (10.0, mk::Engine::speakerTrimDb[2] / 20.0);
    for (size_t n = 0; n < h2.size(); ++n)
    {
        double v = n == 0 ? 1.0 : 0.0;
        // Each of speaker 2's four rows keeps its own state, and the rows run in series, sample by
        // sample.
        for (int r = 0; r < 4; ++r)
            v = st[r].process (rkamp::designBiquad (mk::Engine::speakerFilters[2][r], fs), v);
        h2[n] = trim * v;
    }
    for (size_t n = 0; n < h2.size(); ++n)
    {
        const double w0 = std::min (1.0, double (n + 1) / ramp);
        // Speaker 2 fades out while speaker 0 passes the impulse unfiltered; no cabinet or
        // microphone filter appears because those sections change at once. At n = 0 the weight is
        // already 1/1440.
        const double expected = (1.0 - w0) * h2[n] + (n == 0 ? w0 : 0.0);
        ASSERT_NEAR (x[(size_t) start + n], expected, 1e-6) << n;
    }
}
