#pragma once
// Documents of many cheap nodes, as a crafted session or preset would hold them: a head, one
// unit repeated, a tail. Beyond the reader's node bound each is refused; below it, what reads
// the document must take time in proportion to its size.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace crafted
{
struct Pattern
{
    std::string name, head, unit, tail;
};

// A '#' in a unit is replaced by the unit's number, for names that must differ.
inline std::string document (const Pattern& p, size_t units)
{
    std::string s = p.head;
    s.reserve (p.head.size() + units * (p.unit.size() + 8) + p.tail.size());
    for (size_t i = 0; i < units; ++i)
        for (char c : p.unit)
            s += c == '#' ? std::to_string (i) : std::string (1, c);
    return s + p.tail;
}

// As many units as fill about `bytes`.
inline std::string documentOfSize (const Pattern& p, size_t bytes)
{
    return document (p, std::max<size_t> (1, (bytes - std::min (bytes, p.head.size() + p.tail.size())) / (p.unit.size() + 4)));
}

// The patterns and others inside a document element named root: PARAMs with one id
// again and again, many impulse response elements, text nodes, and units as deep as allowed.
inline std::vector<Pattern> patterns (const std::string& root)
{
    const auto open = "<" + root + ">", close = "</" + root + ">";
    std::string deepOpen, deepClose;
    for (int i = 0; i < 62; ++i)
        deepOpen += "<e>", deepClose += "</e>";
    return {
        { "a and IR", open, "<a/><IR/>", close },
        { "a and compLevel", open, "<a/><PARAM id=\"compLevel\"/>", close },
        { "a", open, "<a/>", close },
        { "one PARAM id again", open, "<PARAM id=\"gain\" value=\"7\"/>", close },
        { "IR elements", open, "<IR name=\"#\"/>", close },
        { "text nodes", open, "t<b/>", close },
        { "64 levels deep", open + deepOpen, "<a/>", deepClose + close },
        { "distinct names", open, "<n#/>", close },
    };
}

// The least of a few timings of f, in seconds.
inline double leastTime (const std::function<void()>& f, int runs = 3)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Loading `units` of a pattern against loading 8 times as many: the work above an empty
// document's grows at most in proportion, with generous slack for a loaded machine (growth
// with the square would be 64 times).
inline double growth (const Pattern& p, size_t units, const std::function<void (const std::string&)>& load)
{
    const auto empty = document (p, 0), small = document (p, units), large = document (p, 8 * units);
    const double base = leastTime ([&] { load (empty); }, 5);
    const double tSmall = leastTime ([&] { load (small); }, 5) - base;
    const double tLarge = leastTime ([&] { load (large); }, 3) - base;
    return tLarge / std::max (tSmall, 1e-4);
}
constexpr double linearGrowth = 8.0 * 3.0;
} // namespace crafted
