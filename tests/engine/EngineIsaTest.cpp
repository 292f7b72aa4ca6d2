// The engine's kernels are compiled for plain x86-64 and for wider instruction sets, and each
// kernel runs at a level of its own, chosen once per process by timing them. Whichever levels
// run, in whatever mix, the output must be the very same samples.
#include "EngineTestUtil.h"
#include "RtGuard.h"
#include "rkamp/IsaProbe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <thread>

namespace
{
using namespace enginetest;
using rkamp::isa::Kernel;
using rkamp::isa::Level;
using rkamp::isa::Levels;

constexpr Level B = Level::baseline, A2 = Level::avx2, A5 = Level::avx512;

struct IsaCase
{
    const char* name;
    double rate;
    Settings first, then;   // settings for the first half, target for the second
};

std::vector<IsaCase> cases()
{
    Settings allOn;
    allOn.compOn = allOn.chorusOn = allOn.fuzzOn = allOn.reverbOn = allOn.delayOn = true;
    Settings allOnLater = allOn;
    allOnLater.pedalOrder = 4;   // every pedal at the four-times rate, through a lane crossfade
    allOnLater.compSustain = 8.0;
    allOnLater.loopOrder = 1;
    Settings torn;
    torn.cab = 4;
    torn.micType = 1;
    Settings tornLater = torn;
    tornLater.micPosition = 0.8;
    tornLater.micDistance = 0.6;
    Settings clean;
    clean.drive = 0;
    clean.cab = 3;
    clean.speaker = 1;
    Settings cleanLater = clean;
    cleanLater.drive = 1;
    cleanLater.speaker = 2;
    cleanLater.treble = 9.0;
    cleanLater.presence = 8.0;
    Settings rackFading;   // the rack on, then off: its tail ends and the chain turns mono again
    rackFading.reverbOn = true;
    Settings rackOff = rackFading;
    rackOff.reverbOn = false;
    rackOff.rackOn = false;
    return { { "defaults", 48000.0, {}, {} },
             { "all effects, new pedal order", 48000.0, allOn, allOnLater },
             { "torn cabinet, microphone moving", 48000.0, torn, tornLater },
             { "clean to drive, speaker change", 96000.0, clean, cleanLater },
             { "all effects at 44.1 kHz", 44100.0, allOn, allOn },
             { "rack on, then off", 48000.0, rackFading, rackOff } };
}

// Half a second of a loud plucked chord, then silence; rendered in chunks of 64, stereo.
// Before each chunk, levelsAt (chunk index) sets the kernels' levels.
template <typename LevelsAt>
std::vector<float> renderCase (const IsaCase& c, std::vector<float>& right, LevelsAt&& levelsAt)
{
    const int count = (int) (0.6 * c.rate);
    std::vector<float> in ((size_t) count, 0.0f);
    for (int i = 0; i < count / 2; ++i)
    {
        const double t = i / c.rate;
        in[(size_t) i] = (float) (0.7 * std::exp (-4.0 * t)
                                  * (std::sin (2 * M_PI * 98.0 * t) + 0.5 * std::sin (2 * M_PI * 247.0 * t)
                                     + 0.3 * std::sin (2 * M_PI * 1318.0 * t)));
    }
    auto e = makeEngine (c.rate, c.first);
    std::vector<float> l (in), r (in.size(), 0.0f);
    float* ch[] = { l.data(), r.data() };
    for (int pos = 0, chunk = 0; pos < count; pos += 64, ++chunk)
    {
        if (pos >= count / 3)
            e->target = c.then;
        rkamp::isa::use (levelsAt (chunk));
        e->processChunk (ch, 1, 2, pos, std::min (64, count - pos));
    }
    right = r;
    return l;
}

Levels all (Level l)
{
    Levels v;
    v.fill (l);
    return v;
}

// Runs body in a new process of this test program (so nothing is measured or forced yet there)
// and expects it to return no failure text.
void inFreshProcess (std::string (*body)())
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const std::string failures = body();
            std::fputs (failures.c_str(), stderr);
            std::exit (failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

#define FRESH_CHECK(cond, failures) \
    if (! (cond))                   \
        failures += std::string ("failed: ") + #cond + "\n";
} // namespace

TEST (EngineIsa, EveryMixOfLevelsRendersTheSameSamples)
{
    const Levels previous = rkamp::isa::levels();
    const int top = (int) rkamp::isa::supported();
    if (top == 0)
        GTEST_SKIP() << "this processor runs only the plain x86-64 kernels";
    // Every kernel at one level, and mixes that change every chunk (as a measurement finishing
    // mid-stream changes them): kernel k at level (k + chunk) mod levels, and the other way round.
    struct Mix
    {
        const char* name;
        Levels (*at) (int chunk);
    };
    const Mix mixes[] = {
        { "avx2", [] (int) { return all (A2); } },
        { "avx512", [] (int) { return all (A5); } },
        { "rotating", [] (int chunk) {
              Levels v;
              for (int k = 0; k < rkamp::isa::kernelCount; ++k)
                  v[(size_t) k] = (Level) ((k + chunk) % rkamp::isa::levelCount);
              return v;
          } },
        { "rotating back", [] (int chunk) {
              Levels v;
              for (int k = 0; k < rkamp::isa::kernelCount; ++k)
                  v[(size_t) k] = (Level) ((rkamp::isa::kernelCount - k + 2 * chunk) % rkamp::isa::levelCount);
              return v;
          } },
    };
    for (const IsaCase& c : cases())
    {
        SCOPED_TRACE (c.name);
        std::vector<float> baseRight;
        const auto baseLeft = renderCase (c, baseRight, [] (int) { return all (B); });
        for (const Mix& m : mixes)
        {
            SCOPED_TRACE (m.name);
            std::vector<float> right;
            const auto left = renderCase (c, right, m.at);
            EXPECT_EQ (left, baseLeft);
            EXPECT_EQ (right, baseRight);
        }
    }
    rkamp::isa::use (previous);
}

TEST (EngineIsa, ALevelAboveWhatTheProcessorHasIsClamped)
{
    // MARLOCK_ISA picks a level for a run (the test suite runs once more with "baseline");
    // asking for more than the processor has gives what it has.
    const Levels previous = rkamp::isa::levels();
    for (Level l : previous)
        EXPECT_LE ((int) l, (int) rkamp::isa::supported());
    EXPECT_EQ (rkamp::isa::force (A5), rkamp::isa::supported());
    EXPECT_EQ (rkamp::isa::force (B), B);
    EXPECT_EQ (rkamp::isa::levels(), all (B));
    rkamp::isa::use ({ A5, A2, B, A5, A2, B });
    const Level cpu = rkamp::isa::supported();
    const Levels expected { std::min (A5, cpu), std::min (A2, cpu), B, std::min (A5, cpu), std::min (A2, cpu), B };
    EXPECT_EQ (rkamp::isa::levels(), expected);
    EXPECT_EQ (rkamp::isa::origin(), rkamp::isa::Origin::forced);
    rkamp::isa::use (previous);
}

TEST (EngineIsa, EachCompilationHoldsItsLevelsInstructions)
{
    // The kernels of this very program as objdump reads them: the AVX-512 compile of each holds
    // EVEX-encoded instructions, the AVX2 compile VEX-encoded ones and no EVEX, the plain x86-64
    // compile neither. (A compiler that drops a target attribute builds plain code in its place.)
    if (! RKAMP_ISA_DISPATCH)
        GTEST_SKIP() << "one compilation only";
    const std::string command = "objdump -d -C /proc/" + std::to_string (getpid()) + "/exe 2>&1";
    FILE* pipe = popen (command.c_str(), "r");
    ASSERT_NE (pipe, nullptr);
    struct Count
    {
        int instructions = 0, vex = 0, evex = 0;
    };
    std::map<std::string, Count> counts;   // by kernel and level: "rkamp::Comp::block Avx2"
    // "0000000000012340 <rkamp::Comp::blockAvx2(double const*, double*, int)>:", then lines
    // "   12340:\tc5 fb 10 07    \tvmovsd (%rdi),%xmm0" (a long one goes on without a mnemonic).
    const std::regex header ("[0-9a-f]+ <([^ (<]+)(Baseline|Avx2|Avx512)\\([^()]*\\)>:");
    const std::regex instruction (" *[0-9a-f]+:\t([0-9a-f]{2})[ 0-9a-f]*\t.*");
    Count* current = nullptr;
    char line[4096];
    while (fgets (line, sizeof line, pipe) != nullptr)
    {
        std::string text (line);
        if (! text.empty() && text.back() == '\n')
            text.pop_back();
        std::smatch m;
        if (text.size() > 2 && text.compare (text.size() - 2, 2, ">:") == 0)
            current = std::regex_match (text, m, header) ? &counts[m[1].str() + " " + m[2].str()] : nullptr;
        else if (current != nullptr && std::regex_match (text, m, instruction))
        {
            // In 64-bit code a first byte of c4 or c5 starts a VEX prefix, 62 an EVEX prefix.
            ++current->instructions;
            current->vex += m[1] == "c4" || m[1] == "c5" ? 1 : 0;
            current->evex += m[1] == "62" ? 1 : 0;
        }
    }
    EXPECT_EQ (pclose (pipe), 0);

    auto at = [&] (const std::string& key) { return counts.count (key) != 0 ? counts.at (key) : Count {}; };
    int kernels = 0;
    for (const auto& [key, plain] : counts)
    {
        if (key.substr (key.find (' ') + 1) != "Baseline")
            continue;
        const std::string kernel = key.substr (0, key.find (' '));
        SCOPED_TRACE (kernel);
        ++kernels;
        const Count avx2 = at (kernel + " Avx2"), avx512 = at (kernel + " Avx512");
        EXPECT_GT (plain.instructions, 0);
        EXPECT_EQ (plain.vex + plain.evex, 0);
        EXPECT_GT (avx2.vex, 0);
        EXPECT_EQ (avx2.evex, 0);
        EXPECT_GT (avx512.evex, 0);
    }
    // The compressor's and the cabinet's among them, and every variant in threes.
    EXPECT_EQ (counts.count ("rkamp::Comp::block Baseline"), 1u);
    EXPECT_EQ (counts.count ("mk::Engine::runCabinet Baseline"), 1u);
    EXPECT_EQ ((int) counts.size(), 3 * kernels);
}

TEST (EngineIsa, EachKernelTakesItsFastestLevel)
{
    // Seconds per call at baseline, avx2, avx512; -1 where nothing was timed.
    struct Row
    {
        const char* name;
        Level cpu;
        double t[3];
        Level expected;
    };
    const Row rows[] = {
        { "the 512-bit compile loses", A5, { 1.00, 0.60, 0.95 }, A2 },
        { "the 512-bit compile wins", A5, { 1.00, 0.60, 0.40 }, A5 },
        { "plain x86-64 wins", A5, { 0.50, 0.60, 0.70 }, B },
        { "a tie goes to the narrower level", A5, { 1.00, 0.600, 0.597 }, A2 },
        { "just past the tie margin the wider wins", A5, { 1.00, 0.600, 0.590 }, A5 },
        { "all levels time the same", A5, { 0.70, 0.70, 0.70 }, B },
        { "a level the processor lacks is never taken", A2, { 1.00, 0.60, 0.10 }, A2 },
        { "only plain x86-64 on the processor", B, { 1.00, 0.50, 0.10 }, B },
        { "a level not timed is not taken", A5, { 1.00, -1.0, 0.90 }, A5 },
        { "nothing timed keeps the widest the processor has", A5, { -1.0, -1.0, -1.0 }, A5 },
        { "nothing timed on an AVX2 processor", A2, { -1.0, -1.0, -1.0 }, A2 },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.name);
        // The row's figures for one kernel; the others, all timed alike, take baseline.
        for (int k = 0; k < rkamp::isa::kernelCount; ++k)
        {
            rkamp::isa::Timings t;
            for (int j = 0; j < rkamp::isa::kernelCount; ++j)
                for (int l = 0; l < 3; ++l)
                    t.seconds[j][l] = j == k ? r.t[l] : 2.0;
            const Levels chosen = rkamp::isa::choose (t, r.cpu);
            for (int j = 0; j < rkamp::isa::kernelCount; ++j)
                EXPECT_EQ (chosen[(size_t) j], j == k ? r.expected : B) << rkamp::isa::name ((Kernel) j);
        }
    }
}

