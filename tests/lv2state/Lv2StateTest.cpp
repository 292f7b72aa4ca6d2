// The processor's state saved and restored by an LV2 host (lilv) through the built
// marlock.lv2 bundle, serialised to text on the way as a host's project would be.
#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include "Lv2TestHost.h"
#include "CraftedTokens.h"
#include "CraftedXml.h"
#include "LongResponse.h"
#include "FuzzedXml.h"
#include "GenuineState.h"
#include "OutsideNames.h"

#include <string>
#include <vector>

namespace
{
using testing_support::UridMap;
const std::string pluginUri = JucePlugin_LV2URI;
const std::string stateKey = pluginUri + ":StateString";

struct Host
{
    Host()
    {
        const std::string bundle = MARLOCK_LV2_BUNDLE;
        setenv ("LV2_PATH", bundle.substr (0, bundle.find_last_of ('/')).c_str(), 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }
    ~Host() { lilv_world_free (world); }

    LilvInstance* instantiate() { return lilv_plugin_instantiate (plugin, 48000.0, lv2.get()); }

    // What the plug-in hands a host to keep, through its state interface.
    juce::MemoryBlock captureBlob (LilvInstance* inst)
    {
        auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (inst, LV2_STATE__interface));
        struct Sink { Host* host; std::string text; } sink { this, {} };
        auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status
        {
            auto& s = *static_cast<Sink*> (h);
            if (std::string (UridMap::unmap (&s.host->lv2.urids, key)) == stateKey)
                s.text.assign (static_cast<const char*> (value), size > 0 ? size - 1 : 0);
            return LV2_STATE_SUCCESS;
        };
        iface->save (lilv_instance_get_handle (inst), store, &sink, LV2_STATE_IS_POD, lv2.get());
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (sink.text);
        return blob;
    }

    // A host restoring what it kept, through the plug-in's state interface.
    void restoreBlob (LilvInstance* inst, const juce::MemoryBlock& blob)
    {
        restoreText (inst, blob.toBase64Encoding().toStdString());
    }

    // The same with the blob as the host keeps it, in the framework's Base64.
    void restoreText (LilvInstance* inst, const std::string& text)
    {
        restoreKept (inst, { { stateKey, LV2_ATOM__String, text + '\0' } });
    }

    // What a host kept under each key, with its type, handed back through the state interface.
    struct Kept
    {
        std::string key, type, bytes;
    };
    LV2_State_Status restoreKept (LilvInstance* inst, const std::vector<Kept>& kept)
    {
        struct Source { Host* host; const std::vector<Kept>& kept; } source { this, kept };
        auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto& s = *static_cast<Source*> (h);
            for (const auto& k : s.kept)
                if (k.key == UridMap::unmap (&s.host->lv2.urids, key))
                {
                    *size = k.bytes.size();
                    *type = UridMap::map (&s.host->lv2.urids, k.type.c_str());
                    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                    return k.bytes.data();
                }
            return nullptr;
        };
        auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (inst, LV2_STATE__interface));
        return iface->restore (lilv_instance_get_handle (inst), retrieve, &source, 0, lv2.get());
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    testing_support::Lv2Features lv2;
};

// The state of a processor with one parameter moved (to a value in 0..1).
juce::MemoryBlock stateWith (const char* id, float value)
{
    MarlockProcessor source;
    source.apvts.getParameter (id)->setValueNotifyingHost (value);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    return blob;
}

const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}
} // namespace

TEST (Lv2State, SurvivesLilvSaveTextAndRestoreByteForByte)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);

    // The state a session would hold: a factory preset, changed power and tuner
    // settings, editor properties.
    MarlockProcessor source;
    ASSERT_TRUE (source.loadFactoryPreset ("ELSEWHERE", "FOG HORN"));
    source.apvts.getParameter ("ampPower")->setValueNotifyingHost (0.0f);
    source.apvts.getParameter ("tuneRef")->setValueNotifyingHost (1.0f);
    source.apvts.state.setProperty ("editorPage", 3, nullptr);
    juce::MemoryBlock original;
    source.getStateInformation (original);

    LilvInstance* a = host.instantiate();
    ASSERT_NE (a, nullptr);
    host.restoreBlob (a, original);
    EXPECT_EQ (host.captureBlob (a), original);

    // lilv saves the instance's state, writes it as text and reads it back into a new instance.
    LilvState* saved = lilv_state_new_from_instance (host.plugin, a, host.lv2.map(), nullptr, nullptr, nullptr, nullptr,
                                                     noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     host.lv2.get());
    ASSERT_NE (saved, nullptr);
    char* text = lilv_state_to_string (host.world, host.lv2.map(), host.lv2.unmap(), saved, "urn:marlock:test-state", nullptr);
    ASSERT_NE (text, nullptr);
    LilvState* reloaded = lilv_state_new_from_string (host.world, host.lv2.map(), text);
    ASSERT_NE (reloaded, nullptr);
    EXPECT_TRUE (lilv_state_equals (saved, reloaded));

    LilvInstance* b = host.instantiate();
    ASSERT_NE (b, nullptr);
    lilv_state_restore (reloaded, b, nullptr, nullptr, 0, host.lv2.get());
    const auto roundTripped = host.captureBlob (b);
    EXPECT_EQ (roundTripped, original);

    // What came back is the session: identity, parameters and editor page.
    MarlockProcessor check;
    check.setStateInformation (roundTripped.getData(), (int) roundTripped.getSize());
    {
        const juce::ScopedLock sl (check.presetLock);
        EXPECT_EQ (check.presetName, "FOG HORN");
        EXPECT_EQ (check.presetFolder, "ELSEWHERE");
        EXPECT_TRUE (check.presetFactory);
    }
    EXPECT_EQ ((int) check.apvts.state.getProperty ("editorPage"), 3);
    EXPECT_EQ (check.apvts.getParameter ("ampPower")->getValue(), 0.0f);
    EXPECT_EQ (check.apvts.getParameter ("tuneRef")->getValue(), 1.0f);
    EXPECT_EQ (check.apvts.getParameter ("reverbOn")->getValue(), 1.0f);

    lilv_free (text);
    lilv_state_free (reloaded);
    lilv_state_free (saved);
    lilv_instance_free (b);
    lilv_instance_free (a);
}

