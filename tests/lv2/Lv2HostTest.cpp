// Loads the built marlock.lv2 bundle with lilv, as an LV2 host does, and plays it.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/midi/midi.h>
#include <lv2/port-groups/port-groups.h>
#include "Lv2Player.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace lv2test;

// One world for the whole program, over the built bundle.
World& built()
{
    static World w (MARLOCK_LV2_BUNDLE);
    return w;
}

uint32_t portIndex (const char* symbol) { return built().portIndex (symbol); }

std::vector<float> signal (int n, double rate, int seed)
{
    std::vector<float> x ((size_t) n);
    uint32_t r = (uint32_t) seed * 2654435761u;
    for (int i = 0; i < n; ++i)
    {
        r = r * 1664525u + 1013904223u;
        const float noise = (float) (r >> 8) / 16777216.0f - 0.5f;
        x[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 146.8 * i / rate) + 0.02f * noise;
    }
    return x;
}

float rms (const std::vector<float>& x, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return (float) std::sqrt (s / (double) (x.size() - from));
}
} // namespace

TEST (Lv2Host, FindsThePluginAndItsPorts)
{
    auto& w = built();
    ASSERT_NE (w.plugin, nullptr) << "plug-in " << pluginUri << " not found under " << MARLOCK_LV2_BUNDLE;
    LilvNode* name = lilv_plugin_get_name (w.plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Marlock Amplifier");
    lilv_node_free (name);

    auto* audio = w.uri (LV2_CORE__AudioPort);
    auto* control = w.uri (LV2_CORE__ControlPort);
    auto* input = w.uri (LV2_CORE__InputPort);
    auto* output = w.uri (LV2_CORE__OutputPort);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (w.plugin, audio, input, nullptr), 1u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (w.plugin, audio, output, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (w.plugin, control, input, nullptr), 2u);  // freeWheeling, enabled
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (w.plugin, control, output, nullptr), 1u); // latency

    // Latency port, host bypass ("enabled") port.
    EXPECT_TRUE (lilv_plugin_has_latency (w.plugin));
    EXPECT_EQ (lilv_plugin_get_latency_port_index (w.plugin), portIndex ("latency"));
    const LilvPort* enabled = lilv_plugin_get_port_by_designation (w.plugin, input, w.uri (LV2_CORE__enabled));
    ASSERT_NE (enabled, nullptr);
    EXPECT_EQ (lilv_port_get_index (w.plugin, enabled), portIndex ("enabled"));

    // Buses by name: "Input" and "Output".
    auto groupName = [&] (const char* symbol)
    {
        const LilvPort* port = lilv_plugin_get_port_by_symbol (w.plugin, w.str (symbol));
        LilvNode* group = lilv_port_get (w.plugin, port, w.uri (LV2_PORT_GROUPS__group));
        std::string n;
        if (group != nullptr)
        {
            LilvNode* gname = lilv_world_get (w.world, group, w.uri (LV2_CORE__name), nullptr);
            if (gname != nullptr)
                n = lilv_node_as_string (gname);
            lilv_node_free (gname);
        }
        lilv_node_free (group);
        return n;
    };
    EXPECT_EQ (groupName ("audio_in_1"), "Input");
    EXPECT_EQ (groupName ("audio_out_1"), "Output");
    EXPECT_EQ (groupName ("audio_out_2"), "Output");

    // No MIDI anywhere: the event input takes parameter messages only.
    const LilvPort* events = lilv_plugin_get_port_by_symbol (w.plugin, w.str ("in"));
    ASSERT_NE (events, nullptr);
    EXPECT_FALSE (lilv_port_supports_event (w.plugin, events, w.uri (LV2_MIDI__MidiEvent)));
    EXPECT_TRUE (lilv_port_supports_event (w.plugin, events, w.uri (LV2_PATCH__Message)));

    // The 39 parameters, with ampPower among them.
    LilvNodes* writable = lilv_world_find_nodes (w.world, lilv_plugin_get_uri (w.plugin), w.uri (LV2_PATCH__writable), nullptr);
    EXPECT_EQ (lilv_nodes_size (writable), 39u);
    EXPECT_TRUE (lilv_nodes_contains (writable, w.uri (pluginUri + ":ampPower")));
    lilv_nodes_free (writable);
}