TEST (EngineIsa, ProbeTimesEveryLevelOfTheKernelsItsObjectCalls)
{
    // A probe on one engine: its kernel calls cycle through the levels and are timed; another
    // engine's calls, made meanwhile, run at the levels in force and are not timed.
    Settings allOn;
    allOn.compOn = allOn.chorusOn = allOn.fuzzOn = allOn.reverbOn = allOn.delayOn = true;
    auto probed = makeEngine (48000.0, allOn), other = makeEngine (48000.0);
    const Levels previous = rkamp::isa::levels();   // as the first engine's preparation left them
    const auto in = sine (110.0, 0.5, 48000.0, 64 * 48);
    rkamp::isa::Timings t;
    {
        const rkamp::isa::Probe probe (probed.get(), sizeof (mk::Engine));
        std::vector<float> right;
        render (*probed, in, 64, 2, &right);
        render (*other, in);
        t = probe.timings();
    }
    const int top = (int) rkamp::isa::supported();
    for (Kernel k : { Kernel::preamp, Kernel::powerAmp, Kernel::cabinet, Kernel::compressor })
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ (t.seconds[(int) k][l] > 0.0, l <= top) << rkamp::isa::name (k) << " " << l;
    // The mono chain and an idle compressor ran only in the engine not probed.
    EXPECT_LT (t.seconds[(int) Kernel::ampMono][0], 0.0);
    EXPECT_LT (t.seconds[(int) Kernel::compressorTail][0], 0.0);
    EXPECT_EQ (rkamp::isa::levels(), previous);
}

