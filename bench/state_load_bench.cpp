// Time to load a host state carrying a one-second stereo impulse response, and a user preset
// file, through the processor as a host or the preset browser does, and through the built CLAP
// plug-in's state.load (LV2 hosts restore through the processor's setStateInformation). The XML
// reading is part of each. Compare two builds by running each one's bench on the same machine;
// the figures are per load.
//
// With --crafted, only the crafted states run instead: the plug-in's own root element holding
// many cheap elements, framed as a host state. A build that is not linear in them takes seconds
// to hours per load, so each runs once; pick them with --benchmark_filter.
#include "PluginProcessor.h"
#if MARLOCK_BENCH_CLAP
 #include "ClapTestHost.h"
#endif

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The host's state limit, header included.
constexpr size_t stateLimit = 8 * 1024 * 1024;

juce::MemoryBlock stateWithImpulseResponse (MarlockProcessor& p, int rate)
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (2, rate);
    juce::Random noise (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rate; ++i)
            ir->buffer.setSample (c, i, (noise.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i * 8.0f / (float) rate));
    ir->sampleRate = rate;
    ir->name = "Room 2x12";
    p.setIr (std::move (ir), {});
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void countPeakMemory (benchmark::State& state)
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    state.counters["peakRssMB"] = (double) usage.ru_maxrss / 1024.0;
}

// The impulse response at the given rate, one second, stereo.
void hostStateWithImpulseResponse (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor source;
    const auto blob = stateWithImpulseResponse (source, (int) state.range (0));
    MarlockProcessor p;
    for (auto _ : state)
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock back;
    p.getStateInformation (back);
    if (back != blob)
        state.SkipWithError ("the state did not come back as it was");
    state.counters["stateBytes"] = (double) blob.getSize();
    countPeakMemory (state);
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

// The framework's XML-to-binary form: "VC2!", the text's length with its terminator
// (32-bit little-endian), the text, a zero.
std::vector<uint8_t> framed (const std::string& text)
{
    std::vector<uint8_t> blob { 'V', 'C', '2', '!' };
    const auto n = (juce::uint32) text.size() + 1;
    for (int k = 0; k < 4; ++k)
        blob.push_back ((uint8_t) (n >> (8 * k)));
    blob.insert (blob.end(), text.begin(), text.end());
    blob.push_back (0);
    return blob;
}

// "<STATE>" + unit repeated (count times, or as often as the state limit allows) + "</STATE>".
std::vector<uint8_t> craftedState (const std::string& unit, size_t count)
{
    const std::string open = "<STATE>", close = "</STATE>";
    const size_t room = stateLimit - 9 - open.size() - close.size();
    count = std::min (count, room / unit.size());
    std::string text = open;
    text.reserve (open.size() + count * unit.size() + close.size());
    for (size_t i = 0; i < count; ++i)
        text += unit;
    return framed (text + close);
}

struct Crafted
{
    const char* name;
    const char* unit;
    size_t count;
};

const Crafted craftedCases[] = {
    { "irPairs720k", "<a/><IR/>", 80000 },
    { "irPairs8M", "<a/><IR/>", stateLimit },
    { "compLevel8M", "<a/><PARAM id=\"compLevel\"/>", stateLimit },
    { "bare8M", "<a/>", stateLimit },
};

void craftedThroughProcessor (benchmark::State& state, const Crafted& c)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto blob = craftedState (c.unit, c.count);
    MarlockProcessor p;
    for (auto _ : state)
        p.setStateInformation (blob.data(), (int) blob.size());
    state.counters["stateBytes"] = (double) blob.size();
    countPeakMemory (state);
}

#if MARLOCK_BENCH_CLAP
// One instance of the built plug-in in a host of our own.
struct ClapPlugin
{
    testhost::Library lib { MARLOCK_CLAP_FILE };
    testhost::Host host;
    testhost::Instance inst { lib, host };

    bool ok (benchmark::State& state) const
    {
        if (lib.ok() && inst.ok() && inst.state != nullptr)
            return true;
        state.SkipWithError ("the CLAP plug-in did not load");
        return false;
    }
};

void clapStateWithImpulseResponse (benchmark::State& state)
{
    std::vector<uint8_t> blob;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        MarlockProcessor source;
        const auto b = stateWithImpulseResponse (source, (int) state.range (0));
        blob.assign (static_cast<const uint8_t*> (b.getData()), static_cast<const uint8_t*> (b.getData()) + b.getSize());
    }
    ClapPlugin clap;
    if (! clap.ok (state))
        return;
    for (auto _ : state)
        if (! clap.inst.load (blob))
            state.SkipWithError ("the state was refused");
    std::vector<uint8_t> back;
    if (! clap.inst.save (back) || back != blob)
        state.SkipWithError ("the state did not come back as it was");
    state.counters["stateBytes"] = (double) blob.size();
    countPeakMemory (state);
}

void craftedThroughClap (benchmark::State& state, const Crafted& c)
{
    const auto blob = craftedState (c.unit, c.count);
    ClapPlugin clap;
    if (! clap.ok (state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize (clap.inst.load (blob));
    state.counters["stateBytes"] = (double) blob.size();
    countPeakMemory (state);
}
#endif
} // namespace

int main (int argc, char** argv)
{
    bool crafted = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--crafted") == 0)
        {
            crafted = true;
            std::copy (argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }

    if (crafted)
    {
        for (const auto& c : craftedCases)
        {
            benchmark::RegisterBenchmark ((std::string ("crafted/processor/") + c.name).c_str(), craftedThroughProcessor, c)
                ->Unit (benchmark::kMillisecond)->Iterations (1);
#if MARLOCK_BENCH_CLAP
            benchmark::RegisterBenchmark ((std::string ("crafted/clap/") + c.name).c_str(), craftedThroughClap, c)
                ->Unit (benchmark::kMillisecond)->Iterations (1);
#endif
        }
    }
    else
    {
        benchmark::RegisterBenchmark ("hostStateWithImpulseResponse", hostStateWithImpulseResponse)
            ->Unit (benchmark::kMillisecond)->Arg (48000)->Arg (192000)->Arg (384000);
#if MARLOCK_BENCH_CLAP
        benchmark::RegisterBenchmark ("clapStateWithImpulseResponse", clapStateWithImpulseResponse)
            ->Unit (benchmark::kMillisecond)->Arg (48000)->Arg (192000)->Arg (384000);
#endif
        benchmark::RegisterBenchmark ("userPreset", userPreset)->Unit (benchmark::kMicrosecond);
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
