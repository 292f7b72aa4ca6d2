#pragma once
// Plate reverberator on the figure-eight tank topology (Dattorro): predelay,
// bandwidth low-pass, four input diffusers and two cross-coupled tank halves.

#include "rkamp/Line.h"

namespace rkamp
{
class Plate
{
public:
    static constexpr double referenceRate = 29761.0;
    static constexpr int plateInAp[4] = { 142, 107, 379, 277 };
    // Left modulated all-pass, left delay 1, left all-pass 2, left delay 2, then the right half.
    static constexpr int plateTank[8] = { 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };
    static constexpr int plateTapsL[7] = { 266, 2974, 1913, 1996, 1990, 187, 1066 };
    static constexpr int plateTapsR[7] = { 353, 3627, 1228, 2673, 2111, 335, 121 };

    // Sizes and clears every line for a host rate; allocates.
    void prepare (double hostRate);

    // Clears the signal state without allocating.
    void clear() noexcept;

    void setDecay (double d) noexcept { decay = d; }

    void process (double input, double& left, double& right) noexcept;

    // The input reaches the tank only through the predelay, so the outputs of the next n samples
    // (n <= aheadLimit()) can be taken before their inputs are known: ahead (i, ...) for
    // i = 0 .. n - 1 in order, then feed the same n inputs. The same numbers as process.
    static constexpr int maxAhead = 64;
    int aheadLimit() const noexcept { return predelay - 1 < maxAhead ? predelay - 1 : maxAhead; }
    // Starts the n samples: their modulation is taken together.
    void startAhead (int n) noexcept;
    void ahead (int i, double& left, double& right) noexcept;
    // ahead in three parts, for a caller that spreads them between other work:
    // aheadFront (i, ...), aheadHalf (0), aheadHalf (1).
    void aheadFront (int i, double& left, double& right) noexcept;
    void aheadHalf (int side) noexcept;
    void feed (const double* input, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            preLine.push ((float) input[i]);
    }

    int predelayLength() const noexcept { return predelay; }
    int inputLength (int j) const noexcept { return inLen[j]; }
    int tankLength (int j) const noexcept { return tankLen[j]; }
    int tapLeft (int j) const noexcept { return tapL[j]; }
    int tapRight (int j) const noexcept { return tapR[j]; }
    double excursion() const noexcept { return modExcursion; }

private:
    double modulation() noexcept;
    void front (double pre, double& left, double& right) noexcept;
    void half (int side, double m) noexcept;

    double rate = 48000.0, scale = 48000.0 / referenceRate;
    double decay = 0.5;
    double bandState = 0.0, dampL = 0.0, dampR = 0.0;
    double phase = 0.0, phaseStep = 0.0;
    double bandCoeff = 0.0, dampCoeff = 0.0, modExcursion = 0.0;
    int predelay = 1;
    double modAhead[maxAhead] {};
    double pendingIn = 0.0, pendingEnd[2] {}, pendingMod = 0.0;   // between front and the halves
    Line preLine;
    Line inLines[4];
    int inLen[4] {};
    Line tank[8];
    int tankLen[8] {};
    int tapL[7] {}, tapR[7] {};
};
} // namespace rkamp
