// The host's instantiate options as the framework will read them.
#include <gtest/gtest.h>

#include "Lv2TestHost.h"
#include "lv2/Lv2Options.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using marlock::lv2::HostFeatures;

using testing_support::Lv2Features;
using testing_support::Lv2Option;

// Only the address of this variable matters: it is the data of the unknown feature, so the tests
// can find that feature in the mended list and see that it was passed on.
int someFeatureData = 0;

// A host's features with the given options and one feature the plug-in does not know.
Lv2Features::Shape host (const std::vector<Lv2Option>& options, bool giveOptions, bool bounded, bool giveMap = true)
{
    // The last list adds a feature the plug-in does not know, so every test can check that such
    // features survive the mending.
    return { options, giveOptions, bounded, giveMap, { { "http://example.org/some-feature", &someFeatureData } } };
}

// Scans up to the null entry that ends the list, so `features` must not be null. `found` tells a
// missing feature apart from one that is present with null data; a plain null return cannot make
// that distinction.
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

// Stops at the first option with a null value, as the framework does, so a null list or an empty
// list yields nullptr. A mended list has no null values before its terminator.
const LV2_Options_Option* findOption (const LV2_Options_Option* o, LV2_URID key)
{
    for (; o != nullptr && o->value != nullptr; ++o)
        if (o->key == key)
            return o;
    return nullptr;
}

// What the framework reads: an exact 32-bit atom:Int.
int64_t blockOption (Lv2Features& host, const HostFeatures& mended, const char* key)
{
    // Without an options feature `opts` is null, and findOption then returns nullptr.
    const auto* opts = static_cast<const LV2_Options_Option*> (findFeature (mended.features(), LV2_OPTIONS__options));
    const auto* o = findOption (opts, host.urids (key));
    // -1 marks an absent option; the cases use it as their "want" for options the mended list must
    // not carry.
    if (o == nullptr)
        return -1;
    // However the host typed and sized the option, the mended copy must be a 4-byte atom:Int.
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
        std::vector<Lv2Option> options;
        bool giveOptions, bounded;
        int64_t wantMax, wantMin, wantNominal;
    };
    // Each case gives the host's options and the maximum, minimum and nominal lengths expected
    // back. A missing, mistyped, 2-byte, zero or negative maximum becomes 4096. A maximum of 1 <<
    // 40 is clamped to 16384. A minimum of 900 above a maximum of 256 is lowered to 256.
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
        { "a maximum as atom:Float", { { maxKey, LV2_ATOM__Float, 4, 512.0 } }, true, true, 4096, -1, -1 },
        { "a maximum of 0", { { maxKey, LV2_ATOM__Int, 4, 0 } }, true, true, 4096, -1, -1 },
        { "a negative maximum", { { maxKey, LV2_ATOM__Long, 8, -512 } }, true, true, 4096, -1, -1 },
        { "a huge maximum", { { maxKey, LV2_ATOM__Long, 8, 1ll << 40 } }, true, true, 16384, -1, -1 },
        { "a minimum above the maximum", { { minKey, LV2_ATOM__Int, 4, 900 }, { maxKey, LV2_ATOM__Int, 4, 256 } }, true, true, 256, 256, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // `::host` names the helper, because the local `host` is already in scope inside its own
        // initializer and hides it.
        Lv2Features host (::host (c.options, c.giveOptions, c.bounded));
        const HostFeatures mended (host.get());
        ASSERT_NE (mended.features(), nullptr);
        EXPECT_EQ (mended.maxBlock(), c.wantMax);
        EXPECT_EQ (blockOption (host, mended, maxKey), c.wantMax);
        EXPECT_EQ (blockOption (host, mended, minKey), c.wantMin);
        EXPECT_EQ (blockOption (host, mended, nominalKey), c.wantNominal);

        // The framework insists on the bound; the host's own features pass unchanged, once.
        bool found = false;
        // The bound feature's data may be null, so its presence is checked through `found` rather
        // than through the returned pointer.
        findFeature (mended.features(), LV2_BUF_SIZE__boundedBlockLength, &found);
        EXPECT_TRUE (found);
        EXPECT_NE (findFeature (mended.features(), LV2_URID__map), nullptr);
        EXPECT_NE (findFeature (mended.features(), "http://example.org/some-feature"), nullptr);
        // Counting both URIs shows that the framework's bound and options are not added a second
        // time next to any the host gave.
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
        Lv2Option rate;
        double instantiateRate, want;
    };
    // The instantiate rate wins when it is usable: 48000 beats the option's 44100. A rate of 0, -1
    // or NaN falls back to the option, whether it is a Float, Int, Long or Double. A negative
    // option with a rate of 0 leaves 0.
    const Case cases[] = {
        { { rateKey, LV2_ATOM__Float, 4, 44100.0 }, 48000.0, 48000.0 },
        { { rateKey, LV2_ATOM__Float, 4, 44100.0 }, 0.0, 44100.0 },
        { { rateKey, LV2_ATOM__Int, 8, 96000 }, 0.0, 96000.0 },
        { { rateKey, LV2_ATOM__Long, 8, 88200 }, -1.0, 88200.0 },
        { { rateKey, LV2_ATOM__Double, 8, 32000.0 }, std::nan (""), 32000.0 },
        { { rateKey, LV2_ATOM__Float, 4, -5.0 }, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.rate.type) + " " + std::to_string (c.instantiateRate));
        Lv2Features host (::host ({ c.rate, { LV2_UI__scaleFactor, LV2_ATOM__Float, 4, 2.0 } }, true, true));
        const HostFeatures mended (host.get());
        ASSERT_NE (mended.features(), nullptr);
        EXPECT_EQ (mended.sampleRate (c.instantiateRate), c.want);

        const auto* opts = static_cast<const LV2_Options_Option*> (findFeature (mended.features(), LV2_OPTIONS__options));
        const auto* rate = findOption (opts, host.urids (rateKey));
        // This check runs only when the rate came from the options. The mended option must then be
        // an atom:Float holding that rate. The NaN case is left out because isfinite fails on it.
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

