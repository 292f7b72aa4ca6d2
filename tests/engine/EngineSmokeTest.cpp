#include "engine/Engine.h"
#include "RtGuard.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST (EngineSmoke, SilenceInGivesZerosOutWithoutAllocating)
{
    auto engine = std::make_unique<mk::Engine>();
    engine->prepare (48000.0);
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    float* ch[] = { l.data(), r.data() };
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
    rtguard::Scope guard;
    auto p = std::make_unique<int> (3);
    std::vector<int> v (100);
    EXPECT_GE (guard.counts().allocations, 2u);
}

TEST (EngineSmoke, ChunksBeforePrepareGiveSilence)
{
    // A freshly built engine has no lines yet (a host creates plug-ins long before it prepares
    // them); running it anyway must not touch them.
    auto engine = std::make_unique<mk::Engine>();
    std::vector<float> l (64, 0.5f), r (64, 0.5f);
    float* ch[] = { l.data(), r.data() };
    engine->processChunk (ch, 1, 2, 0, 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (l[(size_t) i], 0.0f);
        EXPECT_EQ (r[(size_t) i], 0.0f);
    }
}
