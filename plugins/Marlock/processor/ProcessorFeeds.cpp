// Tuner feed and preset gate of the processor.
#include "PluginProcessor.h"

#include <cmath>

// Decimation is the rate over 12 kHz, rounded, and at least 1: 48 kHz gives 4 and a tuner rate of
// 12 kHz, 44.1 kHz gives round(3.675) = 4 and 11025 Hz, and any rate under 6 kHz gives 1.
void MarlockProcessor::designTunerFeed (double rate) noexcept
{
    tunerDecimation = static_cast<int> (juce::jmax (1L, std::lround (juce::jlimit (0.0, 1.0e6, rate / 12000.0))));
    tunerRate = rate / tunerDecimation;

    // Cookbook biquad with alpha = sin(w)/q, so q here is twice the usual Q: 1.0824 and 2.6132
    // give Q 0.5412 and 1.3066, the two sections of a fourth-order Butterworth low pass.
    auto lowPass = [rate] (TunerSection& f, double freq, double q)
    {
        const double w = juce::MathConstants<double>::twoPi * freq / rate;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / q;
        f.b0 = 0.5 * (1.0 - c) / (1.0 + alpha);
        f.b1 = (1.0 - c) / (1.0 + alpha);
        f.b2 = 0.5 * (1.0 - c) / (1.0 + alpha);
        f.a1 = -2.0 * c / (1.0 + alpha);
        f.a2 = (1.0 - alpha) / (1.0 + alpha);
    };

    // Second-order high pass at 7.2 Hz (q 1.4142, so Q 0.7071) that takes DC out before the low
    // passes.
    auto& hp = tunerFilters[0];
    const double w = juce::MathConstants<double>::twoPi * 7.2 / rate;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / 1.4142;
    hp.b0 = 0.5 * (1.0 + c) / (1.0 + alpha);
    hp.b1 = -(1.0 + c) / (1.0 + alpha);
    hp.b2 = 0.5 * (1.0 + c) / (1.0 + alpha);
    hp.a1 = -2.0 * c / (1.0 + alpha);
    hp.a2 = (1.0 - alpha) / (1.0 + alpha);

    // Designed at the full rate but placed below the decimated Nyquist, so keeping every
    // tunerDecimation-th sample does not alias: 0.42 x 12000 = 5040 Hz, under 6000 Hz.
    lowPass (tunerFilters[1], 0.42 * tunerRate, 1.0824);
    lowPass (tunerFilters[2], 0.42 * tunerRate, 2.6132);

    for (auto& f : tunerFilters)
        f.s1 = f.s2 = 0.0f;
    tunerCount = 0;
}

void MarlockProcessor::feedTuner (const juce::AudioBuffer<float>& buffer, int ins, int n) noexcept
{
    // exchange clears the request as it reads it, so each request resets the filters and the
    // decimation phase once.
    if (tunerReset.exchange (false))
    {
        for (auto& f : tunerFilters)
            f.s1 = f.s2 = 0.0f;
        tunerCount = 0;
    }

    struct Section
    {
        float b0, b1, b2, a1, a2;
    };
    Section k[3];
    for (int i = 0; i < 3; ++i)
    {
        const auto& f = tunerFilters[(size_t) i];
        k[i] = { (float) f.b0, (float) f.b1, (float) f.b2, (float) f.a1, (float) f.a2 };
    }

    // Averages the first two input channels; a single input channel passes at unity.
    const float scale = 1.0f / static_cast<float> (juce::jmin (ins, 2));
    const float* l = buffer.getReadPointer (0);
    const float* r = ins >= 2 ? buffer.getReadPointer (1) : nullptr;
    std::uint64_t written = tunerWritten.load (std::memory_order_relaxed);

    for (int j = 0; j < n; ++j)
    {
        float x = (r != nullptr ? l[j] + r[j] : l[j]) * scale;
        for (int i = 0; i < 3; ++i)
        {
            auto& f = tunerFilters[(size_t) i];
            // Transposed direct form II: s1 and s2 hold each section's state across blocks, and
            // each section's output feeds the next.
            const float y = k[i].b0 * x + f.s1;
            f.s1 = k[i].b1 * x - k[i].a1 * y + f.s2;
            f.s2 = k[i].b2 * x - k[i].a2 * y;
            x = y;
        }
        if (++tunerCount >= tunerDecimation)
        {
            tunerCount = 0;
            // written counts every kept sample ever, so the slot is taken modulo the ring size and
            // a reader can tell how far the ring has wrapped.
            tunerRing[(size_t) (written % tunerRingSize)] = x;
            ++written;
            // Release after the ring write, so a reader that loads tunerWritten with acquire also
            // sees the samples stored before it.
            tunerWritten.store (written, std::memory_order_release);
        }
    }
}