// The bundle's description validates against the LV2 specifications, lists no nameless
// preset, and shows every choice as an integer property with its named scale points.
TEST (Lv2Host, DescriptionValidatesWithItsChoices)
{
    const std::string bundle = MARLOCK_LV2_BUNDLE;
    std::string report;
    int status = -1;
    {
        const std::string command = "lv2_validate '" + bundle + "'/*.ttl 2>&1";
        FILE* pipe = popen (command.c_str(), "r");
        ASSERT_NE (pipe, nullptr);
        char line[512];
        while (fgets (line, sizeof (line), pipe) != nullptr)
            report += line;
        status = pclose (pipe);
    }
    EXPECT_EQ (status, 0) << report;
    EXPECT_NE (report.find ("Found 0 errors"), std::string::npos) << report;

    auto& w = built();
    ASSERT_NE (w.plugin, nullptr);
    LilvNodes* presets = lilv_plugin_get_related (w.plugin, w.uri ("http://lv2plug.in/ns/ext/presets#Preset"));
    LILV_FOREACH (nodes, i, presets)
    {
        LilvNode* label = lilv_world_get (w.world, lilv_nodes_get (presets, i), w.uri (LILV_NS_RDFS "label"), nullptr);
        EXPECT_TRUE (label != nullptr && std::string (lilv_node_as_string (label)).size() > 0)
            << lilv_node_as_uri (lilv_nodes_get (presets, i));
        lilv_node_free (label);
    }
    lilv_nodes_free (presets);

    const std::vector<std::string> offOn { "Off", "On" };
    const std::pair<const char*, std::vector<std::string>> choices[] = {
        { "drive", offOn }, { "compOn", offOn }, { "chorusOn", offOn }, { "fuzzOn", offOn },
        { "reverbOn", offOn }, { "delayOn", offOn }, { "rackOn", offOn }, { "ampPower", offOn },
        { "cab", { "Direct", "1x12 Open", "2x12 Open", "4x12 Closed", "Torn", "IR" } },
        { "micType", { "Dynamic", "Condenser", "Ribbon" } },
        { "speaker", { "Green", "Cream", "Black" } },
        { "loopOrder", { "Reverb > Delay", "Delay > Reverb" } },
        { "tuneSilence", { "Sound through", "Silenced" } },
        { "pedalOrder", { "Plimm > Teffle > Fritch", "Teffle > Plimm > Fritch", "Plimm > Fritch > Teffle",
                          "Teffle > Fritch > Plimm", "Fritch > Plimm > Teffle", "Fritch > Teffle > Plimm" } },
    };
    for (const auto& [id, names] : choices)
    {
        SCOPED_TRACE (id);
        auto* property = w.uri (pluginUri + ":" + id);
        LilvNode* range = lilv_world_get (w.world, property, w.uri (LILV_NS_RDFS "range"), nullptr);
        ASSERT_NE (range, nullptr);
        EXPECT_STREQ (lilv_node_as_uri (range), LV2_ATOM__Int);
        lilv_node_free (range);
        EXPECT_FALSE (lilv_world_ask (w.world, property, w.uri (LV2_CORE__portProperty), nullptr));

        std::vector<std::string> found (names.size());
        LilvNodes* points = lilv_world_find_nodes (w.world, property, w.uri (LV2_CORE__scalePoint), nullptr);
        EXPECT_EQ (lilv_nodes_size (points), names.size());
        LILV_FOREACH (nodes, i, points)
        {
            const LilvNode* point = lilv_nodes_get (points, i);
            LilvNode* label = lilv_world_get (w.world, point, w.uri (LILV_NS_RDFS "label"), nullptr);
            LilvNode* value = lilv_world_get (w.world, point, w.uri (LILV_NS_RDF "value"), nullptr);
            if (label != nullptr && value != nullptr)
            {
                const int v = lilv_node_as_int (value);
                if (v >= 0 && v < (int) found.size())
                    found[(size_t) v] = lilv_node_as_string (label);
            }
            lilv_node_free (label);
            lilv_node_free (value);
        }
        lilv_nodes_free (points);
        EXPECT_EQ (found, names);
    }
}

