// Loads the built marlock.clap through its C interface and checks it the way
// CLAP hosts and validators do.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include "ClapTestHost.h"
#include "FuzzedXml.h"
#include "RtGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>

using namespace testhost;

namespace
{
// Checks only the first n samples, so n must not exceed v.size(). A sample fails if it is NaN or
// infinite, or if its magnitude is above 1e5, which catches output that has blown up while still
// finite.
bool allFinite (const std::vector<float>& v, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (! std::isfinite (v[i]) || std::abs (v[i]) > 1.0e5f)
            return false;
    return true;
}

// Writes the same 0.2-amplitude sine into every input channel for the first frames samples. The
// phase is carried by reference so that consecutive blocks join without a jump. For example, 512
// frames at the default step advance the phase by 512 × 0.0317 = 16.23 radians.
void fillSine (Audio& a, uint32_t frames, double& phase, double step = 0.0317)
{
    for (auto& ch : a.in)
        for (uint32_t i = 0; i < frames; ++i)
            ch[i] = static_cast<float> (0.2 * std::sin (phase + step * i));
    // Advance by exactly the samples written so the next call resumes where this block ended.
    phase += step * frames;
}

// Each test gets its own freshly loaded library and host. lib is declared first, so it is
// constructed before host and destroyed after it.
struct Marlock : ::testing::Test
{
    Library lib { marlockClapPath() };
    Host host;

    // A fatal assertion in SetUp keeps the test body from running, so no test touches a library
    // that failed to load.
    void SetUp() override { ASSERT_TRUE (lib.ok()) << marlockClapPath() << ": " << lib.error(); }
};
} // namespace

//==============================================================================
TEST (ClapEntry, DescriptorFactoryAndIds)
{
    Library lib (marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    // The entry must report CLAP major version 1 and a minor version of at least 2.
    EXPECT_EQ (lib.entry->clap_version.major, 1u);
    EXPECT_GE (lib.entry->clap_version.minor, 2u);

    // Unknown factories are refused.
    EXPECT_EQ (lib.entry->get_factory ("clap.plugin-factory.x"), nullptr);
    // A known factory id with a version suffix is treated like any other unknown id.
    EXPECT_EQ (lib.entry->get_factory ("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ (lib.entry->get_factory (""), nullptr);

    auto* f = lib.factory;
    // The library offers exactly one plug-in, so index 0 is the only valid descriptor index and
    // index 1 must be refused.
    ASSERT_EQ (f->get_plugin_count (f), 1u);
    EXPECT_EQ (f->get_plugin_descriptor (f, 1), nullptr);
    auto* d = f->get_plugin_descriptor (f, 0);
    ASSERT_NE (d, nullptr);
    // clapVersionIsCompatible comes from the CLAP headers and compares the descriptor's version
    // against the one the headers define.
    EXPECT_TRUE (clapVersionIsCompatible (d->clap_version));
    ASSERT_NE (d->id, nullptr);
    EXPECT_GT (std::strlen (d->id), 0u);
    EXPECT_STREQ (d->name, "Marlock Amplifier");
    EXPECT_STREQ (d->vendor, "Kestrow Audio");
    EXPECT_STREQ (d->version, "0.3.1");
    EXPECT_STREQ (d->description, "A two-channel valve guitar amp with its cabinet and microphone.");
    // features is a null-terminated array. These checks pin it to exactly one entry followed by
    // the terminator.
    ASSERT_NE (d->features, nullptr);
    ASSERT_NE (d->features[0], nullptr);
    EXPECT_STREQ (d->features[0], "audio-effect");
    EXPECT_EQ (d->features[1], nullptr);
    // Only non-null is required here; empty strings would pass.
    for (const char* s : { d->url, d->manual_url, d->support_url })
        EXPECT_NE (s, nullptr);

    // Only the exact id creates the plug-in.
    Host host;
    const std::string id = d->id;
    // Near misses of the real id: one extra character, a trailing space, one character short,
    // empty, and the display name. Each copy lives for the whole iteration, so its c_str() stays
    // valid during the call.
    for (const std::string bad : { id + "x", id + " ", id.substr (0, id.size() - 1), std::string(), std::string ("Marlock Amplifier") })
        EXPECT_EQ (f->create_plugin (f, host.get(), bad.c_str()), nullptr) << bad;
    // Both a null id and a null host must be refused rather than dereferenced.
    EXPECT_EQ (f->create_plugin (f, host.get(), nullptr), nullptr);
    EXPECT_EQ (f->create_plugin (f, nullptr, id.c_str()), nullptr);

    // init may be called again; each call is balanced by a deinit.
    ASSERT_TRUE (lib.entry->init (marlockClapPath().c_str()));
    lib.entry->deinit();
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    // The instance must point at the very descriptor object the factory handed out, not at a copy
    // of it.
    EXPECT_EQ (inst.plugin->desc, d);
    EXPECT_EQ (inst.plugin->get_extension (inst.plugin, "clap.no-such-extension"), nullptr);
}

TEST (ClapEntry, ScanTime)
{
    // A host scan: load, list, unload. Timed and reported; the bound is only a sanity check.
    const std::string path = marlockClapPath();
    // Five timed scans. After sorting, index 5 / 2 = 2 is the median.
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i)
    {
        // The inner scope ends before the clock is read again, so the unload done by the Library
        // destructor is inside the timed span.
        const auto t0 = std::chrono::steady_clock::now();
        {
            Library lib (path);
            ASSERT_TRUE (lib.ok()) << lib.error();
            for (uint32_t k = 0; k < lib.factory->get_plugin_count (lib.factory); ++k)
                ASSERT_NE (lib.factory->get_plugin_descriptor (lib.factory, k), nullptr);
        }
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count());
    }
    std::sort (ms.begin(), ms.end());
    std::printf ("scan (load, list, unload): median %.2f ms, worst %.2f ms\n", ms[ms.size() / 2], ms.back());
    // RecordProperty stores the median in gtest's XML report so it can be tracked across runs.
    RecordProperty ("scan_median_ms", std::to_string (ms[ms.size() / 2]));
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    EXPECT_LT (ms[ms.size() / 2], 2000.0); // an instrumented build loads many times slower
#endif
}

// Three sessions of six instances each, with sessions run one after another in the same process.
TEST (ClapEntry, InstancesComeAndGoAcrossReloads)
{
    // Whole host sessions in one process: the library is loaded and unloaded again
    // with instances created, run and destroyed in between, some overlapping.
    const std::string path = marlockClapPath();
    std::vector<double> createMs;
    for (int session = 0; session < 3; ++session)
    {
        // Each session loads the library anew. Every instance of the session must be gone before
        // this object is destroyed at the end of the loop body.
        Library lib (path);
        ASSERT_TRUE (lib.ok()) << lib.error();
        Host host;
        // held is declared after lib and host, so it is destroyed first when the session ends and
        // never outlives the library.
        std::unique_ptr<Instance> held;
        for (int i = 0; i < 6; ++i)
        {
            const auto t0 = std::chrono::steady_clock::now();
            // Only construction is timed. The construction is expected to create and init the
            // plug-in, which is what the printed label calls it.
            auto inst = std::make_unique<Instance> (lib, host);
            createMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count());
            ASSERT_TRUE (inst->ok());
            ASSERT_TRUE (inst->activate (44100.0, 1, 256));
            // One input channel and two output channels, matching the mono-in and stereo-out ports
            // checked in AudioPortsLatencyAndTail.
            Audio audio (1, 2, 256);
            ASSERT_EQ (audio.run (*inst, 256, false), CLAP_PROCESS_CONTINUE);
            // Trace: at i=0, held takes I0. At i=1, I1 dies at the end of the iteration while I0
            // lives. At i=2, held takes I2 and I0 moves into inst and dies. The lifetimes overlap
            // in both orders.
            if (i % 2 == 0)
                std::swap (held, inst); // the previous one dies while this one lives
        }
    }
    // Eighteen creation times. After sorting, index 9 is taken as the median.
    std::sort (createMs.begin(), createMs.end());
    std::printf ("create + init: median %.2f ms, worst %.2f ms\n", createMs[createMs.size() / 2], createMs.back());
}

