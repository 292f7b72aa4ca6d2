#pragma once
// Two cascaded polyphase IIR half-band stages for changing rate by four,
// each stage two chains of first-order all-pass sections. No latency is reported.

#include <cmath>

namespace rkamp
{
namespace halfband
{
inline constexpr double a1[3] = { 0.04536216434896102, 0.33714968797907374, 0.7080641363635384 };
inline constexpr double b1[3] = { 0.16808748123450207, 0.5223778543083537, 0.8974455911727738 };
inline constexpr double a2[2] = { 0.07076594897618446, 0.5131675747487928 };
inline constexpr double b2[2] = { 0.25785307851345257, 0.8173173544171368 };

// One chain of N first-order all-pass sections: y = c (x - yp) + xp.
template <int N>
struct Chain
{
    double xp[N] {};
    double yp[N] {};

    double run (const double (&c)[N], double x) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            const double y = c[k] * (x - yp[k]) + xp[k];
            xp[k] = x;
            yp[k] = y;
            x = y;
        }
        return x;
    }

    void flush() noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            if (std::abs (xp[k]) < 1e-20) xp[k] = 0.0;
            if (std::abs (yp[k]) < 1e-20) yp[k] = 0.0;
        }
    }
};
} // namespace halfband

// Host rate to four times the host rate.
struct Upsampler4
{
    halfband::Chain<3> ca1, cb1;
    halfband::Chain<2> ca2, cb2;

    // One host sample in, four samples out in time order.
    void process (double x, double* out) noexcept
    {
        const double u0 = ca1.run (halfband::a1, x);
        const double u1 = cb1.run (halfband::b1, x);
        out[0] = ca2.run (halfband::a2, u0);
        out[1] = cb2.run (halfband::b2, u0);
        out[2] = ca2.run (halfband::a2, u1);
        out[3] = cb2.run (halfband::b2, u1);
    }

    // n host samples into 4 n, then flushed. The state runs in a local copy, so that stores to
    // out cannot alias it and it stays in registers.
    template <typename In, typename Out>
    void processBlock (const In* x, Out* out, int n) noexcept
    {
        Upsampler4 s = *this;
        for (int i = 0; i < n; ++i)
        {
            double up[4];
            s.process ((double) x[i], up);
            for (int k = 0; k < 4; ++k)
                out[4 * i + k] = (Out) up[k];
        }
        s.flush();
        *this = s;
    }

    void flush() noexcept
    {
        ca1.flush();
        cb1.flush();
        ca2.flush();
        cb2.flush();
    }
};

// Two channels' processBlock side by side: their recursions overlap.
inline void processBlockPair (Upsampler4& a, Upsampler4& b, const double* xa, const double* xb, double* outA,
                              double* outB, int n) noexcept
{
    Upsampler4 sa = a, sb = b;
    for (int i = 0; i < n; ++i)
    {
        sa.process (xa[i], outA + 4 * i);
        sb.process (xb[i], outB + 4 * i);
    }
    sa.flush();
    sb.flush();
    a = sa;
    b = sb;
}

// Four times the host rate down to the host rate.
struct Decimator4
{
    halfband::Chain<3> ca1, cb1;
    halfband::Chain<2> ca2, cb2;
    double h1 = 0.0, h2 = 0.0;

    // Four consecutive samples in, one host sample out.
    double process (const double* x) noexcept
    {
        const double y0 = 0.5 * (ca2.run (halfband::a2, x[0]) + cb2.run (halfband::b2, h2));
        const double y1 = 0.5 * (ca2.run (halfband::a2, x[2]) + cb2.run (halfband::b2, x[1]));
        h2 = x[3];
        const double z = 0.5 * (ca1.run (halfband::a1, y0) + cb1.run (halfband::b1, h1));
        h1 = y1;
        return z;
    }

    void flush() noexcept
    {
        ca1.flush();
        cb1.flush();
        ca2.flush();
        cb2.flush();
        if (std::abs (h1) < 1e-20) h1 = 0.0;
        if (std::abs (h2) < 1e-20) h2 = 0.0;
    }
};
} // namespace rkamp
