// Loads the built marlock.lv2 bundle with lilv, as an LV2 host does, and plays it.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include "Lv2UridMap.h"
#include "RtGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using testing_support::UridMap;
const std::string pluginUri = MARLOCK_LV2_URI;

// One lilv world for the whole program, looking only at the built bundle's folder.
class World
{
public:
    static World& get()
    {
        static World w;
        return w;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    LilvNode* uri (const std::string& u) { return keep (lilv_new_uri (world, u.c_str())); }
    LilvNode* str (const std::string& s) { return keep (lilv_new_string (world, s.c_str())); }

private:
    World()
    {
        const std::string bundle = MARLOCK_LV2_BUNDLE;
        const std::string parent = bundle.substr (0, bundle.find_last_of ('/'));
        setenv ("LV2_PATH", parent.c_str(), 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* plugins = lilv_world_get_all_plugins (world);
        plugin = lilv_plugins_get_by_uri (plugins, uri (pluginUri));
    }

    ~World()
    {
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    LilvNode* keep (LilvNode* n)
    {
        nodes.push_back (n);
        return n;
    }

    std::vector<LilvNode*> nodes;
};

uint32_t portIndex (const char* symbol)
{
    auto& w = World::get();
    const LilvPort* port = lilv_plugin_get_port_by_symbol (w.plugin, w.str (symbol));
    EXPECT_NE (port, nullptr) << symbol;
    return port != nullptr ? lilv_port_get_index (w.plugin, port) : UINT32_MAX;
}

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

// One option of a host's instantiate options: its value kept as the host keeps it.
struct HostOption
{
    const char* key;
    const char* type;
    uint32_t size;
    double value;
};

// The options and block-length features one host hands to instantiate.
struct HostShape
{
    const char* host;
    std::vector<HostOption> options;
    bool giveOptions = true;
    bool bounded = true;
};

// Block lengths as 32-bit atom:Int, as this test host always sent them.
HostShape plainHost (int maxBlock)
{
    return { "test host",
             { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, (double) maxBlock },
               { LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, 4, 1.0 },
               { LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, 4, 8192.0 } } };
}

// One running instance with its port buffers.
class Instance
{
public:
    Instance (double rate, int maxBlock) : Instance (rate, maxBlock, plainHost (maxBlock)) {}

    // maxBlock: the longest block the test will run, whatever the host shape says.
    Instance (double rate, int maxBlock, const HostShape& shape) : maxBlock (maxBlock)
    {
        auto& w = World::get();
        mapFeatureData = { &urids, &UridMap::map };
        unmapFeatureData = { &urids, &UridMap::unmap };
        values.resize (shape.options.size());
        for (size_t i = 0; i < shape.options.size(); ++i)
        {
            const auto& o = shape.options[i];
            const std::string type = o.type;
            if (type == LV2_ATOM__Float)
            {
                const float f = (float) o.value;
                std::memcpy (&values[i], &f, sizeof (f));
            }
            else if (type == LV2_ATOM__Int && o.size == 4)
            {
                const int32_t v = (int32_t) o.value;
                std::memcpy (&values[i], &v, sizeof (v));
            }
            else // a 64-bit count (atom:Long, or atom:Int of size 8 kept in a size_t)
                values[i] = (uint64_t) o.value;
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids (o.key), o.size, urids (o.type), &values[i] });
        }
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        featureStore = { { LV2_URID__map, &mapFeatureData }, { LV2_URID__unmap, &unmapFeatureData } };
        if (shape.giveOptions)
            featureStore.push_back ({ LV2_OPTIONS__options, options.data() });
        if (shape.bounded)
            featureStore.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        for (auto& f : featureStore)
            features.push_back (&f);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (w.plugin, rate, features.data());
        if (instance == nullptr)
            return;

        in.resize ((size_t) maxBlock);
        outL.resize ((size_t) maxBlock);
        outR.resize ((size_t) maxBlock);
        atomIn.resize (8192 / sizeof (uint64_t));
        atomOut.resize (8192 / sizeof (uint64_t));
        lilv_instance_connect_port (instance, portIndex ("audio_in_1"), in.data());
        lilv_instance_connect_port (instance, portIndex ("audio_out_1"), outL.data());
        lilv_instance_connect_port (instance, portIndex ("audio_out_2"), outR.data());
        lilv_instance_connect_port (instance, portIndex ("in"), atomIn.data());
        lilv_instance_connect_port (instance, portIndex ("out"), atomOut.data());
        lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
        lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
        lv2_atom_forge_init (&forge, &mapFeatureData);
        clearAtomIn();
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool ok() const { return instance != nullptr; }

    // Sends a parameter change (patch:Set) with the next block.
    void setParameter (const char* id, float value) { send (LV2_PATCH__Set, id, value, false); }
    void setParameterAsInt (const char* id, int value) { send (LV2_PATCH__Set, id, (float) value, true); }

    // Asks for one parameter's value, or for all of them (patch:Get), with the next block.
    void ask (const char* id = nullptr, const std::string& subject = "") { send (LV2_PATCH__Get, id, 0.0f, false, subject); }

    // The instance's state as lilv keeps it for a host, and a restore of it.
    LilvState* saveState()
    {
        auto noPortValue = [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void*
        {
            *size = 0;
            *type = 0;
            return nullptr;
        };
        return lilv_state_new_from_instance (World::get().plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr,
                                             nullptr, noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                             features.data());
    }
    void restoreState (const LilvState* state) { lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data()); }

    // A parameter value the plug-in told the host (patch:Set on its event output).
    struct Told
    {
        std::string id;
        std::string type;
        float value = 0.0f;
        std::string subject;
    };
    std::vector<Told> told; // from every block played, in order

    // The last value told for each parameter.
    std::map<std::string, Told> lastTold() const
    {
        std::map<std::string, Told> m;
        for (const auto& t : told)
            m[t.id] = t;
        return m;
    }

    // Plays the input in blocks of `block` samples; returns left and right outputs.
    std::pair<std::vector<float>, std::vector<float>> play (const std::vector<float>& input, int block)
    {
        std::vector<float> l, r;
        for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, input.size() - pos);
            std::copy (input.begin() + (long) pos, input.begin() + (long) pos + n, in.begin());
            std::fill (outL.begin(), outL.end(), 1234.0f);
            std::fill (outR.begin(), outR.end(), 1234.0f);
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            out->atom.type = urids (LV2_ATOM__Chunk);
            out->atom.size = (uint32_t) (std::min (eventOutBytes, atomOut.size() * sizeof (uint64_t)) - sizeof (LV2_Atom));
            {
                rtguard::Scope guard;
                lilv_instance_run (instance, (uint32_t) n);
                heapUse += guard.counts().allocations + guard.counts().frees;
            }
            clearAtomIn();
            readTold();
            l.insert (l.end(), outL.begin(), outL.begin() + n);
            r.insert (r.end(), outR.begin(), outR.begin() + n);
        }
        return { l, r };
    }

    // Runs one block of the previous input, counting what the run allocates and frees.
    rtguard::Counts guardedRun (int n)
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom.type = urids (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        rtguard::Scope guard;
        lilv_instance_run (instance, (uint32_t) n);
        return guard.counts();
    }

    size_t heapUse = 0; // allocations and frees in run, over every block played
    size_t eventOutBytes = 8192; // what the host offers on the plug-in's event output
    float latency = -1.0f;
    float freeWheeling = 0.0f;
    float enabled = 1.0f;

