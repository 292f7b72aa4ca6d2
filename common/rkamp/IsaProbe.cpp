/*
 * Carries out the per-kernel timing that Probe describes. The constructor publishes the probed
 * object's address range and a global pointer to itself. Dispatchers whose object lies in that
 * range create a TimedCall: its constructor asks begin for a level, and its destructor hands the
 * elapsed time to end. end sums each burst's timed calls by kernel, round and level, and timings
 * turns the complete rounds into Timings for choose and settled to judge.
 */
#include "rkamp/IsaProbe.h"

#include <algorithm>

namespace rkamp::isa
{
namespace
{
// The live Probe, set and cleared together with the address range. TimedCall uses it only after
// probing has found the range.
Probe* probe = nullptr;

// Reorders v. For odd n it returns the middle element; for even n it returns the mean of the two
// middle ones, where the lower one is the largest element of the first half after nth_element.
// Example: {3, 1, 4, 2} puts 3 at index 2 with {1, 2} before it, giving 2.5.
double median (double* v, int n) noexcept
{
    std::nth_element (v, v + n / 2, v + n);
    const double upper = v[n / 2];
    if (n % 2 != 0)
        return upper;
    return 0.5 * (upper + *std::max_element (v, v + n / 2));
}
} // namespace

namespace detail
{
std::atomic<const char*> probeBegin { nullptr };
std::atomic<const char*> probeEnd { nullptr };

// Members initialise in declaration order, so begin runs before the clock is read and its
// bookkeeping is not timed.
TimedCall::TimedCall (Kernel k) noexcept : kernel (k), level (probe->begin (k)), start (std::chrono::steady_clock::now()) {}

TimedCall::~TimedCall()
{
    probe->end (kernel, level, std::chrono::steady_clock::now() - start);
}
} // namespace detail

Timings::Timings() noexcept
{
    for (auto& k : seconds)
        for (double& s : k)
            s = -1.0;
}

Levels choose (const Timings& t, Level cpu) noexcept
{
    Levels chosen {};
    for (int k = 0; k < kernelCount; ++k)
    {
        double best = -1.0;
        for (int l = 0; l <= (int) cpu; ++l)
            if (t.seconds[k][l] >= 0.0 && (best < 0.0 || t.seconds[k][l] < best))
                best = t.seconds[k][l];
        Level pick = cpu;
        // Scanning from the widest level down, the last level inside the margin wins. Example:
        // baseline 1.005, avx2 1.000 and avx512 1.200 give a best of 1.000 and a bound of 1.010,
        // so baseline is chosen.
        if (best >= 0.0)
            for (int l = (int) cpu; l >= 0; --l)
                if (t.seconds[k][l] >= 0.0 && t.seconds[k][l] <= best * (1.0 + tieMargin))
                    pick = (Level) l;
        chosen[(size_t) k] = pick;
    }
    return chosen;
}

Probe::Probe (const void* object, std::size_t size) noexcept : levels ((int) supported() + 1)
{
    const char* b = static_cast<const char*> (object);
    probe = this;
    // probeEnd is stored before probeBegin and cleared after it, because probing tests probeBegin
    // first and only then reads probeEnd.
    detail::probeEnd.store (b + size, std::memory_order_relaxed);
    detail::probeBegin.store (b, std::memory_order_relaxed);
}

Probe::~Probe()
{
    detail::probeBegin.store (nullptr, std::memory_order_relaxed);
    detail::probeEnd.store (nullptr, std::memory_order_relaxed);
    probe = nullptr;
}

Level Probe::begin (Kernel k) noexcept
{
    // Opens an accumulator for the calls nested inside this one; nesting past maxDepth is not
    // tracked.
    if (depth < maxDepth)
        inner[depth] = 0.0;
    ++depth;
    // Example with levels = 3 and burst = 4: calls 0 to 11 run baseline, avx2 and avx512 in bursts
    // of four. Calls 12 to 23 (b = 3, 4, 5, round 1) run avx2, avx512, baseline, and round 2
    // starts at avx512.
    const int b = calls[(int) k] / burst;   // bursts so far
    const int round = b / levels;
    return (Level) ((b + round) % levels);
}

void Probe::end (Kernel k, Level l, std::chrono::steady_clock::duration d) noexcept
{
    const double all = std::chrono::duration<double> (d).count();
    --depth;
    // own subtracts the time of the nested calls. This whole call is then added to the enclosing
    // call's accumulator, so that call excludes it in turn.
    const double own = all - (depth < maxDepth ? inner[depth] : 0.0);
    if (depth > 0 && depth <= maxDepth)
        inner[depth - 1] += all;
    // c / (burst * levels) equals begin's b / levels for the same count, so the round computed
    // here is the round begin used.
    const int c = calls[(int) k]++;
    const int round = c / (burst * levels);
    // The first call of each burst is dropped as a warm-up, which leaves burst - 1 timed calls per
    // burst. Rounds past maxRounds are not stored.
    if (c % burst != 0 && round < maxRounds)
        bursts[(int) k][round][(int) l] += (float) own;
}

int Probe::rounds (int k) const noexcept
{
    return std::min (maxRounds, calls[k] / (burst * levels));
}

bool Probe::settled (const Levels& chosen) const noexcept
{
    for (int k = 0; k < kernelCount; ++k)
    {
        const int n = rounds (k);
        const int c = (int) chosen[(size_t) k];
        // A kernel with no complete round, or a chosen level this probe never ran, cannot be
        // judged and passes.
        if (n == 0 || c >= levels)
            continue;
        for (int l = 0; l < levels; ++l)
        {
            int faster = 0;
            for (int r = 0; r < n; ++r)
                faster += bursts[k][r][l] < bursts[k][r][c] * (1.0 - doubtMargin) ? 1 : 0;
            // Example: with 9 rounds, another level that is faster by more than doubtMargin in 3
            // of them leaves the choice in doubt.
            if (l != c && 3 * faster >= n)
                return false;
        }
    }
    return true;
}

Timings Probe::timings() const noexcept
{
    Timings t;
    for (int k = 0; k < kernelCount; ++k)
    {
        const int rounds = this->rounds (k);
        if (rounds == 0)
            continue;
        double share[levelCount][maxRounds], perCall[maxRounds];
        for (int r = 0; r < rounds; ++r)
        {
            double sum = 0.0;
            for (int l = 0; l < levels; ++l)
                sum += bursts[k][r][l];
            const double mean = sum / levels;
            // Each burst holds burst - 1 timed calls, so the mean burst divided by that count
            // gives the round's time per call.
            perCall[r] = mean / (burst - 1);
            for (int l = 0; l < levels; ++l)
                share[l][r] = mean > 0.0 ? bursts[k][r][l] / mean : 1.0;
        }
        const double scale = median (perCall, rounds);
        for (int l = 0; l < levels; ++l)
            t.seconds[k][l] = median (share[l], rounds) * scale;
    }
    return t;
}
} // namespace rkamp::isa
