#pragma once
// A long user impulse response for state tests: decaying noise below the 0.999 peak, so each
// sample is stored as its nearest 24-bit step.
#include "rkamp/irio/Irio.h"

#include <cmath>
#include <memory>

namespace testing_support
{
inline std::unique_ptr<rkamp::IrData> noiseResponse (int rate, int seed, float decaySamples)
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (2, rate);
    juce::Random noise (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rate; ++i)
            ir->buffer.setSample (c, i, (noise.nextFloat() * 1.9f - 0.95f) * std::exp (-(float) i / decaySamples));
    ir->sampleRate = rate;
    ir->name = "Hall";
    return ir;
}
} // namespace testing_support
