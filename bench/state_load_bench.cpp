// Time to load a host state carrying a one-second stereo impulse response, and a user preset
// file, through the processor as a host or the preset browser does, and through the built CLAP
// plug-in's state.load and LV2 bundle's state restore (lilv; the LV2 layer decodes
// the text the host kept). The XML reading is part of each. Compare two builds by running each one's bench on the same machine;
// the figures are per load.
//
// With --crafted, only the crafted states run instead: the plug-in's own root element holding
// many cheap elements, or filled with one costly kind of content (character references, one
// token as long as the state, attributes by the thousand, names the writer escapes), framed as
// a host state and as large as a state may be; the filled ones also as a user preset of 1 MiB.
// Then state texts and settings files the framework's own readers took without bound. A build
// that is not linear in them takes seconds to hours per load, so each runs once, as does the
// genuine state with a 192 kHz response beside them for the cost per byte; pick them with
// --benchmark_filter.
#include "CraftedTokens.h"
#include "PluginHolder.h"
#include "processor/PluginProcessor.h"
#include "SettingsFile.h"
#include "rkamp/xml/StateText.h"
#if MARLOCK_BENCH_CLAP
 #include "ClapTestHost.h"
#endif
#if MARLOCK_BENCH_LV2
 #include "Lv2TestHost.h"
 #include <lilv/lilv.h>
 #include <lv2/state/state.h>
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

// One of the filled documents as large as the state limit allows, framed as a host state.
std::vector<uint8_t> filledState (const crafted::Filled& f)
{
    return framed (crafted::filled (f, stateLimit - 9));
}

std::vector<uint8_t> genuineState()
{
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor source;
    const auto b = stateWithImpulseResponse (source, 192000);
    return { static_cast<const uint8_t*> (b.getData()), static_cast<const uint8_t*> (b.getData()) + b.getSize() };
}

void stateThroughProcessor (benchmark::State& state, const std::vector<uint8_t>& blob)
{
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor p;
    for (auto _ : state)
        p.setStateInformation (blob.data(), (int) blob.size());
    state.counters["stateBytes"] = (double) blob.size();
    countPeakMemory (state);
}

void craftedThroughProcessor (benchmark::State& state, const Crafted& c)
{
    stateThroughProcessor (state, craftedState (c.unit, c.count));
}

// A user preset file as large as a preset may be, filled with one kind of content.
void filledPreset (benchmark::State& state, const crafted::Filled& f)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto file = juce::File::createTempFile ("bench.marlock");
    const auto text = crafted::filled (f, 1 << 20);
    file.replaceWithData (text.data(), text.size());
    MarlockProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (p.loadUserPreset (file));
    file.deleteFile();
    state.counters["stateBytes"] = (double) text.size();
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

