/*
 * Computes a compressor's gain for each sample. An RMS level in dB drives a main detector whose
 * release slows under sustained overload, and a peak follower adds a limiting reduction.
 * K-weighted loudness, gathered in four-sample blocks, sets the make-up gain by comparing the
 * input's loudness with that left by a row of cells, one for each whole sustain step. prepare
 * resets all state and must run before anything else; the constructor runs it at 48 kHz. gainsFor
 * cuts its input into maxBlock pieces.
 */
#include "rkamp/Comp.h"
#include "rkamp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace rkamp
{
namespace
{
constexpr double slowDown = 5.799092654460526; // ln 330
constexpr double presenceFloor = 1e-6;
constexpr double ln10 = 2.302585092994046;

double clamp10 (double v) noexcept { return v < 0.0 ? 0.0 : (v > 10.0 ? 10.0 : v); }
} // namespace

Comp::Comp() noexcept
{
    // The constructor prepares at 48 kHz so that every coefficient and all state are set before
    // any other call.
    prepare (48000.0);
}

void Comp::prepare (double sampleRate) noexcept
{
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    T = 1.0 / fs;
    // peakRise lets the peak follower climb 2,000,000 dB per second, about 41.7 dB per sample at
    // 48 kHz.
    slowCoeff = T / 0.11;
    peakRise = 2000000.0 * T;

    // Release 0..10 maps to p = 4^((r - 5) / 5): 0.25 at 0, 1 at 5 and 4 at 10, and the value
    // passes through float as in setRelease. fallRate is then 110 / p dB per second.
    const double p = std::pow (4.0, ((double) (float) releaseApplied - 5.0) / 5.0);
    fallRate = 110.0 * T / p;

    // setA times the main detector sample by sample, and setB the cells with a period of 4T; each
    // exponential coefficient is worked out for its own period, so both keep the same time
    // constants.
    setA = { T, 1.0 - std::exp (-T / 0.0235), 0.01 * p, 1.0 - std::exp (-T), 1.0 - std::exp (-T / 3.3), true };
    setB = { 4.0 * T, 1.0 - std::exp (-4.0 * T / 0.0235), 0.01 * p, 1.0 - std::exp (-4.0 * T),
             1.0 - std::exp (-4.0 * T / 3.3), false };

    for (int k = 0; k < cellLanes; ++k)
    {
        cellExcess[k] = cellAdapt[k] = 0.0;
        // Cell k gets the threshold and weight that setSustain gives the main detector at sustain
        // k (-3 s - 6 dB and 0.75 + 0.025 s), so interpolating between neighbouring cells stands
        // in for a fractional sustain.
        cellThreshold[k] = -6.0 - 3.0 * k;
        cellWeight[k] = (double) (0.75f + 0.025f * (float) k);
        cellQ1[k] = cellQ2[k] = 0.0;
    }
    main.excess = main.adapt = 0.0;

    // K-weighting pre-filter (BS.1770) by the bilinear transform.
    {
        // The shelf's corner lies above half of very low rates: keep the design below pi/2.
        const double K = std::tan (std::min (5284.078578647628 / fs, 1.55));
        const double Q = 0.7071752369554196, Vh = 1.5848647011308556, Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        kw1.b0 = (Vh + Vb * K / Q + K * K) / a0;
        kw1.b1 = 2.0 * (K * K - Vh) / a0;
        kw1.b2 = (Vh - Vb * K / Q + K * K) / a0;
        kw1.a1 = 2.0 * (K * K - 1.0) / a0;
        kw1.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = std::tan (119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        kw2.b0 = 1.0;
        kw2.b1 = -2.0;
        kw2.b2 = 1.0;
        kw2.a1 = 2.0 * (K * K - 1.0) / a0;
        kw2.a2 = (1.0 - K / Q + K * K) / a0;
    }
    // Both weighting filter states restart from zero under the new coefficients.
    kws1 = {};
    kws2 = {};

    loudCoeff = 1.0 - std::exp (-T / 0.05);
    fixedU1 = 1.0 - std::exp (-T / 2.0);
    fixedU2 = 1.0 - std::exp (-4.0 * T / 2.5);
    // presenceLimit is 0.5 s and rampLimit 1.5 s of samples, and both counters advance by 4 per
    // four-sample block; glideLength is 2 ms, and never less than one sample.
    presenceLimit = (int) std::lround (0.5 * fs);
    rampLimit = (int) std::lround (1.5 * fs);
    glideLength = std::max (1, (int) std::lround (0.002 * fs));

    meanSquare = slow = 0.0;
    // The peak starts at -200 dB, the same level the input floor of 1e-10 reads as.
    peak = -200.0;
    reduction = 0.0;
    kMeanSquare = blockSum = q1 = q2 = 0.0;
    averaging = 0.4;
    blockCounter = presence = ramp = 0;
    offset = offsetStep = 0.0;
    stepsLeft = 0;
    hasRun = false;
    // Because q2 has just been cleared, the make-up falls back to staticMakeup until loudness has
    // been measured.
    makeup = q2 > 0.0 ? makeupFor (sustainApplied) : staticMakeup;
}

void Comp::setSustain (double sustainIn) noexcept
{
    const double s = clamp10 (sustainIn);
    const double old = sustainApplied;
    const bool changed = s != old;
    // before holds the total gain in dB (make-up minus reduction) under the old sustain, and is
    // taken only once processing has run.
    double before = 0.0;
    if (changed && hasRun)
        before = makeupFor (old) - reductionOf (main);

    sustainApplied = s;
    // Once any signal has been present, the main detector's state is interpolated from the cells.
    // Sustain 3.25 gives n = 3 and f = 0.25, a quarter of the way from cell 3 to cell 4; sustain
    // 10 gives n = 9 and f = 1, which is cell 10.
    if (changed && presence > 0)
    {
        const int n = std::min ((int) std::floor (s), 9);
        const double f = s - n;
        main.excess = cellExcess[n] + (cellExcess[n + 1] - cellExcess[n]) * f;
        main.adapt = cellAdapt[n] + (cellAdapt[n + 1] - cellAdapt[n]) * f;
    }

    // Sustain 5 gives k = 0.5, a threshold of -21 dB, a weight of 0.875 and a staticMakeup of 3 *
    // 0.875 = 2.625 dB.
    const float k = 6.0f * (float) s / 60.0f;
    main.threshold = (double) (-30.0f * k - 6.0f);
    main.weight = (double) (0.25f * k + 0.75f);
    staticMakeup = std::max (0.0, -18.0 - main.threshold) * main.weight;
    makeup = makeupFor (s);

    if (changed && hasRun)
    {
        const double after = makeup - reductionOf (main);
        // The jump from before to after becomes an offset that shrinks to zero over glideLength
        // samples. A glide still running adds what it has left, so changes in quick succession
        // never step. A 3 dB jump at 48 kHz moves 0.03125 dB per sample over 96 samples.
        offset = before - after + (stepsLeft > 0 ? offset : 0.0);
        offsetStep = offset / glideLength;
        stepsLeft = glideLength;
    }
}

void Comp::setRelease (double releaseIn) noexcept
{
    const double r = clamp10 (releaseIn);
    // When the release is unchanged, the first repeat after a change caps averaging at 0.4 s,
    // which shortens the loudness window again; any further repeat does nothing.
    if (r == releaseApplied)
    {
        if (releaseChanged)
        {
            releaseChanged = false;
            averaging = std::min (averaging, 0.4);
        }
        return;
    }
    releaseApplied = r;
    releaseChanged = true;
    const double p = std::pow (4.0, ((double) (float) r - 5.0) / 5.0);
    setA.release = setB.release = 0.01 * p;
    fallRate = 110.0 / (p * fs);
}

RKAMP_ALWAYS_INLINE double Comp::reductionOf (const Detector& d) const noexcept
{
    // The reduction is the larger of two amounts, never below 0: the peak's overshoot above
    // threshold + 16 dB, and the weighted excess.
    return std::max (std::max (peak - (d.threshold + 16.0), 0.0), d.weight * d.excess);
}

RKAMP_ALWAYS_INLINE double Comp::makeupFor (double s) const noexcept
{
    if (! (q2 > 0.0))
        return staticMakeup;
    const int i = std::min ((int) std::floor (s), 9);
    const double r = s - i;
    // The make-up is the dB ratio of the input's loudness q2 to the loudness a cell leaves after
    // its reduction. It is interpolated between the two cells around s and held to 0..40 dB; a
    // cell with no measured loudness contributes 0.
    const double di = cellQ2[i] > 0.0 ? 10.0 * std::log10 (q2 / cellQ2[i]) : 0.0;
    const double dj = cellQ2[i + 1] > 0.0 ? 10.0 * std::log10 (q2 / cellQ2[i + 1]) : 0.0;
    return std::clamp (di + (dj - di) * r, 0.0, 40.0);
}

RKAMP_ALWAYS_INLINE void Comp::loudnessBlock (double levelDb) noexcept
{
    const double s = blockSum;
    // The loudness averages move only while the K-weighted mean square is above 1e-6 and has been
    // above it for presenceLimit samples in total. Until then presence counts up and the cells
    // follow the level without measuring.
    if (kMeanSquare > presenceFloor && presence >= presenceLimit)
    {
        double u1, u2;
        // Below 8 s the window is short (u1 = 4T / averaging). ramp first counts up to rampLimit,
        // and only then does averaging grow by 2T per block, half a second per second, so it takes
        // 15.2 s to go from 0.4 s to 8 s.
        if (averaging < 8.0)
        {
            u1 = 4.0 * T / averaging;
            u2 = 4.0 * T / (0.3125 * averaging);
            if (ramp < rampLimit)
                ramp += 4;
            else
                averaging = std::min (8.0, averaging + 2.0 * T);
        }
        else
        {
            u1 = fixedU1;
            u2 = fixedU2;
        }
        // q1 and q2 are two cascaded one-pole averages of the block's summed K-weighted squares,
        // and makeupFor compares against q2.
        q1 += u1 * (s - q1);
        q2 += u2 * (q1 - q2);
        updateCells (levelDb, s, u1, u2, true);
        // makeupStale puts off the log10 work of makeupFor until a sample needs gains, or until
        // the block ends.
        makeupStale = true;
    }
    else
    {
        if (kMeanSquare > presenceFloor)
            presence += 4;
        updateCells (levelDb, s, 0.0, 0.0, false);
    }
    blockSum = 0.0;
}

// Every cell's detector on the four-sample timing setB (the main detector's update at a quarter
// of the rate, release by period / time) and, with measure, the cell's loudness after its reduction.
RKAMP_ALWAYS_INLINE void Comp::updateCells (double levelDb, double s, double u1, double u2, bool measure) noexcept
{
    const Timing& tm = setB;
    const double rise = tm.adaptRise, fall = tm.adaptFall, attack = tm.attack;
    const double periodPerRelease = tm.period / tm.release, pk = peak;
    for (int k = 0; k < cellLanes; ++k)
    {
        const double g0 = levelDb - cellThreshold[k];
        const double a = cellAdapt[k];
        const bool over = g0 > 0.0;
        const double risen = a + (1.0 - a) * rise, fallen = a - a * fall;
        const double adapt = over ? risen : fallen;
        const double g = over ? g0 : 0.0;
        // period / (release exp (slowDown adapt)); adapt stays in 0..1, within expCore's range
        const double releaseC = periodPerRelease * fastmath::expCore (-slowDown * adapt);
        const double excessOld = cellExcess[k];
        // As in the main detector, attack applies while the target is above the current excess and
        // the adaptive release applies otherwise.
        const double c = g > excessOld ? attack : releaseC;
        cellAdapt[k] = adapt;
        cellExcess[k] = excessOld + (g - excessOld) * c;
    }
    if (! measure)
        return;
    for (int k = 0; k < cellLanes; ++k)
    {
        const double limit = pk - (cellThreshold[k] + 16.0);
        const double nk = std::max (std::max (limit, 0.0), cellWeight[k] * cellExcess[k]);
        // loss is 10^(-nk / 10), the power left after nk dB of reduction; the exponent is floored
        // at -700 to stay within expCore's range.
        const double loss = fastmath::expCore (std::max (nk * (-ln10 / 10.0), -700.0));
        const double lost = s * loss;
        // A cell with no reduction measures the block sum unchanged.
        cellQ1[k] += u1 * ((nk > 0.0 ? lost : s) - cellQ1[k]);
        cellQ2[k] += u2 * (cellQ1[k] - cellQ2[k]);
    }
}

double Comp::gainFor (double x) noexcept
{
    double g;
    gainsFor (&x, &g, 1);
    return g;
}

void Comp::gainsFor (const double* x, double* gains, int n) noexcept
{
    // The runs are cut to fit the maxBlock stack arrays. gains may be null, in which case only the
    // state advances and the null pointer is not moved on.
    while (n > maxBlock)
    {
        gainsFor (x, gains, maxBlock);
        x += maxBlock;
        gains += gains != nullptr ? maxBlock : 0;
        n -= maxBlock;
    }
    if (n > 0)
        block (x, gains, n);
}

template <rkamp::isa::Level L>
RKAMP_ALWAYS_INLINE void Comp::blockBody (const double* x, double* gains, int n) noexcept
{
    // RMS detector with program-dependent speed, and beside its recursion the K-weighting filter.
    double levelDb[maxBlock], kSquare[maxBlock];
    Levels levels (*this);
    // levelDb first receives a mean square, which afterLevelsBody turns into dB in place.
    for (int i = 0; i < n; ++i)
        levels (x[i], levelDb[i], kSquare[i]);
    levels.finish();
    afterLevelsBody<L> (x, levelDb, kSquare, gains, n);
}

template <rkamp::isa::Level L>
RKAMP_ALWAYS_INLINE void Comp::afterLevelsBody (const double* x, double* levelDb, const double* kSquare, double* gains, int n) noexcept
{
    // The logarithms and exponentials of a block are taken together in loops without
    // branches (vectorised); only the recursions run sample by sample.
    // x - x is 0, or NaN for non-finite x: the result stays non-finite like the library's.
    double peakIn[maxBlock], relC[maxBlock], arg[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        // The 1e-10 floor makes silence read as -200 dB, which matches the peak's starting value.
        const double a = std::max (std::abs (x[i]), 1e-10);
        peakIn[i] = 20.0 * (fastmath::logCore (a) * fastmath::invLn10) + (x[i] - x[i]);
    }

    for (int i = 0; i < n; ++i)
    {
        const double m = levelDb[i];
        // A mean square is capped at 1e300 before the logarithm, so a huge finite level gives a
        // finite dB value.
        levelDb[i] = 10.0 * (fastmath::logCore (std::min (m, 1e300)) * fastmath::invLn10) + (m - m);
    }

    // The main detector's adaptation depends on the level alone; its release coefficient
    // 1 - exp (-period / (release exp (slowDown adapt))) follows from it.
    {
        const Timing& tm = setA;
        double adapt = main.adapt;
        for (int i = 0; i < n; ++i)
        {
            // adapt moves toward 1 while the level is above the threshold and decays toward 0
            // otherwise, so it stays within 0..1. The release time is multiplied by exp (slowDown
            // adapt), up to exp (slowDown) at an adapt of 1.
            if (levelDb[i] - main.threshold > 0.0)
                adapt += (1.0 - adapt) * tm.adaptRise;
            else
                adapt -= adapt * tm.adaptFall;
            relC[i] = adapt;
        }
        main.adapt = adapt;
        const double periodPerRelease = tm.period / tm.release;
        for (int i = 0; i < n; ++i)
        {
            // adapt is in 0..1 and period / release is small: both arguments are in range
            const double e = fastmath::expCore (-slowDown * relC[i]);
            relC[i] = 1.0 - fastmath::expCore (-periodPerRelease * e);
        }
    }

    for (int i = 0; i < n; ++i)
    {

        // Peak follower.
        const double c = peakIn[i];
        // The peak rises by at most peakRise and falls by at most fallRate per sample, and never
        // passes the new sample's level.
        if (peak < c)
            peak = std::min (peak + peakRise, c);
        else
            peak = std::max (peak - fallRate, c);

        double g = levelDb[i] - main.threshold;
        g = g > 0.0 ? g : 0.0;
        main.excess += (g - main.excess) * (g > main.excess ? setA.attack : relC[i]);
        reduction = reductionOf (main);

        // K-weighted loudness.
        kMeanSquare += (kSquare[i] - kMeanSquare) * loudCoeff;
        blockSum += kSquare[i];

        // Every fourth sample closes a loudness block, and the cells take that sample's level.
        if (++blockCounter >= 4)
        {
            blockCounter = 0;
            loudnessBlock (levelDb[i]);
        }

        // Without gains to compute the make-up is only needed once the block is done.
        if (! (q2 > 0.0))
        {
            makeup = staticMakeup;
            makeupStale = false;
        }
        else if (makeupStale && gains != nullptr)
        {
            makeup = makeupFor (sustainApplied);
            makeupStale = false;
        }

        // Each sample uses up one step of the glide offset; the last step sets it to exactly 0, so
        // no rounding residue stays.
        double off = 0.0;
        if (stepsLeft > 0)
        {
            off = offset;
            offset -= offsetStep;
            if (--stepsLeft == 0)
                offset = 0.0;
        }
        // arg is the gain in natural-log units, dB times ln10 / 20, so 6 dB gives about 0.691.
        arg[i] = (makeup - reduction + off) * (ln10 / 20.0);
    }
    hasRun = true;
    // A make-up left stale because gains were null is brought up to date once for each block.
    if (makeupStale)
    {
        makeup = makeupFor (sustainApplied);
        makeupStale = false;
    }

    if (gains != nullptr)
        for (int i = 0; i < n; ++i)
        {
            const double a = arg[i];
            // Clamping to ±700 keeps expCore in range, and adding a - a lets a NaN argument stay
            // NaN.
            gains[i] = fastmath::expCore (std::min (std::max (a, -700.0), 700.0)) + (a - a);
        }
}

RKAMP_ISA_MEMBER_VARIANTS (Comp, block, compressor, (const double* x, double* gains, int n), (x, gains, n))
RKAMP_ISA_MEMBER_VARIANTS (Comp, afterLevels, compressorTail, (const double* x, double* levels, const double* kSquare, double* gains, int n),
                           (x, levels, kSquare, gains, n))
} // namespace rkamp
