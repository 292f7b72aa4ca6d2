#pragma once
// Test input for the bench programs: plucked guitar-like notes that decay.

#include <cmath>
#include <vector>

namespace benchsignal
{
// A note every `spacing` seconds from `notes` (Hz), each a few harmonics with a 1/e decay of `decay`
// seconds, peak about `level`, for `seconds` of audio at rate. Silence after the last note's start
// plus its tail, so the chain's own tails ring out.
inline std::vector<float> pluckedNotes (double rate, double seconds, const std::vector<double>& notes,
                                        double spacing, double decay, double level)
{
    std::vector<float> out ((size_t) (seconds * rate), 0.0f);
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const size_t start = (size_t) (k * spacing * rate);
        for (size_t i = start; i < out.size(); ++i)
        {
            const double t = (double) (i - start) / rate;
            const double env = std::exp (-t / decay);
            if (env < 1e-9)
                break;
            double v = 0.0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin (2.0 * M_PI * notes[k] * h * t) * std::exp (-t * 0.6 * h / decay) / h;
            out[i] += (float) (level * 0.6 * v * std::min (1.0, t * rate / 24.0));
        }
    }
    return out;
}
} // namespace benchsignal
