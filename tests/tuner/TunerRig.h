#pragma once
// The tuner as the editor runs it: the real processor's tuner feed, the analysis of its
// ring every 25 ms and the display step, all on a test clock paced by the audio played.
#include "processor/PluginProcessor.h"
#include "rkamp/TunerAnalyser.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace testing_support
{
using Signal = std::function<float (double seconds)>;

inline Signal sine (double hz, double amplitude = 0.3)
{
    return [=] (double t) { return (float) (amplitude * std::sin (2.0 * M_PI * hz * t)); };
}

inline Signal silence()
{
    return [] (double) { return 0.0f; };
}

// Offset of a pitch from its nearest note in cents, against A = reference.
inline double centsFromNearest (double hz, double reference)
{
    const double semis = 12.0 * std::log2 (hz / reference);
    return 100.0 * (semis - std::round (semis));
}

class TunerRig
{
public:
    explicit TunerRig (double hostRate = 48000.0) : rate (hostRate)
    {
        processor.reset (dynamic_cast<MarlockProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        buffer.setSize (juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), block);
    }

    // What the editor's openTuner does with the processor and the analysis.
    void open()
    {
        processor->tunerReset = true;
        processor->tunerOpen = true;
        analyser->open (processor->tunerWritten.load (std::memory_order_acquire));
        reading.open (now);
        spokenLog.push_back ({ now, reading.spoken });
    }

    // Plays `periods` tuner periods (25 ms each) of the signal through processBlock; returns
    // the RMS of the output's first channel over them.
    double play (const Signal& signal, int periods = 1)
    {
        double sum = 0.0;
        std::int64_t count = 0;
        for (int k = 0; k < periods; ++k)
        {
            ++period;
            const auto end = (std::int64_t) std::llround ((double) period * rate / 40.0);
            while (sample < end)
            {
                const int n = (int) juce::jmin<std::int64_t> (block, end - sample);
                buffer.setSize (buffer.getNumChannels(), n, false, false, true);
                buffer.clear();
                for (int i = 0; i < n; ++i)
                    buffer.setSample (0, i, signal ((double) (sample + i) / rate));
                processor->processBlock (buffer, midi);
                for (int i = 0; i < n; ++i)
                    sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                count += n;
                sample += n;
            }
        }
        return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    }

    // One step of the tuner timer after the audio of one period, on the test clock.
    void tick (const Signal& signal)
    {
        play (signal);
        step();
    }

    void step()
    {
        now += 25.0;
        analyser->analyse (processor->tunerRing, processor->tunerWritten, processor->tunerRate);
        if (reading.update (*analyser, now))
            spokenLog.push_back ({ now, reading.spoken });
    }

    void run (const Signal& signal, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            tick (signal);
    }

    struct Spoken
    {
        double atMs;
        std::string text;
    };

    const double rate;
    static constexpr int block = 256;
    std::unique_ptr<MarlockProcessor> processor;
    std::unique_ptr<rkamp::TunerAnalyser> analyser = std::make_unique<rkamp::TunerAnalyser>();
    rkamp::TunerReading reading;
    std::vector<Spoken> spokenLog;
    double now = 7.0e6; // the high-resolution millisecond counter some time after boot

private:
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t sample = 0, period = 0;
};
} // namespace testing_support
