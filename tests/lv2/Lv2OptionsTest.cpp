// The host's instantiate options as the framework will read them, and long blocks split.
#include <gtest/gtest.h>

#include "Lv2UridMap.h"
#include "RtGuard.h"
#include "lv2/Lv2Blocks.h"
#include "lv2/Lv2Options.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using marlock::lv2::BlockSplitter;
using marlock::lv2::HostFeatures;
using testing_support::UridMap;

// One option as a host lays it out: its value stored in a 64-bit slot.
struct HostOption
{
    const char* key;
    const char* type;
    uint32_t size;
    int64_t integer = 0;
    double real = 0.0;
};

class Host
{
public:
    Host (const std::vector<HostOption>& opts, bool giveOptions, bool bounded, bool giveMap = true)
    {
        mapData = { &urids, &UridMap::map };
        slots.resize (opts.size());
        for (size_t i = 0; i < opts.size(); ++i)
        {
            const auto& o = opts[i];
            const std::string type = o.type;
            if (type == LV2_ATOM__Float)
            {
                const float f = (float) o.real;
                std::memcpy (&slots[i], &f, sizeof (f));
            }
            else if (type == LV2_ATOM__Double)
                std::memcpy (&slots[i], &o.real, sizeof (double));
            else if (type == LV2_ATOM__Int && o.size == 8)
                slots[i] = (uint64_t) o.integer; // a size_t, as a host with 64-bit counts keeps it
            else if (type == LV2_ATOM__Int)
            {
                const int32_t v = (int32_t) o.integer;
                slots[i] = 0xdeadbeef00000000ull; // garbage beyond the declared width
                std::memcpy (&slots[i], &v, sizeof (v));
            }
            else
                slots[i] = (uint64_t) o.integer;
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids (o.key), o.size, urids (o.type), &slots[i] });
        }
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        if (giveMap)
            store.push_back ({ LV2_URID__map, &mapData });
        store.push_back ({ "http://example.org/some-feature", &slots });
        if (giveOptions)
            store.push_back ({ LV2_OPTIONS__options, options.data() });
        if (bounded)
            store.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        for (auto& f : store)
            list.push_back (&f);
        list.push_back (nullptr);
    }

    const LV2_Feature* const* features() const { return list.data(); }

    UridMap urids;

private:
    LV2_URID_Map mapData {};
    std::vector<uint64_t> slots;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> store;
    std::vector<const LV2_Feature*> list;
};

const void* findFeature (const LV2_Feature* const* features, const char* uri, bool* found = nullptr)
{
    for (auto* f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
        {
            if (found != nullptr)
                *found = true;
            return (*f)->data;
        }
    if (found != nullptr)
        *found = false;
    return nullptr;
}

const LV2_Options_Option* findOption (const LV2_Options_Option* o, LV2_URID key)
{
    for (; o != nullptr && o->value != nullptr; ++o)
        if (o->key == key)
            return o;
    return nullptr;
}

// What the framework reads: an exact 32-bit atom:Int.
int64_t blockOption (Host& host, const HostFeatures& mended, const char* key)
{
    const auto* opts = static_cast<const LV2_Options_Option*> (findFeature (mended.features(), LV2_OPTIONS__options));
    const auto* o = findOption (opts, host.urids (key));
    if (o == nullptr)
        return -1;
    EXPECT_EQ (o->type, host.urids (LV2_ATOM__Int)) << key;
    EXPECT_EQ (o->size, 4u) << key;
    return *static_cast<const int32_t*> (o->value);
}
} // namespace

