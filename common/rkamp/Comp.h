#pragma once
// Plimm compressor gain computer: RMS detector with a soft ratio, a peak limit
// 16 dB over the threshold, a release that slows under sustained compression and
// a measured make-up gain (eleven shadow detectors track the loudness loss).

#include "rkamp/Biquad.h"
#include "rkamp/Isa.h"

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

    Timing setA, setB;
    Detector main;
    // The shadow cells as arrays, so their update runs as one loop without branches.
    double cellExcess[numCells] {}, cellAdapt[numCells] {}, cellThreshold[numCells] {}, cellWeight[numCells] {};
    double cellQ1[numCells] {}, cellQ2[numCells] {};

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
