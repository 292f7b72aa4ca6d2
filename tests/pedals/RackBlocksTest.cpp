// Plate reverb, ping-pong delay and rack meter needle as plain blocks.
#include "Measure.h"
#include "RtGuard.h"
#include "rkamp/Assert.h"
#include "rkamp/Needle.h"
#include "rkamp/PingPong.h"
#include "rkamp/Plate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
}

// The plate's delay tables hold the lengths for a rate of 29761 Hz: prepared at exactly that rate,
// every input allpass, tank and tap length equals its table entry and the excursion is 16. The
// other rates pin single scaled lengths as plain numbers, so any change to how prepare scales them
// shows up here.
TEST (PlateReverb, LengthsFollowTheRate)
{
    rkamp::Plate p;
    // Four input allpass lengths, eight tank lengths and seven taps per side are compared; the
    // loop counts must match the sizes of the static tables.
    p.prepare (29761.0);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (p.inputLength (j), rkamp::Plate::plateInAp[j]);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (p.tankLength (j), rkamp::Plate::plateTank[j]);
    for (int j = 0; j < 7; ++j)
    {
        EXPECT_EQ (p.tapLeft (j), rkamp::Plate::plateTapsL[j]);
        EXPECT_EQ (p.tapRight (j), rkamp::Plate::plateTapsR[j]);
    }
    EXPECT_DOUBLE_EQ (p.excursion(), 16.0);
    // The same object is prepared again: prepare recomputes every length from the new rate rather
    // than keeping the old ones.
    p.prepare (48000.0);
    EXPECT_EQ (p.inputLength (0), 229);
    EXPECT_EQ (p.predelayLength(), 572);
    // At 8000 Hz the lengths shrink well below the table values, e.g. the last right tap comes out
    // at 33 samples.
    p.prepare (8000.0);
    EXPECT_EQ (p.tapRight (6), 33);
    EXPECT_EQ (p.inputLength (1), 29);
}

namespace
{
// Holds the left and right plate outputs, one entry per sample.
struct Tail
{
    std::vector<double> l, r;
};

// Renders the plate's answer to a unit impulse at sample 0 followed by silence, for `seconds` at
// 48 kHz; 4.0 s gives 192000 samples per side.
Tail plateImpulse (double decay, double seconds)
{
    auto p = std::make_unique<rkamp::Plate>();
    p->prepare (fs);
    p->setDecay (decay);
    Tail t;
    // The sample count truncates seconds times the rate.
    const size_t n = size_t (seconds * fs);
    t.l.resize (n);
    t.r.resize (n);
    for (size_t i = 0; i < n; ++i)
        p->process (i == 0 ? 1.0 : 0.0, t.l[i], t.r[i]);
    return t;
}

// Seconds until the 20 ms energy falls 60 dB below its largest value.
double decayTime (const Tail& t)
{
    // 20 ms windows are 960 samples at 48 kHz; a partial window left at the end is never summed.
    const size_t w = size_t (0.02 * fs);
    std::vector<double> e;
    for (size_t i = 0; i + w <= t.l.size(); i += w)
    {
        double s = 0.0;
        for (size_t k = i; k < i + w; ++k)
            s += t.l[k] * t.l[k] + t.r[k] * t.r[k];
        e.push_back (s);
    }
    // A fall of 60 dB in energy is a factor of one million, hence the 1e-6 threshold below.
    const double peak = *std::max_element (e.begin(), e.end());
    // The scan runs from the last window backwards, so the first window still above the threshold
    // marks the end: if that is window 99, the result is 100 × 0.02 = 2.0 s. 0.0 is returned only
    // when the peak itself is zero.
    for (size_t i = e.size(); i-- > 0;)
        if (e[i] > peak * 1e-6)
            return double (i + 1) * 0.02;
    return 0.0;
}
} // namespace

