#pragma once
// A millisecond clock for the processor's preset gate that stands still until the test moves
// it: the gate's 100 ms window and its 60 ms timeout then go by the test's own steps, never by
// how long a busy machine leaves a thread waiting.
#include "Eventually.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

struct GateClock
{
    // Puts the clock into the processor (before its blocks run). All of them share one time.
    static void use (MarlockProcessor& p) { p.gateClock = &GateClock::read; }

    static void advance (juce::uint32 ms) { now += ms; }

    // Succeeds once the clock has been read twice after the call, or `done` is set: a thread that
    // polls the clock in a loop has then read the time as it is now and gone on from it. Fails,
    // with the reads counted, where neither has happened within ms (a thread that no longer reads
    // the clock).
    static ::testing::AssertionResult waitTwoReads (const std::atomic<bool>& done, int ms = testing_support::waitLimitMs)
    {
        const int from = reads;
        if (testing_support::eventually ([&] { return reads - from >= 2 || done; }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "in " << ms << " ms the clock was read " << reads - from
                                             << " times (2 awaited), and nothing was done";
    }

    static juce::uint32 read() noexcept
    {
        ++reads;
        return now.load();
    }

    static inline std::atomic<juce::uint32> now { 100000 };
    static inline std::atomic<int> reads { 0 };
};