// Units, ranges and the plug-in class as a host reads them: levels in dB, the tuner's
// reference pitch a whole number of Hz from 430 to 450, nothing else with a unit.
TEST (Lv2Host, DescriptionGivesUnitsTheIntegerPitchAndTheClass)
{
    auto& w = built();
    ASSERT_NE (w.plugin, nullptr);

    // Only the URID map is required: the plug-in copes without options and a block bound.
    // (Asking the plug-in also makes lilv read its description.)
    LilvNodes* required = lilv_plugin_get_required_features (w.plugin);
    ASSERT_NE (required, nullptr);
    EXPECT_EQ (lilv_nodes_size (required), 1u);
    EXPECT_TRUE (lilv_nodes_contains (required, w.uri (LV2_URID__map)));
    lilv_nodes_free (required);

    const std::string db = "http://lv2plug.in/ns/extensions/units#db";
    const std::string hz = "http://lv2plug.in/ns/extensions/units#hz";
    const std::map<std::string, std::string> units {
        { "input", db }, { "output", db }, { "rackInput", db }, { "rackOutput", db }, { "tuneRef", hz },
    };
    LilvNodes* writable = lilv_world_find_nodes (w.world, lilv_plugin_get_uri (w.plugin), w.uri (LV2_PATCH__writable), nullptr);
    EXPECT_EQ (lilv_nodes_size (writable), 39u);
    LILV_FOREACH (nodes, i, writable)
    {
        const LilvNode* property = lilv_nodes_get (writable, i);
        const std::string id = std::string (lilv_node_as_uri (property)).substr (pluginUri.size() + 1);
        SCOPED_TRACE (id);
        LilvNode* unit = lilv_world_get (w.world, property, w.uri ("http://lv2plug.in/ns/extensions/units#unit"), nullptr);
        const auto want = units.find (id);
        EXPECT_EQ (unit != nullptr ? std::string (lilv_node_as_uri (unit)) : std::string(),
                   want != units.end() ? want->second : std::string());
        lilv_node_free (unit);
    }
    lilv_nodes_free (writable);

    auto* tuneRef = w.uri (pluginUri + ":tuneRef");
    auto number = [&] (const char* predicate)
    {
        LilvNode* n = lilv_world_get (w.world, tuneRef, w.uri (predicate), nullptr);
        EXPECT_TRUE (n != nullptr && lilv_node_is_int (n)) << predicate;
        const int v = n != nullptr ? lilv_node_as_int (n) : -1;
        lilv_node_free (n);
        return v;
    };
    LilvNode* range = lilv_world_get (w.world, tuneRef, w.uri (LILV_NS_RDFS "range"), nullptr);
    ASSERT_NE (range, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (range), LV2_ATOM__Int);
    lilv_node_free (range);
    EXPECT_EQ (number (LV2_CORE__minimum), 430);
    EXPECT_EQ (number (LV2_CORE__maximum), 450);
    EXPECT_EQ (number (LV2_CORE__default), 440);

    // The class, as a host that knows the LV2 plug-in classes sees it.
    const std::string bundle = MARLOCK_LV2_BUNDLE;
    LilvWorld* full = lilv_world_new();
    LilvNode* path = lilv_new_string (full, (bundle.substr (0, bundle.find_last_of ('/')) + ":" + MARLOCK_LV2_SPEC_DIR).c_str());
    lilv_world_set_option (full, LILV_OPTION_LV2_PATH, path);
    lilv_node_free (path);
    lilv_world_load_all (full);
    LilvNode* uri = lilv_new_uri (full, pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (full), uri);
    ASSERT_NE (plugin, nullptr);
    const LilvPluginClass* pluginClass = lilv_plugin_get_class (plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), LV2_CORE__SimulatorPlugin);
    EXPECT_STREQ (lilv_node_as_string (lilv_plugin_class_get_label (pluginClass)), "Simulator Plugin");
    lilv_node_free (uri);
    lilv_world_free (full);
}

// The maker as hosts show it: a name and a homepage, and no mailbox (there is no address; an
// empty one would point at the description file itself).
TEST (Lv2Host, DescriptionNamesTheMakerWithoutAMailbox)
{
    auto& w = built();
    ASSERT_NE (w.plugin, nullptr);
    const auto text = [] (LilvNode* n)
    {
        const std::string s = n != nullptr ? lilv_node_as_string (n) : "(none)";
        lilv_node_free (n);
        return s;
    };
    EXPECT_EQ (text (lilv_plugin_get_author_name (w.plugin)), "Kestrow Audio");
    EXPECT_EQ (text (lilv_plugin_get_author_homepage (w.plugin)), "https://kestrowaudio.example");
    EXPECT_EQ (text (lilv_plugin_get_author_email (w.plugin)), "(none)");
    LilvNodes* makers = lilv_world_find_nodes (w.world, lilv_plugin_get_uri (w.plugin), w.uri ("http://usefulinc.com/ns/doap#maintainer"), nullptr);
    EXPECT_EQ (lilv_nodes_size (makers), 1u);
    LILV_FOREACH (nodes, i, makers)
    {
        LilvNodes* mailboxes = lilv_world_find_nodes (w.world, lilv_nodes_get (makers, i), w.uri ("http://xmlns.com/foaf/0.1/mbox"), nullptr);
        LILV_FOREACH (nodes, j, mailboxes)
            ADD_FAILURE() << "foaf:mbox " << lilv_node_as_string (lilv_nodes_get (mailboxes, j));
        lilv_nodes_free (mailboxes);
    }
    lilv_nodes_free (makers);
}

