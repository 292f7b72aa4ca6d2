#pragma once
// Documents of many cheap nodes, as a crafted session or preset would hold them: a head, one
// unit repeated, a tail. Beyond the reader's node bound each is refused; below it, what reads
// the document must do work in proportion to its size. A program using this links rt_guard.

#include "RtGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace crafted
{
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
// nodes, and units as deep as allowed. Attributes are nodes as elements are.
inline std::vector<Pattern> patterns (const std::string& root)
{
    const auto open = "<" + root + ">", close = "</" + root + ">";
    std::string deepOpen, deepClose;
    for (int i = 0; i < 62; ++i)
        deepOpen += "<e>", deepClose += "</e>";
    return {
        { "a and IR", open, "<a/><IR/>", close, 1, 2 },
        { "a and compLevel", open, "<a/><PARAM id=\"compLevel\"/>", close, 1, 3 },
        { "a", open, "<a/>", close },
        { "one PARAM id again", open, "<PARAM id=\"gain\" value=\"7\"/>", close, 1, 3 },
        { "IR elements", open, "<IR name=\"#\"/>", close, 1, 2 },
        { "text nodes", open, "t<b/>", close, 1, 2 },
        { "64 levels deep", open + deepOpen, "<a/>", deepClose + close, 63, 1 },
        { "distinct names", open, "<n#/>", close },
    };
}

// The heap work of one call of f on this thread: allocations and the bytes they ask for.
// Unlike a time, it is the same on a loaded, a slow or an instrumented machine.
inline rtguard::Counts workOf (const std::function<void()>& f)
{
    rtguard::Scope scope;
    f();
    return scope.counts();
}

// An entry point that reads documents from outside: prepare makes a document what the entry
// point is given (a host's blob, say); load is true when it was taken; state is what a
// refused one must leave as it was; genuine loads a genuine state with a long impulse
// response (1 s, stereo, 192 kHz: about 1.5 MB), a document of genuineBytes.
struct EntryPoint
{
    std::string root;
    size_t maxBytes;
    std::function<std::string (const std::string&)> prepare;
    std::function<bool (const std::string&)> load;
    std::function<std::string()> state;
    std::function<void()> genuine;
    size_t genuineBytes;
    double allowance = 2.0;
};

// For each pattern: the document as large as the entry point takes, and one just past the
// node bound, are refused with the state kept. The work is counted, never timed (the time a
// load takes on this machine is bench/state_load_bench's to tell): the largest document
// below the bound does at most twice 8 times the heap work (allocations, bytes) of one with
// an eighth of the nodes, where work growing with the square of the size would do 64 times;
// and per byte of the document, the largest one asks for at most the allowance times the
// bytes the genuine state does.
inline void checkCrafted (const EntryPoint& entry, const std::vector<Pattern>& patterns)
{
    const auto genuine = workOf (entry.genuine);
    const double genuinePerByte = (double) genuine.bytes / (double) entry.genuineBytes;
    for (const auto& p : patterns)
    {
        SCOPED_TRACE (p.name);
        const auto before = entry.state();
        const auto largestText = documentOfSize (p, entry.maxBytes - 64);
        const auto largest = entry.prepare (largestText);
        const auto largestWork = workOf ([&] { EXPECT_FALSE (entry.load (largest)); });
        EXPECT_EQ (entry.state(), before);
        const auto pastBound = entry.prepare (document (p, (size_t) (4096 - p.headNodes) / (size_t) p.unitNodes + 1));
        EXPECT_FALSE (entry.load (pastBound));
        EXPECT_EQ (entry.state(), before);

        EXPECT_LT ((double) largestWork.bytes / (double) largestText.size(), entry.allowance * genuinePerByte)
            << largestWork.bytes << " bytes allocated for " << largestText.size() << ", " << genuine.bytes
            << " for the genuine state of " << entry.genuineBytes;

        const auto units = (size_t) (4096 - p.headNodes) / (size_t) p.unitNodes / 8;
        const auto small = entry.prepare (document (p, units)), large = entry.prepare (document (p, 8 * units));
        const auto workSmall = workOf ([&] { entry.load (small); });
        const auto workLarge = workOf ([&] { entry.load (large); });
        EXPECT_LE (workLarge.allocations, 16 * workSmall.allocations + 64)
            << workSmall.allocations << " allocations for " << units << " units";
        EXPECT_LE (workLarge.bytes, 16 * workSmall.bytes + 65536)
            << workSmall.bytes << " bytes allocated for " << units << " units";
    }
}
} // namespace crafted