// Block lengths as hosts send them reach the framework as plain 32-bit integers; a missing,
// unreadable or absurd maximum becomes a safe one.
TEST (Lv2Options, BlockLengthsReachTheFrameworkAsPlainIntegers)
{
    const char* maxKey = LV2_BUF_SIZE__maxBlockLength;
    const char* minKey = LV2_BUF_SIZE__minBlockLength;
    const char* nominalKey = LV2_BUF_SIZE__nominalBlockLength;
    struct Case
    {
        const char* what;
        std::vector<HostOption> options;
        bool giveOptions, bounded;
        int64_t wantMax, wantMin, wantNominal;
    };
    const Case cases[] = {
        { "atom:Int of size 8 (a size_t)",
          { { minKey, LV2_ATOM__Int, 8, 1 }, { maxKey, LV2_ATOM__Int, 8, 8192 }, { nominalKey, LV2_ATOM__Int, 8, 512 } },
          true, true, 8192, 1, 512 },
        { "atom:Int of size 4", { { minKey, LV2_ATOM__Int, 4, 16 }, { maxKey, LV2_ATOM__Int, 4, 1024 } }, true, true, 1024, 16, -1 },
        { "atom:Long of size 8", { { maxKey, LV2_ATOM__Long, 8, 2048 } }, true, true, 2048, -1, -1 },
        { "atom:Long of size 4", { { maxKey, LV2_ATOM__Long, 4, 300 } }, true, true, 300, -1, -1 },
        { "no maximum", { { minKey, LV2_ATOM__Int, 4, 64 } }, true, true, 4096, 64, -1 },
        { "no options at all", {}, false, false, 4096, -1, -1 },
        { "a maximum of size 2", { { maxKey, LV2_ATOM__Int, 2, 512 } }, true, true, 4096, -1, -1 },
        { "a maximum as atom:Float", { { maxKey, LV2_ATOM__Float, 4, 0, 512.0 } }, true, true, 4096, -1, -1 },
        { "a maximum of 0", { { maxKey, LV2_ATOM__Int, 4, 0 } }, true, true, 4096, -1, -1 },
        { "a negative maximum", { { maxKey, LV2_ATOM__Long, 8, -512 } }, true, true, 4096, -1, -1 },
        { "a huge maximum", { { maxKey, LV2_ATOM__Long, 8, 1ll << 40 } }, true, true, 16384, -1, -1 },
        { "a minimum above the maximum", { { minKey, LV2_ATOM__Int, 4, 900 }, { maxKey, LV2_ATOM__Int, 4, 256 } }, true, true, 256, 256, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host host (c.options, c.giveOptions, c.bounded);
        const HostFeatures mended (host.features());
        ASSERT_NE (mended.features(), nullptr);
        EXPECT_EQ (mended.maxBlock(), c.wantMax);
        EXPECT_EQ (blockOption (host, mended, maxKey), c.wantMax);
        EXPECT_EQ (blockOption (host, mended, minKey), c.wantMin);
        EXPECT_EQ (blockOption (host, mended, nominalKey), c.wantNominal);

        // The framework insists on the bound; the host's own features pass unchanged, once.
        bool found = false;
        findFeature (mended.features(), LV2_BUF_SIZE__boundedBlockLength, &found);
        EXPECT_TRUE (found);
        EXPECT_NE (findFeature (mended.features(), LV2_URID__map), nullptr);
        EXPECT_NE (findFeature (mended.features(), "http://example.org/some-feature"), nullptr);
        int bounds = 0, optionLists = 0;
        for (auto* f = mended.features(); *f != nullptr; ++f)
        {
            bounds += std::strcmp ((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) == 0 ? 1 : 0;
            optionLists += std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? 1 : 0;
        }
        EXPECT_EQ (bounds, 1);
        EXPECT_EQ (optionLists, 1);
    }
}

// The rate comes from the instantiate call; only an unusable one is taken from the options.
// Options the plug-in does not mend pass through as the host gave them.
TEST (Lv2Options, SampleRateAndOtherOptions)
{
    const char* rateKey = LV2_PARAMETERS__sampleRate;
    struct Case
    {
        HostOption rate;
        double instantiateRate, want;
    };
    const Case cases[] = {
        { { rateKey, LV2_ATOM__Float, 4, 0, 44100.0 }, 48000.0, 48000.0 },
        { { rateKey, LV2_ATOM__Float, 4, 0, 44100.0 }, 0.0, 44100.0 },
        { { rateKey, LV2_ATOM__Int, 8, 96000 }, 0.0, 96000.0 },
        { { rateKey, LV2_ATOM__Long, 8, 88200 }, -1.0, 88200.0 },
        { { rateKey, LV2_ATOM__Double, 8, 0, 32000.0 }, std::nan (""), 32000.0 },
        { { rateKey, LV2_ATOM__Float, 4, 0, -5.0 }, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.rate.type) + " " + std::to_string (c.instantiateRate));
        Host host ({ c.rate, { LV2_UI__scaleFactor, LV2_ATOM__Float, 4, 0, 2.0 } }, true, true);
        const HostFeatures mended (host.features());
        ASSERT_NE (mended.features(), nullptr);
        EXPECT_EQ (mended.sampleRate (c.instantiateRate), c.want);

        const auto* opts = static_cast<const LV2_Options_Option*> (findFeature (mended.features(), LV2_OPTIONS__options));
        const auto* rate = findOption (opts, host.urids (rateKey));
        if (c.want > 0.0 && std::isfinite (c.instantiateRate) && c.instantiateRate <= 0.0)
        {
            ASSERT_NE (rate, nullptr);
            EXPECT_EQ (rate->type, host.urids (LV2_ATOM__Float));
            EXPECT_EQ (*static_cast<const float*> (rate->value), (float) c.want);
        }
        const auto* scale = findOption (opts, host.urids (LV2_UI__scaleFactor));
        ASSERT_NE (scale, nullptr);
        EXPECT_EQ (*static_cast<const float*> (scale->value), 2.0f);
    }
}

TEST (Lv2Options, WithoutAUridMapThereIsNothingToHandOn)
{
    Host host ({ { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 512 } }, true, true, false);
    const HostFeatures mended (host.features());
    EXPECT_EQ (mended.features(), nullptr);
    const HostFeatures none (nullptr);
    EXPECT_EQ (none.features(), nullptr);
}

namespace
{
// A stand-in for the framework's instance: audio port 0 in, 1 and 2 out, 3 events in,
// 4 events out. Each run doubles the input, counts the events it was given and writes
// one event at frame 0 holding the run's length.
struct FakePlugin
{
    static constexpr uint32_t maxBlock = 64;
    const float* in = nullptr;
    float* out[2] {};
    const LV2_Atom_Sequence* events = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    LV2_URID sequence = 0, intType = 0;
    std::vector<uint32_t> runs;
    std::vector<uint32_t> eventsSeen;
    bool tooLong = false;

    static void connect (void* self, uint32_t port, void* data)
    {
        auto& p = *static_cast<FakePlugin*> (self);
        if (port == 0)
            p.in = static_cast<const float*> (data);
        else if (port <= 2)
            p.out[port - 1] = static_cast<float*> (data);
        else if (port == 3)
            p.events = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == 4)
            p.notify = static_cast<LV2_Atom_Sequence*> (data);
    }

    static void run (void* self, uint32_t n)
    {
        auto& p = *static_cast<FakePlugin*> (self);
        if (p.runs.size() < p.runs.capacity())
            p.runs.push_back (n);
        p.tooLong = p.tooLong || n > maxBlock;
        for (uint32_t i = 0; i < n; ++i)
            p.out[0][i] = p.out[1][i] = 2.0f * p.in[i];
        uint32_t count = 0;
        LV2_ATOM_SEQUENCE_FOREACH (p.events, ev)
            ++count;
        if (p.eventsSeen.size() < p.eventsSeen.capacity())
            p.eventsSeen.push_back (count);

        const uint32_t capacity = p.notify->atom.size;
        p.notify->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), p.sequence };
        p.notify->body = { 0, 0 };
        if (capacity >= sizeof (LV2_Atom_Sequence_Body) + sizeof (LV2_Atom_Event) + 8)
        {
            auto* ev = reinterpret_cast<LV2_Atom_Event*> (&p.notify->body + 1);
            ev->time.frames = 0;
            ev->body = { 4, p.intType };
            std::memcpy (ev + 1, &n, sizeof (n));
            p.notify->atom.size += (uint32_t) (sizeof (LV2_Atom_Event) + 8);
        }
    }
};
} // namespace