// The options hosts really send (as each of these hosts sent them to a probe plug-in), and
// none at all: the plug-in instantiates every time and plays the same sound as with plain
// 32-bit block lengths, also in blocks longer than the maximum it prepared for.
TEST (Lv2Host, InstantiatesAndPlaysWithTheOptionsOfRealHosts)
{
    ASSERT_NE (built().plugin, nullptr);
    const double rate = 48000.0;
    const char* minKey = LV2_BUF_SIZE__minBlockLength;
    const char* maxKey = LV2_BUF_SIZE__maxBlockLength;
    const char* nominalKey = LV2_BUF_SIZE__nominalBlockLength;
    const char* seqKey = LV2_BUF_SIZE__sequenceSize;
    const char* rateKey = "http://lv2plug.in/ns/ext/parameters#sampleRate";
    struct Case
    {
        HostShape shape;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { { "Audacity 3.2.4: 64-bit counts typed atom:Int of size 8",
            { { seqKey, LV2_ATOM__Int, 4, 8192 }, { minKey, LV2_ATOM__Int, 8, 1 }, { maxKey, LV2_ATOM__Int, 8, 1048576 },
              { nominalKey, LV2_ATOM__Int, 8, 1048576 }, { rateKey, LV2_ATOM__Float, 4, rate } } },
          { 8192, 20000 } },
        { { "jalv 1.6.6",
            { { rateKey, LV2_ATOM__Float, 4, rate }, { minKey, LV2_ATOM__Int, 4, 128 }, { maxKey, LV2_ATOM__Int, 4, 128 },
              { seqKey, LV2_ATOM__Int, 4, 32768 }, { "http://lv2plug.in/ns/extensions/ui#updateRate", LV2_ATOM__Float, 4, 30 } } },
          { 128 } },
        { { "Ardour 7.3",
            { { minKey, LV2_ATOM__Int, 4, 1 }, { maxKey, LV2_ATOM__Int, 4, 8192 }, { seqKey, LV2_ATOM__Int, 4, 8192 },
              { rateKey, LV2_ATOM__Float, 4, rate }, { nominalKey, LV2_ATOM__Int, 4, 1024 },
              { "http://kxstudio.sf.net/ns/lv2ext/props#TransientWindowId", LV2_ATOM__Long, 4, 0 },
              { "http://lv2plug.in/ns/extensions/ui#scaleFactor", LV2_ATOM__Float, 4, 1 } } },
          { 1024, 37 } },
        { { "atom:Long block lengths", { { minKey, LV2_ATOM__Long, 8, 16 }, { maxKey, LV2_ATOM__Long, 8, 512 } } }, { 512 } },
        { { "no options and no block bound", {}, false, false }, { 333, 5000, 4096 } },
    };

    const auto in = signal (24000, rate, 9);
    Instance plain (built(), rate, 64);
    ASSERT_TRUE (plain.ok());
    const auto reference = plain.play (in, 64).first;
    EXPECT_GT (rms (reference, reference.size() / 2), 1.0e-3f);

    for (const auto& c : cases)
    {
        for (int block : c.blocks)
        {
            SCOPED_TRACE (std::string (c.shape.host) + ", blocks of " + std::to_string (block));
            Instance inst (built(), rate, block, c.shape);
            ASSERT_TRUE (inst.ok());
            const auto [l, r] = inst.play (in, block);
            EXPECT_EQ (inst.latency, 5.0f);
            EXPECT_EQ (l, r);
            for (size_t j = 0; j < l.size(); ++j)
                ASSERT_NEAR (l[j], reference[j], 1.0e-6f) << "sample " << j;

            // Once the framework has a buffer of this length (a longer run than the one
            // before makes it take a new one), the run neither allocates nor frees.
            inst.guardedRun (block);
            const auto counts = inst.guardedRun (block);
            EXPECT_EQ (counts.allocations, 0u);
            EXPECT_EQ (counts.frees, 0u);
        }
    }
}

