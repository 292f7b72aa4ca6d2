// A whole session state (preset identity, editor page, parameters, user impulse
// response) goes into the built CLAP plug-in and comes back byte for byte.
#include "ClapTestHost.h"
#include "CraftedTokens.h"
#include "CraftedXml.h"
#include "FuzzedXml.h"
#include "GenuineState.h"
#include "processor/PluginProcessor.h"
#include "LongResponse.h"
#include "OutsideNames.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace
{
std::vector<uint8_t> bytes (const juce::MemoryBlock& b)
{
    auto* p = static_cast<const uint8_t*> (b.getData());
    return { p, p + b.getSize() };
}

// The built plug-in loaded into one instance.
struct Loaded
{
    testhost::Library lib { testhost::marlockClapPath() };
    testhost::Host host;
    testhost::Instance inst { lib, host };
};

std::unique_ptr<rkamp::IrData> smallIr()
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (1, 256);
    for (int i = 0; i < 256; ++i)
        ir->buffer.setSample (0, i, 0.9f * std::exp (-0.03f * (float) i) * (i % 3 == 0 ? 1.0f : -0.4f));
    ir->sampleRate = 44100.0;
    ir->name = "Closet 1x12";
    ir->gainDb = 2.5;
    ir->lawDb = -1.0;
    return ir;
}
} // namespace

TEST (ClapState, SessionStateComesBackByteForByte)
{
    testhost::Library lib (testhost::marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    testhost::Host host;

    MarlockProcessor source;
    ASSERT_TRUE (source.loadFactoryPreset ("rude", "talks over you"));
    source.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f); // IR
    source.apvts.state.setProperty ("editorPage", 1, nullptr);
    source.setIr (smallIr(), {});
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    const auto original = bytes (blob);

    testhost::Instance a (lib, host);
    ASSERT_TRUE (a.ok());
    ASSERT_NE (a.state, nullptr);
    ASSERT_TRUE (a.load (original, 5));
    std::vector<uint8_t> first;
    ASSERT_TRUE (a.save (first, 11));
    EXPECT_EQ (first, original);

    testhost::Instance b (lib, host);
    ASSERT_TRUE (b.ok());
    ASSERT_TRUE (b.load (first));
    std::vector<uint8_t> second;
    ASSERT_TRUE (b.save (second));
    EXPECT_EQ (second, original);

    MarlockProcessor check;
    check.setStateInformation (second.data(), (int) second.size());
    EXPECT_EQ (check.getIrInfo().name, "Closet 1x12");
    const juce::ScopedLock sl (check.presetLock);
    EXPECT_EQ (check.presetName, "TALKS OVER YOU");
    EXPECT_EQ (check.presetFolder, "RUDE");
    EXPECT_TRUE (check.presetFactory);
}

// Crafted sessions of many cheap elements, through the plug-in's state.load: refused past
// the node bound with the session kept, read in time proportional to their size below it.
TEST (ClapState, CraftedStatesAreRefusedOrReadInProportionToTheirSize)
{
    Loaded plugin;
    ASSERT_TRUE (plugin.lib.ok()) << plugin.lib.error();
    ASSERT_TRUE (plugin.inst.ok());
    auto& inst = plugin.inst;

    MarlockProcessor source;
    source.apvts.getParameter ("gain")->setValueNotifyingHost (0.25f);
    source.setIr (smallIr(), {});
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    ASSERT_TRUE (inst.load (bytes (blob)));

    const auto longIr = bytes (genuine::stateWithLongIr());
    crafted::checkCrafted ({ "STATE", 8 << 20, fuzzed::framed,
                             [&] (const std::string& blob) { return inst.load (blob.data(), blob.size()); },
                             [&]
                             {
                                 std::vector<uint8_t> saved;
                                 EXPECT_TRUE (inst.save (saved));
                                 return std::string (saved.begin(), saved.end());
                             },
                             [&] { EXPECT_TRUE (inst.load (longIr)); }, longIr.size() },
                           crafted::patterns ("STATE"));
}

namespace
{
long statusKb (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stol (line.substr (std::strlen (field)));
    return -1;
}
} // namespace

// Run by the test below, each time in a fresh process: the rise of the peak resident memory
// while the plug-in loads the state in the file MARLOCK_PROBE_STATE names.
TEST (ClapStateProbe, DISABLED_PeakMemoryOfALoad)
{
    Loaded plugin;
    ASSERT_TRUE (plugin.lib.ok()) << plugin.lib.error();
    ASSERT_TRUE (plugin.inst.ok());
    auto& inst = plugin.inst;
    juce::MemoryBlock blob;
    ASSERT_TRUE (juce::File (juce::SystemStats::getEnvironmentVariable ("MARLOCK_PROBE_STATE", {})).loadFileAsData (blob));

    std::ofstream ("/proc/self/clear_refs") << "5";
    const long before = statusKb ("VmRSS:");
    inst.load (blob.getData(), blob.getSize());
    const long peak = statusKb ("VmHWM:");
    ASSERT_GT (before, 0);
    ASSERT_GE (peak, before);
    std::printf ("peak rise kB: %ld\n", peak - before);
}