// A block longer than the plug-in is prepared for plays as runs of at most its length, the
// audio in place, the host's events given once, the later runs' output events appended in
// their place in the block; the host's connections are back afterwards. No allocation.
TEST (Lv2Blocks, LongBlocksRunInPieces)
{
    UridMap urids;
    FakePlugin plugin;
    plugin.sequence = urids (LV2_ATOM__Sequence);
    plugin.intType = urids (LV2_ATOM__Int);
    plugin.runs.reserve (16);
    plugin.eventsSeen.reserve (16);
    BlockSplitter splitter (FakePlugin::maxBlock, 3, plugin.sequence);

    std::vector<float> in (201), left (201), right (201);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) i;
    std::vector<uint64_t> eventsIn (64), eventsOut (128);
    LV2_URID_Map map { &urids, &UridMap::map };
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), eventsIn.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head (&forge, &frame, 0);
    for (int64_t t : { 0, 10 })
    {
        lv2_atom_forge_frame_time (&forge, t);
        lv2_atom_forge_int (&forge, 7);
    }
    lv2_atom_forge_pop (&forge, &frame);

    void* data[] = { in.data(), left.data(), right.data(), eventsIn.data(), eventsOut.data() };
    for (uint32_t port = 0; port < 5; ++port)
    {
        splitter.connected (port, data[port]);
        FakePlugin::connect (&plugin, port, data[port]);
    }

    struct Case
    {
        uint32_t samples;
        std::vector<uint32_t> runs;
    };
    for (const auto& c : { Case { 64, { 64 } }, Case { 10, { 10 } }, Case { 65, { 64, 1 } }, Case { 200, { 64, 64, 64, 8 } } })
    {
        SCOPED_TRACE (c.samples);
        plugin.runs.clear();
        plugin.eventsSeen.clear();
        std::fill (left.begin(), left.end(), -1.0f);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        out->atom = { (uint32_t) (eventsOut.size() * 8 - sizeof (LV2_Atom)), urids (LV2_ATOM__Chunk) };
        {
            rtguard::Scope guard;
            splitter.run (&plugin, c.samples, FakePlugin::connect, FakePlugin::run);
            EXPECT_TRUE (guard.counts().clean());
        }
        EXPECT_FALSE (plugin.tooLong);
        EXPECT_EQ (plugin.runs, c.runs);
        for (uint32_t i = 0; i < c.samples; ++i)
            ASSERT_EQ (left[i], 2.0f * (float) i) << i;
        EXPECT_EQ (left[c.samples], -1.0f);

        std::vector<uint32_t> seen (c.runs.size(), 0);
        seen[0] = 2;
        EXPECT_EQ (plugin.eventsSeen, seen);

        // One output event per run, at the run's start, holding the run's length.
        std::vector<std::pair<int64_t, int32_t>> got, want;
        uint32_t at = 0;
        for (uint32_t r : c.runs)
        {
            want.emplace_back (at, (int32_t) r);
            at += r;
        }
        ASSERT_EQ (out->atom.type, urids (LV2_ATOM__Sequence));
        LV2_ATOM_SEQUENCE_FOREACH (out, ev)
            got.emplace_back (ev->time.frames, *reinterpret_cast<const int32_t*> (ev + 1));
        EXPECT_EQ (got, want);

        EXPECT_EQ (plugin.in, in.data());
        EXPECT_EQ (plugin.out[0], left.data());
        EXPECT_EQ (plugin.out[1], right.data());
        EXPECT_EQ (static_cast<const void*> (plugin.events), eventsIn.data());
        EXPECT_EQ (static_cast<void*> (plugin.notify), eventsOut.data());
    }

    // A host buffer too small for every run's events keeps those that fit, whole.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
    const uint32_t oneEvent = (uint32_t) (sizeof (LV2_Atom_Event) + 8);
    out->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body) + 2 * oneEvent, urids (LV2_ATOM__Chunk) };
    splitter.run (&plugin, 200, FakePlugin::connect, FakePlugin::run);
    EXPECT_EQ (out->atom.size, sizeof (LV2_Atom_Sequence_Body) + 2 * oneEvent);
}