TEST (Lv2State, GarbageFromTheHostLeavesTheStateAlone)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);
    LilvInstance* inst = host.instantiate();
    ASSERT_NE (inst, nullptr);
    const auto before = host.captureBlob (inst);
    for (const char* junk : { "", "garbage", "<STATE/>" })
        host.restoreBlob (inst, juce::MemoryBlock (junk, strlen (junk)));
    // Found by fuzzing: the framework's parser never returned, or read past the end.
    for (const auto& text : { fuzzed::loopingXml, fuzzed::overreadingXml })
    {
        const auto blob = fuzzed::framed (text);
        host.restoreBlob (inst, juce::MemoryBlock (blob.data(), blob.size()));
    }
    EXPECT_EQ (host.captureBlob (inst), before);
    lilv_instance_free (inst);
}

// Texts whose size the framework's own decoder would allocate without bound (they ended the
// host's process): refused, as is any other text not as the framework writes it, whatever
// program number comes with it. The state is kept, and the host hears what the framework's
// client always told it of a state it could not use: success.
TEST (Lv2State, TextsNotAsTheFrameworkWritesThemLeaveTheStateAlone)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);
    LilvInstance* inst = host.instantiate();
    ASSERT_NE (inst, nullptr);
    const auto blob = stateWith ("treble", 0.25f);
    host.restoreBlob (inst, blob);
    ASSERT_EQ (host.captureBlob (inst), blob);

    const auto text = blob.toBase64Encoding().toStdString();
    const std::string program = pluginUri + ":Program";
    const int32_t one = 1;
    const std::string number (reinterpret_cast<const char*> (&one), sizeof (one));
    for (const std::string& bad : { std::string ("-1.AAAA"), std::string ("4294967295.AAAA"), std::string ("2147483648.AAAA"),
                                    std::string ("-2147483648."), std::string ("99999999999999999999.AAAA"),
                                    std::string ("2147483647.AAAA"), "1" + text, text + "!!", std::string ("garbage") })
    {
        SCOPED_TRACE (bad.substr (0, 24));
        const std::string kept = bad + '\0';
        EXPECT_EQ (host.restoreKept (inst, { { stateKey, LV2_ATOM__String, kept } }), LV2_STATE_SUCCESS);
        EXPECT_EQ (host.restoreKept (inst, { { stateKey, LV2_ATOM__String, bad } }), LV2_STATE_SUCCESS) << "no zero at the end";
        // A program number the framework's client would not take sends it on to the text.
        EXPECT_EQ (host.restoreKept (inst, { { program, LV2_ATOM__String, number }, { stateKey, LV2_ATOM__String, kept } }),
                   LV2_STATE_SUCCESS);
        EXPECT_EQ (host.captureBlob (inst), blob);
    }

    // The framework's answers for the other forms: a program number is taken (there is one
    // program), a missing text and a text of another type are refused.
    EXPECT_EQ (host.restoreKept (inst, { { program, LV2_ATOM__Int, number }, { stateKey, LV2_ATOM__String, "-1.AAAA" } }),
               LV2_STATE_SUCCESS);
    EXPECT_EQ (host.restoreKept (inst, {}), LV2_STATE_ERR_NO_PROPERTY);
    EXPECT_EQ (host.restoreKept (inst, { { stateKey, LV2_ATOM__Chunk, text } }), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ (host.captureBlob (inst), blob);

    // The text as written still restores, with or without its zero.
    host.restoreBlob (inst, stateWith ("treble", 0.5f));
    ASSERT_NE (host.captureBlob (inst), blob);
    EXPECT_EQ (host.restoreKept (inst, { { stateKey, LV2_ATOM__String, text } }), LV2_STATE_SUCCESS);
    EXPECT_EQ (host.captureBlob (inst), blob);
    lilv_instance_free (inst);
}

