#pragma once
// Level reference for user impulse responses: the engine's own cabinet stage
// measured in 25 third-octave bands, rendered once per process.

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace rkamp::irio
{
constexpr int numBands = 25;
using BandPowers = std::array<double, numBands>;

// r[0..24] cabinet 1 band powers, r[25..49] cabinet 0 band powers, r[50..74] band weights.
struct Reference
{
    std::array<double, 3 * numBands> r {};
};

// Loudness weight of each band.
const BandPowers& bandWeights() noexcept;

// Power of x[0..n) at rate fs in each band: eight probes per band, probes at fs / 2 and above skipped.
BandPowers bandPowers (const float* x, int n, double fs);

struct Level
{
    double gainDb = 24.0; // lawDb clamped to -24..24
    double lawDb = 24.0;
};

// Gain that brings a response with band powers p (mean over its channels) to the reference's loudness.
Level levelLaw (const BandPowers& p, const Reference& ref) noexcept;

// Measures the mean band powers of the given channels and applies the level law.
Level measureLevel (const std::vector<const float*>& channels, int n, double fs, const Reference& ref);

namespace detail
{
    constexpr double referenceRate = 48000.0;
    constexpr int referenceLength = 16384;
    constexpr int referenceChunk = 64;

    // Band powers of the engine's cabinet stage for one cabinet code, from a unit impulse.
    template <class Engine>
    BandPowers renderCabinet (int cab)
    {
        auto engine = std::make_unique<Engine>();

        typename Engine::Settings s;
        s.cab = cab;
        s.micType = 0;
        s.micPosition = 0.0;
        s.micDistance = 0.0;
        s.speaker = 0;
        s.compOn = s.chorusOn = s.fuzzOn = false;
        s.reverbOn = s.delayOn = false;

        engine->target = s;
        engine->prepare (referenceRate);
        engine->snapTo (s);
        engine->renderMode = 5; // cabinet section only

        std::vector<float> x ((size_t) referenceLength, 0.0f);
        x[0] = 1.0f;
        float* channels[1] = { x.data() };

        for (int offset = 0; offset < referenceLength; offset += referenceChunk)
            engine->processChunk (channels, 1, 1, offset, referenceChunk);

        return bandPowers (x.data(), referenceLength, referenceRate);
    }

    template <class Engine>
    Reference computeReference()
    {
        Reference ref;
        const auto cab1 = renderCabinet<Engine> (1);
        const auto cab0 = renderCabinet<Engine> (0);
        const auto& w = bandWeights();

        for (int b = 0; b < numBands; ++b)
        {
            ref.r[(size_t) b] = cab1[(size_t) b];
            ref.r[(size_t) (numBands + b)] = cab0[(size_t) b];
            ref.r[(size_t) (2 * numBands + b)] = w[(size_t) b];
        }
        return ref;
    }
} // namespace detail

// The process-wide reference, computed by the first caller; concurrent first callers wait for it.
template <class Engine>
const Reference& referenceFor()
{
    static const Reference ref = detail::computeReference<Engine>();
    return ref;
}
} // namespace rkamp::irio
