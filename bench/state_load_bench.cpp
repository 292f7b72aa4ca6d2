// Time to load a host state carrying a one-second stereo impulse response at 48 kHz, and a
// user preset file, through the processor as a host or the preset browser does. The XML
// reading is part of both. Compare two builds by running each one's bench on the same
// machine; the figures are per load.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
juce::MemoryBlock stateWithImpulseResponse (MarlockProcessor& p)
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (2, 48000);
    juce::Random noise (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            ir->buffer.setSample (c, i, (noise.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 6000.0f));
    ir->sampleRate = 48000.0;
    ir->name = "Room 2x12";
    p.setIr (std::move (ir), {});
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void hostStateWithImpulseResponse (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor source;
    const auto blob = stateWithImpulseResponse (source);
    MarlockProcessor p;
    for (auto _ : state)
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    if (p.getIrInfo().name != "Room 2x12")
        state.SkipWithError ("the state's impulse response did not load");
    state.counters["stateBytes"] = (double) blob.getSize();
}

void userPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto dir = juce::File::createTempFile ("bench-presets");
    dir.createDirectory();
    const auto file = dir.getChildFile ("Bench.marlock");
    {
        MarlockProcessor source;
        source.apvts.getParameter ("treble")->setValueNotifyingHost (0.8f);
        file.replaceWithText (source.presetToXml()->toString());
    }
    MarlockProcessor p;
    for (auto _ : state)
        if (! p.loadUserPreset (file))
            state.SkipWithError ("the preset did not load");
    dir.deleteRecursively();
}
} // namespace

BENCHMARK (hostStateWithImpulseResponse)->Unit (benchmark::kMillisecond);
BENCHMARK (userPreset)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