//==============================================================================
void MarlockProcessor::runPresetChange (const std::function<void()>& change)
{
    jassert (change != nullptr);
    if (change == nullptr)
        return;

    // A block stamped less than 100 ms ago means audio is running and the change is faded; the
    // unsigned difference stays right across the counter's wrap, and 0 means no block yet.
    const auto now = gateClock();
    const auto last = lastBlockMs.load();
    if (last != 0 && static_cast<juce::uint32> (now - last) < 100)
    {
        // Asks for a fade-out, then waits for silence (2) at most presetGateTimeoutMs; the signed
        // difference keeps the deadline test right across a wrap.
        presetGate.exchange (1);
        const auto deadline = now + presetGateTimeoutMs;
        while (presetGate.load() != 2)
        {
            if (static_cast<juce::int32> (deadline - gateClock()) <= 0)
                break;
            juce::Thread::yield();
        }
        change();
        ++stateGeneration;
        // Gate 3 tells the audio thread that the change is in, so it holds silence and then fades
        // back in.
        presetGate.exchange (3);
    }
    else
    {
        change();
        ++stateGeneration;
    }
}

float MarlockProcessor::presetNextGain() noexcept
{
    switch (gatePhase)
    {
        // Open: a request (1) starts the fade-out; a 3 seen here, from a change that timed out
        // before this thread faded, is cleared without muting.
        case 0:
        {
            const int gate = presetGate.load();
            if (gate == 1)
            {
                gatePhase = 1;
                gateCounter = gateFadeOut;
            }
            else if (gate == 3)
            {
                int expected = 3;
                presetGate.compare_exchange_strong (expected, 0);
            }
            return 1.0f;
        }
        case 1:
        {
            --gateCounter;
            // Linear fade: with gateFadeOut 240 the gains run from 239/240 down to 0 over 240
            // samples.
            const float g = static_cast<float> (gateCounter) / static_cast<float> (gateFadeOut);
            if (gateCounter <= 0)
            {
                gatePhase = 2;
                int expected = 1;
                // Compare-exchange, so a 3 from a timed-out change is not overwritten; phase 2
                // then sees it on the next sample.
                presetGate.compare_exchange_strong (expected, 2);
            }
            return g;
        }
        case 2:
            if (presetGate.load() != 2)
            {
                gatePhase = 3;
                gateCounter = gateHold;
            }
            return 0.0f;
        case 3:
            // Keeps the changed settings silent for gateHold more samples before the fade-in.
            if (--gateCounter <= 0)
            {
                gatePhase = 4;
                gateCounter = gateFadeIn;
            }
            return 0.0f;
        default:
        {
            --gateCounter;
            const float g = 1.0f - static_cast<float> (gateCounter) / static_cast<float> (gateFadeIn);
            if (gateCounter <= 0)
            {
                gatePhase = 0;
                // Only a 3 is cleared: a request (1) that arrived during the fade-in stays for
                // phase 0 to start another fade.
                int expected = 3;
                presetGate.compare_exchange_strong (expected, 0);
            }
            return g;
        }
    }
}
