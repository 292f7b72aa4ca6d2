// The LV2 entry points. The framework's LV2 client does the work; its entry functions are
// compiled under other names (see CMakeLists.txt) and this layer stands in front of them.
// The host holds a handle of ours, which carries the framework's handle; the UI is given the
// framework's handle through instance-access, as the framework's UI expects.
//
// Parameter messages are this layer's: it tells the host every parameter's value once after
// instantiation and after each state restore, answers patch:Get, and reports a change that
// started in the plug-in (editor, preset) with patch:Set in the type the description gives the
// parameter (atom:Int for a choice, else atom:Float), without a subject: the plug-in itself.
// A value the host set itself is not sent back; a change the plug-in makes in the same block
// is, unless it gives the host's value. The framework's own output goes to a buffer of ours,
// of which only the messages other than patch:Set reach the host.
//
// A block that reports a change started in the plug-in also carries one state:StateChanged,
// by which hosts know that their session changed; none goes with the announcement, an answer
// to patch:Get or a value the host set, and none beside the framework's own note (which it
// sends for a preset or an impulse response) in the same block.
#include "Lv2Options.h"
#include "processor/PluginProcessor.h"
#include "rkamp/xml/StateText.h"

#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

extern "C" const LV2_Descriptor* marlock_framework_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* marlock_framework_lv2ui_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& framework() { return *marlock_framework_lv2_descriptor (0); }

const LV2_State_Interface* frameworkState()
{
    return static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
}

const LV2_URID_Map* findMap (const LV2_Feature* const* features)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*f)->data);
    return nullptr;
}

// The framework's extension with no instance handle: its description writer, which the
// build calls to write the bundle's description files.
constexpr auto descriptionWriter = "https://lv2-extensions.juce.com/turtle_recall";

// A parameter's URI as the framework's client names it: the plug-in URI, ':', and the id
// escaped as the framework escapes it for the description it writes.
juce::String parameterUri (const juce::RangedAudioParameter& p)
{
    const auto escaped = juce::URL::addEscapeChars (p.getParameterID(), true);
    return juce::String (JucePlugin_LV2URI) + ":" + juce::lv2_shared::sanitiseStringAsTtlName (escaped);
}

// The framework describes a parameter with named steps as a choice; the description is
// then mended to give it, and the integer parameter, the range atom:Int (lv2/FixTurtle.cmake).
bool isChoice (const juce::AudioProcessorParameter& p)
{
    if (dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr)
        return true;
    return p.isDiscrete() && p.getNumSteps() >= 2 && p.getNumSteps() < 1000;
}

struct Parameter
{
    juce::RangedAudioParameter* param = nullptr;
    LV2_URID urid = 0;
    bool choice = false;
    float known = 0.0f;     // the value the host was last told, or set itself, or is announced
    float hostValue = 0.0f; // the value the host sent with this block, as the parameter keeps it
    bool hostSet = false;   // the host sent a value for it with this block
    bool due = false;       // to be sent with this block
};

struct Instance
{
    LV2_Handle inner = nullptr;
    juce::AudioProcessor* processor = nullptr;
    std::vector<Parameter> params;
    uint32_t inPort = 0, outPort = 0;
    const LV2_Atom_Sequence* hostIn = nullptr;
    LV2_Atom_Sequence* hostOut = nullptr;
    std::vector<uint64_t> frameworkOut = std::vector<uint64_t> (2048);
    std::atomic<bool> announce { true };
    LV2_Atom_Forge forge {};
    std::optional<juce::lv2_shared::NumericAtomParser> numbers; // the framework's reading of a value

    LV2_URID pluginUri = 0, atomObject = 0, atomBlank = 0, atomUrid = 0, atomSequence = 0, atomChunk = 0, atomString = 0;
    LV2_URID frameworkState = 0, frameworkProgram = 0; // the keys the framework's client keeps the state under
    LV2_URID atomInt = 0;                              // the type of a program number
    LV2_URID patchGet = 0, patchSet = 0, patchSubject = 0, patchProperty = 0, patchValue = 0;
    LV2_URID stateChanged = 0;