// Every block size gives the same sound: no seams at block or chunk boundaries.
TEST (Lv2Host, PlaysAtSeveralRatesAndBlockSizes)
{
    ASSERT_NE (built().plugin, nullptr);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto in = signal ((int) (rate / 10), rate, 5);
        std::vector<float> reference;
        for (int block : { 64, 1, 37, 100, 333, 512 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (block));
            Instance inst (built(), rate, 512);
            ASSERT_TRUE (inst.ok());
            const auto [l, r] = inst.play (in, block);
            EXPECT_EQ (inst.latency, 5.0f);
            for (size_t j = 0; j < l.size(); ++j)
                ASSERT_TRUE (std::isfinite (l[j]) && std::isfinite (r[j]) && std::abs (l[j]) < 100.0f) << j;
            EXPECT_GT (rms (l, l.size() / 2), 1.0e-4f); // it plays
            EXPECT_EQ (l, r);                           // mono input, both outputs alike
            if (reference.empty())
                reference = l;
            for (size_t j = 0; j < l.size(); ++j)
                ASSERT_NEAR (l[j], reference[j], 1.0e-6f) << "sample " << j;
        }
    }
}

// The host's bypass (the "enabled" port) and the amplifier's power switch, sent as a
// parameter change, both give the input exactly 5 samples late on both outputs.
TEST (Lv2Host, BypassAndPowerOffDelayTheInputByTheLatency)
{
    ASSERT_NE (built().plugin, nullptr);
    for (int block : { 64, 100, 37 })
    {
        SCOPED_TRACE (block);
        const double rate = 48000.0;
        const auto in = signal (12000, rate, 7);
        const size_t third = 4000 - 4000 % (size_t) block;

        Instance inst (built(), rate, 128);
        ASSERT_TRUE (inst.ok());
        std::vector<float> head (in.begin(), in.begin() + (long) third);
        std::vector<float> middle (in.begin() + (long) third, in.begin() + (long) (2 * third));
        std::vector<float> tail (in.begin() + (long) (2 * third), in.end());

        inst.play (head, block);        // powered
        inst.enabled = 0.0f;            // host bypass
        const auto bypassed = inst.play (middle, block);
        EXPECT_EQ (inst.latency, 5.0f);
        inst.enabled = 1.0f;
        inst.play (head, block);        // powered again
        inst.setParameter ("ampPower", 0.0f);
        const auto off = inst.play (tail, block);

        // Bypassed from its first sample on: no gap after the powered blocks.
        for (size_t j = 0; j < third; ++j)
        {
            ASSERT_EQ (bypassed.first[j], in[third + j - 5]) << "left " << j;
            ASSERT_EQ (bypassed.second[j], in[third + j - 5]) << "right " << j;
        }
        // Power off through the parameter: the ring holds the last powered input (head's end).
        for (size_t j = 0; j < tail.size(); ++j)
        {
            const float want = j >= 5 ? tail[j - 5] : head[head.size() - 5 + j];
            ASSERT_EQ (off.first[j], want) << "left " << j;
            ASSERT_EQ (off.second[j], want) << "right " << j;
        }
        EXPECT_EQ (inst.latency, 5.0f);
    }
}

// A parameter value that is not a number, sent by the host, is ignored: the
// amplifier stays on instead of falling to the switch's first choice ("Off").
// (An infinity is clamped to the range's end by the framework's LV2 client.)
TEST (Lv2Host, NotANumberFromTheHostIsIgnored)
{
    ASSERT_NE (built().plugin, nullptr);
    const double rate = 48000.0;
    const auto in = signal (9600, rate, 3);
    Instance inst (built(), rate, 256);
    ASSERT_TRUE (inst.ok());
    inst.play (in, 256);
    for (float bad : { std::nanf (""), INFINITY })
    {
        SCOPED_TRACE (bad);
        inst.setParameter ("ampPower", bad);
        const auto out = inst.play (in, 256);
        size_t dry = 0;
        for (size_t j = 5; j < in.size(); ++j)
            dry += out.first[j] == in[j - 5] ? 1 : 0;
        EXPECT_LT (dry, in.size() / 2) << "the output is the dry path: the power went off";
    }

    // A real "off" still works afterwards.
    inst.setParameter ("ampPower", 0.0f);
    const auto off = inst.play (in, 256);
    for (size_t j = 5; j < in.size(); ++j)
        ASSERT_EQ (off.first[j], in[j - 5]) << j;
}

