// The plug-in's own changes as an LV2 host receives them. The layer, the framework's client
// and the processor run inside this program; lilv loads them from a bundle of the built
// description, and the test changes parameters on the plug-in's message thread as the editor
// does and loads a factory preset as the preset browser does.
#include "processor/PluginProcessor.h"

#include "Lv2InProcess.h"
#include "Lv2Player.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace lv2test;

// A bundle folder holding the built description, whose library is the stand-in that hands
// lilv this program's descriptor.
class InProcessBundle
{
public:
    InProcessBundle()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr ? tmp : "/tmp") + "/marlock-lv2-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            return;
        folder = pattern;
        bundle = folder + "/marlock.lv2";
        mkdir (bundle.c_str(), 0700);
        const std::string built = MARLOCK_LV2_BUNDLE;
        for (const char* file : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
            links.push_back ({ built + "/" + file, bundle + "/" + file });
        links.push_back ({ MARLOCK_LV2_STAND_IN, bundle + "/libmarlock.so" });
        for (const auto& [from, to] : links)
            symlink (from.c_str(), to.c_str());

        library = dlopen ((bundle + "/libmarlock.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        using Use = void (*) (const LV2_Descriptor* (*) (uint32_t));
        if (auto use = library != nullptr ? reinterpret_cast<Use> (dlsym (library, "marlock_stand_in_for")) : nullptr)
            use (&lv2inprocess::descriptor);
    }

    ~InProcessBundle()
    {
        if (library != nullptr)
            dlclose (library);
        for (const auto& link : links)
            unlink (link.second.c_str());
        rmdir (bundle.c_str());
        rmdir (folder.c_str());
    }

    std::string folder, bundle;
    std::vector<std::pair<std::string, std::string>> links;
    void* library = nullptr;
};

World& inProcess()
{
    static InProcessBundle files;
    static World w (files.bundle);
    return w;
}

MarlockProcessor& processorOf (const Instance& inst)
{
    auto* p = dynamic_cast<MarlockProcessor*> (lv2inprocess::processorOf (inst.handle()));
    EXPECT_NE (p, nullptr);
    return *p;
}

juce::RangedAudioParameter& param (MarlockProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Runs `change` on the plug-in's message thread, where the editor and the browser work, and
// waits until it is done.
void onMessageThread (std::function<void()> change)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    juce::MessageManager::callAsync ([change, done] { change(); done->set_value(); });
    ASSERT_EQ (finished.wait_for (std::chrono::seconds (60)), std::future_status::ready);
}

// A control of the editor moved to `value` (in the parameter's units): one gesture.
void turn (juce::RangedAudioParameter& p, float value)
{
    onMessageThread ([&p, value]
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    });
}

// The value type the description gives a property (its rdfs:range).
std::string describedType (const std::string& id)
{
    auto& w = inProcess();
    LilvNode* range = lilv_world_get (w.world, w.uri (pluginUri + ":" + id), w.uri (LILV_NS_RDFS "range"), nullptr);
    const std::string type = range != nullptr ? lilv_node_as_uri (range) : "";
    lilv_node_free (range);
    return type;
}

// A value the host should be told, with the type the description gives the parameter.
struct Expected
{
    const char* id;
    float value;
    const char* type;
};

// What was told is exactly `expected`: each once, with its value and type.
void expectTold (const std::vector<Told>& told, const std::vector<Expected>& expected)
{
    std::map<std::string, int> times;
    for (const auto& t : told)
        ++times[t.id];
    EXPECT_EQ (told.size(), expected.size());
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        EXPECT_EQ (times[e.id], 1);
        EXPECT_EQ (describedType (e.id), e.type);
        for (const auto& t : told)
            if (t.id == e.id)
            {
                EXPECT_FLOAT_EQ (t.value, e.value);
                EXPECT_EQ (t.type, e.type);
                EXPECT_TRUE (t.subject.empty() || t.subject == pluginUri) << t.subject;
            }
    }
}

constexpr int block = 128;

// A new instance that has told the host its first values, which change no state.
std::unique_ptr<Instance> started()
{
    auto inst = std::make_unique<Instance> (inProcess(), 48000.0, block);
    if (inst->ok())
    {
        inst->silence (1, block);
        EXPECT_EQ (inst->told.size(), 39u);
        EXPECT_EQ (inst->stateChanges, 0);
        inst->told.clear();
    }
    return inst;
}
} // namespace

