/*
 * Reduces sampled signals to the numbers the tests compare: RMS level, decibels, the amplitude of
 * one tone, a power spectrum and the largest jump between neighbours. Each reads through
 * operator[], so callers must keep the start index plus length within the vector; powerSpectrum
 * passes n straight to fft, so n must be a power of two.
 */
#pragma once
// Small measuring helpers for the pedal and rack tests.

#include <cmath>
#include <complex>
#include <vector>

namespace measure
{
inline double rms (const std::vector<double>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += x[i] * x[i];
    return std::sqrt (s / double (to - from));
}

// The floor at 1e-30 turns silence into -600 dB instead of minus infinity.
inline double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

// Magnitude of one frequency over a stretch (Hann windowed, amplitude-normalised).
inline double toneAmplitude (const std::vector<double>& x, size_t from, size_t n, double hz, double rate)
{
    std::complex<double> acc {};
    double wsum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * double (i) / double (n));
        const double ph = 2.0 * M_PI * hz * double (i) / rate;
        acc += w * x[from + i] * std::complex<double> (std::cos (ph), -std::sin (ph));
        wsum += w;
    }
    // A sine of amplitude A sums to about A/2 times the window sum, so doubling and dividing by
    // wsum gives back A.
    return 2.0 * std::abs (acc) / wsum;
}

// In-place radix-2 FFT; size must be a power of two.
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal reordering: j is i with its bits reversed, kept by carrying from the top bit,
    // so for n = 8, i = 1 pairs with j = 4; swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = -2.0 * M_PI / double (len);
        const std::complex<double> wl (std::cos (ang), std::sin (ang));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                // Butterfly: the upper half, rotated by w, is added to and subtracted from the
                // lower half.
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Blackman-Harris windowed power spectrum of n samples from 'from'.
inline std::vector<double> powerSpectrum (const std::vector<double>& x, size_t from, size_t n)
{
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * double (i) / double (n);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        a[i] = w * x[from + i];
    }
    fft (a);
    std::vector<double> p (n / 2);
    // For real input the upper half mirrors the lower, so only n / 2 bins are kept.
    for (size_t i = 0; i < n / 2; ++i)
        p[i] = std::norm (a[i]);
    return p;
}

// Largest sample-to-sample step.
inline double largestStep (const std::vector<double>& x, size_t from = 1)
{
    double m = 0.0;
    // Starting at no less than 1 keeps x[i - 1] in range, so from = 0 acts like 1.
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        m = std::max (m, std::abs (x[i] - x[i - 1]));
    return m;
}
} // namespace measure