namespace
{
// Every parameter with its default and the type its description gives it: the choices,
// the switches and the tuner pitch are whole numbers (atom:Int), the rest atom:Float.
struct Default
{
    const char* id;
    float value;
    bool whole;
};
const Default defaults[] = {
    { "input", 0, false },       { "cleanVolume", 5, false }, { "drive", 1, true },         { "gain", 5, false },
    { "driveVolume", 5, false }, { "bass", 5, false },        { "mid", 5, false },          { "treble", 5, false },
    { "presence", 5, false },    { "master", 4, false },      { "output", 0, false },       { "cab", 1, true },
    { "micType", 0, true },      { "micPosition", 0, false }, { "micDistance", 0, false },  { "speaker", 0, true },
    { "compOn", 0, true },       { "compSustain", 5, false }, { "chorusOn", 0, true },      { "chorusSpeed", 3, false },
    { "fuzzOn", 0, true },       { "fuzz", 7, false },        { "fuzzVolume", 6, false },   { "reverbOn", 0, true },
    { "reverbDecay", 5, false }, { "reverbMix", 3, false },   { "delayOn", 0, true },       { "delayTime", 5, false },
    { "delayRepeats", 4, false },{ "delayMix", 3, false },    { "loopOrder", 0, true },     { "tuneSilence", 1, true },
    { "tuneRef", 440, true },    { "compRelease", 5, false }, { "rackOn", 1, true },        { "rackInput", 0, false },
    { "rackOutput", 0, false },  { "pedalOrder", 0, true },   { "ampPower", 1, true },
};

// The values told are exactly the defaults, with `changed` in place of theirs; each once.
void expectAllTold (const Instance& inst, const std::map<std::string, float>& changed = {})
{
    EXPECT_EQ (inst.told.size(), 39u);
    const auto told = inst.lastTold();
    ASSERT_EQ (told.size(), 39u);
    for (const auto& d : defaults)
    {
        SCOPED_TRACE (d.id);
        const auto it = told.find (d.id);
        ASSERT_NE (it, told.end());
        const auto c = changed.find (d.id);
        EXPECT_NEAR (it->second.value, c != changed.end() ? c->second : d.value, 1.0e-5f);
        EXPECT_EQ (it->second.type, d.whole ? LV2_ATOM__Int : LV2_ATOM__Float);
    }
}

// A parameter change from the host, sent with the next block.
struct HostChange
{
    const char* id;
    float value;
    bool asInt = false; // an atom:Int, as a host sends a whole-number property
};

void send (Instance& inst, const HostChange& c)
{
    if (c.asInt)
        inst.setParameterAsInt (c.id, (int) c.value);
    else
        inst.setParameter (c.id, c.value);
}
} // namespace

// A new instance tells the host every parameter's value with its first block, as the
// type its description declares, then nothing more until something changes. None of it is a
// change of the state (state:StateChanged), which would mark the host's session modified.
TEST (Lv2HostValues, EveryValueIsToldAfterInstantiation)
{
    ASSERT_NE (built().plugin, nullptr);
    const auto in = signal (512, 48000.0, 1);
    for (int block : { 64, 512 })
    {
        SCOPED_TRACE (block);
        Instance inst (built(), 48000.0, 512);
        ASSERT_TRUE (inst.ok());
        inst.play (std::vector<float> (in.begin(), in.begin() + block), block);
        expectAllTold (inst);
        for (const auto& t : inst.told)
            EXPECT_TRUE (t.subject.empty() || t.subject == pluginUri) << t.subject;

        // The properties told are exactly those the description lists.
        auto& w = built();
        LilvNodes* writable = lilv_world_find_nodes (w.world, lilv_plugin_get_uri (w.plugin), w.uri (LV2_PATCH__writable), nullptr);
        for (const auto& t : inst.told)
            EXPECT_TRUE (lilv_nodes_contains (writable, w.uri (pluginUri + ":" + t.id))) << t.id;
        EXPECT_EQ (lilv_nodes_size (writable), inst.lastTold().size());
        lilv_nodes_free (writable);

        inst.told.clear();
        inst.play (in, block);
        EXPECT_TRUE (inst.told.empty()) << inst.told.size() << " values told again, the first " << inst.told[0].id;
        EXPECT_EQ (inst.stateChanges, 0);
        EXPECT_EQ (inst.heapUse, 0u);
    }
}

