/*
 * Checks ToneStack's design and its behaviour. Identical design calls must give byte-identical
 * objects, and redesigning must leave the J values that processing has built up unchanged. An
 * impulse train excites that state first. At the ends of the parameter ranges, a unit step and its
 * release must stay finite and below 1.5, and a last argument of 0 must keep the output below
 * 1e-3.
 */
#include "rkamp/ToneStack.h"

#include <cstring>
#include <gtest/gtest.h>

TEST (ToneStack, DesignIsDeterministicAndKeepsItsState)
{
    rkamp::ToneStack a, b;
    a.design (3.3, 6.1, 7.7, 5.0, 192000.0);
    b.design (3.3, 6.1, 7.7, 5.0, 192000.0);
    EXPECT_EQ (std::memcmp (&a, &b, sizeof a), 0);
    EXPECT_DOUBLE_EQ (a.gc[1], 0.008448);   // 2 x 22 nF x 192 kHz
    EXPECT_EQ (a.gc[3], 0.0);

    for (int i = 0; i < 100; ++i)
        a.process (i % 10 == 0 ? 1.0 : 0.0);
    double j[6];
    std::memcpy (j, a.J, sizeof j);
    a.design (8.0, 1.0, 2.0, 9.0, 192000.0);
    EXPECT_EQ (std::memcmp (j, a.J, sizeof j), 0);
}

TEST (ToneStack, PotEndsStayFinite)
{
    for (double t : { 0.0, 10.0 })
        for (double v : { 0.0, 10.0 })
        {
            rkamp::ToneStack s;
            // The first two arguments take t and the third takes 10 − t, so each run puts all
            // three at one end or the other.
            s.design (t, t, 10.0 - t, v, 32000.0);
            double peak = 0.0;
            for (int i = 0; i < 20000; ++i)
                peak = std::max (peak, std::abs (s.process (i < 5000 ? 1.0 : 0.0)));
            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_LT (peak, 1.5);
            if (v == 0.0)
                EXPECT_LT (peak, 1e-3);   // volume down: nearly silent
        }
}
