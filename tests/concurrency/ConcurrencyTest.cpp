// A host saving the state while it automates the parameters and the audio runs.
#include "Threads.h"

using namespace concurrency;

namespace
{
const auto* const env = ::testing::AddGlobalTestEnvironment (new irslot::JuceEnvironment());
} // namespace

TEST (Concurrency, StatesSavedWhileAutomatingRestoreToThemselves)
{
    auto p = irslot::makeProcessor (48000.0, 64);
    p->prepareToPlay (48000.0, 64);
    Clock clock;
    std::thread automation ([&] { automate (*p, clock, 11); });

    // Each state saved mid-automation is whole: restored elsewhere it saves the same bytes.
    std::vector<juce::MemoryBlock> saved;
    std::thread saver ([&]
    {
        while (clock.follow (40))
            saved.push_back (save (*p));
    });
    EXPECT_TRUE (play (*p, clock, 12000));
    automation.join();
    saver.join();

    ASSERT_GT (saved.size(), 20u);
    MarlockProcessor other;
    for (const auto& s : saved)
    {
        restore (other, s);
        ASSERT_EQ (save (other), s);
    }
}