    float valueOf (const Parameter& p) const { return p.param->convertFrom0to1 (p.param->getValue()); }

    // The value a parameter holds once the framework has set it to the host's value: the host's
    // value in 0..1, stored by the parameter, read back as valueOf reads it.
    static float asKept (const Parameter& p, float hostValue)
    {
        if (std::isnan (hostValue))
            return std::numeric_limits<float>::quiet_NaN(); // a value no parameter keeps
        const auto& r = *p.param;
        return r.convertFrom0to1 (r.convertTo0to1 (r.convertFrom0to1 (r.convertTo0to1 (hostValue))));
    }

    Parameter* find (const LV2_Atom* property)
    {
        if (property == nullptr || property->type != atomUrid)
            return nullptr;
        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        for (auto& p : params)
            if (p.urid == urid)
                return &p;
        return nullptr;
    }

    bool aboutUs (const LV2_Atom* subject) const
    {
        return subject == nullptr
            || (subject->type == atomUrid && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == pluginUri);
    }

    // The host's patch:Get and patch:Set messages of this block.
    void readHostMessages()
    {
        if (hostIn == nullptr || hostIn->atom.type != atomSequence)
            return;
        LV2_ATOM_SEQUENCE_FOREACH (hostIn, ev)
        {
            if (ev->body.type != atomObject && ev->body.type != atomBlank)
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype != patchGet && obj->body.otype != patchSet)
                continue;
            const LV2_Atom* subject = nullptr;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (obj, patchSubject, &subject, patchProperty, &property, patchValue, &value, 0);
            if (! aboutUs (subject))
                continue;
            if (obj->body.otype == patchGet && property == nullptr)
            {
                for (auto& p : params)
                    p.due = true;
            }
            else if (auto* p = find (property))
            {
                if (obj->body.otype == patchGet)
                    p->due = true;
                else if (const auto number = numbers->parseNumericAtom<float> (value))
                {
                    p->hostSet = true;
                    p->hostValue = asKept (*p, *number);
                }
            }
        }
    }

    // The framework's output with its patch:Set messages left out, then ours; what finds no
    // room goes with a later block.
    void writeHostOutput()
    {
        // The values announced are the host's from now on: only a later change is the plug-in's.
        if (announce.exchange (false))
            for (auto& p : params)
            {
                p.due = true;
                p.known = valueOf (p);
            }

        LV2_Atom_Forge_Frame sequence;
        const bool open = hostOut != nullptr && openSequence (sequence);
        const auto framework = open ? copyFrameworkMessages() : Copied {};
        bool noted = framework.noted;

        for (auto& p : params)
        {
            const float v = valueOf (p);
            if (std::exchange (p.hostSet, false) && v == p.hostValue)
                p.known = v; // the host knows: it set it
            const bool ours = v != p.known; // changed in the plug-in
            const bool note = ours && ! noted;
            if ((! p.due && ! ours) || ! open || ! fits (largestMessage + (note ? noteMessage : 0)))
                continue; // unchanged, or no room: it goes with a later block
            if (note)
                writeStateChanged (framework.time);
            noted = noted || note;
            writeSet (framework.time, p, v);
            p.known = v;
            p.due = false;
        }
        if (open)
            lv2_atom_forge_pop (&forge, &sequence);
    }

    // Starts the output's sequence; without room for its header the port gets the null atom,
    // a complete atom that holds nothing.
    bool openSequence (LV2_Atom_Forge_Frame& sequence)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (hostOut), hostOut->atom.size);
        if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) != 0)
            return true;
        hostOut->atom = { 0, 0 };
        return false;
    }

    struct Copied
    {
        int64_t time = 0;   // of the last message
        bool noted = false; // its state:StateChanged among them
    };

    // The framework's messages but its patch:Set ones.
    Copied copyFrameworkMessages()
    {
        Copied copied;
        const auto* theirs = reinterpret_cast<const LV2_Atom_Sequence*> (frameworkOut.data());
        if (theirs->atom.type != atomSequence)
            return copied;
        LV2_ATOM_SEQUENCE_FOREACH (theirs, ev)
        {
            const bool isObject = ev->body.type == atomObject || ev->body.type == atomBlank;
            const auto otype = isObject ? reinterpret_cast<const LV2_Atom_Object*> (&ev->body)->body.otype : 0;
            if (otype == patchSet || ! fits (sizeof (LV2_Atom_Event) + ev->body.size))
                continue;
            copied.time = std::max (copied.time, ev->time.frames);
            copied.noted = copied.noted || otype == stateChanged;
            lv2_atom_forge_frame_time (&forge, copied.time);
            lv2_atom_forge_write (&forge, &ev->body, (uint32_t) sizeof (LV2_Atom) + ev->body.size);
        }
        return copied;
    }

    // frame time, atom and object headers, two keyed atoms of at most 16 bytes
    static constexpr uint32_t largestMessage = 8 + 16 + 2 * 24;
    // frame time, atom and object headers: an object with nothing in it
    static constexpr uint32_t noteMessage = 8 + 16;

    bool fits (uint32_t bytes) const { return forge.offset + bytes <= forge.size; }

    void writeStateChanged (int64_t time)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, time);
        lv2_atom_forge_object (&forge, &object, 0, stateChanged);
        lv2_atom_forge_pop (&forge, &object);
    }

    void writeSet (int64_t time, const Parameter& p, float v)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, time);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, p.urid);
        lv2_atom_forge_key (&forge, patchValue);
        if (p.choice)
            lv2_atom_forge_int (&forge, (int32_t) std::lround (v));
        else
            lv2_atom_forge_float (&forge, v);
        lv2_atom_forge_pop (&forge, &object);
    }
};