// patch:Get without a property is answered with every value, with one property with that
// one value; a question about another subject or an unknown property is not answered. The
// host's values and the answers are no change of the state.
TEST (Lv2HostValues, PatchGetIsAnswered)
{
    ASSERT_NE (built().plugin, nullptr);
    const auto in = signal (256, 48000.0, 2);
    Instance inst (built(), 48000.0, 256);
    ASSERT_TRUE (inst.ok());
    inst.play (in, 256);

    // Changes from the host, one a whole number as an atom:Int, one a float off the knob's step.
    for (const HostChange& c : { HostChange { "gain", 7.5f }, HostChange { "cab", 3.0f, true },
                                 HostChange { "master", 6.254f }, HostChange { "micPosition", 0.25f } })
    {
        send (inst, c);
        inst.play (in, 256);
    }
    inst.told.clear();

    // One property, asked without a subject and with the plug-in as subject.
    const struct { const char* id; std::string subject; float value; const char* type; } single[] = {
        { "gain", "", 7.5f, LV2_ATOM__Float },
        { "cab", pluginUri, 3.0f, LV2_ATOM__Int },
    };
    for (const auto& q : single)
    {
        SCOPED_TRACE (q.id);
        inst.told.clear();
        inst.ask (q.id, q.subject);
        inst.play (in, 256);
        ASSERT_EQ (inst.told.size(), 1u);
        EXPECT_EQ (inst.told[0].id, q.id);
        EXPECT_FLOAT_EQ (inst.told[0].value, q.value);
        EXPECT_EQ (inst.told[0].type, q.type);
    }

    inst.told.clear();
    inst.ask();
    inst.play (in, 256);
    expectAllTold (inst, { { "gain", 7.5f }, { "cab", 3.0f }, { "master", 6.25f }, { "micPosition", 0.25f } });

    inst.told.clear();
    inst.ask (nullptr, "urn:some:other:plugin");
    inst.play (in, 256);
    inst.ask ("noSuchParameter");
    inst.play (in, 256);
    EXPECT_TRUE (inst.told.empty());
    EXPECT_EQ (inst.stateChanges, 0);
    EXPECT_EQ (inst.heapUse, 0u);
}

// A value the host sets itself is never told back, not even where the plug-in keeps it
// on its step, nor reported as a change of the state; an unchanged value is not told again
// either.
TEST (Lv2HostValues, TheHostsOwnChangesAreNotEchoed)
{
    ASSERT_NE (built().plugin, nullptr);
    const auto in = signal (128, 48000.0, 3);
    Instance inst (built(), 48000.0, 128);
    ASSERT_TRUE (inst.ok());
    inst.play (in, 128);
    inst.told.clear();

    const HostChange changes[] = {
        { "gain", 7.5f },           { "master", 1.0312f },     { "cab", 4.0f, true },
        { "drive", 0.0f },          { "tuneRef", 445.0f },     { "input", -3.25f },
        { "ampPower", 0.0f, true }, { "ampPower", 1.0f, true }, { "master", 1.0312f },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.id);
        send (inst, c);
        inst.play (in, 64); // the change comes with the first of two blocks
        EXPECT_TRUE (inst.told.empty()) << inst.told.size() << " told, the first " << inst.told[0].id;
        EXPECT_EQ (inst.stateChanges, 0);
        inst.told.clear();
    }

    // What it holds now: the host's values, kept on their steps.
    inst.ask();
    inst.play (in, 128);
    expectAllTold (inst, { { "gain", 7.5f }, { "master", 1.03f }, { "cab", 4.0f }, { "drive", 0.0f },
                           { "tuneRef", 445.0f }, { "input", -3.2f } });
}

// A host that offers little room on the event output gets the rest with the next blocks.
TEST (Lv2HostValues, ASmallEventBufferGetsTheRestLater)
{
    ASSERT_NE (built().plugin, nullptr);
    const auto in = signal (64 * 40, 48000.0, 4);
    Instance inst (built(), 48000.0, 64);
    ASSERT_TRUE (inst.ok());
    inst.eventOutBytes = 512;
    inst.play (std::vector<float> (in.begin(), in.begin() + 64), 64);
    EXPECT_GT (inst.told.size(), 0u);
    EXPECT_LT (inst.told.size(), 39u);
    inst.play (in, 64);
    expectAllTold (inst);
}

