// The LV2 entry points. The framework's LV2 client does the work; its entry functions are
// compiled under other names (see CMakeLists.txt) and this layer stands in front of them.
// The host holds a handle of ours, which carries the framework's handle; the UI is given the
// framework's handle through instance-access, as the framework's UI expects.
#include "Lv2Options.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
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

struct Instance
{
    LV2_Handle inner = nullptr;
};

Instance& self (LV2_Handle h) { return *static_cast<Instance*> (h); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    // The framework reads only some of the forms in which hosts give their options.
    const marlock::lv2::HostFeatures host (features);
    if (host.features() == nullptr)
        return nullptr;

    auto made = std::make_unique<Instance>();
    made->inner = framework().instantiate (&framework(), host.sampleRate (rate), bundle, host.features());
    if (made->inner == nullptr)
        return nullptr;
    return made.release();
}

void connectPort (LV2_Handle h, uint32_t port, void* data) { framework().connect_port (self (h).inner, port, data); }
void activate (LV2_Handle h) { framework().activate (self (h).inner); }
void run (LV2_Handle h, uint32_t frames) { framework().run (self (h).inner, frames); }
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

LV2_State_Status restore (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh, uint32_t flags,
                          const LV2_Feature* const* features)
{
    return frameworkState()->restore (self (h).inner, retrieve, sh, flags, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { save, restore };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return frameworkState() != nullptr ? &state : nullptr;
    return framework().extension_data (uri); // the framework's description writer among them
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
