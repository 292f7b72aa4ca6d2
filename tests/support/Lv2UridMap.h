/*
 * Gives LV2 plugins map and unmap callbacks over one vector, where a URI's ID is its index plus
 * one; map scans linearly, so a repeated URI gets its first ID back.
 */
#pragma once
// A test host's URID map: URIs numbered from 1 in the order first seen.
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

namespace testing_support
{
struct UridMap
{
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (h);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) (i + 1);
        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    }

    static const char* unmap (LV2_URID_Unmap_Handle h, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (h);
        // ID 0 and any ID past the last give nullptr; map never hands out 0.
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }
};
} // namespace testing_support