// An output with less room than a sequence's header gets the null atom, a complete atom that
// a host reads as nothing, never the host's Chunk left as it was (Lv2Player checks the port
// after every block). What was due goes with the next block that has room; a value the host
// set meanwhile is not sent back.
TEST (Lv2HostValues, AnOutputWithoutRoomForASequenceGetsTheNullAtom)
{
    ASSERT_NE (built().plugin, nullptr);
    const auto in = signal (64, 48000.0, 6);
    for (size_t room : { 8, 16, 23, 24 }) // bytes offered, with the atom's header
    {
        SCOPED_TRACE (room);
        Instance inst (built(), 48000.0, 64);
        ASSERT_TRUE (inst.ok());
        inst.eventOutBytes = room;
        inst.play (in, 64);
        inst.setParameter ("gain", 7.5f);
        inst.play (in, 64);
        EXPECT_TRUE (inst.told.empty());
        inst.eventOutBytes = 8192;
        inst.play (in, 64);
        expectAllTold (inst, { { "gain", 7.5f } });
        inst.told.clear();
        inst.play (in, 64);
        EXPECT_TRUE (inst.told.empty());
    }
}

// The plug-in offers the host its state interface and, for the build, the framework's
// description writer; nothing else of the framework's, whose functions would be handed our
// handle in place of its own.
TEST (Lv2Host, ExtensionDataIsTheStateAndTheDescriptionWriterOnly)
{
    ASSERT_NE (built().plugin, nullptr);
    Instance inst (built(), 48000.0, 64);
    ASSERT_TRUE (inst.ok());
    EXPECT_NE (inst.extensionData (LV2_STATE__interface), nullptr);
    EXPECT_NE (inst.extensionData ("https://lv2-extensions.juce.com/turtle_recall"), nullptr);
    for (const char* uri : { LV2_OPTIONS__interface, "http://lv2plug.in/ns/ext/worker#interface",
                             "http://lv2plug.in/ns/ext/state#threadSafeRestore", "http://example.org/no-such-extension" })
        EXPECT_EQ (inst.extensionData (uri), nullptr) << uri;
}

// After every state restore the host is told every value, the restored ones, also where the
// output has room for only some of them a block; none of it is a change of the state, which
// the host has just set itself.
TEST (Lv2HostValues, EveryValueIsToldAfterAStateRestore)
{
    ASSERT_NE (built().plugin, nullptr);
    const auto in = signal (128, 48000.0, 5);
    Instance inst (built(), 48000.0, 128);
    ASSERT_TRUE (inst.ok());
    inst.play (in, 128);

    const std::map<std::string, float> saved { { "gain", 7.5f }, { "cab", 3.0f }, { "master", 6.25f },
                                               { "ampPower", 0.0f }, { "tuneRef", 445.0f }, { "rackInput", -2.5f } };
    for (const auto& [id, value] : saved)
    {
        send (inst, { id.c_str(), value });
        inst.play (in, 128);
    }
    LilvState* state = inst.saveState();
    ASSERT_NE (state, nullptr);

    // Other values since, from the host; then the saved state comes back.
    for (const HostChange& c : { HostChange { "gain", 1.0f }, HostChange { "ampPower", 1.0f, true } })
    {
        send (inst, c);
        inst.play (in, 128);
    }
    inst.told.clear();
    inst.restoreState (state);
    inst.play (in, 128);
    expectAllTold (inst, saved);

    // Restoring the same state again still tells every value.
    inst.told.clear();
    inst.restoreState (state);
    inst.play (in, 128);
    expectAllTold (inst, saved);

    // Other values again, the last parameters among them, and the restore told over several
    // blocks.
    for (const HostChange& c : { HostChange { "gain", 1.0f }, HostChange { "rackInput", 0.0f },
                                 HostChange { "ampPower", 1.0f, true } })
    {
        send (inst, c);
        inst.play (in, 128);
    }
    inst.told.clear();
    inst.restoreState (state);
    inst.eventOutBytes = 512;
    inst.play (in, 128);
    EXPECT_LT (inst.told.size(), 39u);
    for (int i = 0; i < 12; ++i)
        inst.play (in, 128);
    expectAllTold (inst, saved);

    EXPECT_EQ (inst.stateChanges, 0);
    EXPECT_EQ (inst.heapUse, 0u);
    lilv_state_free (state);
}
