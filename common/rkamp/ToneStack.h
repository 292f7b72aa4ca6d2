#pragma once
// Passive treble/mid/bass network with a volume pot, solved by nodal analysis
// with trapezoidal capacitor companions into a six-state linear filter.

#include <cmath>

namespace rkamp
{
struct ToneStack
{
    static constexpr int numNodes = 10;
    static constexpr int numCaps = 6;

    double G[numNodes][numNodes] {};
    double Ginv[numNodes][numNodes] {};
    double gc[numCaps] {};
    double B[numCaps] {};
    double M[numCaps][numCaps] {};
    double C[numCaps] {};
    double D = 0.0;
    double J[numCaps] {};   // companion currents: the filter state
    double JB[numCaps] {};
    double JMt[numCaps][numCaps] {};   // transposed: JMt[j][k] acts from J[j] on the new J[k]

    // Pots on the 0..10 scale; fs4 is the rate the filter runs at. Keeps J.
    void design (double treble, double mid, double bass, double volume, double fs4) noexcept;

    // One sample: y = D u + C.J, then J = 2 gc (B u + M J) - J, the update folded into
    // one matrix (JB, JM) so the loop through J is a single matrix-vector product.
    // Slot 3 has no capacitance, so its current stays exactly 0 and is skipped.
    double process (double u) noexcept
    {
        const double y = D * u + C[0] * J[0] + C[1] * J[1] + C[2] * J[2] + C[4] * J[4] + C[5] * J[5];
        double next[numCaps];
        for (int k = 0; k < numCaps; ++k)
            next[k] = (JB[k] * u + JMt[0][k] * J[0] + JMt[1][k] * J[1] + JMt[2][k] * J[2])
                      + (JMt[4][k] * J[4] + JMt[5][k] * J[5]);
        J[0] = next[0];
        J[1] = next[1];
        J[2] = next[2];
        J[4] = next[4];
        J[5] = next[5];
        return y;
    }

    void clear() noexcept
    {
        for (double& j : J)
            j = 0.0;
    }

    void flush() noexcept
    {
        for (double& j : J)
            if (std::abs (j) < 1e-20)
                j = 0.0;
    }
};
} // namespace rkamp