void stateThroughClap (benchmark::State& state, const std::vector<uint8_t>& blob)
{
    ClapPlugin clap;
    if (! clap.ok (state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize (clap.inst.load (blob));
    state.counters["stateBytes"] = (double) blob.size();
    countPeakMemory (state);
}

void craftedThroughClap (benchmark::State& state, const Crafted& c)
{
    stateThroughClap (state, craftedState (c.unit, c.count));
}
#endif

#if MARLOCK_BENCH_LV2
// The state as an LV2 host keeps it (the framework's Base64 text of the blob), restored
// into one instance of the built bundle through its state interface.
void lv2StateWithImpulseResponse (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor source;
    const auto blob = stateWithImpulseResponse (source, (int) state.range (0));
    const auto text = blob.toBase64Encoding().toStdString();

    const std::string bundle = MARLOCK_LV2_BUNDLE;
    setenv ("LV2_PATH", bundle.substr (0, bundle.find_last_of ('/')).c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, JucePlugin_LV2URI);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    testing_support::Lv2Features lv2;
    LilvInstance* inst = plugin != nullptr ? lilv_plugin_instantiate (plugin, 48000.0, lv2.get()) : nullptr;
    const auto* iface = inst != nullptr ? static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (inst, LV2_STATE__interface)) : nullptr;
    if (iface == nullptr)
        state.SkipWithError ("the LV2 plug-in did not load");
    else
    {
        struct Source { testing_support::Lv2Features* lv2; const std::string* text; } from { &lv2, &text };
        auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
            auto& s = *static_cast<Source*> (h);
            const char* name = s.lv2->unmapUrid (key);
            if (name == nullptr || std::string (name) != std::string (JucePlugin_LV2URI) + ":StateString")
                return nullptr;
            *size = s.text->size() + 1;
            *type = s.lv2->urids (LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s.text->c_str();
        };
        for (auto _ : state)
            if (iface->restore (lilv_instance_get_handle (inst), retrieve, &from, 0, lv2.get()) != LV2_STATE_SUCCESS)
                state.SkipWithError ("the state was refused");
    }
    if (inst != nullptr)
        lilv_instance_free (inst);
    lilv_node_free (uri);
    lilv_world_free (world);
    state.counters["stateBytes"] = (double) blob.getSize();
    countPeakMemory (state);
}
#endif

// What the framework's own readers took without bound: a state text whose size prefix its
// Base64 decoder allocated (the LV2 host and the standalone program ended), read as the LV2
// layer and the standalone program read it; and a settings file's channel choices, which its
// device manager read a digit at a time, handed over as the standalone program hands them.
const char* const craftedStateTexts[] = { "-1.AAAA", "4294967295.AAAA", "2147483648.AAAA", "-2147483648.",
                                          "99999999999999999999.AAAA" };

void craftedStateText (benchmark::State& state, const char* text)
{
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (rkamp::restoreFromStateText (p, text, std::strlen (text)));
}

// A settings file at its limit holding one device setup whose two channel choices fill it.
void craftedChannelChoices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto digits = juce::String::repeatedString ("1", (int) (rk::standalone::SettingsFile::maxBytes / 2 - 512));
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("audioOutputDeviceName", "hw:0");
    setup.setAttribute ("audioDeviceInChans", digits);
    setup.setAttribute ("audioDeviceOutChans", digits);
    juce::PropertySet settings;
    settings.setValue ("audioSetup", &setup);
    for (auto _ : state)
    {
        const auto given = rk::standalone::audioSetupToOpen (&settings);
        juce::BigInteger in, out; // as the device manager reads them
        in.parseString (given->getStringAttribute ("audioDeviceInChans", "11"), 2);
        out.parseString (given->getStringAttribute ("audioDeviceOutChans", "11"), 2);
        benchmark::DoNotOptimize (in.getHighestBit() + out.getHighestBit());
    }
    countPeakMemory (state);
}

void registerCraftedTextsAndSettings()
{
    for (const char* text : craftedStateTexts)
        benchmark::RegisterBenchmark ((std::string ("crafted/stateText/") + text).c_str(), craftedStateText, text)
            ->Unit (benchmark::kMillisecond)->Iterations (1);
    benchmark::RegisterBenchmark ("crafted/settings/channelChoices", craftedChannelChoices)
        ->Unit (benchmark::kMillisecond)->Iterations (1);
}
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
        registerCraftedTextsAndSettings();
        for (const auto& c : craftedCases)
        {
            benchmark::RegisterBenchmark ((std::string ("crafted/processor/") + c.name).c_str(), craftedThroughProcessor, c)
                ->Unit (benchmark::kMillisecond)->Iterations (1);
#if MARLOCK_BENCH_CLAP
            benchmark::RegisterBenchmark ((std::string ("crafted/clap/") + c.name).c_str(), craftedThroughClap, c)
                ->Unit (benchmark::kMillisecond)->Iterations (1);
#endif
        }

        // Made once, before any run: the genuine state and the filled ones.
        static const auto genuine = genuineState();
        static const auto filled = crafted::filledPatterns();
        static std::vector<std::vector<uint8_t>> filledStates;
        for (const auto& f : filled)
            filledStates.push_back (filledState (f));
        const auto once = [] (const std::string& name, auto&&... args)
        {
            benchmark::RegisterBenchmark (name.c_str(), args...)->Unit (benchmark::kMillisecond)->Iterations (1);
        };
        once ("crafted/processor/genuine192k", stateThroughProcessor, genuine);
#if MARLOCK_BENCH_CLAP
        once ("crafted/clap/genuine192k", stateThroughClap, genuine);
#endif
        for (size_t i = 0; i < filled.size(); ++i)
        {
            once ("crafted/processor/" + filled[i].name, stateThroughProcessor, filledStates[i]);
#if MARLOCK_BENCH_CLAP
            once ("crafted/clap/" + filled[i].name, stateThroughClap, filledStates[i]);
#endif
            once ("crafted/preset/" + filled[i].name, filledPreset, filled[i]);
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
#if MARLOCK_BENCH_LV2
        benchmark::RegisterBenchmark ("lv2StateWithImpulseResponse", lv2StateWithImpulseResponse)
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