// Starting more samples ahead than aheadLimit must trip an assertion whose message matches
// "assertion failed:" followed by aheadLimit; the test is skipped when assertions are compiled
// out.
TEST (PlateReverb, StartingMoreAheadThanItsLimitIsCaught)
{
    if (! rkamp::assertsChecked)
        GTEST_SKIP() << "assertions are compiled out in this build";
    // At 48 kHz the limit is the block of 64; at 4 kHz the predelay, shorter.
    for (const double rate : { 48000.0, 4000.0 })
    {
        auto p = std::make_unique<rkamp::Plate>();
        p->prepare (rate);
        // EXPECT_DEATH runs the call in a child process, so a fresh plate is built for each rate.
        EXPECT_DEATH (p->startAhead (p->aheadLimit() + 1), "assertion failed: .*aheadLimit") << rate << " Hz";
    }
}

// With zero input a freshly prepared plate must give exact zeros for a whole second. l and r start
// at 1, so a zero can only come from process writing them.
TEST (PlateReverb, SilenceStaysExactlyZero)
{
    rkamp::Plate p;
    p.prepare (fs);
    p.setDecay (0.83);
    for (int i = 0; i < 48000; ++i)
    {
        double l = 1, r = 1;
        p.process (0.0, l, r);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
    }
}

// The ahead path must match plain per-sample processing bit for bit: startAhead(n), then the
// outputs for all n samples are read with ahead before their inputs are handed over with feed.
TEST (PlateReverb, OutputsTakenAheadOfTheirInputsAreTheSameSamples)
{
    // A burst of noise, then its tail with the tank modulated; chunks of 1 .. 64 samples and,
    // at 4 kHz, a predelay shorter than the longest chunk.
    for (const double rate : { 48000.0, 4000.0 })
    {
        auto one = std::make_unique<rkamp::Plate>(), ahead = std::make_unique<rkamp::Plate>();
        one->prepare (rate);
        ahead->prepare (rate);
        one->setDecay (0.83);
        ahead->setDecay (0.83);
        // An aheadLimit of zero would make every chunk empty and the loop would never advance.
        ASSERT_GE (ahead->aheadLimit(), 1);
        uint32_t noise = 1;
        const int total = (int) (3.0 * rate);
        // The chunk sizes step by 7 modulo 64 (1, 8, … 64, 7, 14, … 63, 70 …). The clamp to
        // aheadLimit below keeps n within the 64-element arrays.
        for (int done = 0, chunk = 1; done < total; done += chunk, chunk = chunk % 64 + 7)
        {
            const int n = std::min ({ chunk, total - done, ahead->aheadLimit() });
            // done advances by the clamped size, and the next size is derived from it.
            chunk = n;
            double in[64], left[64], right[64];
            ahead->startAhead (n);
            for (int i = 0; i < n; ++i)
            {
                // A 32-bit linear congruential generator, wrapping as unsigned; the signed value
                // divided by 2^31 lies in [-1, 1). Noise fills the first 0.2 s and zeros follow.
                noise = noise * 1664525u + 1013904223u;
                in[i] = done + i < (int) (0.2 * rate) ? (double) (int32_t) noise / 2147483648.0 : 0.0;
                ahead->ahead (i, left[i], right[i]);
            }
            // feed comes only after every output of the chunk has been read; the comparison below
            // shows that those outputs do not depend on the chunk's own inputs.
            ahead->feed (in, n);
            for (int i = 0; i < n; ++i)
            {
                double l, r;
                one->process (in[i], l, r);
                // Exact equality: both paths must do the same arithmetic in the same order, not
                // merely come close.
                ASSERT_EQ (left[i], l) << rate << " Hz, sample " << done + i;
                ASSERT_EQ (right[i], r) << rate << " Hz, sample " << done + i;
            }
        }
    }
}