// Each control the editor moves reaches the host with the next block as one patch:Set of that
// parameter, with its new value and the type the description gives it, and one
// state:StateChanged for the block, by which the host marks its session modified; nothing
// follows.
TEST (Lv2PluginChanges, EditorChangesReachTheHostOnceAsDescribed)
{
    ASSERT_NE (inProcess().plugin, nullptr);
    auto inst = started();
    ASSERT_TRUE (inst->ok());
    auto& processor = processorOf (*inst);

    const std::vector<std::vector<Expected>> moves = {
        { { "treble", 8.0f, LV2_ATOM__Float } },
        { { "input", -6.5f, LV2_ATOM__Float } },
        { { "micPosition", 0.25f, LV2_ATOM__Float } },
        { { "cab", 3.0f, LV2_ATOM__Int } },
        { { "compOn", 1.0f, LV2_ATOM__Int } },
        { { "pedalOrder", 4.0f, LV2_ATOM__Int } },
        { { "tuneRef", 445.0f, LV2_ATOM__Int } },
        { { "ampPower", 0.0f, LV2_ATOM__Int } },
        // two controls between two blocks
        { { "gain", 2.5f, LV2_ATOM__Float }, { "delayOn", 1.0f, LV2_ATOM__Int } },
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE (move[0].id);
        for (const auto& m : move)
            turn (param (processor, m.id), m.value);
        inst->stateChanges = 0;
        inst->silence (1, block);
        expectTold (inst->told, move);
        EXPECT_EQ (inst->stateChanges, 1);
        inst->told.clear();
        inst->silence (4, block);
        EXPECT_TRUE (inst->told.empty()) << inst->told.size() << " told again, the first " << inst->told[0].id;
        EXPECT_EQ (inst->stateChanges, 1);
        inst->told.clear();
    }
    EXPECT_EQ (inst->heapUse, 0u);
}

// A change the plug-in reports and its state:StateChanged go together: a block with room for
// the patch:Set alone carries neither, the next block with room both, each once.
TEST (Lv2PluginChanges, AChangeAndItsNoteOfTheStateGoTogether)
{
    ASSERT_NE (inProcess().plugin, nullptr);
    auto inst = started();
    ASSERT_TRUE (inst->ok());
    inst->stateChanges = 0;
    turn (param (processorOf (*inst), "gain"), 2.5f);
    inst->eventOutBytes = 96; // the chunk, the sequence's header and one float patch:Set
    inst->silence (1, block);
    EXPECT_TRUE (inst->told.empty());
    EXPECT_EQ (inst->stateChanges, 0);
    inst->eventOutBytes = 120; // and the note
    inst->silence (1, block);
    expectTold (inst->told, { { "gain", 2.5f, LV2_ATOM__Float } });
    EXPECT_EQ (inst->stateChanges, 1);
    inst->told.clear();
    inst->silence (4, block);
    EXPECT_TRUE (inst->told.empty());
    EXPECT_EQ (inst->stateChanges, 1);
}

// A factory preset loaded from the browser reaches the host with the next block as one
// patch:Set for each parameter it changed, and nothing for the others, with the framework's
// state:StateChanged for the preset and no second one; nothing follows.
TEST (Lv2PluginChanges, AFactoryPresetFromTheBrowserReachesTheHostOnce)
{
    ASSERT_NE (inProcess().plugin, nullptr);
    auto inst = started();
    ASSERT_TRUE (inst->ok());
    auto& processor = processorOf (*inst);

    inst->stateChanges = 0;
    bool loaded = false;
    onMessageThread ([&] { loaded = processor.loadFactoryPreset ("MEEK", "TIPTOE"); });
    ASSERT_TRUE (loaded);
    inst->silence (1, block);
    EXPECT_EQ (inst->stateChanges, 1);
    // TIPTOE where it differs from the defaults (whatever it leaves out returns to its default).
    expectTold (inst->told, { { "input", -3.0f, LV2_ATOM__Float },
                              { "drive", 0.0f, LV2_ATOM__Int },
                              { "treble", 4.0f, LV2_ATOM__Float },
                              { "presence", 3.0f, LV2_ATOM__Float },
                              { "master", 3.5f, LV2_ATOM__Float },
                              { "output", 4.0f, LV2_ATOM__Float },
                              { "cab", 0.0f, LV2_ATOM__Int },
                              { "compOn", 1.0f, LV2_ATOM__Int },
                              { "compSustain", 3.0f, LV2_ATOM__Float },
                              { "compRelease", 6.0f, LV2_ATOM__Float } });
    inst->told.clear();
    inst->silence (8, block);
    EXPECT_TRUE (inst->told.empty()) << inst->told.size() << " told again, the first " << inst->told[0].id;
    EXPECT_EQ (inst->heapUse, 0u);
}