// Crafted states of cheap elements (empty ones beside impulse response or compLevel elements)
// or filled with one costly kind of content (character references, one long token, many
// attributes, names to escape), as large as a state may be, take at most 64 MB more memory to
// load or refuse than the genuine state with a long impulse response.
TEST (ClapState, CraftedStatesTakeLittleMoreMemoryThanAGenuineOne)
{
    const auto file = juce::File::createTempFile ("probe.state");
    const auto rise = [&] (const std::string& blob)
    {
        EXPECT_TRUE (file.replaceWithData (blob.data(), blob.size()));
        // Under the address sanitizer, freed memory is held back and never reused: not here.
        const auto command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=0\" MARLOCK_PROBE_STATE='" + file.getFullPathName().toStdString() + "' /proc/"
                             + std::to_string (getpid()) + "/exe --gtest_also_run_disabled_tests --gtest_filter=ClapStateProbe.* 2>&1";
        FILE* out = popen (command.c_str(), "r");
        long kb = -1;
        char line[512];
        while (out != nullptr && std::fgets (line, sizeof (line), out) != nullptr)
            std::sscanf (line, "peak rise kB: %ld", &kb);
        if (out != nullptr)
            pclose (out);
        return kb;
    };
    const auto longIr = genuine::stateWithLongIr();
    const long genuineKb = rise ({ static_cast<const char*> (longIr.getData()), longIr.getSize() });
    ASSERT_GT (genuineKb, 0);
    for (const auto& p : crafted::patterns ("STATE"))
    {
        if (p.name != "a and IR" && p.name != "a and compLevel" && p.name != "a")
            continue;
        const long kb = rise (fuzzed::framed (crafted::documentOfSize (p, (8 << 20) - 64)));
        ASSERT_GE (kb, 0) << p.name;
        EXPECT_LE (kb, genuineKb + 64 * 1024) << p.name << ": " << kb << " kB, the genuine state " << genuineKb << " kB";
    }
    for (const auto& p : crafted::filledPatterns())
    {
        const long kb = rise (fuzzed::framed (crafted::filled (p, (8 << 20) - 64)));
        ASSERT_GE (kb, 0) << p.name;
        std::printf ("%s: +%ld kB (the genuine state +%ld kB)\n", p.name.c_str(), kb, genuineKb);
        EXPECT_LE (kb, genuineKb + 64 * 1024) << p.name << ": " << kb << " kB, the genuine state " << genuineKb << " kB";
    }
    file.deleteFile();
}

TEST (ClapState, LongestResponseComesBackByteForByte)
{
    testhost::Library lib (testhost::marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    testhost::Host host;

    // One second, stereo, at the highest rate kept: about 3 MB of state.
    MarlockProcessor source;
    source.setIr (testing_support::noiseResponse (384000, 3, 40000.0f), {});
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    const auto original = bytes (blob);
    ASSERT_GT (original.size(), 3000000u);

    testhost::Instance a (lib, host);
    ASSERT_TRUE (a.ok());
    ASSERT_TRUE (a.load (original, 4096));
    std::vector<uint8_t> back;
    ASSERT_TRUE (a.save (back));
    EXPECT_EQ (back, original);

    // Loaded again over itself, and after a refused state, it is still the same.
    ASSERT_TRUE (a.load (original));
    auto damaged = original;
    damaged[damaged.size() / 2] = '<';
    EXPECT_FALSE (a.load (damaged)) << "not a well-formed state";
    ASSERT_TRUE (a.save (back));
    EXPECT_EQ (back, original);
}

// Every crafted state that the plug-in takes, it saves again far below the limit, and another
// instance takes that to the same state; one that is refused leaves the session as it was.
TEST (ClapState, CraftedStatesThatLoadSaveAgainToStatesThatLoadTheSame)
{
    Loaded a, b;
    ASSERT_TRUE (a.lib.ok()) << a.lib.error();
    ASSERT_TRUE (a.inst.ok() && b.inst.ok());
    MarlockProcessor source;
    source.apvts.getParameter ("gain")->setValueNotifyingHost (0.25f);
    source.setIr (smallIr(), {});
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    std::vector<uint8_t> before;
    ASSERT_TRUE (a.inst.load (bytes (blob)));
    ASSERT_TRUE (a.inst.save (before));

    for (const auto& p : crafted::filledPatterns())
    {
        SCOPED_TRACE (p.name);
        const auto state = fuzzed::framed (crafted::filled (p, (8 << 20) - 64));
        EXPECT_EQ (a.inst.load (state.data(), state.size()), p.loads);
        std::vector<uint8_t> first, second;
        ASSERT_TRUE (a.inst.save (first));
        if (! p.loads)
        {
            EXPECT_EQ (first, before);
            continue;
        }
        EXPECT_LT (first.size(), 64u * 1024u);
        MarlockProcessor check;
        check.setStateInformation (first.data(), (int) first.size());
        EXPECT_EQ (check.apvts.getRawParameterValue ("gain")->load(), 7.0f);

        ASSERT_TRUE (b.inst.load (first));
        ASSERT_TRUE (b.inst.save (second));
        EXPECT_EQ (second, first);
        ASSERT_TRUE (a.inst.load (before));
    }
}

// Sessions that an earlier version saved with names from outside (an impulse response, a
// preset and its folder) of every class of code point, references to surrogates and beyond
// U+10FFFF among them: the plug-in loads each whole, and what it saves loads to the same
// session and saves to the same bytes.
TEST (ClapState, SessionsWithNamesFromOutsideLoadWhole)
{
    Loaded a, b;
    ASSERT_TRUE (a.lib.ok()) << a.lib.error();
    ASSERT_TRUE (a.inst.ok() && b.inst.ok());
    for (const auto& e : outside_names::endings())
    {
        SCOPED_TRACE (e.what);
        ASSERT_TRUE (a.inst.load (bytes (outside_names::earlierState (e)), 7));
        std::vector<uint8_t> saved, again;
        ASSERT_TRUE (a.inst.save (saved));
        ASSERT_TRUE (b.inst.load (saved));
        ASSERT_TRUE (b.inst.save (again));
        EXPECT_EQ (again, saved);

        MarlockProcessor check;
        check.setStateInformation (saved.data(), (int) saved.size());
        outside_names::expectSessionOf (check, e);
    }
}