//==============================================================================
TEST_F (Marlock, AudioPortsLatencyAndTail)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_NE (inst.ports, nullptr);
    // The second argument selects inputs when true and outputs when false. There must be exactly
    // one port of each kind.
    ASSERT_EQ (inst.ports->count (inst.plugin, true), 1u);
    ASSERT_EQ (inst.ports->count (inst.plugin, false), 1u);

    clap_audio_port_info in {}, out {};
    ASSERT_TRUE (inst.ports->get (inst.plugin, 0, true, &in));
    ASSERT_TRUE (inst.ports->get (inst.plugin, 0, false, &out));
    // There is only one input port, so index 1 must be refused.
    EXPECT_FALSE (inst.ports->get (inst.plugin, 1, true, &in));
    EXPECT_STREQ (in.name, "Input");
    EXPECT_STREQ (out.name, "Output");
    EXPECT_EQ (in.channel_count, 1u);
    EXPECT_EQ (out.channel_count, 2u);
    EXPECT_STREQ (in.port_type, "mono");
    EXPECT_STREQ (out.port_type, "stereo");
    EXPECT_NE (in.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_NE (out.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    // The input declares no in-place pairing with the output.
    EXPECT_EQ (in.in_place_pair, CLAP_INVALID_ID);

    ASSERT_NE (inst.latency, nullptr);
    // The latency is read before any activation and must already be 5 samples.
    EXPECT_EQ (inst.latency->get (inst.plugin), 5u);
    // The tail extension is looked up by the MK_CLAP_EXT_TAIL id. A tail of 0 says nothing rings
    // on after the input stops.
    auto* tail = static_cast<const clap_plugin_tail*> (inst.plugin->get_extension (inst.plugin, MK_CLAP_EXT_TAIL));
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->get (inst.plugin), 0u);

    // The latency stays 5 samples from 8 kHz to 384 kHz, so it is a fixed count of samples rather
    // than a fixed time.
    for (double rate : { 8000.0, 44100.0, 384000.0 })
    {
        ASSERT_TRUE (inst.activate (rate, 1, 512));
        EXPECT_EQ (inst.latency->get (inst.plugin), 5u);
        inst.deactivate();
    }
}

TEST_F (Marlock, ActivationRatesAndBlockSizes)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    // These calls go straight to the plug-in's activate. A sample rate of 0 and a maximum block of
    // 0 must both be refused.
    EXPECT_FALSE (inst.plugin->activate (inst.plugin, 0.0, 1, 512));
    EXPECT_FALSE (inst.plugin->activate (inst.plugin, 48000.0, 1, 0));

    // Every process call of this test host passes a NULL transport.
    std::mt19937 rng (7);
    // The buffers are sized for the largest block requested in the loop below.
    Audio audio (1, 2, 4096);
    double phase = 0;
    for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        ASSERT_TRUE (inst.activate (rate, 1, 4096)) << rate;
        // The block sizes cover the edges 1, 2, 3, 4095 and the full 4096, plus 12 random sizes.
        // rng() % 4096 gives 0 to 4095, so adding 1 keeps each size within 1 to 4096.
        std::vector<uint32_t> sizes { 1, 2, 3, 16, 64, 100, 512, 4095, 4096 };
        for (int i = 0; i < 12; ++i)
            sizes.push_back (1 + rng() % 4096);
        bool inPlace = false;
        for (uint32_t n : sizes)
        {
            fillSine (audio, n, phase);
            ASSERT_EQ (audio.run (inst, n, inPlace), CLAP_PROCESS_CONTINUE);
            for (auto& ch : audio.out)
                ASSERT_TRUE (allFinite (ch, n)) << "rate " << rate << " block " << n;
            // Each rate alternates between in-place and out-of-place buffers from one block to the
            // next.
            inPlace = ! inPlace;
        }
        // The instance is deactivated before the next rate's activation.
        inst.deactivate();
    }

    // A host whose largest block is one sample.
    ASSERT_TRUE (inst.activate (48000.0, 1, 1));
    for (int i = 0; i < 300; ++i)
    {
        fillSine (audio, 1, phase);
        ASSERT_EQ (audio.run (inst, 1, i % 2 == 0), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (allFinite (audio.out[0], 1) && allFinite (audio.out[1], 1));
    }
}

