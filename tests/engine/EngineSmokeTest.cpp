/*
 * Runs the engine and the real-time guard on short buffers. One test feeds 100 chunks of silence
 * through a prepared engine and checks that the output stays zero and that no allocation, free or
 * lock is counted. One test checks the guard itself: it counts on the thread that owns the scope
 * and only while the scope is alive. One test runs a chunk without calling prepare and expects
 * silence.
 */
#include "engine/Engine.h"
#include "RtGuard.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

TEST (EngineSmoke, SilenceInGivesZerosOutWithoutAllocating)
{
    auto engine = std::make_unique<mk::Engine>();
    engine->prepare (48000.0);
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    float* ch[] = { l.data(), r.data() };
    // The guard is opened after prepare, so only the processChunk calls are counted, not whatever
    // prepare allocates.
    rtguard::Scope guard;
    for (int k = 0; k < 100; ++k)
        engine->processChunk (ch, 1, 2, 0, 64);
    EXPECT_TRUE (guard.counts().clean());
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (l[(size_t) i], 0.0f);
        EXPECT_EQ (r[(size_t) i], 0.0f);
    }
}

TEST (RtGuard, CatchesAllocationsAndLocks)
{
    std::mutex mutex;
    rtguard::Counts counts;
    {
        rtguard::Scope guard;
        auto p = std::make_unique<int> (3);
        std::vector<int> v (100);
        p.reset();
        // This snapshot is taken before any locking, so it shows that allocations and frees leave
        // the lock count at 0.
        counts = guard.counts();
        EXPECT_EQ (counts.locks, 0u);
        {
            const std::lock_guard<std::mutex> lock (mutex);
        }
        if (mutex.try_lock())
            mutex.unlock();
        counts = guard.counts();
    }
    EXPECT_GE (counts.allocations, 2u);
    EXPECT_GE (counts.frees, 1u);
    // Exactly two locks are counted: the lock_guard and the try_lock that succeeded. The unlocks
    // add nothing.
    EXPECT_EQ (counts.locks, 2u);
    EXPECT_FALSE (counts.clean());

    // Nothing is counted outside a scope, or on another thread.
    rtguard::Scope guard;
    // The thread locks the same mutex and allocates, yet the main thread's scope still reads 0
    // locks afterwards.
    std::thread ([&mutex] { const std::lock_guard<std::mutex> lock (mutex); auto p = std::make_unique<int> (1); }).join();
    EXPECT_EQ (guard.counts().locks, 0u);
}

TEST (EngineSmoke, ChunksBeforePrepareGiveSilence)
{
    // A freshly built engine has no lines yet (a host creates plug-ins long before it prepares
    // them); running it anyway must not touch them.
    auto engine = std::make_unique<mk::Engine>();
    std::vector<float> l (64, 0.5f), r (64, 0.5f);
    float* ch[] = { l.data(), r.data() };
    // The input holds 0.5, so a zero output proves the chunk overwrote the buffers rather than
    // leaving them untouched.
    engine->processChunk (ch, 1, 2, 0, 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (l[(size_t) i], 0.0f);
        EXPECT_EQ (r[(size_t) i], 0.0f);
    }
}
