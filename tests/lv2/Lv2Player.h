#pragma once
// An LV2 host of our own on lilv: a world over one bundle folder, and an instance with its
// port buffers that plays blocks, sends patch messages and collects the patch:Set messages
// (and counts the state:StateChanged notes) the plug-in sends back.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/state/state.h>
#include "Lv2TestHost.h"
#include "RtGuard.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lv2test
{
using testing_support::Lv2AtomBuffer;
using testing_support::Lv2Features;
using testing_support::Lv2Option;
using testing_support::Lv2PatchWriter;
using testing_support::plainLv2Options;

const std::string pluginUri = MARLOCK_LV2_URI;

// A lilv world that looks only at the folder holding `bundle`.
class World
{
public:
    explicit World (const std::string& bundle)
    {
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

    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    LilvNode* uri (const std::string& u) { return keep (lilv_new_uri (world, u.c_str())); }
    LilvNode* str (const std::string& s) { return keep (lilv_new_string (world, s.c_str())); }

    uint32_t portIndex (const char* symbol)
    {
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, str (symbol));
        EXPECT_NE (port, nullptr) << symbol;
        return port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
    }

private:
    LilvNode* keep (LilvNode* n)
    {
        nodes.push_back (n);
        return n;
    }

    std::vector<LilvNode*> nodes;
};

// The options and block-length features one host hands to instantiate.
struct HostShape
{
    const char* host;
    std::vector<Lv2Option> options;
    bool giveOptions = true;
    bool bounded = true;
};

// Block lengths as 32-bit atom:Int, as this test host always sent them.
inline HostShape plainHost (int maxBlock) { return { "test host", plainLv2Options (maxBlock) }; }

// A parameter value the plug-in told the host (patch:Set on its event output).
struct Told
{
    std::string id; // the property's URI without the plug-in URI and ':' before it
    std::string type;
    float value = 0.0f;
    std::string subject;
};

// One running instance with its port buffers.
class Instance
{
public:
    // maxBlock: the longest block the test will run, whatever the host shape says.
    Instance (World& w, double rate, int maxBlock, const HostShape& shape)
        : w (w), host (Lv2Features::Shape { shape.options, shape.giveOptions, shape.bounded })
    {
        instance = lilv_plugin_instantiate (w.plugin, rate, host.get());
        if (instance == nullptr)
            return;

        in.resize ((size_t) maxBlock);
        outL.resize ((size_t) maxBlock);
        outR.resize ((size_t) maxBlock);
        lilv_instance_connect_port (instance, w.portIndex ("audio_in_1"), in.data());
        lilv_instance_connect_port (instance, w.portIndex ("audio_out_1"), outL.data());
        lilv_instance_connect_port (instance, w.portIndex ("audio_out_2"), outR.data());
        lilv_instance_connect_port (instance, w.portIndex ("in"), atomIn.data());
        lilv_instance_connect_port (instance, w.portIndex ("out"), atomOut.data());
        lilv_instance_connect_port (instance, w.portIndex ("latency"), &latency);
        lilv_instance_connect_port (instance, w.portIndex ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, w.portIndex ("enabled"), &enabled);
        atomIn.clear (host.urids);
        lilv_instance_activate (instance);
    }

    Instance (World& w, double rate, int maxBlock) : Instance (w, rate, maxBlock, plainHost (maxBlock)) {}

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool ok() const { return instance != nullptr; }
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }
    const void* extensionData (const char* uri) const { return lilv_instance_get_extension_data (instance, uri); }
    // One of the features the instance was given, for a UI of it.
    const LV2_Feature* feature (const char* uri) { return host.find (uri); }

    // A parameter change (patch:Set) sent with the next block.
    void setParameter (const char* id, float value) { Lv2PatchWriter (host, atomIn).set (property (id), value); }
    void setParameterAsInt (const char* id, int value) { Lv2PatchWriter (host, atomIn).setInt (property (id), value); }

    // Asks for one parameter's value, or for all of them (patch:Get), with the next block.
    void ask (const char* id = nullptr, const std::string& subject = "")
    {
        Lv2PatchWriter (host, atomIn).get (id != nullptr ? property (id).c_str() : nullptr, subject);
    }

    // Messages of the host's own making for the next block.
    Lv2PatchWriter write() { return Lv2PatchWriter (host, atomIn); }

    // The instance's state as lilv keeps it for a host, and a restore of it.
    LilvState* saveState()
    {
        auto noPortValue = [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void*
        {
            *size = 0;
            *type = 0;
            return nullptr;
        };
        return lilv_state_new_from_instance (w.plugin, instance, host.map(), nullptr, nullptr, nullptr, nullptr,
                                             noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.get());
    }
    void restoreState (const LilvState* state) { lilv_state_restore (state, instance, nullptr, nullptr, 0, host.get()); }

    std::vector<Told> told; // from every block played, in order
    int stateChanges = 0;   // state:StateChanged notes, over every block played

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
            atomOut.offer (host.urids, eventOutBytes);
            {
                rtguard::Scope guard;
                lilv_instance_run (instance, (uint32_t) n);
                heapUse += guard.counts().allocations + guard.counts().frees;
            }
            atomIn.clear (host.urids);
            readTold();
            l.insert (l.end(), outL.begin(), outL.begin() + n);
            r.insert (r.end(), outR.begin(), outR.begin() + n);
        }
        return { l, r };
    }

    // Plays `blocks` blocks of silence of `block` samples.
    void silence (int blocks, int block)
    {
        play (std::vector<float> ((size_t) (blocks * block), 0.0f), block);
    }

    // Runs one block of the previous input, counting what the run allocates and frees.
    rtguard::Counts guardedRun (int n)
    {
        atomOut.offer (host.urids);
        rtguard::Scope guard;
        lilv_instance_run (instance, (uint32_t) n);
        return guard.counts();
    }

    size_t heapUse = 0;          // allocations and frees in run, over every block played
    size_t eventOutBytes = 8192; // what the host offers on the plug-in's event output
    float latency = -1.0f;
    float freeWheeling = 0.0f;
    float enabled = 1.0f;

