/*
 * Computes normalised biquad coefficients for one filter row, either directly at the running rate
 * or designed at 48 kHz and then carried to the running rate by a bilinear frequency warp.
 * designBiquadAt48 first calls designBiquad and then rewrites both of its polynomials.
 */
#include "rkamp/Biquad.h"

namespace rkamp
{
BiquadCoeffs designBiquad (double typeValue, double hz, double q, double gainDb, double fs) noexcept
{
    const int type = static_cast<int> (typeValue);
    // The test ! (hz > 0.0) also rejects a NaN frequency or rate, which then gives the identity
    // coefficients.
    if (type <= 0 || ! (hz > 0.0) || ! (fs > 0.0))
        return {};

    // The frequency is capped at 0.45 fs so that w0 stays under 0.9 pi; at 48 kHz a request for 30
    // kHz is designed at 21.6 kHz.
    const double f0 = std::fmin (hz, 0.45 * fs);
    const double w0 = 2.0 * M_PI * f0 / fs;
    const double cw = std::cos (w0), sw = std::sin (w0);
    // A is the square root of the linear gain (dB / 40), as the peak and shelves use it; 6 dB
    // gives about 1.41.
    const double A = std::pow (10.0, gainDb / 40.0);
    double b0, b1, b2, a0, a1, a2;

    // Types 1 to 3 share the Q-based alpha, and all but the peak share its denominator; any type
    // above 3 is a shelf, and every shelf type other than 4 designs a high shelf.
    if (type <= 3)
    {
        const double alpha = sw / (2.0 * q);
        if (type == biquadHighPass)
        {
            b0 = b2 = (1.0 + cw) / 2.0;
            b1 = -(1.0 + cw);
        }
        else if (type == biquadLowPass)
        {
            b0 = b2 = (1.0 - cw) / 2.0;
            b1 = 1.0 - cw;
        }
        if (type == biquadPeak)
        {
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cw;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha / A;
        }
        else
        {
            a0 = 1.0 + alpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha;
        }
    }
    else
    {
        // This is the shelf-slope form of alpha: a slope q of 1 makes the bracket 2, so alpha = sw
        // / sqrt 2.
        const double alpha = sw / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / q - 1.0) + 2.0);
        const double sa = 2.0 * std::sqrt (A) * alpha;
        if (type == biquadLowShelf)
        {
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + sa);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - sa);
            a0 = (A + 1.0) + (A - 1.0) * cw + sa;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - sa;
        }
        else
        {
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + sa);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - sa);
            a0 = (A + 1.0) - (A - 1.0) * cw + sa;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - sa;
        }
    }

    // Dividing everything by a0 makes the leading denominator term 1, which BiquadState::process
    // assumes.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

BiquadCoeffs designBiquadAt48 (double type, double hz, double q, double gainDb, double fs) noexcept
{
    constexpr double designRate = 48000.0;
    const BiquadCoeffs d = designBiquad (type, hz, q, gainDb, designRate);
    // A rate of 0 or less, or exactly 48000, returns the 48 kHz design unchanged.
    if (! (fs > 0.0) || fs == designRate)
        return d;

    // z^-1 -> (r + z^-1) / (1 + r z^-1) maps the 48 kHz bilinear image onto the one at fs.
    const double k = 2.0 * designRate, kNew = 2.0 * fs;
    // r is 0 at 48 kHz and negative above it; at 96 kHz, r = (96000 - 192000) / 288000 = -1/3.
    const double r = (k - kNew) / (k + kNew), rr = r * r;
    // warp substitutes into c0 + c1 z^-1 + c2 z^-2 and multiplies through by (1 + r z^-1)^2,
    // collecting the three new terms.
    auto warp = [r, rr] (double c0, double c1, double c2, double out[3])
    {
        out[0] = c0 + c1 * r + c2 * rr;
        out[1] = 2.0 * r * c0 + (1.0 + rr) * c1 + 2.0 * r * c2;
        out[2] = rr * c0 + r * c1 + c2;
    };
    double num[3], den[3];
    warp (d.b0, d.b1, d.b2, num);
    warp (1.0, d.a1, d.a2, den);
    // Both polynomials are rescaled by the new denominator's leading term, which restores the a0 =
    // 1 form.
    return { num[0] / den[0], num[1] / den[0], num[2] / den[0], den[1] / den[0], den[2] / den[0] };
}
} // namespace rkamp
