#pragma once
// An audio thread and the threads around it, paced by the audio thread's progress
// (never by the clock): helpers for the concurrency tests and the soak.
#include "IrSlotSupport.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace concurrency
{
inline juce::MemoryBlock save (MarlockProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

inline void restore (MarlockProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}

// Blocks played so far; other threads wait on it to act at the audio's pace.
struct Clock
{
    std::atomic<long> blocks { 0 };
    std::atomic<bool> done { false };

    // Waits until the audio has played `count` more blocks; false once it has stopped.
    bool wait (long count) { return waitUntil (blocks.load() + count); }

    // A thread that follows the audio marks the block it has reached, then waits until the
    // audio has played `count` blocks past that mark (false once it has stopped). The audio,
    // which plays faster than real time here, waits for the follower once it is more than
    // `lead` blocks past the mark, as a real-time audio thread would leave it the time. The
    // wait counts from the mark, not from the block playing when the wait begins: a follower
    // held up between the two could otherwise wait for blocks the audio only plays once the
    // follower marks again.
    std::atomic<long> followerAt { -1 };
    bool follow (long count)
    {
        const long at = blocks.load();
        followerAt = at;
        return waitUntil (at + count);
    }
    void pace (long lead)
    {
        for (long at; (at = followerAt.load()) >= 0 && blocks.load() - at > lead;)
            std::this_thread::yield();
    }

private:
    bool waitUntil (long until)
    {
        while (! done.load() && blocks.load() < until)
            std::this_thread::yield();
        return ! done.load();
    }
};

// Sets parameters to random values, a few for every block played.
inline void automate (MarlockProcessor& p, Clock& clock, unsigned seed)
{
    std::mt19937 rng (seed);
    std::vector<juce::RangedAudioParameter*> params;
    for (auto* a : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (a))
            params.push_back (r);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    while (clock.wait (1))
        for (int k = 0; k < 4; ++k)
        {
            auto* param = params[rng() % params.size()];
            param->beginChangeGesture();
            param->setValueNotifyingHost (unit (rng));
            param->endChangeGesture();
        }
}

// Plays `blocks` blocks of a guitar-like signal in 64-sample blocks on the calling thread,
// as the audio thread; false at the first sample that is not finite.
inline bool play (MarlockProcessor& p, Clock& clock, long blocks)
{
    constexpr int n = 64;
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    double phase = 0.0;
    bool finite = true;
    for (long b = 0; b < blocks && finite; ++b)
    {
        clock.pace (240);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.3f * (float) std::sin (phase) * (float) (0.5 + 0.5 * std::sin (phase * 0.0021));
            phase += 2.0 * juce::MathConstants<double>::pi * 196.0 / 48000.0;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.0f);
        }
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
        ++clock.blocks;
    }
    clock.done = true;
    return finite;
}
} // namespace concurrency