private:
    void send (const char* otype, const char* id, float value, bool asInt, const std::string& subject = "")
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame seqFrame, objFrame;
        lv2_atom_forge_sequence_head (&forge, &seqFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objFrame, 0, urids (otype));
        if (! subject.empty())
        {
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, urids (subject.c_str()));
        }
        if (id != nullptr)
        {
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids ((pluginUri + ":" + id).c_str()));
        }
        if (std::string (otype) == LV2_PATCH__Set)
        {
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__value));
            if (asInt)
                lv2_atom_forge_int (&forge, (int32_t) value);
            else
                lv2_atom_forge_float (&forge, value);
        }
        lv2_atom_forge_pop (&forge, &objFrame);
        lv2_atom_forge_pop (&forge, &seqFrame);
    }

    void readTold()
    {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        ASSERT_EQ (seq->atom.type, urids (LV2_ATOM__Sequence));
        int64_t lastFrame = 0;
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            EXPECT_GE (ev->time.frames, lastFrame);
            lastFrame = ev->time.frames;
            if (ev->body.type != urids (LV2_ATOM__Object))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype != urids (LV2_PATCH__Set))
                continue;
            const LV2_Atom* subject = nullptr;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (obj, urids (LV2_PATCH__subject), &subject, urids (LV2_PATCH__property), &property,
                                 urids (LV2_PATCH__value), &value, 0);
            ASSERT_NE (property, nullptr);
            ASSERT_NE (value, nullptr);
            ASSERT_EQ (property->type, urids (LV2_ATOM__URID));
            Told t;
            const std::string uri = UridMap::unmap (&urids, reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            t.id = uri.rfind (pluginUri + ":", 0) == 0 ? uri.substr (pluginUri.size() + 1) : uri;
            t.type = UridMap::unmap (&urids, value->type);
            if (value->type == urids (LV2_ATOM__Float))
                t.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            else if (value->type == urids (LV2_ATOM__Int))
                t.value = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
            if (subject != nullptr && subject->type == urids (LV2_ATOM__URID))
                t.subject = UridMap::unmap (&urids, reinterpret_cast<const LV2_Atom_URID*> (subject)->body);
            told.push_back (t);
        }
    }

    void clearAtomIn()
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        seq->atom.type = urids (LV2_ATOM__Sequence);
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    int maxBlock;
    UridMap urids;
    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};
    std::vector<uint64_t> values;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    LV2_Atom_Forge forge {};
    std::vector<float> in, outL, outR;
    std::vector<uint64_t> atomIn, atomOut;
};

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
    auto& w = World::get();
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

    auto& w = World::get();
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
    auto& w = World::get();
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

