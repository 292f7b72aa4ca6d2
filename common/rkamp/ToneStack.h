#pragma once
// Passive treble/mid/bass network with a volume pot, solved by nodal analysis
// with trapezoidal capacitor companions into a six-state linear filter.

#include "rkamp/Isa.h"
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
    // V is a vector of 2 or 4 doubles: the eight lanes are held as 8 / width vectors, so on every
    // instruction set the state stays in registers of the width it handles best (held in one
    // 512-bit register, its lanes went through memory on every step of the recursion).
    template <typename V>
    struct RunOf
    {
        static constexpr int width = (int) (sizeof (V) / sizeof (double));
        static constexpr int parts = 8 / width;
        ToneStack& s;
        V j[parts], u[parts], m[5][parts];   // m: the rows of J0, J1, J2, J4, J5

        explicit RunOf (ToneStack& stack) noexcept : s (stack)
        {
            static constexpr int rows[5] = { 0, 1, 2, 4, 5 };
            double start[8] {};
            for (int k = 0; k < numCaps; ++k)
                start[k] = stack.J[k];
            for (int p = 0; p < parts; ++p)
            {
                simd::load (j[p], start + p * width);
                simd::load (u[p], stack.stepU + p * width);
                for (int r = 0; r < 5; ++r)
                    simd::load (m[r][p], stack.stepJ[rows[r]] + p * width);
            }
        }

        RKAMP_ALWAYS_INLINE double lane (int k) const noexcept { return j[k / width][k % width]; }

        RKAMP_ALWAYS_INLINE double operator() (double in) noexcept
        {
            // The output in its own order of sums, as the design's D u + C.J.
            const double* c = s.C;
            const double a0 = lane (0), a1 = lane (1), a2 = lane (2), a4 = lane (4), a5 = lane (5);
            const double y = ((((s.D * in + c[0] * a0) + c[1] * a1) + c[2] * a2) + c[4] * a4) + c[5] * a5;
            for (int p = 0; p < parts; ++p)
                j[p] = (((u[p] * in + m[0][p] * a0) + m[1][p] * a1) + m[2][p] * a2) + (m[3][p] * a4 + m[4][p] * a5);
            return y;
        }

        void finish() noexcept
        {
            for (int k = 0; k < numCaps; ++k)
                s.J[k] = lane (k);
        }
    };
    using Run = RunOf<simd::f64x4>;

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
