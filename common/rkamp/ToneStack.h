#pragma once
// Passive treble/mid/bass network with a volume pot, solved by nodal analysis
// with trapezoidal capacitor companions into a six-state linear filter.

#include "rkamp/Simd.h"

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

    // One step as an eight-lane product: lanes 0-5 the next companion currents, lanes 6 and 7
    // unused. stepU multiplies the input, stepJ[j] the current J[j].
    // Slot 3 has no capacitance: its current stays 0 and its row is skipped.
    alignas (64) double stepU[8] {};
    alignas (64) double stepJ[numCaps][8] {};

    // Pots on the 0..10 scale; fs4 is the rate the filter runs at. Keeps J.
    void design (double treble, double mid, double bass, double volume, double fs4) noexcept;

    // Runs samples with the state in registers: y = D u + C.J, then J = 2 gc (B u + M J) - J.
    // finish() stores the state back.
    struct Run
    {
        ToneStack& s;
        simd::f64x8 j, u, j0, j1, j2, j4, j5;

        explicit Run (ToneStack& stack) noexcept : s (stack)
        {
            simd::load (u, stack.stepU);
            simd::load (j0, stack.stepJ[0]);
            simd::load (j1, stack.stepJ[1]);
            simd::load (j2, stack.stepJ[2]);
            simd::load (j4, stack.stepJ[4]);
            simd::load (j5, stack.stepJ[5]);
            const double* c = stack.J;
            j = simd::f64x8 { c[0], c[1], c[2], c[3], c[4], c[5], 0.0, 0.0 };
        }

        double operator() (double in) noexcept
        {
            // The output in its own order of sums, as the design's D u + C.J.
            const double* c = s.C;
            const double y = ((((s.D * in + c[0] * j[0]) + c[1] * j[1]) + c[2] * j[2]) + c[4] * j[4]) + c[5] * j[5];
            j = (((u * in + j0 * j[0]) + j1 * j[1]) + j2 * j[2]) + (j4 * j[4] + j5 * j[5]);
            return y;
        }

        void finish() noexcept
        {
            for (int k = 0; k < numCaps; ++k)
                s.J[k] = j[k];
        }
    };

    double process (double u) noexcept
    {
        Run r (*this);
        const double y = r (u);
        r.finish();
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