// The editor's view (page, amp slid down, browser width) goes into the saved state, but a look
// at another page is no change of it: the host hears no state:StateChanged. A preset is one.
TEST (Lv2PluginChanges, TheEditorsViewIsNoChangeOfTheStateButAPresetIs)
{
    ASSERT_NE (inProcess().plugin, nullptr);
    auto inst = started();
    ASSERT_TRUE (inst->ok());
    auto& processor = processorOf (*inst);
    inst->stateChanges = 0;

    onMessageThread ([&] {
        processor.apvts.state.setProperty ("editorPage", 1, nullptr);
        processor.apvts.state.setProperty ("editorAmpDown", true, nullptr);
        processor.apvts.state.setProperty ("editorBrowserWide", true, nullptr);
    });
    inst->silence (4, block);
    EXPECT_EQ (inst->stateChanges, 0);

    bool loaded = false;
    onMessageThread ([&] { loaded = processor.loadFactoryPreset ("MEEK", "TIPTOE"); });
    ASSERT_TRUE (loaded);
    inst->silence (4, block);
    EXPECT_EQ (inst->stateChanges, 1);
}

// A block whose output has no room for a sequence, with a value from the host in it: the
// port holds the null atom (Lv2Player checks it), the host's value is not sent back, and the
// editor's next change of that parameter reaches the host as usual.
TEST (Lv2PluginChanges, AnOutputWithoutRoomForgetsNothing)
{
    ASSERT_NE (inProcess().plugin, nullptr);
    for (size_t room : { 8, 16, 23, 24 }) // bytes offered, with the atom's header
    {
        SCOPED_TRACE (room);
        auto inst = started();
        ASSERT_TRUE (inst->ok());
        auto& gain = param (processorOf (*inst), "gain");

        inst->setParameter ("gain", 7.5f);
        inst->eventOutBytes = room;
        inst->silence (1, block);
        inst->eventOutBytes = 8192;
        inst->silence (1, block);
        EXPECT_TRUE (inst->told.empty()) << inst->told.size() << " told, the first " << inst->told[0].id;

        inst->setParameter ("gain", 7.0f);
        inst->eventOutBytes = room;
        inst->silence (1, block);
        inst->eventOutBytes = 8192;
        turn (gain, 2.5f);
        inst->silence (1, block);
        expectTold (inst->told, { { "gain", 2.5f, LV2_ATOM__Float } });
        inst->told.clear();
        inst->silence (4, block);
        EXPECT_TRUE (inst->told.empty());
    }
}

namespace
{
// Answers one value of a parameter with another, on the thread that set it, as a plug-in
// that will not keep a value does (the processor answers a value that is not a number so).
class Answer final : public juce::AudioProcessorParameter::Listener
{
public:
    Answer (juce::RangedAudioParameter& p, float from, float to) : p (p), from (from), to (to) { p.addListener (this); }
    ~Answer() override { p.removeListener (this); }

private:
    void parameterValueChanged (int, float value) override
    {
        if (answering || std::abs (p.convertFrom0to1 (value) - from) > 1.0e-4f)
            return;
        answering = true;
        p.setValueNotifyingHost (p.convertTo0to1 (to));
        answering = false;
    }
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& p;
    const float from, to;
    bool answering = false;
};
} // namespace

// The host's value for a parameter and a change of the plug-in's to it in the same block: the
// host is told the plug-in's value, with one state:StateChanged, unless it is the value the
// host set; then nothing.
TEST (Lv2PluginChanges, APluginChangeInTheBlockOfTheHostsValueIsTold)
{
    ASSERT_NE (inProcess().plugin, nullptr);
    struct Case
    {
        const char* what;
        std::optional<float> editor; // gain moved by the editor before the block
        float host;                  // the host's patch:Set of gain with the block
        std::optional<float> answer; // the plug-in's answer to the host's value, within the block
        std::vector<Expected> told;
    };
    const Case cases[] = {
        { "the editor's value, then one from the host that the plug-in refuses", 2.5f, std::nanf (""), {},
          { { "gain", 2.5f, LV2_ATOM__Float } } },
        { "the host's value, answered by the plug-in within the block", {}, 7.5f, 1.5f,
          { { "gain", 1.5f, LV2_ATOM__Float } } },
        { "the editor's value, then the host's", 2.5f, 7.5f, {}, {} },
        { "the editor's value, then the same from the host", 2.5f, 2.5f, {}, {} },
        { "the host's value off the knob's step, kept on it", {}, 7.504f, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto inst = started();
        ASSERT_TRUE (inst->ok());
        auto& gain = param (processorOf (*inst), "gain");
        if (c.editor)
            turn (gain, *c.editor);
        std::optional<Answer> answer;
        if (c.answer)
            answer.emplace (gain, c.host, *c.answer);
        inst->setParameter ("gain", c.host);
        inst->stateChanges = 0;
        inst->silence (1, block);
        answer.reset();
        expectTold (inst->told, c.told);
        EXPECT_EQ (inst->stateChanges, c.told.empty() ? 0 : 1);
        inst->told.clear();
        inst->silence (4, block);
        EXPECT_TRUE (inst->told.empty()) << inst->told.size() << " told again, the first " << inst->told[0].id;
        EXPECT_EQ (inst->stateChanges, c.told.empty() ? 0 : 1);
    }
}
