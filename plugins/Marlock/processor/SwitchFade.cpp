// Cabinet switch fade and the impulse-response convolution, on the audio thread.
//
// Switching the IR cabinet in or out, to or from Direct, or the microphone of a speaker
// cabinet fades the output out over 5 ms, applies the change at the silent sample and
// fades back in over 5 ms. Other cabinet changes go to the engine at once.
#include "PluginProcessor.h"

#include <cmath>

void MarlockProcessor::prepareCabinetStage (double rate, int maximumBlock)
{
    takePendingIr();
    irStage.prepare (rate, maximumBlock);
}

void rkamp::IrStage::prepare (double rate, int maximumBlock)
{
    const juce::ScopedLock sl (makeLock);
    convBlock = juce::jmax (maximumBlock, 16);
    scratch.setSize (2, convBlock);
    spec = { rate, (juce::uint32) convBlock, 2 };
    prepared = true;
    if (made != nullptr)
    {
        made->prepare (spec);
        made->reset();
    }
}

void rkamp::IrStage::ensureConvolution()
{
    const juce::ScopedLock sl (makeLock);
    if (made != nullptr)
        return;
    made = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { 1024 });
    if (prepared)
    {
        made->prepare (spec);
        made->reset();
    }
    convolution.store (made.get(), std::memory_order_release);
}

void MarlockProcessor::resetConvolution() noexcept
{
    if (auto* convolution = irStage.convolution.load (std::memory_order_acquire))
        convolution->reset();
}

// The cabinet parameter asks for the IR and the convolution has a response to play.
bool MarlockProcessor::irNow() const noexcept
{
    const float cab = raw.cab->load (std::memory_order_relaxed);
    return std::nearbyint (cab) == 5.0f && irStage.irLoaded;
}

void MarlockProcessor::decideCabinetSwitch (const mk::Engine::Settings& s) noexcept
{
    irNowBlock = irNow();

    bool fade;
    if (irNowBlock != irActiveApplied)
        fade = true;
    else if (s.cab == appliedCab)
        fade = s.micType != appliedMic && s.cab != 0; // a microphone on Direct changes nothing audible
    else if (s.cab == 0 || appliedCab == 0)
        fade = true;
    else
        fade = s.micType != appliedMic;

    if (switchPhase != 0)
        return; // a running fade-out applies the newest state; a fade-in finishes first

    if (fade)
    {
        switchPhase = 1;
        switchCounter = switchFade;
    }
    else
    {
        appliedCab = s.cab;
        appliedMic = s.micType;
    }
}

// A segment ends at the block's end, or at the switch when a fade-out ends first.
int MarlockProcessor::segmentEnd (int start, int n) const noexcept
{
    int length = n - start;
    if (switchPhase == 1)
        length = juce::jmin (length, switchCounter);
    return start + length;
}

float MarlockProcessor::nextSwitchGain() noexcept
{
    if (switchPhase == 1)
    {
        --switchCounter;
        return (float) switchCounter / (float) switchFade;
    }
    if (switchPhase == 2)
    {
        const float g = 1.0f - (float) switchCounter / (float) switchFade;
        if (--switchCounter <= 0)
            switchPhase = 0;
        return g;
    }
    return 1.0f;
}

void MarlockProcessor::finishSegment (juce::AudioBuffer<float>& buffer, int start, int end, int outs) noexcept
{
    const int length = end - start;
    float* left = outs > 0 && length > 0 ? buffer.getWritePointer (0, start) : nullptr;
    float* right = outs > 1 && length > 0 ? buffer.getWritePointer (1, start) : nullptr;

    auto applyGains = [&]
    {
        for (int j = 0; j < length; ++j)
        {
            const float g = nextSwitchGain();
            if (left != nullptr)
                left[j] *= g;
            if (right != nullptr)
                right[j] *= g;
        }
    };

    if (! irActiveApplied)
    {
        if (switchPhase != 0)
            applyGains();
    }
    else
    {
        // Fading in, the engine's output fades into the convolution; fading out,
        // the convolved output fades.
        const bool before = switchPhase == 2;
        if (before)
            applyGains();
        convolveSegment (buffer, start, length, outs);
        if (! before && switchPhase != 0)
            applyGains();
    }

    if (switchPhase == 1 && switchCounter <= 0)
    {
        irActiveApplied = irNowBlock;
        const auto s = readSettings();
        appliedCab = s.cab;
        appliedMic = s.micType;
        if (irActiveApplied)
            resetConvolution();
        switchPhase = 2;
        switchCounter = switchFade;
    }
}

void MarlockProcessor::convolveSegment (juce::AudioBuffer<float>& buffer, int start, int length, int outs) noexcept
{
    auto& stage = irStage;
    auto* convolution = stage.convolution.load (std::memory_order_acquire);
    if (outs <= 0 || length <= 0 || convolution == nullptr)
        return;

    for (int done = 0; done < length;)
    {
        const int piece = juce::jmin (stage.convBlock, length - done);
        const int at = start + done;

        if (outs == 1 && stage.irStereo)
        {
            // One output, two-channel response: the average of both convolved channels.
            float* mono = buffer.getWritePointer (0, at);
            float* a = stage.scratch.getWritePointer (0);
            float* b = stage.scratch.getWritePointer (1);
            std::copy (mono, mono + piece, a);
            std::copy (mono, mono + piece, b);
            juce::dsp::AudioBlock<float> block (stage.scratch.getArrayOfWritePointers(), 2, 0, (size_t) piece);
            convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
            for (int j = 0; j < piece; ++j)
                mono[j] = (a[j] + b[j]) * 0.5f;
        }
        else
        {
            const int channels = juce::jmin (outs, 2, buffer.getNumChannels());
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels,
                                                (size_t) at, (size_t) piece);
            convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        done += piece;
    }
}
