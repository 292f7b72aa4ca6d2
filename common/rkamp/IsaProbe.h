#pragma once
// Timing the kernels' levels (rkamp/Isa.h) on representative work, and choosing from the timings.

#include "rkamp/Isa.h"

#include <chrono>
#include <cstddef>

namespace rkamp::isa
{
// Seconds per call of each kernel at each level; negative where not measured (a level the
// processor lacks, a kernel the measured work never called).
struct Timings
{
    double seconds[kernelCount][levelCount];
    Timings() noexcept;
};

// Each kernel's level from its timings: the fastest level the processor has; levels within
// tieMargin of the fastest count as equal and the narrowest of them is taken. A kernel with no
// timing at all keeps the widest level the processor has.
constexpr double tieMargin = 0.01;
Levels choose (const Timings& t, Level cpu) noexcept;

// Times the kernel calls made by one object (and the objects inside it, by address) while it
// lives: every other object's calls run at their kernels' levels as usual. The probed calls of
// each kernel go in rounds: a burst of calls at each level the processor has, in an order that
// rotates from round to round; the first call of a burst only warms up. A slow spell of the
// machine then falls on every level of a round alike, so each level's cost is taken relative to
// its round, and the median over the rounds is kept. A kernel called inside another is charged
// to itself alone: the outer call's time is what remains without it. One probe at a time, on
// the thread that drives the object.
class Probe
{
public:
    Probe (const void* object, std::size_t size) noexcept;
    ~Probe();
    Probe (const Probe&) = delete;
    Probe& operator= (const Probe&) = delete;

    // Each kernel's seconds per call at each level: the median over complete rounds of the
    // level's share of its round, times the median round's time per call.
    Timings timings() const noexcept;

    // False while the rounds leave a choice in doubt: for some kernel, a level not chosen was
    // more than doubtMargin faster than the chosen one in at least a third of the rounds. More
    // rounds then settle it (a true tie seldom differs by that much; a slow spell that tipped
    // the median shows up so).
    bool settled (const Levels& chosen) const noexcept;
    static constexpr double doubtMargin = 0.03;

    // A call of kernel k begins; returns the level to run it at. Calls of other kernels may
    // begin and end inside it.
    Level begin (Kernel k) noexcept;
    // The call ends after d in all, the time of the calls made inside it included.
    void end (Kernel k, Level l, std::chrono::steady_clock::duration d) noexcept;

    static constexpr int burst = 4;
    static constexpr int maxRounds = 64;

private:
    int levels = 1;   // baseline .. supported()
    int calls[kernelCount] {};
    float bursts[kernelCount][maxRounds][levelCount] {};   // seconds of the timed calls of a burst
    static constexpr int maxDepth = 4;
    int depth = 0;                // calls begun and not ended
    double inner[maxDepth] {};    // per open call, seconds of the calls ended inside it

    int rounds (int k) const noexcept;
};
} // namespace rkamp::isa