private:
    static std::string property (const char* id) { return pluginUri + ":" + id; }

    void readTold()
    {
        auto& urids = host.urids;
        // The room offered (the Chunk's size, counted with the header written into it) gets
        // a sequence that fits; less room than a sequence's header gets the null atom.
        const auto& out = atomOut.atom();
        const size_t room = std::min (eventOutBytes, atomOut.bytes()) - sizeof (LV2_Atom);
        if (room < sizeof (LV2_Atom_Sequence))
        {
            EXPECT_EQ (out.type, 0u);
            EXPECT_EQ (out.size, 0u);
            return;
        }
        ASSERT_EQ (out.type, urids (LV2_ATOM__Sequence));
        ASSERT_LE (out.size + sizeof (LV2_Atom), room);
        const auto* seq = &atomOut.sequence();
        int64_t lastFrame = 0;
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            EXPECT_GE (ev->time.frames, lastFrame);
            lastFrame = ev->time.frames;
            if (ev->body.type != urids (LV2_ATOM__Object))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype == urids (LV2_STATE__StateChanged))
                ++stateChanges;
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
            const std::string uri = host.unmapUrid (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            t.id = uri.rfind (pluginUri + ":", 0) == 0 ? uri.substr (pluginUri.size() + 1) : uri;
            t.type = host.unmapUrid (value->type);
            if (value->type == urids (LV2_ATOM__Float))
                t.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            else if (value->type == urids (LV2_ATOM__Int))
                t.value = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
            if (subject != nullptr && subject->type == urids (LV2_ATOM__URID))
                t.subject = host.unmapUrid (reinterpret_cast<const LV2_Atom_URID*> (subject)->body);
            told.push_back (t);
        }
    }

    World& w;
    Lv2Features host;
    LilvInstance* instance = nullptr;
    std::vector<float> in, outL, outR;
    Lv2AtomBuffer atomIn, atomOut;
};
} // namespace lv2test