Instance& self (LV2_Handle h) { return *static_cast<Instance*> (h); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    // The framework reads only some of the forms in which hosts give their options.
    const marlock::lv2::HostFeatures host (features);
    if (host.features() == nullptr)
        return nullptr;

    auto made = std::make_unique<Instance>();
    takeFilterCreatedOnThisThread();
    made->inner = framework().instantiate (&framework(), host.sampleRate (rate), bundle, host.features());
    made->processor = takeFilterCreatedOnThisThread();
    if (made->inner == nullptr)
        return nullptr;
    const auto* map = findMap (features); // the framework refuses to start without one
    if (made->processor == nullptr || map == nullptr)
    {
        framework().cleanup (made->inner);
        return nullptr;
    }

    auto& s = *made;
    auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
    s.pluginUri = urid (JucePlugin_LV2URI);
    s.atomObject = urid (LV2_ATOM__Object);
    s.atomBlank = urid (LV2_ATOM__Blank);
    s.atomUrid = urid (LV2_ATOM__URID);
    s.atomSequence = urid (LV2_ATOM__Sequence);
    s.atomChunk = urid (LV2_ATOM__Chunk);
    s.atomString = urid (LV2_ATOM__String);
    s.frameworkState = urid (JucePlugin_LV2URI ":StateString");
    s.frameworkProgram = urid (JucePlugin_LV2URI ":Program");
    s.atomInt = urid (LV2_ATOM__Int);
    s.patchGet = urid (LV2_PATCH__Get);
    s.patchSet = urid (LV2_PATCH__Set);
    s.patchSubject = urid (LV2_PATCH__subject);
    s.patchProperty = urid (LV2_PATCH__property);
    s.patchValue = urid (LV2_PATCH__value);
    s.stateChanged = urid (LV2_STATE__StateChanged);
    lv2_atom_forge_init (&s.forge, const_cast<LV2_URID_Map*> (map));
    s.numbers.emplace (*map);

    for (auto* p : s.processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto uri = parameterUri (*ranged);
            Parameter entry;
            entry.param = ranged;
            entry.urid = urid (uri.toRawUTF8());
            entry.choice = isChoice (*ranged);
            entry.known = s.valueOf (entry);
            s.params.push_back (entry);
        }

    // The framework's port order: audio inputs, audio outputs, then its event input and output.
    const auto audio = (uint32_t) (s.processor->getTotalNumInputChannels() + s.processor->getTotalNumOutputChannels());
    s.inPort = audio;
    s.outPort = audio + 1;
    framework().connect_port (s.inner, s.outPort, s.frameworkOut.data());
    return made.release();
}