// The options hosts really send (as each of these hosts sent them to a probe plug-in), and
// none at all: the plug-in instantiates every time and plays the same sound as with plain
// 32-bit block lengths, also in blocks longer than the maximum it prepared for.
TEST (Lv2Host, InstantiatesAndPlaysWithTheOptionsOfRealHosts)
{
    ASSERT_NE (World::get().plugin, nullptr);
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
    Instance plain (rate, 64);
    ASSERT_TRUE (plain.ok());
    const auto reference = plain.play (in, 64).first;
    EXPECT_GT (rms (reference, reference.size() / 2), 1.0e-3f);

    for (const auto& c : cases)
    {
        for (int block : c.blocks)
        {
            SCOPED_TRACE (std::string (c.shape.host) + ", blocks of " + std::to_string (block));
            Instance inst (rate, block, c.shape);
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
    ASSERT_NE (World::get().plugin, nullptr);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto in = signal ((int) (rate / 10), rate, 5);
        std::vector<float> reference;
        for (int block : { 64, 1, 37, 100, 333, 512 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (block));
            Instance inst (rate, 512);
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
    ASSERT_NE (World::get().plugin, nullptr);
    for (int block : { 64, 100, 37 })
    {
        SCOPED_TRACE (block);
        const double rate = 48000.0;
        const auto in = signal (12000, rate, 7);
        const size_t third = 4000 - 4000 % (size_t) block;

        Instance inst (rate, 128);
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
    ASSERT_NE (World::get().plugin, nullptr);
    const double rate = 48000.0;
    const auto in = signal (9600, rate, 3);
    Instance inst (rate, 256);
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
// type its description declares, then nothing more until something changes.
TEST (Lv2HostValues, EveryValueIsToldAfterInstantiation)
{
    ASSERT_NE (World::get().plugin, nullptr);
    const auto in = signal (512, 48000.0, 1);
    for (int block : { 64, 512 })
    {
        SCOPED_TRACE (block);
        Instance inst (48000.0, 512);
        ASSERT_TRUE (inst.ok());
        inst.play (std::vector<float> (in.begin(), in.begin() + block), block);
        expectAllTold (inst);
        for (const auto& t : inst.told)
            EXPECT_TRUE (t.subject.empty() || t.subject == pluginUri) << t.subject;

        inst.told.clear();
        inst.play (in, block);
        EXPECT_TRUE (inst.told.empty()) << inst.told.size() << " values told again, the first " << inst.told[0].id;
        EXPECT_EQ (inst.heapUse, 0u);
    }
}

// patch:Get without a property is answered with every value, with one property with that
// one value; a question about another subject or an unknown property is not answered.
TEST (Lv2HostValues, PatchGetIsAnswered)
{
    ASSERT_NE (World::get().plugin, nullptr);
    const auto in = signal (256, 48000.0, 2);
    Instance inst (48000.0, 256);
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
    EXPECT_EQ (inst.heapUse, 0u);
}

// A value the host sets itself is never told back, not even where the plug-in keeps it
// on its step; an unchanged value is not told again either.
TEST (Lv2HostValues, TheHostsOwnChangesAreNotEchoed)
{
    ASSERT_NE (World::get().plugin, nullptr);
    const auto in = signal (128, 48000.0, 3);
    Instance inst (48000.0, 128);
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
    ASSERT_NE (World::get().plugin, nullptr);
    const auto in = signal (64 * 40, 48000.0, 4);
    Instance inst (48000.0, 64);
    ASSERT_TRUE (inst.ok());
    inst.eventOutBytes = 512;
    inst.play (std::vector<float> (in.begin(), in.begin() + 64), 64);
    EXPECT_GT (inst.told.size(), 0u);
    EXPECT_LT (inst.told.size(), 39u);
    inst.play (in, 64);
    expectAllTold (inst);
}

// After every state restore the host is told every value, the restored ones.
TEST (Lv2HostValues, EveryValueIsToldAfterAStateRestore)
{
    ASSERT_NE (World::get().plugin, nullptr);
    const auto in = signal (128, 48000.0, 5);
    Instance inst (48000.0, 128);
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
    EXPECT_EQ (inst.heapUse, 0u);
    lilv_state_free (state);
}