TEST (EngineIsa, MeasuredOncePerProcessAndNeverOnTheAudioThread)
{
    inFreshProcess ([]() -> std::string {
        std::string failures;
        unsetenv ("MARLOCK_ISA");   // the suite's second run sets it
        FRESH_CHECK (rkamp::isa::origin() == rkamp::isa::Origin::unset, failures);
        FRESH_CHECK (rkamp::isa::measurements() == 0, failures);
        const bool wide = rkamp::isa::supported() != B;

        // The first engine's preparation measures, on the thread that prepares it.
        auto first = makeEngine (48000.0);
        FRESH_CHECK (rkamp::isa::measurements() == (wide ? 1 : 0), failures);
        FRESH_CHECK (rkamp::isa::origin() == rkamp::isa::Origin::measured, failures);
        const Levels chosen = rkamp::isa::levels();

        // Audio on another thread while more engines are made and prepared: the audio thread
        // allocates and locks nothing, and nothing is measured again.
        std::atomic<bool> stop { false };
        rtguard::Counts counts;
        std::thread audio ([&] {
            float l[64] {}, r[64] {};
            float* ch[] = { l, r };
            rtguard::Scope guard;
            for (int i = 0; ! stop.load() || i < 200; ++i)
            {
                l[i % 64] = 0.3f;
                first->processChunk (ch, 1, 2, 0, 64);
            }
            counts = guard.counts();
        });
        for (int i = 0; i < 3; ++i)
        {
            auto more = makeEngine (96000.0);
            more->prepare (44100.0);
        }
        stop = true;
        audio.join();
        FRESH_CHECK (counts.clean(), failures);
        FRESH_CHECK (rkamp::isa::measurements() == (wide ? 1 : 0), failures);
        FRESH_CHECK (rkamp::isa::levels() == chosen, failures);
        return failures;
    });
}