TEST_F (Marlock, InPlaceAndOutOfPlaceGiveTheSameAudio)
{
    // Two instances get identical input and settings. The only difference is that a runs in place
    // and b out of place.
    Instance a (lib, host), b (lib, host);
    ASSERT_TRUE (a.ok() && b.ok());
    ASSERT_TRUE (a.activate (48000.0, 1, 1024));
    ASSERT_TRUE (b.activate (48000.0, 1, 1024));
    Audio x (1, 2, 1024), y (1, 2, 1024);
    std::mt19937 rng (3);
    // Each instance has its own phase so both keep receiving exactly the same samples.
    double phaseX = 0, phaseY = 0;
    for (int block = 0; block < 60; ++block)
    {
        const uint32_t n = 1 + rng() % 1024;
        fillSine (x, n, phaseX);
        fillSine (y, n, phaseY);
        ASSERT_EQ (x.run (a, n, true), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (y.run (b, n, false), CLAP_PROCESS_CONTINUE);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ (x.out[c][i], y.out[c][i]) << "block " << block << " ch " << c << " sample " << i;
    }
}

TEST_F (Marlock, AudioThreadNeitherAllocatesNorLocks)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_TRUE (inst.activate (48000.0, 1, 2048));
    Audio audio (1, 2, 2048);
    OutputEvents out;
    double phase = 0;
    // Twenty full blocks run before the guard, so any work done on the first few process calls is
    // not counted.
    for (int i = 0; i < 20; ++i)
    {
        fillSine (audio, 2048, phase);
        audio.run (inst, 2048, false, nullptr, &out);
    }

    std::mt19937 rng (11);
    rtguard::Counts plain;
    {
        // Allocations, frees and locks are tallied from the guard's creation until counts() is
        // read.
        rtguard::Scope guard;
        for (int i = 0; i < 50; ++i)
        {
            // The sizes are random but never exceed the activated maximum of 2048.
            const uint32_t n = 1 + rng() % 2048;
            audio.run (inst, n, i % 2 == 0, nullptr, &out);
        }
        plain = guard.counts();
    }
    EXPECT_EQ (plain.allocations, 0u);
    EXPECT_EQ (plain.frees, 0u);
    EXPECT_EQ (plain.locks, 0u);

    // With parameter changes from the host (the events are built before the guard).
    const auto infos = inst.paramInfos();
    // The event lists are built here, outside the guard, because filling them allocates.
    std::vector<InputEvents> lists (40);
    for (auto& l : lists)
        for (uint32_t t = 0; t < 2048 && ! infos.empty(); t += 97)
        {
            const auto& p = infos[rng() % infos.size()];
            // rng() % 1000 / 999.0 spans 0 to 1 inclusive, so both ends of each range can be hit.
            l.paramValue (t, p.id, p.min_value + (p.max_value - p.min_value) * (rng() % 1000) / 999.0);
        }
    rtguard::Counts withEvents;
    {
        rtguard::Scope guard;
        for (auto& l : lists)
            audio.run (inst, 2048, false, &l, &out);
        // A flush outside process is also done under the guard, using the first list again.
        inst.params->flush (inst.plugin, lists[0].get(), out.get());
        withEvents = guard.counts();
    }
    // Allocations and frees must be zero even with events. Locks are only reported.
    EXPECT_EQ (withEvents.allocations, 0u);
    EXPECT_EQ (withEvents.frees, 0u);
    std::printf ("locks taken inside the framework's parameter listeners: %zu\n", withEvents.locks);
    RecordProperty ("parameter_listener_locks", std::to_string (withEvents.locks));
}

//==============================================================================
TEST_F (Marlock, ParamInfoIsConsistentAndStable)
{
    Instance a (lib, host), b (lib, host);
    ASSERT_TRUE (a.ok() && b.ok());
    ASSERT_NE (a.params, nullptr);
    // Two separate instances must list the same number of parameters, with the same ids in the
    // same order.
    const auto infos = a.paramInfos(), again = b.paramInfos();
    ASSERT_EQ (infos.size(), again.size());

    std::set<clap_id> ids;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& p = infos[i];
        SCOPED_TRACE (p.name);
        EXPECT_NE (p.id, CLAP_INVALID_ID);
        // insert returns false in second when the id is already in the set, which flags a
        // duplicate.
        EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id";
        EXPECT_EQ (p.id, again[i].id);
        EXPECT_GT (std::strlen (p.name), 0u);
        EXPECT_LT (p.min_value, p.max_value);
        EXPECT_GE (p.default_value, p.min_value);
        EXPECT_LE (p.default_value, p.max_value);
        // A new instance's current value equals the advertised default.
        EXPECT_DOUBLE_EQ (a.value (p.id), p.default_value);
        if ((p.flags & CLAP_PARAM_IS_STEPPED) != 0)
        {
            EXPECT_EQ (p.min_value, std::round (p.min_value));
            EXPECT_EQ (p.max_value, std::round (p.max_value));
            EXPECT_EQ (p.default_value, std::round (p.default_value));
        }
    }

    clap_param_info info {};
    // Index count is one past the last valid index.
    EXPECT_FALSE (a.params->get_info (a.plugin, static_cast<uint32_t> (infos.size()), &info));
    double v = 0;
    clap_id unknown = 12345;
    // Starting from 12345, the id is stepped past any real id, so the queries below use an id that
    // really is unknown.
    while (ids.count (unknown) != 0)
        ++unknown;
    EXPECT_FALSE (a.params->get_value (a.plugin, unknown, &v));
    char buf[32];
    // Each id-based call must refuse the unknown id.
    EXPECT_FALSE (a.params->value_to_text (a.plugin, unknown, 0.0, buf, sizeof (buf)));
    EXPECT_FALSE (a.params->text_to_value (a.plugin, unknown, "1", &v));
}

