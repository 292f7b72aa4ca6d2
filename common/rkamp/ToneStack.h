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

    // Pots on the 0..10 scale; fs4 is the rate the filter runs at. Keeps J.
    void design (double treble, double mid, double bass, double volume, double fs4) noexcept;

    double process (double u) noexcept
    {
        double y = D * u;
        double v[numCaps];
        for (int k = 0; k < numCaps; ++k)
        {
            y += C[k] * J[k];
            double s = B[k] * u;
            for (int j = 0; j < numCaps; ++j)
                s += M[k][j] * J[j];
            v[k] = s;
        }
        for (int k = 0; k < numCaps; ++k)
            J[k] = 2.0 * gc[k] * v[k] - J[k];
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