TEST (EngineIsa, MarlockIsaForcesOneLevelOrSaysOnceWhatItTakes)
{
    // A level's name in any letter case forces it and measures nothing; any other value is told
    // once on standard error, with the values it takes, and the levels are measured as usual.
    struct Row
    {
        const char* value;
        int level;   // -1: names no level
    };
    static const Row rows[] = { { "baseline", 0 }, { "avx2", 1 }, { "avx512", 2 }, { "BASELINE", 0 }, { "AVX2", 1 },
                                { "Avx512", 2 }, { "AVX-512", 2 }, { "avx-512", 2 }, { "garbage", -1 },
                                { "avx3", -1 }, { "avx2 ", -1 }, { "sse2", -1 } };
    static const Row* row = nullptr;
    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.value);
        row = &r;
        inFreshProcess ([]() -> std::string {
            std::string failures;
            setenv ("MARLOCK_ISA", row->value, 1);
            // Two engines prepared, with standard error caught meanwhile.
            int pipeEnds[2];
            if (pipe (pipeEnds) != 0)
                return "no pipe\n";
            const int savedErr = dup (2);
            dup2 (pipeEnds[1], 2);
            auto e = makeEngine (48000.0);
            e->prepare (96000.0);
            auto more = makeEngine (44100.0);
            std::fflush (stderr);
            dup2 (savedErr, 2);
            close (pipeEnds[1]);
            std::string told;
            char buffer[256];
            for (ssize_t n; (n = read (pipeEnds[0], buffer, sizeof buffer)) > 0;)
                told.append (buffer, (size_t) n);

            const std::regex message ("MARLOCK_ISA=" + std::string (row->value) + " [^\n]*baseline, avx2 or avx512[^\n]*\n");
            const auto said = std::distance (std::sregex_iterator (told.begin(), told.end(), message), std::sregex_iterator());
            const bool wide = rkamp::isa::supported() != B;
            if (row->level >= 0)
            {
                FRESH_CHECK (told.empty(), failures);
                FRESH_CHECK (rkamp::isa::measurements() == 0, failures);
                FRESH_CHECK (rkamp::isa::origin() == rkamp::isa::Origin::forced, failures);
                FRESH_CHECK (rkamp::isa::levels() == all (std::min ((Level) row->level, rkamp::isa::supported())), failures);
            }
            else
            {
                FRESH_CHECK (said == 1 && told.find ("MARLOCK_ISA") == told.rfind ("MARLOCK_ISA"), failures);
                FRESH_CHECK (rkamp::isa::measurements() == (wide ? 1 : 0), failures);
                FRESH_CHECK (rkamp::isa::origin() == rkamp::isa::Origin::measured, failures);
            }
            if (! failures.empty())
                failures += "standard error: " + told;
            return failures;
        });
    }
}

