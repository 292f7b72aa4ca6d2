/*
 * Checks the 4x half-band up- and down-samplers, one input sample at a time: four outputs per
 * input sample for the upsampler, one output per four inputs for the decimator. The tests check
 * that DC passes at unit gain, that an impulse through both keeps unit area, and that the images
 * of an upsampled sine near the band edge are rejected. The last test checks that flush, run
 * between silent samples, brings every byte of both objects back to its value-initialised state.
 */
#include "rkamp/HalfBand.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST (HalfBand, ConstantPassesUnchangedUpAndDown)
{
    rkamp::Upsampler4 up;
    rkamp::Decimator4 down;
    double four[4] {};
    double last = 0.0;
    // The 2000 iterations let the filter memories fill before the outputs are compared with the
    // constant.
    for (int i = 0; i < 2000; ++i)
    {
        up.process (0.7, four);
        last = down.process (four);
    }
    for (double v : four)
        EXPECT_NEAR (v, 0.7, 1e-12);
    EXPECT_NEAR (last, 0.7, 1e-12);
}

TEST (HalfBand, ImpulseKeepsUnitAreaAndImagesAreRejected)
{
    rkamp::Upsampler4 up;
    rkamp::Decimator4 down;
    double four[4] {};
    double area = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        up.process (i == 0 ? 1.0 : 0.0, four);
        area += down.process (four);
    }
    // The summed impulse response is the DC gain of the up-then-down chain, so it must be 1.
    EXPECT_NEAR (area, 1.0, 1e-9);

    // A sine at 0.45 fs, upsampled: the image at 0.55 fs (4x rate 0.1375) must be far below it.
    rkamp::Upsampler4 up2;
    std::vector<double> y;
    for (int i = 0; i < 8192; ++i)
    {
        // The frequency is 0.45 cycles per input sample. At the 4x output rate this is 0.1125
        // cycles per sample.
        up2.process (std::sin (2.0 * M_PI * 0.45 * i), four);
        y.insert (y.end(), four, four + 4);
    }
    auto amp = [&] (double f)
    {
        double re = 0, im = 0;
        // The first 4096 outputs (1024 input samples) are skipped to pass the start-up transient.
        // The sums are not normalised, so only ratios between calls are used.
        for (size_t k = 4096; k < y.size(); ++k)
        {
            re += y[k] * std::cos (2.0 * M_PI * f * (double) k);
            im += y[k] * std::sin (2.0 * M_PI * f * (double) k);
        }
        return std::sqrt (re * re + im * im);
    };
    const double wanted = amp (0.45 / 4.0);
    EXPECT_LT (amp (0.55 / 4.0), wanted * 0.1);   // first-stage image, at the transition band edge
    EXPECT_LT (amp (1.45 / 4.0), wanted * 1e-3);  // second-stage image
}

TEST (HalfBand, SilenceFlushesEveryMemoryToExactZero)
{
    rkamp::Upsampler4 up;
    rkamp::Decimator4 down;
    double four[4] {};
    up.process (1.0, four);
    down.process (four);
    for (int i = 0; i < 200000; ++i)
    {
        up.process (0.0, four);
        down.process (four);
        up.flush();
        down.flush();
    }
    const rkamp::Upsampler4 zeroUp {};
    const rkamp::Decimator4 zeroDown {};
    // memcmp against value-initialised objects requires every stored value to be exactly zero, not
    // just tiny.
    EXPECT_EQ (std::memcmp (&up, &zeroUp, sizeof up), 0);
    EXPECT_EQ (std::memcmp (&down, &zeroDown, sizeof down), 0);
}
