#pragma once
// Documents of many cheap nodes, as a crafted session or preset would hold them: a head, one
// unit repeated, a tail. Beyond the reader's node bound each is refused; below it, what reads
// the document must take time in proportion to its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace crafted
{
// A sanitizer changes what costs what (every memory access checked, the genuine state's
// arithmetic less so): times against the genuine state's mean something only without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

struct Pattern
{
    std::string name, head, unit, tail;
    int headNodes = 1, unitNodes = 1;
};

// The unit's text for its i-th copy: a '#' in it is replaced by i, for names that must differ.
inline std::string unitText (const Pattern& p, size_t i)
{
    std::string s;
    for (char c : p.unit)
        s += c == '#' ? std::to_string (i) : std::string (1, c);
    return s;
}

inline std::string document (const Pattern& p, size_t units)
{
    std::string s = p.head;
    for (size_t i = 0; i < units; ++i)
        s += unitText (p, i);
    return s + p.tail;
}

// As many units as fit in `bytes`.
inline std::string documentOfSize (const Pattern& p, size_t bytes)
{
    std::string s = p.head;
    s.reserve (bytes);
    for (size_t i = 0;; ++i)
    {
        const auto unit = unitText (p, i);
        if (s.size() + unit.size() + p.tail.size() > bytes)
            break;
        s += unit;
    }
    return s + p.tail;
}

// Cheap elements inside a document element named root: empty ones beside impulse response or
// compLevel elements, PARAMs with one id again and again, many impulse response elements, text
// nodes, and units as deep as allowed.
inline std::vector<Pattern> patterns (const std::string& root)
{
    const auto open = "<" + root + ">", close = "</" + root + ">";
    std::string deepOpen, deepClose;
    for (int i = 0; i < 62; ++i)
        deepOpen += "<e>", deepClose += "</e>";
    return {
        { "a and IR", open, "<a/><IR/>", close, 1, 2 },
        { "a and compLevel", open, "<a/><PARAM id=\"compLevel\"/>", close, 1, 2 },
        { "a", open, "<a/>", close },
        { "one PARAM id again", open, "<PARAM id=\"gain\" value=\"7\"/>", close },
        { "IR elements", open, "<IR name=\"#\"/>", close },
        { "text nodes", open, "t<b/>", close, 1, 2 },
        { "64 levels deep", open + deepOpen, "<a/>", deepClose + close, 63, 1 },
        { "distinct names", open, "<n#/>", close },
    };
}

// The processor time the calling thread has used, in seconds: unlike the time on the clock,
// it does not grow while other programs on a loaded machine have the processor.
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The least of a few timings of f, in seconds of the thread's processor time.
inline double leastTime (const std::function<void()>& f, int runs = 3)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
    {
        const double start = threadSeconds();
        f();
        best = std::min (best, threadSeconds() - start);
    }
    return best;
}

// The least time of loading a document, in seconds.
inline double loadTime (const std::function<bool (const std::string&)>& load, const std::string& text, int runs)
{
    return leastTime ([&] { load (text); }, runs);
}

// An entry point that reads documents from outside: prepare makes a document what the entry
// point is given (a host's blob, say), untimed; load is true when it was taken; state is what
// a refused one must leave as it was; genuine loads a genuine state with a long impulse
// response (1 s, stereo, 192 kHz: about 1.5 MB); a crafted document may take `allowance`
// times as long.
struct EntryPoint
{
    std::string root;
    size_t maxBytes;
    std::function<std::string (const std::string&)> prepare;
    std::function<bool (const std::string&)> load;
    std::function<std::string()> state;
    std::function<void()> genuine;
    double allowance = 2.0;
};

// For each pattern: the document as large as the entry point takes, and one just past the
// node bound, are refused with the state kept; the largest below the bound takes at most 8
// times (with slack for a loaded machine) the work of one with an eighth of the nodes; and
// each takes at most the allowance over the genuine state's time (without a sanitizer).
inline void checkCrafted (const EntryPoint& entry, const std::vector<Pattern>& patterns)
{
    const double genuine = leastTime (entry.genuine);
    for (const auto& p : patterns)
    {
        SCOPED_TRACE (p.name);
        const auto before = entry.state();
        const auto largest = entry.prepare (documentOfSize (p, entry.maxBytes - 64));
        EXPECT_FALSE (entry.load (largest));
        EXPECT_EQ (entry.state(), before);
        const auto pastBound = entry.prepare (document (p, (size_t) (4096 - p.headNodes) / (size_t) p.unitNodes + 1));
        EXPECT_FALSE (entry.load (pastBound));
        EXPECT_EQ (entry.state(), before);

        const auto units = (size_t) (4096 - p.headNodes) / (size_t) p.unitNodes / 8;
        const auto small = entry.prepare (document (p, units)), large = entry.prepare (document (p, 8 * units));
        // Rounds of each, the least of each: a slow moment of the machine spoils one round.
        double tSmall = 1e30, tLarge = 1e30, tLargest = 1e30;
        for (int round = 0; round < 3; ++round)
        {
            tSmall = std::min (tSmall, loadTime (entry.load, small, 1));
            tLarge = std::min (tLarge, loadTime (entry.load, large, 1));
            tLargest = std::min (tLargest, loadTime (entry.load, largest, 1));
        }
        EXPECT_LT (tLarge, 8.0 * 3.0 * tSmall);
        if (sanitized)
            continue;
        EXPECT_LT (tLarge, entry.allowance * genuine) << genuine << " s for the genuine state";
        EXPECT_LT (tLargest, entry.allowance * genuine) << genuine << " s for the genuine state";
    }
}
} // namespace crafted