TEST_F (Marlock, TheProcessorsParametersAsTheHostSeesThem)
{
    // id, min, max, default, stepped (choices, switches and the integer)
    struct Row { const char* id; double lo, hi, def; bool stepped; };
    // The rows are in the order the host lists the parameters, and the table's length fixes the
    // expected count.
    const Row rows[] = {
        { "input", -24, 24, 0, false },      { "cleanVolume", 0, 10, 5, false }, { "drive", 0, 1, 1, true },
        { "gain", 0, 10, 5, false },         { "driveVolume", 0, 10, 5, false }, { "bass", 0, 10, 5, false },
        { "mid", 0, 10, 5, false },          { "treble", 0, 10, 5, false },      { "presence", 0, 10, 5, false },
        { "master", 0, 10, 4, false },       { "output", -36, 12, 0, false },    { "cab", 0, 5, 1, true },
        { "micType", 0, 2, 0, true },        { "micPosition", 0, 1, 0, false },  { "micDistance", 0, 1, 0, false },
        { "speaker", 0, 2, 0, true },        { "compOn", 0, 1, 0, true },        { "compSustain", 0, 10, 5, false },
        { "chorusOn", 0, 1, 0, true },       { "chorusSpeed", 0, 10, 3, false }, { "fuzzOn", 0, 1, 0, true },
        { "fuzz", 0, 10, 7, false },         { "fuzzVolume", 0, 10, 6, false },  { "reverbOn", 0, 1, 0, true },
        { "reverbDecay", 0, 10, 5, false },  { "reverbMix", 0, 10, 3, false },   { "delayOn", 0, 1, 0, true },
        { "delayTime", 0, 10, 5, false },    { "delayRepeats", 0, 10, 4, false }, { "delayMix", 0, 10, 3, false },
        { "loopOrder", 0, 1, 0, true },      { "tuneSilence", 0, 1, 1, true },   { "tuneRef", 430, 450, 440, true },
        { "compRelease", 0, 10, 5, false },  { "rackOn", 0, 1, 1, true },        { "rackInput", -12, 12, 0, false },
        { "rackOutput", -12, 12, 0, false }, { "pedalOrder", 0, 5, 0, true },    { "ampPower", 0, 1, 1, true },
    };

    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    const auto infos = inst.paramInfos();
    ASSERT_EQ (infos.size(), std::size (rows));
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& p = infos[i];
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);
        // Ids are the FNV-1a hash of the parameter's string id: stable whatever the order.
        EXPECT_EQ (p.id, fnv1a (r.id));
        EXPECT_EQ (p.min_value, r.lo);
        EXPECT_EQ (p.max_value, r.hi);
        EXPECT_EQ (p.default_value, r.def);
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_STEPPED) != 0, r.stepped);
        // tuneSilence and tuneRef are the only parameters without the automatable flag.
        const bool automatable = std::strcmp (r.id, "tuneSilence") != 0 && std::strcmp (r.id, "tuneRef") != 0;
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, automatable);
        // None of the parameters may be read-only, hidden or a bypass.
        EXPECT_EQ (p.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_BYPASS), 0u);
    }
    // Indices 11 and 12 are the cab and micType rows, so display names differ from the string ids.
    EXPECT_STREQ (infos[11].name, "Cab");
    EXPECT_STREQ (infos[12].name, "Mic");

    // Texts are the processor's own; values come back from them.
    struct TextCase { const char* id; double value; const char* text; };
    // Each case pairs a value with its exact text. For example, treble 7.26 shows as "7.3" with
    // one decimal, micPosition 0.004 shows as "0%", and micDistance 0.006 shows as "1%".
    const TextCase texts[] = {
        { "cab", 1, "1x12 Open" },       { "tuneSilence", 1, "Silenced" }, { "ampPower", 1, "On" },
        { "input", -24, "-24.0 dB" },    { "output", 12, "12.0 dB" },      { "treble", 7.26, "7.3" },
        { "gain", 0, "0.0" },            { "micPosition", 1, "100%" },     { "micPosition", 0.004, "0%" },
        { "micDistance", 0.006, "1%" },  { "tuneRef", 440, "440" },        { "pedalOrder", 5, "Fritch > Teffle > Plimm" },
    };
    for (const auto& c : texts)
    {
        EXPECT_EQ (inst.text (fnv1a (c.id), c.value), c.text) << c.id;
        // -1 is a starting value that none of these texts should read back as. The text, not the
        // number, is then compared.
        double back = -1;
        ASSERT_TRUE (inst.params->text_to_value (inst.plugin, fnv1a (c.id), c.text, &back)) << c.text;
        // Reading the text back need not give the starting value (7.26 comes back near 7.3), but
        // formatting it again must give the same text.
        EXPECT_EQ (inst.text (fnv1a (c.id), back), c.text) << c.id;
    }
    double v = 0;
    // A percentage text reads back as a fraction of 1, accurate to within half a percent.
    ASSERT_TRUE (inst.params->text_to_value (inst.plugin, fnv1a ("micPosition"), "37%", &v));
    EXPECT_NEAR (v, 0.37, 0.0051);
    // A choice is read from its label. "Torn" maps to index 4 of the cab choices.
    ASSERT_TRUE (inst.params->text_to_value (inst.plugin, fnv1a ("cab"), "Torn", &v));
    EXPECT_EQ (v, 4.0);
    // A host asking for at most 2 characters gets the start of the full text, terminated.
    EXPECT_EQ (inst.text (fnv1a ("input"), -24, 3), "-2");
}