TEST (PlateReverb, TailLengthFollowsDecayAndNeverGrows)
{
    // Four seconds are enough for the short decay; the long one gets 30 s so that its tail can
    // reach the −60 dB point.
    const auto shortTail = plateImpulse (0.25, 4.0);
    const auto longTail = plateImpulse (0.83, 30.0);
    const double tShort = decayTime (shortTail), tLong = decayTime (longTail);
    // The measured times are written to the test report as properties.
    RecordProperty ("decay60Short", std::to_string (tShort));
    RecordProperty ("decay60Long", std::to_string (tLong));
    EXPECT_GT (tShort, 0.1);
    // The longer decay setting must last more than three times as long, yet still end before 25 s.
    EXPECT_GT (tLong, 3.0 * tShort);
    EXPECT_LT (tLong, 25.0);

    // Energy per LFO period (1.25 s) falls from one period to the next.
    const size_t w = size_t (1.25 * fs);
    // Each 60000-sample window spans one whole LFO period, so modulation inside a period cancels
    // out. The windows start at 0.05 s. The first comparison is against 1e300 and always passes.
    double previous = 1e300;
    for (size_t i = size_t (0.05 * fs); i + w <= longTail.l.size(); i += w)
    {
        double s = 0.0;
        for (size_t k = i; k < i + w; ++k)
            s += longTail.l[k] * longTail.l[k] + longTail.r[k] * longTail.r[k];
        ASSERT_LT (s, previous) << "at " << double (i) / fs << " s";
        previous = s;
    }
    // After 30 s the last full window must hold almost no energy.
    EXPECT_LT (previous, 1e-12);

    // The two sides are different reflections, not one signal twice.
    double lr = 0, ll = 0, rr = 0;
    for (size_t k = size_t (0.05 * fs); k < size_t (1.0 * fs); ++k)
    {
        lr += longTail.l[k] * longTail.r[k];
        ll += longTail.l[k] * longTail.l[k];
        rr += longTail.r[k] * longTail.r[k];
    }
    // A normalised cross-correlation: 1 would mean one side is a scaled copy of the other.
    EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.5);
}