// Crafted sessions of many cheap elements, restored by the host: refused past the node bound
// with the session kept, read in time proportional to their size below it.
TEST (Lv2State, CraftedStatesAreRefusedOrReadInProportionToTheirSize)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);
    LilvInstance* inst = host.instantiate();
    ASSERT_NE (inst, nullptr);
    MarlockProcessor source;
    source.apvts.getParameter ("gain")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    host.restoreBlob (inst, blob);

    const auto asKept = [] (const std::string& text)
    {
        const auto framed = fuzzed::framed (text);
        return juce::MemoryBlock (framed.data(), framed.size()).toBase64Encoding().toStdString();
    };
    const auto longIrBlob = genuine::stateWithLongIr();
    const auto longIr = longIrBlob.toBase64Encoding().toStdString();
    // The framework decodes the host's Base64 before the plug-in sees the state, in time
    // proportional to its length: per byte of the document, a crafted state may take twice
    // the genuine one's time.
    // The host learns nothing of a refusal: a document counts as taken when it changed the state.
    crafted::checkCrafted ({ "STATE", 8 << 20, asKept,
                             [&] (const std::string& text)
                             {
                                 const auto before = host.captureBlob (inst);
                                 host.restoreText (inst, text);
                                 return host.captureBlob (inst) != before;
                             },
                             [&] { return host.captureBlob (inst).toBase64Encoding().toStdString(); },
                             [&] { host.restoreText (inst, longIr); }, longIrBlob.getSize() },
                           crafted::patterns ("STATE"));
    lilv_instance_free (inst);
}

TEST (Lv2State, LongResponseReadsOnlyFromTheTextAsTheFrameworkWritesIt)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);

    // One second, stereo, at 192 kHz.
    MarlockProcessor source;
    source.setIr (testing_support::noiseResponse (192000, 11, 20000.0f), {});
    source.apvts.getParameter ("treble")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock original;
    source.getStateInformation (original);
    const auto text = original.toBase64Encoding().toStdString();

    LilvInstance* inst = host.instantiate();
    ASSERT_NE (inst, nullptr);
    const auto fresh = host.captureBlob (inst);

    auto damaged = text;
    damaged[text.size() / 2] = '!';
    // The text as the framework writes it, with white space around it or a zero before the
    // size, reads as the blob; any other text is refused.
    const struct { const char* name; std::string text; bool same; } cases[] = {
        { "as written", text, true },
        { "white space around it", " " + text + "\n", true },
        { "size with a leading zero", "0" + text, true },
        { "characters outside the alphabet after the data", text + "!!", false },
        { "a character outside the alphabet inside the data", damaged, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.restoreBlob (inst, fresh);
        host.restoreText (inst, c.text);
        EXPECT_TRUE (host.captureBlob (inst) == (c.same ? original : fresh));
    }
    lilv_instance_free (inst);
}

// Every crafted state that the plug-in takes from the host, it hands back far below the limit,
// and another instance takes that to the same state; one that is refused leaves the state.
TEST (Lv2State, CraftedStatesThatLoadSaveAgainToStatesThatLoadTheSame)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);
    LilvInstance* a = host.instantiate();
    LilvInstance* b = host.instantiate();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    MarlockProcessor source;
    source.apvts.getParameter ("gain")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    host.restoreBlob (a, blob);
    const auto before = host.captureBlob (a);

    for (const auto& p : crafted::filledPatterns())
    {
        SCOPED_TRACE (p.name);
        const auto state = fuzzed::framed (crafted::filled (p, (8 << 20) - 64));
        host.restoreBlob (a, juce::MemoryBlock (state.data(), state.size()));
        const auto first = host.captureBlob (a);
        if (! p.loads)
        {
            EXPECT_EQ (first, before);
            continue;
        }
        EXPECT_LT (first.getSize(), 64u * 1024u);
        MarlockProcessor check;
        check.setStateInformation (first.getData(), (int) first.getSize());
        EXPECT_EQ (check.apvts.getRawParameterValue ("gain")->load(), 7.0f);

        host.restoreBlob (b, first);
        EXPECT_EQ (host.captureBlob (b), first);
        host.restoreBlob (a, before);
    }
    lilv_instance_free (b);
    lilv_instance_free (a);
}

// Sessions that an earlier version saved with names from outside (an impulse response, a
// preset and its folder) of every class of code point, references to surrogates and beyond
// U+10FFFF among them: restored by the host, each is taken whole, and what the plug-in hands
// back restores another instance to the same session.
TEST (Lv2State, SessionsWithNamesFromOutsideRestoreWhole)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr);
    LilvInstance* a = host.instantiate();
    LilvInstance* b = host.instantiate();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    for (const auto& e : outside_names::endings())
    {
        SCOPED_TRACE (e.what);
        host.restoreBlob (a, outside_names::earlierState (e));
        const auto saved = host.captureBlob (a);
        host.restoreBlob (b, saved);
        EXPECT_EQ (host.captureBlob (b), saved);

        MarlockProcessor check;
        check.setStateInformation (saved.getData(), (int) saved.getSize());
        outside_names::expectSessionOf (check, e);
    }
    lilv_instance_free (b);
    lilv_instance_free (a);
}