// Text a host passes that is not all UTF-8 (a byte of an old code page, overlong, surrogate and
// cut sequences), long enough to pass a string's slack: read within its bytes, and a value it
// gives is one of the parameter's.
TEST_F (Marlock, TextsThatAreNotUtf8AreReadWithinTheirBytes)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    const char* pieces[] = { "\x80", "\xe9", "\xc0\x80", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                             "\xf8\x88\x80\x80\x80", "\xe2\x82" };
    // One continuous parameter, one choice and one stepped integer.
    for (const char* id : { "treble", "cab", "tuneRef" })
        for (const auto& p : inst.paramInfos())
        {
            if (p.id != fnv1a (id))
                continue;
            for (const char* piece : pieces)
                for (const auto& t : { std::string ("7") + piece + " as typed into a host's field, and more",
                                       std::string ("Torn ") + piece, std::string (piece) + "441" })
                {
                    // v starts below the minimum, so a call that reports success without writing v
                    // fails the range check.
                    double v = p.min_value - 1.0;
                    if (inst.params->text_to_value (inst.plugin, p.id, t.c_str(), &v))
                        EXPECT_TRUE (v >= p.min_value && v <= p.max_value) << id << " " << v;
                }
        }
}

TEST_F (Marlock, ParamTextsRoundTripAndStayInTheBuffer)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    for (const auto& p : inst.paramInfos())
    {
        SCOPED_TRACE (p.name);
        const double span = p.max_value - p.min_value;
        // Five probe values: the minimum, the default, the maximum, a quarter of the span and half
        // of it.
        for (double v : { p.min_value, p.default_value, p.max_value, p.min_value + span * 0.25, p.min_value + span * 0.5 })
        {
            if ((p.flags & CLAP_PARAM_IS_STEPPED) != 0)
                v = std::round (v);
            const std::string t = inst.text (p.id, v);
            // Neither the "<false>" marker nor an empty string counts as a text.
            ASSERT_NE (t, "<false>");
            ASSERT_FALSE (t.empty());
            double back = 0;
            ASSERT_TRUE (inst.params->text_to_value (inst.plugin, p.id, t.c_str(), &back)) << t;
            EXPECT_EQ (inst.text (p.id, back), t) << "value " << v << " read back as " << back;
            // A tolerance of 1% of the span, so a 0 to 10 range allows 0.1.
            EXPECT_NEAR (back, v, span * 0.01 + 1e-9) << t;
        }

        // The host's capacity bounds the text, terminator included; nothing past it is touched.
        const std::string full = inst.text (p.id, p.default_value);
        for (uint32_t cap : { 1u, 2u, 3u })
        {
            char buf[16];
            // Every byte is pre-filled with 0x7f, so a write past the capacity shows as a changed
            // byte.
            std::memset (buf, 0x7f, sizeof (buf));
            ASSERT_TRUE (inst.params->value_to_text (inst.plugin, p.id, p.default_value, buf, cap));
            // With cap 1 only the terminator fits and the string is empty. With cap 3, at most two
            // characters fit.
            EXPECT_LT (std::strlen (buf), cap);
            EXPECT_EQ (full.compare (0, std::strlen (buf), buf), 0);
            for (size_t k = cap; k < sizeof (buf); ++k)
                ASSERT_EQ (buf[k], 0x7f);
        }
        char buf[8];
        // A NaN value and a zero capacity are both refused.
        EXPECT_FALSE (inst.params->value_to_text (inst.plugin, p.id, std::nan (""), buf, sizeof (buf)));
        EXPECT_FALSE (inst.params->value_to_text (inst.plugin, p.id, p.default_value, buf, 0));
    }
}

TEST_F (Marlock, FlushAppliesValuesWhetherActiveOrNot)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    const auto infos = inst.paramInfos();
    if (infos.empty())
        GTEST_SKIP() << "processor has no parameters";

    InputEvents ev;
    for (const auto& p : infos)
        ev.paramValue (0, p.id, p.max_value);
    OutputEvents out;
    // The flush happens before any activation, so values must be applied while inactive too.
    inst.params->flush (inst.plugin, ev.get(), out.get());
    for (const auto& p : infos)
        EXPECT_DOUBLE_EQ (inst.value (p.id), p.max_value) << p.name;
    EXPECT_EQ (out.count, 0u) << "the host's own changes are not echoed";

    // The same check is repeated while active, this time with values far below every range.
    ASSERT_TRUE (inst.activate (44100.0, 32, 256));
    ev.clear();
    for (const auto& p : infos)
        ev.paramValue (0, p.id, p.min_value - 1000.0); // clamped to the range
    inst.params->flush (inst.plugin, ev.get(), out.get());
    for (const auto& p : infos)
        EXPECT_DOUBLE_EQ (inst.value (p.id), p.min_value) << p.name;
}

TEST_F (Marlock, ParamEventsInProcessTakeEffect)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    const auto infos = inst.paramInfos();
    if (infos.empty())
        GTEST_SKIP() << "processor has no parameters";
    ASSERT_TRUE (inst.activate (48000.0, 1, 512));
    Audio audio (1, 2, 512);
    InputEvents ev;
    uint32_t t = 0;
    for (const auto& p : infos)
    {
        ev.paramValue (t, p.id, p.max_value);
        // The events are spaced 13 samples apart in non-decreasing order and capped at 511, so
        // every event stays inside the 512-sample block however many parameters there are.
        t = std::min<uint32_t> (t + 13, 511);
    }
    // After one block, every parameter must hold the value its event carried.
    ASSERT_EQ (audio.run (inst, 512, false, &ev), CLAP_PROCESS_CONTINUE);
    for (const auto& p : infos)
        EXPECT_DOUBLE_EQ (inst.value (p.id), p.max_value) << p.name;
}

