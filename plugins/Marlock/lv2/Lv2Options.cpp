/*
 * Walks the host's features once to find the URID map and the options list. Block lengths and the
 * sample rate are pulled out of the options and everything else is copied through. It then writes
 * new options that point at this object's own fields and adds a bounded-block-length feature. The
 * options and bounded-block-length features are left out of the host's list, so each URI appears
 * once in the final null-terminated array. The options, own and list vectors are not grown after
 * their pointers are taken, so features() stays valid for the object's life.
 */
#include "Lv2Options.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlock::lv2
{
std::optional<int64_t> readInteger (const LV2_Options_Option& option, LV2_URID atomInt, LV2_URID atomLong)
{
    if (option.value == nullptr || (option.size != 4 && option.size != 8))
        return std::nullopt;

    // An atom:Long of size 4 is read as 32 bits so the read stays within the value. An atom:Int of
    // size 8 takes only its first 4 bytes.
    if (option.type == atomInt || (option.type == atomLong && option.size == 4))
    {
        int32_t v;
        std::memcpy (&v, option.value, sizeof (v));
        return v;
    }

    if (option.type == atomLong)
    {
        int64_t v;
        std::memcpy (&v, option.value, sizeof (v));
        return v;
    }

    // Any other type, such as atom:Float, gives nothing, which lets the sample-rate branch try the
    // float types next.
    return std::nullopt;
}

namespace
{
// A null array gives null, so the loops written as f != endOf(...) run zero times.
const LV2_Feature* const* endOf (const LV2_Feature* const* features)
{
    while (features != nullptr && *features != nullptr)
        ++features;
    return features;
}

// For example, a maximum of 65536 with highest 16384 gives 16384.
int32_t clampLength (int64_t v, int32_t lowest, int32_t highest)
{
    return (int32_t) std::clamp<int64_t> (v, lowest, highest);
}
} // namespace

HostFeatures::HostFeatures (const LV2_Feature* const* hostFeatures)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* hostOptions = nullptr;
    // When a URI appears twice, the last one wins.
    for (auto* f = hostFeatures; f != endOf (hostFeatures); ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*f)->data);
        else if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            hostOptions = static_cast<const LV2_Options_Option*> ((*f)->data);
    }

    // The map function must exist, because the urid lambda below calls it.
    hasMap = map != nullptr && map->map != nullptr;
    if (! hasMap)
        return;

    auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
    const LV2_URID atomInt = urid (LV2_ATOM__Int), atomLong = urid (LV2_ATOM__Long);
    const LV2_URID atomFloat = urid (LV2_ATOM__Float), atomDouble = urid (LV2_ATOM__Double);
    const LV2_URID minKey = urid (LV2_BUF_SIZE__minBlockLength), maxKey = urid (LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = urid (LV2_BUF_SIZE__nominalBlockLength), rateKey = urid (LV2_PARAMETERS__sampleRate);

    std::optional<int64_t> hostMin, hostMax, hostNominal;
    // The list ends at a key of 0. An option without a value is left out: the framework
    // would take it for the end of the list.
    for (auto* o = hostOptions; o != nullptr && o->key != 0; ++o)
    {
        if (o->value == nullptr)
            continue;
        if (o->key == minKey)
            hostMin = readInteger (*o, atomInt, atomLong);
        else if (o->key == maxKey)
            hostMax = readInteger (*o, atomInt, atomLong);
        else if (o->key == nominalKey)
            hostNominal = readInteger (*o, atomInt, atomLong);
        else if (o->key == rateKey)
        {
            double r = 0.0;
            if (auto i = readInteger (*o, atomInt, atomLong))
                r = (double) *i;
            else if (o->type == atomFloat && o->size == sizeof (float))
                r = *static_cast<const float*> (o->value);
            else if (o->type == atomDouble && o->size == sizeof (double))
                r = *static_cast<const double*> (o->value);
            // A rate of 48000 is kept as 48000.0f; NaN, 0 or 1e8 becomes 0, and the rate option is
            // then left out.
            rate = std::isfinite (r) && r > 0.0 && r < 1.0e7 ? (float) r : 0.0f;
        }
        else
            options.push_back (*o);
    }

    // A missing maximum, or one below 1, gives 4096; 100000 gives 16384; 256 stays 256.
    maxLength = hostMax.has_value() && *hostMax >= 1 ? clampLength (*hostMax, 1, largestMaxBlock) : defaultMaxBlock;
    auto add = [&] (LV2_URID key, LV2_URID type, const void* value)
    {
        // Each added option points at a member field with a size of 4, so this object must not be
        // copied or moved while the framework reads it.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, 4, type, value });
    };
    add (maxKey, atomInt, &maxLength);
    if (hostMin.has_value() && *hostMin >= 0)
    {
        // The minimum never exceeds the maximum: a minimum of 8192 with a maximum of 4096 becomes
        // 4096.
        minLength = clampLength (*hostMin, 0, maxLength);
        add (minKey, atomInt, &minLength);
    }
    if (hostNominal.has_value() && *hostNominal >= 1)
    {
        nominalLength = clampLength (*hostNominal, 1, maxLength);
        add (nominalKey, atomInt, &nominalLength);
    }
    if (rate > 0.0f)
        add (rateKey, atomFloat, &rate);
    // Key 0 ends the list, as the reading loop above expects.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    own = { { LV2_OPTIONS__options, options.data() }, { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    for (auto* f = hostFeatures; f != endOf (hostFeatures); ++f)
        if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) != 0 && std::strcmp ((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            list.push_back (*f);
    for (auto& f : own)
        list.push_back (&f);
    list.push_back (nullptr);
}

double HostFeatures::sampleRate (double instantiateRate) const
{
    // A rate of 0, a negative rate or NaN from instantiate falls back to the option's rate, which
    // is itself 0 when unusable.
    if (std::isfinite (instantiateRate) && instantiateRate > 0.0)
        return instantiateRate;
    return rate;
}
} // namespace marlock::lv2