namespace
{
// Maps a knob from 0 to 10 to a delay length in samples: 0.06 s × (50/3)^(knob/10) × rate − 4,
// never below 1. At 48 kHz knob 0 gives 2876, knob 5 about 11753.6 and knob 10 gives 47996.
double delaySamples (double delayTime, double rate)
{
    const double a = std::clamp (delayTime / 10.0, 0.0, 1.0);
    return std::max (1.0, 0.06 * std::pow (50.0 / 3.0, a) * rate - 4.0);
}

struct Echoes
{
    std::vector<double> l, r;
};

// Feeds the input one sample at a time and keeps both outputs; d keeps its state across calls.
Echoes runDelay (rkamp::PingPong& d, const std::vector<double>& in)
{
    Echoes e;
    e.l.resize (in.size());
    e.r.resize (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        d.process (in[i], e.l[i], e.r[i]);
    return e;
}

// Returns the index of the largest magnitude in [from, to), clipped to the vector's size. Ties
// keep the earliest index, and an empty range returns from.
size_t peakIndex (const std::vector<double>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// Sum of squares over [from, min(to, size)).
double energy (const std::vector<double>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        s += x[i] * x[i];
    return s;
}
} // namespace

// For knobs 0, 5 and 10 the echoes must land on the left at one delay, on the right at two delays
// and on the left again at three, with the first one 60 ms to 1 s after the input.
TEST (PingPongDelay, EchoTimesSpanSixtyMillisecondsToOneSecond)
{
    for (auto [knob, seconds] : { std::pair { 0.0, 0.06 }, { 5.0, 0.06 * std::sqrt (50.0 / 3.0) }, { 10.0, 1.0 } })
    {
        rkamp::PingPong d;
        const double target = delaySamples (knob, fs);
        // Target and feedback are set before prepare here. The feedback is 0.425, half of the 0.85
        // maximum.
        d.setTarget (target);
        d.setFeedback (0.85 * 0.5);
        d.prepare (fs);
        std::vector<double> in (size_t (3.2 * target) + 100, 0.0);
        // A single 0.01 impulse at sample 0 makes each echo a clear peak.
        in[0] = 0.01;
        const auto e = runDelay (d, in);
        const size_t T = size_t (std::lround (target));
        SCOPED_TRACE (knob);
        // The searches start at 1 to skip the dry sample. The right-hand search runs from 1 to 2.5
        // delays; because echoes alternate sides, its peak is the second echo.
        const size_t first = peakIndex (e.l, 1, T + T / 2);
        // Adding back the 4 samples that delaySamples subtracts turns the first peak into the
        // knob's nominal time.
        EXPECT_NEAR (double (first + 4) / fs, seconds, 1.5 / fs);
        EXPECT_NEAR (double (peakIndex (e.r, 1, 2 * T + T / 2)), 2.0 * target, 2.0);
        EXPECT_NEAR (double (peakIndex (e.l, T + T / 2, 3 * T + T / 2)), 3.0 * target, 3.0);
    }
}

TEST (PingPongDelay, ReadsTakenAheadOfTheInputsAreTheSameSamples)
{
    // Two seconds of noise bursts in chunks of 1 .. 63 samples: the shortest time, a glide to the
    // longest, a reset to a new time (fade out, cleared lines filling again) and one to the same.
    rkamp::PingPong one, ahead;
    // Both delays get the same settings and, below, the same calls at the same samples, so they
    // differ only in how each chunk is run.
    for (auto* d : { &one, &ahead })
    {
        d->setTarget (delaySamples (0.0, fs));
        d->setFeedback (0.85 * 0.7);
        d->prepare (fs);
    }
    uint32_t noise = 5;
    int sample = 0, chunksAhead = 0, chunksAtOnce = 0;
    // Chunk sizes step by 7 modulo 57, so they never exceed 63 and fit the 64-sample arrays.
    for (int chunk = 1; sample < int (2.0 * fs); sample += chunk, chunk = chunk % 57 + 7)
    {
        for (auto* d : { &one, &ahead })
        {
            if (sample == 4800)
                d->setTarget (delaySamples (10.0, fs));
            if (sample >= 48000 && sample < 48000 + chunk)
                d->setTarget (delaySamples (3.0, fs)), d->requestReset();
            if (sample >= 72000 && sample < 72000 + chunk)
                d->requestReset();
        }
        double in[64], left[64], right[64];
        for (int i = 0; i < chunk; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            in[i] = (sample + i) % 24000 < 2400 ? (double) (int32_t) noise / 2147483648.0 : 0.0;
        }
        // When canRunAhead refuses the chunk, the ahead delay runs it sample by sample. Either way
        // its output must equal the reference exactly.
        if (ahead.canRunAhead (chunk))
        {
            ++chunksAhead;
            // Order within a chunk: startAhead, then every read through ahead, then loop over the
            // inputs with the buffers those reads filled.
            ahead.startAhead();
            for (int i = 0; i < chunk; ++i)
                ahead.ahead (i, left[i], right[i]);
            for (int i = 0; i < chunk; ++i)
                ahead.loop (in[i], left[i], right[i]);
        }
        else
        {
            ++chunksAtOnce;
            for (int i = 0; i < chunk; ++i)
                ahead.process (in[i], left[i], right[i]);
        }
        for (int i = 0; i < chunk; ++i)
        {
            double l, r;
            one.process (in[i], l, r);
            ASSERT_EQ (left[i], l) << "sample " << sample + i;
            ASSERT_EQ (right[i], r) << "sample " << sample + i;
        }
    }
    // Both counts must be large enough to show that both paths were taken many times.
    EXPECT_GT (chunksAhead, 1000);
    EXPECT_GT (chunksAtOnce, 10);   // the resets' fades run sample by sample
}

TEST (PingPongDelay, RepeatsAlternateSidesAndFallByTheFeedback)
{
    // The shortest time, 2876 samples at 48 kHz.
    const double target = delaySamples (0.0, fs);
    const size_t T = size_t (std::lround (target));
    // 480 samples is 10 ms of a 1 kHz sine at amplitude 0.01.
    const size_t burst = 480;
    for (double repeats : { 0.0, 4.0, 10.0 })
    {
        // Repeats of 0, 4 and 10 give feedback 0, 0.34 and 0.85.
        const double fb = 0.85 * repeats / 10.0;
        rkamp::PingPong d;
        d.setTarget (target);
        d.setFeedback (fb);
        d.prepare (fs);
        std::vector<double> in (10 * T, 0.0);
        for (size_t i = 0; i < burst; ++i)
            in[i] = 0.01 * std::sin (2.0 * M_PI * 1000.0 * double (i) / fs);
        const auto e = runDelay (d, in);
        SCOPED_TRACE (repeats);
        double previous = 0.0;
        for (size_t k = 1; k <= 6; ++k)
        {
            // Echo k is measured over [kT, kT + 680): the burst plus 200 samples of margin.
            const size_t from = k * T, to = k * T + burst + 200;
            // Odd echoes belong on the left and even ones on the right; the other side must hold
            // less than a millionth of the energy.
            const bool leftSide = (k % 2) == 1;
            const double on = energy (leftSide ? e.l : e.r, from, to);
            const double off = energy (leftSide ? e.r : e.l, from, to);
            if (k == 1)
                EXPECT_GT (on, 1e-3 * energy (in, 0, burst));
            // Without feedback only the first echo exists, and the later windows must be exactly
            // zero.
            if (fb == 0.0 && k > 1)
            {
                EXPECT_EQ (on, 0.0);
                continue;
            }
            EXPECT_LT (off, on * 1e-6) << "echo " << k;
            if (k > 1)
            {
                // The square root of the energy ratio is the amplitude ratio between successive
                // echoes. For feedback 0.34 it must lie between 0.289 and 0.3403.
                const double ratio = std::sqrt (on / previous);
                EXPECT_GT (ratio, 0.85 * fb) << "echo " << k;
                EXPECT_LT (ratio, 1.001 * fb) << "echo " << k;
            }
            previous = on;
        }
    }
}

TEST (PingPongDelay, ResetWithTheSameTimeKeepsTheEchoes)
{
    // Knob 3 gives about 6694 samples at 48 kHz.
    const double target = delaySamples (3.0, fs);
    rkamp::PingPong a, b;
    for (auto* d : { &a, &b })
    {
        d->setTarget (target);
        d->setFeedback (0.6);
        d->prepare (fs);
    }
    std::vector<double> in (size_t (2 * fs), 0.0);
    // A 2000-sample sine burst at 0.05 rad per sample, then silence, over two seconds.
    for (size_t i = 0; i < 2000; ++i)
        in[i] = 0.1 * std::sin (0.05 * double (i));
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The target moves by only 0.0005 samples once the echoes are under way. The reset must
        // leave the output within 1e-6 of the untouched delay, and the state must still be running
        // afterwards.
        if (i == 30000)
        {
            a.setTarget (target + 0.0005);
            a.requestReset();
        }
        double al, ar, bl, br;
        a.process (in[i], al, ar);
        b.process (in[i], bl, br);
        ASSERT_NEAR (al, bl, 1e-6);
        ASSERT_NEAR (ar, br, 1e-6);
    }
    EXPECT_EQ (a.resetState(), rkamp::PingPong::running);
}

TEST (PingPongDelay, ResetWithANewTimeFadesClearsAndRestarts)
{
    // Knob 2 gives about 5051.5 samples and knob 6 about 15573.
    const double oldTarget = delaySamples (2.0, fs), newTarget = delaySamples (6.0, fs);
    rkamp::PingPong d;
    d.setTarget (oldTarget);
    d.setFeedback (0.8);
    d.prepare (fs);
    // A long note with echoes building up.
    double l = 0, r = 0, steady = 0.0, prevL = 0.0;
    size_t n = 0;
    for (; n < size_t (fs); ++n)
    {
        d.process (0.2 * std::sin (2.0 * M_PI * 440.0 * double (n) / fs), l, r);
        // steady is the largest sample-to-sample step on the left during normal playing; the fade
        // must never step further than 5 % beyond it.
        steady = std::max (steady, std::abs (l - prevL));
        prevL = l;
    }
    ASSERT_GT (steady, 1e-3);

    d.setTarget (newTarget);
    d.requestReset();
    // 5 ms is 240 samples at 48 kHz.
    const int fadeOut = int (std::lround (0.005 * fs));
    double worst = 0.0;
    rtguard::Counts resetCounts;
    {
        // The fade runs inside an rtguard::Scope, and the counts it takes must report clean.
        rtguard::Scope guard;
        for (int k = 1; k <= fadeOut; ++k, ++n)
        {
            d.process (0.2 * std::sin (2.0 * M_PI * 440.0 * double (n) / fs), l, r);
            worst = std::max (worst, std::abs (l - prevL));
            prevL = l;
        }
        resetCounts = guard.counts();
    }
    EXPECT_TRUE (resetCounts.clean());
    // When the fade-out ends, the output is exactly zero, the state is fadingIn and the new time
    // is already current.
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (r, 0.0);
    EXPECT_LE (worst, steady * 1.05);
    EXPECT_EQ (d.resetState(), rkamp::PingPong::fadingIn);
    EXPECT_DOUBLE_EQ (d.currentTime(), newTarget);

    // Silence in: nothing of the old echoes ever comes back, over more than a whole line.
    for (int i = 0; i < d.lineSize() + 1000; ++i)
    {
        d.process (0.0, l, r);
        ASSERT_EQ (l, 0.0) << i;
        ASSERT_EQ (r, 0.0) << i;
    }
    EXPECT_EQ (d.resetState(), rkamp::PingPong::running);
    // A new note echoes at the new time.
    std::vector<double> in (size_t (newTarget) + 2000, 0.0);
    in[0] = 0.01;
    const auto e = runDelay (d, in);
    // An impulse after the reset must peak on the left within one sample of the new time.
    EXPECT_NEAR (double (peakIndex (e.l, 1, in.size())), newTarget, 1.0);
}

TEST (PingPongDelay, ResetFadesTheInputBackIn)
{
    const double target = delaySamples (0.0, fs);
    rkamp::PingPong d;
    // Prepared at knob 1 and then reset to knob 0, so the reset changes the time. Feedback 0
    // leaves only the first echo.
    d.setTarget (delaySamples (1.0, fs));
    d.setFeedback (0.0);
    d.prepare (fs);
    d.setTarget (target);
    d.requestReset();
    double l = 0, r = 0;
    std::vector<double> out;
    for (size_t n = 0; n < size_t (0.3 * fs); ++n)
    {
        d.process (0.2, l, r);
        out.push_back (l);
    }
    // The constant input enters through a 20 ms raised cosine: the echo of it rises smoothly.
    const size_t start = size_t (std::lround (0.005 * fs)) + size_t (target);
    EXPECT_LT (std::abs (out[start - 2]), 1e-9);
    EXPECT_LT (measure::largestStep (out, start - 2), 0.2 * 0.01);
}

TEST (RackNeedle, BallisticsAndNeverNegative)
{
    // needleStep advances position and velocity by dt towards the drive value.
    double pos = 0.0, vel = 0.0;
    const double dt = 1.0 / fs;
    double top = 0.0;
    for (int i = 0; i < int (2 * fs); ++i)
    {
        rkamp::needleStep (pos, vel, dt, 1.0);
        top = std::max (top, pos);
    }
    // Damping 0.8127: overshoot exp(-pi z / sqrt(1 - z^2)), about 1.25 %.
    const double z = 0.8127;
    // The peak is about 1.0125 and must match within 1e-3; after two seconds the needle must rest
    // within 1e-4 of 1.
    EXPECT_NEAR (top, 1.0 + std::exp (-M_PI * z / std::sqrt (1 - z * z)), 1e-3);
    EXPECT_NEAR (pos, 1.0, 1e-4);

    // Rise time to 50 % is set by the 13.512 rad/s natural frequency.
    double p2 = 0.0, v2 = 0.0;
    int half = 0;
    while (p2 < 0.5)
    {
        rkamp::needleStep (p2, v2, dt, 1.0);
        ++half;
    }
    // half counts samples until the position reaches 0.5; 0.118 s is about 5664 samples, with ±480
    // allowed.
    EXPECT_NEAR (double (half) / fs, 0.118, 0.01);

    // Falling back: the unconstrained model would undershoot below 0.
    double bottom = 1.0;
    for (int i = 0; i < int (2 * fs); ++i)
    {
        rkamp::needleStep (pos, vel, dt, 0.0);
        bottom = std::min (bottom, pos);
    }
    EXPECT_GE (bottom, 0.0);
    // After two seconds towards zero, needleMoving must report the needle at rest.
    EXPECT_FALSE (rkamp::needleMoving (pos, vel));

    // Random drive: never negative.
    unsigned seed = 1;
    for (int i = 0; i < int (4 * fs); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The drive switches every 2400 samples (50 ms) between zero and a random level in [0, 1):
        // the top 24 bits of the seed divided by 2^24.
        const double drive = (i / 2400) % 2 ? double (seed >> 8) / double (1u << 24) : 0.0;
        rkamp::needleStep (pos, vel, dt, drive);
        ASSERT_GE (pos, 0.0);
    }
}