TEST_F (Marlock, ParamEventTakesEffectAtItsSample)
{
    // Power off switches to the dry path (input delayed by the 5 samples of latency) at once,
    // so the event's own sample shows where the block was split.
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_TRUE (inst.activate (48000.0, 1, 512));
    // The parameter id is derived the same way TheProcessorsParametersAsTheHostSeesThem checks it.
    const clap_id power = fnv1a ("ampPower");
    Audio audio (1, 2, 512);
    std::vector<float> history;
    // The input is a fixed two-sine signal computed from the running sample index. history keeps
    // every input sample, so the output can be compared with the input from any earlier point.
    auto block = [&] (const InputEvents* ev) {
        for (uint32_t i = 0; i < 512; ++i)
        {
            const double n = static_cast<double> (history.size());
            audio.in[0][i] = static_cast<float> (0.3 * std::sin (0.05 * n) + 0.1 * std::sin (0.0131 * n));
            history.push_back (audio.in[0][i]);
        }
        return audio.run (inst, 512, false, ev);
    };
    // Ten warm-up blocks put 5120 samples in history, so start + j - 5 is never negative below.
    for (int i = 0; i < 10; ++i)
        block (nullptr);

    for (uint32_t at : { 0u, 1u, 37u, 300u, 511u })
    {
        SCOPED_TRACE (at);
        InputEvents off;
        off.paramValue (at, power, 0.0);
        ASSERT_EQ (block (&off), CLAP_PROCESS_CONTINUE);
        // start is the index in history of this block's first sample.
        const size_t start = history.size() - 512;
        for (uint32_t j = at; j < 512; ++j)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (audio.out[c][j], history[start + j - 5]) << "sample " << j;
        // Only events at 37 or later leave enough samples before them to expect a measurable
        // amplifier difference.
        if (at >= 37)
        {
            float diff = 0;
            for (uint32_t j = 0; j < at; ++j)
                diff = std::max (diff, std::abs (audio.out[0][j] - history[start + j - 5]));
            EXPECT_GT (diff, 1e-4f) << "the amplifier still played before the event";
        }
        InputEvents on;
        // Power is switched back on at sample 0, then one event-free block follows before the next
        // case.
        on.paramValue (0, power, 1.0);
        block (&on);
        block (nullptr);
    }
}

TEST_F (Marlock, ParamFuzzingKeepsTheOutputFinite)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    const auto infos = inst.paramInfos();
    std::mt19937 rng (1234);
    Audio audio (1, 2, 1024);
    double phase = 0;

    for (double rate : { 22050.0, 48000.0, 192000.0 })
    {
        ASSERT_TRUE (inst.activate (rate, 1, 1024));
        for (int block = 0; block < 150; ++block)
        {
            const uint32_t n = 1 + rng() % 1024;
            InputEvents ev;
            // Each block gets 0 to 11 events. Their times are sorted so the list stays in time
            // order.
            const int count = static_cast<int> (rng() % 12);
            std::vector<uint32_t> times;
            for (int k = 0; k < count; ++k)
                times.push_back (rng() % n);
            std::sort (times.begin(), times.end());
            for (uint32_t time : times)
            {
                // kind 0 (one in ten) uses an unknown id, kind 1 sends a bare header, kind 2 sends
                // NaN or infinity, and the rest send a value in a range stretched 20% past both
                // ends.
                const int kind = static_cast<int> (rng() % 10);
                if (kind == 0 || infos.empty())
                {
                    // A random id, which can only rarely match a real one.
                    ev.paramValue (time, rng(), 0.5); // unknown id
                }
                else if (kind == 1)
                {
                    // The fields are size, time, space id, type and flags. The header says
                    // PARAM_VALUE but lies in a non-core space and is only header-sized, so it
                    // must be skipped without reading a payload.
                    clap_event_header h { sizeof (clap_event_header), time, 7, CLAP_EVENT_PARAM_VALUE, 0 }; // foreign space, short
                    ev.raw (h, sizeof (h));
                }
                else
                {
                    const auto& p = infos[rng() % infos.size()];
                    double v = p.min_value + (p.max_value - p.min_value) * std::uniform_real_distribution<double> (-0.2, 1.2) (rng);
                    if (kind == 2)
                        v = (rng() % 2 != 0) ? std::nan ("") : HUGE_VAL;
                    ev.paramValue (time, p.id, v);
                }
            }
            // The sine step varies from 0.01 to 0.208 so the input frequency changes between
            // blocks.
            fillSine (audio, n, phase, 0.01 + 0.2 * (rng() % 100) / 100.0);
            ASSERT_EQ (audio.run (inst, n, block % 3 == 0, &ev), CLAP_PROCESS_CONTINUE);
            for (auto& ch : audio.out)
                ASSERT_TRUE (allFinite (ch, n)) << "block " << block << " at " << rate;
        }
        // After each rate, every stored value must lie within its range, and stepped ones must be
        // whole, despite the out-of-range and non-finite inputs.
        for (const auto& p : infos)
        {
            const double v = inst.value (p.id);
            EXPECT_TRUE (v >= p.min_value && v <= p.max_value) << p.name << " " << v;
            if ((p.flags & CLAP_PARAM_IS_STEPPED) != 0)
                EXPECT_EQ (v, std::round (v)) << p.name;
        }
    }
}