// The list ends at a key of 0: an option with a null value is skipped, wherever it stands,
// and the options after it are read. The framework stops at the first null value, so none
// is handed on to it.
TEST (Lv2Options, AnOptionWithoutAValueIsSkippedNotTheEnd)
{
    const char* maxKey = LV2_BUF_SIZE__maxBlockLength;
    const char* minKey = LV2_BUF_SIZE__minBlockLength;
    const char* nominalKey = LV2_BUF_SIZE__nominalBlockLength;
    const char* rateKey = LV2_PARAMETERS__sampleRate;
    const char* windowKey = "http://kxstudio.sf.net/ns/lv2ext/props#TransientWindowId";
    // The trailing true gives this option no value. It is the null-valued option that must be
    // skipped rather than taken as the end of the list.
    const Lv2Option empty { windowKey, LV2_ATOM__Long, 8, 0.0, true };
    const std::vector<Lv2Option> given { { minKey, LV2_ATOM__Int, 4, 16 }, { maxKey, LV2_ATOM__Int, 4, 1024 },
                                         { nominalKey, LV2_ATOM__Int, 4, 256 }, { rateKey, LV2_ATOM__Float, 4, 44100.0 },
                                         { LV2_UI__scaleFactor, LV2_ATOM__Float, 4, 2.0 } };
    // `at` runs up to size() inclusive, so the empty option stands before each given option in
    // turn and also after the last one.
    for (size_t at = 0; at <= given.size(); ++at)
    {
        SCOPED_TRACE ("the empty option at " + std::to_string (at));
        auto options = given;
        options.insert (options.begin() + (long) at, empty);
        Lv2Features host (::host (options, true, true));
        const HostFeatures mended (host.get());
        ASSERT_NE (mended.features(), nullptr);
        EXPECT_EQ (mended.maxBlock(), 1024);
        EXPECT_EQ (blockOption (host, mended, maxKey), 1024);
        EXPECT_EQ (blockOption (host, mended, minKey), 16);
        EXPECT_EQ (blockOption (host, mended, nominalKey), 256);
        EXPECT_EQ (mended.sampleRate (0.0), 44100.0);

        const auto* opts = static_cast<const LV2_Options_Option*> (findFeature (mended.features(), LV2_OPTIONS__options));
        const auto* scale = findOption (opts, host.urids (LV2_UI__scaleFactor));
        ASSERT_NE (scale, nullptr);
        EXPECT_EQ (*static_cast<const float*> (scale->value), 2.0f);
        size_t handedOn = 0;
        // This loop, unlike findOption, runs to the key-0 terminator. A null value that had been
        // handed on would therefore be seen here and not silently end the scan.
        for (auto* o = opts; o->key != 0; ++o)
        {
            // The failure message names the option by its URI, found at index key - 1 of the test
            // map's list.
            EXPECT_NE (o->value, nullptr) << host.urids.uris[o->key - 1];
            ++handedOn;
        }
        // The five are: minimum, maximum, nominal length and rate, which are mended, plus the
        // scale factor as given. The empty option is dropped wherever it stood.
        EXPECT_EQ (handedOn, 5u) << "four mended, the scale factor as given";
    }
}

// Without a URID map the options cannot be keyed, so no feature list is built at all.
TEST (Lv2Options, WithoutAUridMapThereIsNothingToHandOn)
{
    Lv2Features host (::host ({ { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, 512 } }, true, true, false));
    const HostFeatures mended (host.get());
    EXPECT_EQ (mended.features(), nullptr);
    // A host that passes no features gets no list either.
    const HostFeatures none (nullptr);
    EXPECT_EQ (none.features(), nullptr);
}