void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    auto& s = self (h);
    if (port == s.outPort)
    {
        s.hostOut = static_cast<LV2_Atom_Sequence*> (data);
        return;
    }
    if (port == s.inPort)
        s.hostIn = static_cast<const LV2_Atom_Sequence*> (data);
    framework().connect_port (s.inner, port, data);
}

void activate (LV2_Handle h) { framework().activate (self (h).inner); }

void run (LV2_Handle h, uint32_t frames)
{
    auto& s = self (h);
    s.readHostMessages();
    auto* theirs = reinterpret_cast<LV2_Atom_Sequence*> (s.frameworkOut.data());
    theirs->atom.type = s.atomChunk;
    theirs->atom.size = (uint32_t) (s.frameworkOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    framework().run (s.inner, frames);
    s.writeHostOutput();
}

void deactivate (LV2_Handle h) { framework().deactivate (self (h).inner); }

void cleanup (LV2_Handle h)
{
    std::unique_ptr<Instance> gone (&self (h));
    framework().cleanup (gone->inner);
}

LV2_State_Status save (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle sh, uint32_t flags,
                       const LV2_Feature* const* features)
{
    return frameworkState()->save (self (h).inner, store, sh, flags, features);
}

// The framework keeps the state as the Base64 text of the processor's blob, or a program number.
// Both are read here, as its client reads them, except that the text is read strictly: its own
// decoder allocates whatever size the text begins with. A text the strict reader refuses
// changes nothing and, as any blob the processor refuses, is not reported to the host.
LV2_State_Status restoreState (Instance& s, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* program = retrieve (sh, s.frameworkProgram, &size, &type, &flags);
    if (program != nullptr && type == s.atomInt && size == sizeof (int32_t))
    {
        int32_t index = 0;
        std::memcpy (&index, program, sizeof (index));
        s.processor->setCurrentProgram (index);
        return LV2_STATE_SUCCESS;
    }
    const auto* text = static_cast<const char*> (retrieve (sh, s.frameworkState, &size, &type, &flags));
    if (text == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != s.atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    rkamp::restoreFromStateText (*s.processor, text, size);
    return LV2_STATE_SUCCESS;
}

LV2_State_Status restore (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh, uint32_t,
                          const LV2_Feature* const*)
{
    LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
    try
    {
        status = restoreState (self (h), retrieve, sh);
    }
    catch (...)
    {
        // Nothing the host hands over may end its process; what was not read changes nothing.
    }
    self (h).announce = true; // every value, with the next block
    return status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { save, restore };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return frameworkState() != nullptr ? &state : nullptr;
    // Only what takes no instance handle is handed through: the host's handle is ours.
    if (std::strcmp (uri, descriptionWriter) == 0)
        return framework().extension_data (uri);
    return nullptr;
}

// The UI reaches the processor through instance-access: it gets the framework's handle.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> copies;
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
    {
        copies.push_back (**f);
        if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
            copies.back().data = self ((*f)->data).inner;
    }
    std::vector<const LV2_Feature*> list;
    for (auto& f : copies)
        list.push_back (&f);
    list.push_back (nullptr);
    const auto* inner = marlock_framework_lv2ui_descriptor (0);
    return inner->instantiate (inner, pluginUri, bundle, write, controller, widget, list.data());
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || marlock_framework_lv2_descriptor (0) == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor { framework().URI, instantiate, connectPort, activate,
                                             run,             deactivate,  cleanup,     extensionData };
    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* inner = marlock_framework_lv2ui_descriptor (index);
    if (inner == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor { inner->URI, instantiateUi, inner->cleanup, inner->port_event,
                                               inner->extension_data };
    return &descriptor;
}