//==============================================================================
TEST_F (Marlock, StateSaveLoadSaveGivesTheSameBytes)
{
    Instance a (lib, host);
    ASSERT_TRUE (a.ok());
    ASSERT_NE (a.state, nullptr);
    const auto infos = a.paramInfos();
    std::mt19937 rng (5);
    InputEvents ev;
    for (const auto& p : infos)
    {
        // rng() % 1000 / 999.0 spans the whole range inclusive, and stepped values are rounded
        // before being sent.
        double v = p.min_value + (p.max_value - p.min_value) * (rng() % 1000) / 999.0;
        if ((p.flags & CLAP_PARAM_IS_STEPPED) != 0)
            v = std::round (v);
        ev.paramValue (0, p.id, v);
    }
    // A null output list is passed, so the flush must not need one.
    a.params->flush (a.plugin, ev.get(), nullptr);

    std::vector<uint8_t> first, second, third;
    ASSERT_TRUE (a.save (first, 7)); // a stream that takes 7 bytes at a time
    if (first.empty())
        GTEST_SKIP() << "the processor writes no state";

    Instance b (lib, host);
    ASSERT_TRUE (b.ok());
    // The counters are read before the load so only changes caused by the load are compared.
    const int rescansBefore = host.rescans.load(), dirtyBefore = host.markDirty.load();
    ASSERT_TRUE (b.load (first, 3)); // and gives 3 at a time
    // The host is pumped before the counters are read again, so any callbacks the load queued for
    // later are counted too.
    host.pump (b.plugin, 50);
    EXPECT_EQ (host.rescans.load(), rescansBefore) << "a load the host started changes nothing it must re-read";
    EXPECT_EQ (host.markDirty.load(), dirtyBefore);
    ASSERT_TRUE (b.save (second));
    // Chunk sizes 7 and 3 on the two sides must not change a single byte.
    EXPECT_EQ (first, second);
    for (const auto& p : infos)
        EXPECT_DOUBLE_EQ (b.value (p.id), a.value (p.id)) << p.name;

    // Loading into itself and into an active instance changes nothing either.
    ASSERT_TRUE (a.activate (48000.0, 1, 256));
    ASSERT_TRUE (a.load (first));
    // Saving one byte at a time must still give identical bytes.
    ASSERT_TRUE (a.save (third, 1));
    EXPECT_EQ (first, third);
}

