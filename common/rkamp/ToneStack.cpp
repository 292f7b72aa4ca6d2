/*
 * Designs a linear six-state filter for a passive tone network. The pot settings set the resistor
 * conductances; each capacitor is replaced by a trapezoidal companion conductance 2·C·fs4 and a
 * current source. design fills the nodal matrix G, inverts it with Gauss-Jordan elimination and
 * projects the inverse onto the capacitor branches to get B, M, C and D. It then folds the state
 * update into stepU and stepJ, which ToneStack::RunOf loads. J is left as it is, so a redesign
 * keeps the filter state.
 */
#include "rkamp/ToneStack.h"

#include <algorithm>
#include <utility>

namespace rkamp
{
namespace
{
// A NaN knob gives 0, because both comparisons are false.
double clamp01 (double v) noexcept { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }
// Maps 0..10 onto 0..1 on an exponential curve. Knob 5 gives (9 - 1) / 80 = 0.1, and knob 10 gives
// 1.
double audioTaper (double knob) noexcept { return (std::pow (81.0, clamp01 (knob / 10.0)) - 1.0) / 80.0; }
// A pot section never drops below 100 ohms.
double section (double ohms) noexcept { return ohms < 100.0 ? 0.01 : 1.0 / ohms; }

// capA and capB are the two nodes of each capacitor; -1 is ground, which gi reads as 0.
constexpr int capA[ToneStack::numCaps] = { 0, 4, 4, 2, 8, 7 };
constexpr int capB[ToneStack::numCaps] = { 1, 3, 5, 7, 9, -1 };
constexpr double capF[ToneStack::numCaps] = { 510e-12, 22e-9, 10e-9, 0.0, 10e-9, 100e-12 };
static_assert (capF[3] == 0.0, "process() skips slot 3");
} // namespace

void ToneStack::design (double treble, double mid, double bass, double volume, double fs4) noexcept
{
    // The treble pot splits 500 kΩ between two sections. At t = 0.3 they are 350 kΩ and 150 kΩ.
    const double t = clamp01 (treble / 10.0);
    const double g12 = section ((1.0 - t) * 500000.0);
    const double g23 = section (t * 500000.0);
    const double g36 = section (audioTaper (bass) * 1000000.0);
    const double g5 = section (audioTaper (mid) * 250000.0);
    const double wv = audioTaper (volume);
    const double g27 = section ((1.0 - wv) * 1000000.0);
    const double g7 = section (wv * 1000000.0);

    // Companion conductance 2·C·fs4. For example, 22 nF at fs4 = 192000 gives 0.008448 S.
    for (int k = 0; k < numCaps; ++k)
        gc[k] = 2.0 * capF[k] * fs4;
    const double gC1 = gc[0], gC2 = gc[1], gC3 = gc[2], gC4 = gc[3], gC5 = gc[4], gC6 = gc[5];

    for (auto& row : G)
        for (double& v : row)
            v = 0.0;

    // The matrix is symmetric, so each off-diagonal entry is written in both places.
    G[0][0] = 1.0 / 38000.0 + 1.0 / 100000.0 + 3e-12 + gC1;
    G[0][1] = G[1][0] = -1e-12 - gC1;
    G[0][2] = G[2][0] = -1e-12;
    G[0][4] = G[4][0] = -1.0 / 100000.0;
    G[1][1] = g12 + 2e-12 + gC1;
    G[1][2] = G[2][1] = -g12;
    G[2][2] = g12 + g23 + g27 + 3e-12 + gC4;
    G[2][3] = G[3][2] = -g23;
    G[2][7] = G[7][2] = -g27 - gC4;
    G[2][8] = G[8][2] = -1e-12;
    G[3][3] = g23 + g36 + 1e-12 + gC2;
    G[3][4] = G[4][3] = -gC2;
    G[3][6] = G[6][3] = -g36;
    G[4][4] = 1.0 / 100000.0 + 1e-12 + gC2 + gC3;
    G[4][5] = G[5][4] = -gC3;
    G[5][5] = g5 + 1e-12 + gC3;
    G[6][6] = g36 + 1.0 / 9800.0 + 1e-12;
    G[7][7] = g7 + g27 + 1e-12 + gC4 + gC6;
    G[8][8] = 2e-12 + gC5;
    G[8][9] = G[9][8] = -gC5;
    G[9][9] = 0.0001 + 1e-12 + gC5;

    // Gauss-Jordan with partial pivoting on [G | I].
    double a[numNodes][numNodes];
    // Works on the copy a, so G is kept; Ginv starts as the identity and ends as the inverse.
    for (int r = 0; r < numNodes; ++r)
        for (int c = 0; c < numNodes; ++c)
        {
            a[r][c] = G[r][c];
            Ginv[r][c] = r == c ? 1.0 : 0.0;
        }
    for (int k = 0; k < numNodes; ++k)
    {
        // The pivot is the row with the largest magnitude in column k, at or below row k.
        int pick = k;
        for (int r = k + 1; r < numNodes; ++r)
            if (std::abs (a[r][k]) > std::abs (a[pick][k]))
                pick = r;
        if (pick != k)
            for (int c = 0; c < numNodes; ++c)
            {
                std::swap (a[k][c], a[pick][c]);
                std::swap (Ginv[k][c], Ginv[pick][c]);
            }
        const double inv = 1.0 / a[k][k];
        for (int c = 0; c < numNodes; ++c)
        {
            a[k][c] *= inv;
            Ginv[k][c] *= inv;
        }
        for (int r = 0; r < numNodes; ++r)
        {
            // Rows that are already zero in column k are skipped.
            if (r == k || a[r][k] == 0.0)
                continue;
            const double f = a[r][k];
            for (int c = 0; c < numNodes; ++c)
            {
                a[r][c] -= f * a[k][c];
                Ginv[r][c] -= f * Ginv[k][c];
            }
        }
    }

    // The ground node -1 has zero voltage, so every entry involving it is 0.
    auto gi = [this] (int r, int c) { return (r < 0 || c < 0) ? 0.0 : Ginv[r][c]; };
    for (int k = 0; k < numCaps; ++k)
    {
        const int na = capA[k], nb = capB[k];
        // The input drives node 0 through 38 kΩ, so it injects u / 38000 into node 0. B[k] is the
        // voltage that current puts across capacitor k.
        B[k] = (gi (na, 0) - gi (nb, 0)) / 38000.0;
        for (int j = 0; j < numCaps; ++j)
        {
            const int aj = capA[j], bj = capB[j];
            // The voltage across capacitor k per unit companion current driven through capacitor
            // j.
            M[k][j] = (gi (na, aj) - gi (na, bj)) - (gi (nb, aj) - gi (nb, bj));
        }
        // The output is node 7. C gives its voltage per unit current in each capacitor, and D per
        // unit input.
        C[k] = gi (7, na) - gi (7, nb);
    }
    D = Ginv[7][0] / 38000.0;

    // J' = 2 gc (B u + M J) - J folded into one product.
    for (int k = 0; k < numCaps; ++k)
    {
        // In slot 3 every coefficient is zero, including the -1 on the diagonal, so lane 3 comes
        // out as 0 on every step.
        stepU[k] = k == 3 ? 0.0 : 2.0 * gc[k] * B[k];
        for (int j = 0; j < numCaps; ++j)
            stepJ[j][k] = k == 3 ? 0.0 : 2.0 * gc[k] * M[k][j] - (j == k ? 1.0 : 0.0);
    }

}
} // namespace rkamp
