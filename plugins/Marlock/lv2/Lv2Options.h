#pragma once
// The host's instantiate features, mended into a form the framework's LV2 client accepts.
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace marlock::lv2
{
// Hosts give the block lengths as atom:Int or atom:Long with a size of 4 or 8 (an atom:Int
// of size 8 among them); the framework reads only an exact 32-bit atom:Int or 64-bit
// atom:Long and refuses to run without a maximum block length and the bounded-block-length
// feature. Here each block length and the sample rate is read in its type's own width and
// handed on as a plain 32-bit atom:Int (the rate as atom:Float). Without a usable maximum the
// framework is told defaultMaxBlock; a larger one is capped at largestMaxBlock. A longer block
// than that still plays: the framework grows its buffer once and the processor works in chunks.
//
// Built and read on the host's instantiate thread; the features live as long as this object.
class HostFeatures
{
public:
    static constexpr int defaultMaxBlock = 4096;
    static constexpr int largestMaxBlock = 16384;

    explicit HostFeatures (const LV2_Feature* const* hostFeatures);
    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    // The mended, null-terminated feature array; null when the host gives no URID map.
    const LV2_Feature* const* features() const { return hasMap ? list.data() : nullptr; }

    // The block length the framework prepares for.
    int maxBlock() const { return maxLength; }

    // The instantiate call's rate when it is a usable one, else the option's, else 0.
    double sampleRate (double instantiateRate) const;

private:
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> own;
    std::vector<const LV2_Feature*> list;
    bool hasMap = false;
    int32_t minLength = 1, maxLength = defaultMaxBlock, nominalLength = 0;
    float rate = 0.0f;
};

// An option's value as an integer: atom:Int or atom:Long of size 4 or 8, read in the type's
// width (never past the declared size). Anything else gives nothing.
std::optional<int64_t> readInteger (const LV2_Options_Option& option, LV2_URID atomInt, LV2_URID atomLong);
} // namespace marlock::lv2
