#pragma once
// Plimm compressor gain computer: RMS detector with a soft ratio, a peak limit
// 16 dB over the threshold, a release that slows under sustained compression and
// a measured make-up gain (eleven shadow detectors track the loudness loss).

#include "rkamp/Biquad.h"
#include "rkamp/Isa.h"

#include <algorithm>
#include <cmath>

namespace rkamp
{
class Comp
{
public:
    Comp() noexcept;

    // Sets every rate-dependent value and clears every state.
    void prepare (double sampleRate) noexcept;

    // Control changes, run before each chunk. Values are clamped to 0..10.
    void setSustain (double sustain) noexcept;
    void setRelease (double release) noexcept;

    // Linear gain for one host-rate sample; call exactly once per host sample.
    double gainFor (double x) noexcept;
    // The same for n consecutive samples; gains may be null when only the detectors must run.
    void gainsFor (const double* x, double* gains, int n) noexcept;
    static constexpr int maxBlock = 64;

    // The same detectors split in two, so their longest recursion can run beside other work:
    // Levels runs the RMS detector and the loudness pre-filter a sample at a time (construct
    // it, call it once per sample, then finish), afterLevels the rest for those samples.
    // Together they leave every state and read-out as gainsFor (x, nullptr, n) would.
    class Levels
    {
    public:
        explicit Levels (Comp& c) noexcept
            : comp (c), ms (c.meanSquare), sl (c.slow), k1 (c.kws1), k2 (c.kws2)
        {
        }

        // level receives the mean square, kSquare the pre-filtered sample squared.
        RKAMP_ALWAYS_INLINE void operator() (double x, double& level, double& kSquare) noexcept
        {
            const double y = k2.process (comp.kw2, k1.process (comp.kw1, x));
            flush30 (k1.s1);
            flush30 (k1.s2);
            flush30 (k2.s1);
            flush30 (k2.s2);
            kSquare = y * y;

            double h;
            if (ms <= 0.0)
                h = 1e-6;
            else
            {
                const double ratio = sl / ms;
                h = ratio < 1.0 ? ratio * 1e-5 + 1e-6 : 1.1e-5;
            }
            const double th = timeScale * h;
            ms = (ms * th + x * x * comp.T) / (th + comp.T);
            sl = (ms * comp.slowCoeff + sl) / (1.0 + comp.slowCoeff);
            level = std::max (ms, 1e-20);
            flush30 (ms);
            flush30 (sl);
        }

        void finish() noexcept
        {
            comp.meanSquare = ms;
            comp.slow = sl;
            comp.kws1 = k1;
            comp.kws2 = k2;
        }

    private:
        static constexpr double timeScale = 1700.0;
        RKAMP_ALWAYS_INLINE static void flush30 (double& v) noexcept
        {
            if (std::abs (v) < 1e-30)
                v = 0.0;
        }

        Comp& comp;
        double ms, sl;
        BiquadState k1, k2;
    };

    // levels and kSquare as Levels wrote them for x[0..n); levels is overwritten.
    RKAMP_ISA_MEMBERS (afterLevels, (const double* x, double* levels, const double* kSquare, double* gains, int n))

    // Read-outs.
    double peakDb() const noexcept { return peak; }
    double reductionDb() const noexcept { return reduction; }
    double makeupDb() const noexcept { return makeup; }
    double sustain() const noexcept { return sustainApplied; }
    double release() const noexcept { return releaseApplied; }
    double baseReleaseSeconds() const noexcept { return setA.release; }
    double peakFallPerSample() const noexcept { return fallRate; }
    double averagingSeconds() const noexcept { return averaging; }
    double thresholdDb() const noexcept { return main.threshold; }
    double weight() const noexcept { return main.weight; }
    double staticMakeupDb() const noexcept { return staticMakeup; }

    static constexpr int numCells = 11;

private:
    struct Timing
    {
        double period = 1.0 / 48000.0;
        double attack = 0.0;
        double release = 0.01;
        double adaptRise = 0.0;
        double adaptFall = 0.0;
        bool exact = true;
    };

    struct Detector
    {
        double excess = 0.0;
        double adapt = 0.0;
        double threshold = -6.0;
        double weight = 0.75;
    };

    double reductionOf (const Detector& d) const noexcept;
    double makeupFor (double s) const noexcept;
    void loudnessBlock (double levelDb) noexcept;
    void updateCells (double levelDb, double s, double u1, double u2, bool measure) noexcept;
    // Up to maxBlock samples, compiled for each instruction set.
    RKAMP_ISA_MEMBERS (block, (const double* x, double* gains, int n))

    double fs = 48000.0, T = 1.0 / 48000.0;
    double slowCoeff = 0.0, peakRise = 0.0;

    double releaseApplied = 5.0;
    bool releaseChanged = false;
    double fallRate = 0.0;

    double meanSquare = 0.0, slow = 0.0;
    double peak = -200.0;
    double reduction = 0.0;

    double sustainApplied = 5.0;
    double staticMakeup = 0.0;
    double makeup = 0.0;
    bool makeupStale = false;   // the loudness moved; makeup is brought up to date when next read

    Timing setA, setB;
    Detector main;
    // The shadow cells as arrays, so their update runs as one loop without branches.
    // Padded to whole vectors: the spare lanes run like the others and are never read.
    static constexpr int cellLanes = 16;
    double cellExcess[cellLanes] {}, cellAdapt[cellLanes] {}, cellThreshold[cellLanes] {}, cellWeight[cellLanes] {};
    double cellQ1[cellLanes] {}, cellQ2[cellLanes] {};

    BiquadCoeffs kw1, kw2;
    BiquadState kws1, kws2;

    double loudCoeff = 0.0, kMeanSquare = 0.0, blockSum = 0.0, q1 = 0.0, q2 = 0.0;
    double fixedU1 = 0.0, fixedU2 = 0.0, averaging = 0.4;
    int blockCounter = 0, presence = 0, presenceLimit = 24000, ramp = 0, rampLimit = 72000;

    double offset = 0.0, offsetStep = 0.0;
    int stepsLeft = 0, glideLength = 96;
    bool hasRun = false;
};
} // namespace rkamp