TEST (EngineIsa, ALevelForcedBeforeTheFirstEngineStands)
{
    inFreshProcess ([]() -> std::string {
        std::string failures;
        unsetenv ("MARLOCK_ISA");
        rkamp::isa::force (B);
        auto e = makeEngine (48000.0);
        FRESH_CHECK (rkamp::isa::measurements() == 0, failures);
        FRESH_CHECK (rkamp::isa::levels() == all (B), failures);
        return failures;
    });
}

TEST (EngineIsa, AKernelCalledInsideAnotherIsChargedToItselfAlone)
{
    // As in the amplifier loop, which runs an idle compressor's detectors: every call of the
    // outer kernel makes one call of the inner inside it. Made-up durations in µs per level:
    // each kernel's own work, and the outer call's whole time, the inner call's included.
    const int top = (int) rkamp::isa::supported();
    if (top == 0)
        GTEST_SKIP() << "one level: nothing to time";
    const double outerOwn[3] = { 10.0, 8.0, 9.0 }, innerOwn[3] = { 6.0, 4.0, 1.0 };
    char object[16];
    rkamp::isa::Probe probe (object, sizeof object);
    const int levels = top + 1;
    for (int c = 0; c < 8 * rkamp::isa::Probe::burst * levels; ++c)
    {
        const Level outer = probe.begin (Kernel::ampMono);
        const Level inner = probe.begin (Kernel::compressorTail);
        const double innerUs = innerOwn[(int) inner];
        probe.end (Kernel::compressorTail, inner, std::chrono::nanoseconds ((long) (innerUs * 1000.0)));
        probe.end (Kernel::ampMono, outer, std::chrono::nanoseconds ((long) ((outerOwn[(int) outer] + innerUs) * 1000.0)));
    }
    const rkamp::isa::Timings t = probe.timings();
    for (int l = 0; l < levels; ++l)
    {
        EXPECT_NEAR (t.seconds[(int) Kernel::ampMono][l] * 1e6, outerOwn[l], 0.01) << l;
        EXPECT_NEAR (t.seconds[(int) Kernel::compressorTail][l] * 1e6, innerOwn[l], 0.01) << l;
    }
    const Levels chosen = rkamp::isa::choose (t, rkamp::isa::supported());
    EXPECT_EQ (chosen[(int) Kernel::ampMono], A2);
    EXPECT_EQ (chosen[(int) Kernel::compressorTail], (Level) top);
    EXPECT_TRUE (probe.settled (chosen));
}