TEST_F (Marlock, EmptyOrGarbageStateIsRefusedAndChangesNothing)
{
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    const auto infos = inst.paramInfos();
    InputEvents ev;
    for (const auto& p : infos)
        ev.paramValue (0, p.id, p.max_value);
    // Every parameter is set to its maximum, so a load that is applied only in part shows up in
    // the values.
    inst.params->flush (inst.plugin, ev.get(), nullptr);

    std::vector<uint8_t> before;
    ASSERT_TRUE (inst.save (before));
    if (before.empty())
        GTEST_SKIP() << "the processor writes no state";

    std::mt19937 rng (9);
    std::vector<std::vector<uint8_t>> bad;
    // The cases are: empty, a single zero byte, 4000 random bytes, the first half of a real state,
    // and a real state with every fifth byte from offset 8 XORed.
    bad.push_back ({});
    bad.push_back ({ 0 });
    std::vector<uint8_t> noise (4000);
    for (auto& b : noise)
        b = static_cast<uint8_t> (rng());
    bad.push_back (noise);
    bad.push_back (std::vector<uint8_t> (before.begin(), before.begin() + static_cast<long> (before.size() / 2)));
    std::vector<uint8_t> flipped = before;
    // Starting at offset 8 leaves the first eight bytes intact. In the framing built below, those
    // are the four marker bytes and the length.
    for (size_t i = 8; i < flipped.size(); i += 5)
        flipped[i] ^= 0x5a;
    bad.push_back (flipped);
    // Well-formed framework XML blob with someone else's root element.
    const std::string xml = "<OTHER a=\"1\"/>";
    std::vector<uint8_t> foreign { 0x56, 0x43, 0x32, 0x21 };
    // The length counts the text plus its terminator and is written low byte first. The
    // 14-character text gives 15, stored as 15, 0, 0, 0.
    const uint32_t len = static_cast<uint32_t> (xml.size() + 1);
    for (int k = 0; k < 4; ++k)
        foreign.push_back (static_cast<uint8_t> (len >> (8 * k)));
    foreign.insert (foreign.end(), xml.begin(), xml.end());
    foreign.push_back (0);
    bad.push_back (foreign);
    // Our own root, but nested far too deep for a recursive parser, or with malformed UTF-8.
    auto wrap = [] (const std::string& text) {
        std::vector<uint8_t> b { 0x56, 0x43, 0x32, 0x21 };
        const uint32_t n = static_cast<uint32_t> (text.size() + 1);
        for (int k = 0; k < 4; ++k)
            b.push_back (static_cast<uint8_t> (n >> (8 * k)));
        b.insert (b.end(), text.begin(), text.end());
        b.push_back (0);
        return b;
    };
    std::string deep = "<STATE>";
    // 200000 unclosed nested elements make a text of about 600 kB.
    for (int k = 0; k < 200000; ++k)
        deep += "<a>";
    bad.push_back (wrap (deep));
    bad.push_back (wrap ("<STATE x=\"\x80\"><PARAM id=\"treble\" value=\"1\"/></STATE>\xf0"));
    // Found by fuzzing: the framework's parser never returned, or read past the end.
    for (const auto& text : { fuzzed::loopingXml, fuzzed::overreadingXml })
    {
        const auto blob = fuzzed::framed (text);
        bad.emplace_back (blob.begin(), blob.end());
    }

    for (size_t i = 0; i < bad.size(); ++i)
    {
        // Each case is fed with a different chunk size (1 + i) so the chunk boundaries fall at
        // different places. A refused load must leave the saved state byte-identical.
        EXPECT_FALSE (inst.load (bad[i], 1 + i)) << "case " << i;
        std::vector<uint8_t> after;
        ASSERT_TRUE (inst.save (after));
        EXPECT_EQ (after, before) << "case " << i;
    }
    // After all the refused loads, every parameter still holds the maximum set above.
    for (const auto& p : infos)
        EXPECT_DOUBLE_EQ (inst.value (p.id), p.max_value) << p.name;

    // A failing stream, and one that never ends, are refused too.
    clap_istream failing { nullptr, [] (const clap_istream*, void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (inst.state->load (inst.plugin, &failing));
    // This stream fills every request and never reports an end, so the load must stop on its own
    // and refuse.
    clap_istream endless { nullptr, [] (const clap_istream*, void* buf, uint64_t size) -> int64_t {
                              std::memset (buf, 'x', size);
                              return static_cast<int64_t> (size);
                          } };
    EXPECT_FALSE (inst.state->load (inst.plugin, &endless));
    // A write that accepts 0 bytes makes no progress, and one that returns -1 fails. Both must
    // make save return false.
    clap_ostream full { nullptr, [] (const clap_ostream*, const void*, uint64_t) -> int64_t { return 0; } };
    EXPECT_FALSE (inst.state->save (inst.plugin, &full));
    clap_ostream broken { nullptr, [] (const clap_ostream*, const void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (inst.state->save (inst.plugin, &broken));

    std::vector<uint8_t> after;
    // None of the refused loads or saves may have changed the state.
    ASSERT_TRUE (inst.save (after));
    EXPECT_EQ (after, before);
}

//==============================================================================
// The test host itself, checked against an independent CLAP plug-in.
struct ZamPlugin : ::testing::TestWithParam<const char*>
{
};

TEST_P (ZamPlugin, LoadsPlaysAndKeepsState)
{
    // The plug-in is looked for at a fixed system path, and the test is skipped when the file
    // cannot be opened.
    const std::string path = std::string ("/usr/lib/clap/") + GetParam() + ".clap";
    if (FILE* f = std::fopen (path.c_str(), "rb"))
        std::fclose (f);
    else
        GTEST_SKIP() << path << " is not installed (zam-plugins)";
#if defined(__SANITIZE_ADDRESS__)
    // What the independent plug-in leaks (ZamVerb and ZamHeadX2 do) is its own business.
    __lsan_disable();
    // The destructor turns leak checking back on when the scope ends, including an early return
    // from a failed ASSERT.
    struct LeakCheckBack { ~LeakCheckBack() { __lsan_enable(); } } leakCheckBack;
#endif

    Library lib (path);
    ASSERT_TRUE (lib.ok()) << lib.error();
    // At least one plug-in must be listed, and only the first is tested.
    ASSERT_GE (lib.factory->get_plugin_count (lib.factory), 1u);
    auto* d = lib.factory->get_plugin_descriptor (lib.factory, 0);
    ASSERT_NE (d, nullptr);
    ASSERT_NE (d->id, nullptr);
    ASSERT_NE (d->name, nullptr);

    Host host;
    Instance inst (lib, host);
    ASSERT_TRUE (inst.ok());
    ASSERT_NE (inst.ports, nullptr);
    ASSERT_NE (inst.params, nullptr);

    // Every port the plug-in lists gets a buffer; the first of each side carries the audio.
    std::vector<uint32_t> ins, outs;
    // Channel counts are collected per port, inputs and then outputs, in the plug-in's own order.
    for (bool isInput : { true, false })
        for (uint32_t i = 0; i < inst.ports->count (inst.plugin, isInput); ++i)
        {
            clap_audio_port_info info {};
            ASSERT_TRUE (inst.ports->get (inst.plugin, i, isInput, &info));
            EXPECT_NE (info.id, CLAP_INVALID_ID);
            (isInput ? ins : outs).push_back (info.channel_count);
        }
    ASSERT_FALSE (outs.empty());
    ASSERT_GE (outs[0], 1u);

    const auto infos = inst.paramInfos(); // may be empty (ZamAutoSat has none)
    for (const auto& p : infos)
    {
        EXPECT_NE (p.id, CLAP_INVALID_ID);
        // LE allows min equal to max, which is looser than the check on this library's own
        // parameters.
        EXPECT_LE (p.min_value, p.max_value);
        EXPECT_NE (inst.text (p.id, p.default_value), "<false>");
    }

    ASSERT_TRUE (inst.activate (48000.0, 1, 512));
    // The first port of each side is the main bus and the rest are passed as extra ports. The
    // ternary avoids ins.begin() + 1 on an empty vector. outs.begin() + 1 is valid because outs
    // was asserted non-empty.
    Audio audio (ins.empty() ? 0u : ins[0], outs[0], 512,
                 std::vector<uint32_t> (ins.size() > 1 ? ins.begin() + 1 : ins.end(), ins.end()),
                 std::vector<uint32_t> (outs.begin() + 1, outs.end()));
    double phase = 0;
    InputEvents ev;
    if (! infos.empty())
        ev.paramValue (10, infos[0].id, infos[0].max_value);
    for (int block = 0; block < 20; ++block)
    {
        fillSine (audio, 512, phase);
        const auto status = audio.run (inst, 512, false, block == 0 ? &ev : nullptr);
        // Any status other than an error is accepted, since another plug-in may report something
        // other than CONTINUE.
        ASSERT_NE (status, CLAP_PROCESS_ERROR);
        for (auto& ch : audio.out)
            ASSERT_TRUE (allFinite (ch, 512));
    }
    if (! infos.empty())
        EXPECT_DOUBLE_EQ (inst.value (infos[0].id), infos[0].max_value);
    // The instance is deactivated before its state is saved and loaded.
    inst.deactivate();

    // The state extension is optional, so the round trip only runs when it exists.
    if (inst.state != nullptr)
    {
        std::vector<uint8_t> a, b;
        ASSERT_TRUE (inst.save (a, 7));
        ASSERT_TRUE (inst.load (a, 3));
        ASSERT_TRUE (inst.save (b));
        // With chunk sizes 7 and 3, the reload and second save must reproduce the bytes exactly.
        EXPECT_EQ (a, b);
    }
}

// Each name becomes its own test case. Any name not installed is skipped, not failed.
INSTANTIATE_TEST_SUITE_P (ClapHostCrossCheck, ZamPlugin,
                          ::testing::Values ("ZamComp", "ZamCompX2", "ZamDelay", "ZamEQ2", "ZamGEQ31", "ZamGate", "ZamTube",
                                             "ZamVerb", "ZaMultiCompX2", "ZamAutoSat", "ZamHeadX2", "ZaMaximX2"));