TEST (EngineIsa, ProbeRoundsDiscountSlowSpellsAndDoubtfulRoundsAskForMore)
{
    // Calls of one kernel fed to a probe with made-up durations: each level's true cost in µs,
    // and per round a factor for the whole machine (a slow spell) or for one level alone.
    const int top = (int) rkamp::isa::supported();
    if (top == 0)
        GTEST_SKIP() << "one level: nothing to choose";
    const double cost[3] = { 10.0, 8.0, 6.0 };
    struct Row
    {
        const char* name;
        double (*factor) (int round, int level);
        Level expected;
        bool settled;
    };
    const Row rows[] = {
        { "steady machine", [] (int, int) { return 1.0; }, (Level) top, true },
        { "slow spells over whole rounds", [] (int r, int) { return r % 3 == 1 ? 2.5 : 1.0; }, (Level) top, true },
        { "a spell that hits the widest level in some rounds",
          [] (int r, int l) { return (r == 2 || r == 5) && l == 2 ? 3.0 : 1.0; }, (Level) top, true },
        { "a slow spell over most of the widest level's bursts",
          [] (int r, int l) { return l == 2 && r % 8 < 5 ? 2.0 : 1.0; }, A2, false },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        char object[16];
        rkamp::isa::Probe probe (object, sizeof object);
        const int levels = top + 1, calls = 8 * rkamp::isa::Probe::burst * levels;
        for (int c = 0; c < calls; ++c)
        {
            const Level l = probe.begin (Kernel::cabinet);
            const int round = c / (rkamp::isa::Probe::burst * levels);
            const double us = cost[(int) l] * row.factor (round, (int) l);
            probe.end (Kernel::cabinet, l, std::chrono::nanoseconds ((long) (us * 1000.0)));
        }
        const rkamp::isa::Timings t = probe.timings();
        const Levels chosen = rkamp::isa::choose (t, rkamp::isa::supported());
        if (top == 1 && row.expected == A2 && ! row.settled)
            continue;   // without AVX-512 that row has no spell
        EXPECT_EQ (chosen[(int) Kernel::cabinet], row.expected);
        EXPECT_EQ (probe.settled (chosen), row.settled);
        if (row.settled)
            for (int l = 1; l < levels; ++l)   // the true proportions
                EXPECT_NEAR (t.seconds[(int) Kernel::cabinet][l] / t.seconds[(int) Kernel::cabinet][0], cost[l] / cost[0], 0.01);
        EXPECT_LT (t.seconds[(int) Kernel::ampMono][0], 0.0);   // no call, no timing
    }
}
