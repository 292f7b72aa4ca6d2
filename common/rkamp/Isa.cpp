/*
 * Keeps the process-wide record of which instruction-set level each kernel runs at, in relaxed
 * atomics that the dispatchers read on every call. The processor's own level is detected once and
 * cached in cpuLevel, and every level stored for a kernel is first lowered to it. The levels
 * change only under gate, through force, use or measureOnce. measureOnce settles them at most
 * once, in one of three ways: from MARLOCK_ISA, by leaving baseline when the processor has nothing
 * wider, or by timing a render and choosing per kernel.
 */
#include "rkamp/Isa.h"
#include "rkamp/IsaProbe.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

namespace rkamp::isa
{
namespace
{
// Tries the widest level first, and each wider level also needs FMA and BMI2. In a build without
// dispatch the checks are compiled out and the answer is always baseline.
Level detect() noexcept
{
#if RKAMP_ISA_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw")
        && __builtin_cpu_supports ("avx512cd") && __builtin_cpu_supports ("fma")
        && __builtin_cpu_supports ("bmi2"))
        return Level::avx512;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("bmi2"))
        return Level::avx2;
#endif
    return Level::baseline;
}

// Levels are ordered by their enum values, so this returns the narrower of the two.
Level lower (Level a, Level b) noexcept { return (int) a < (int) b ? a : b; }

// True when v is the level's name in any letter case, hyphens aside (AVX-512 as Intel writes it).
bool names (const char* v, Level l) noexcept
{
    // Example: for v = "AVX-512" the hyphen is skipped, the rest lowers to avx512 and both strings
    // end together, so it matches. "avx" fails when v ends before n does, and "avx2x" fails at the
    // x against the terminator.
    const char* n = name (l);
    for (;; ++v)
    {
        if (*v == '-')
            continue;
        if (std::tolower ((unsigned char) *v) != *n)
            return false;
        if (*n++ == '\0')
            return true;
    }
}

// The level MARLOCK_ISA names, or -1 when it is unset, empty or names none (told on stderr).
int environmentLevel() noexcept
{
    const char* v = std::getenv ("MARLOCK_ISA");
    if (v == nullptr || *v == '\0')
        return -1;
    for (Level l : { Level::baseline, Level::avx2, Level::avx512 })
        if (names (v, l))
            return (int) l;
    std::fprintf (stderr, "MARLOCK_ISA=%s names no instruction set: it takes baseline, avx2 or avx512 (any letter case); "
                          "the levels are measured as usual\n", v);
    return -1;
}

// All constant-initialised, so no static initialisation order matters.
std::atomic<int> cpuLevel { -1 };                 // -1 until first asked
std::atomic<int> kernelLevels[kernelCount] {};    // Level; plain x86-64 until settled
std::atomic<int> originNow { (int) Origin::unset };
std::atomic<int> measured { 0 };
std::mutex gate;   // one settling or forcing at a time

// Every write to kernelLevels passes through here, so no kernel is ever set above what the
// processor runs.
void store (const Levels& l) noexcept
{
    for (int k = 0; k < kernelCount; ++k)
        kernelLevels[k].store ((int) lower (l[(size_t) k], supported()), std::memory_order_relaxed);
}

void storeAll (Level l) noexcept
{
    Levels all;
    all.fill (l);
    store (all);
}
} // namespace

Level supported() noexcept
{
    // Two threads that both find -1 each run detect and store its answer; later calls read the
    // cached value.
    int l = cpuLevel.load (std::memory_order_relaxed);
    if (l < 0)
    {
        l = (int) detect();
        cpuLevel.store (l, std::memory_order_relaxed);
    }
    return (Level) l;
}

Level active (Kernel k) noexcept
{
    return (Level) kernelLevels[(int) k].load (std::memory_order_relaxed);
}

Levels levels() noexcept
{
    Levels l {};
    for (int k = 0; k < kernelCount; ++k)
        l[(size_t) k] = active ((Kernel) k);
    return l;
}

Level force (Level level) noexcept
{
    // The level is clamped before the lock is taken. The lock then waits out any measureOnce in
    // progress, and the forced levels replace the measured ones.
    const Level l = lower (level, supported());
    const std::lock_guard<std::mutex> lock (gate);
    originNow.store ((int) Origin::forced, std::memory_order_relaxed);
    storeAll (l);
    return l;
}

void use (const Levels& chosen) noexcept
{
    const std::lock_guard<std::mutex> lock (gate);
    originNow.store ((int) Origin::forced, std::memory_order_relaxed);
    store (chosen);
}

const char* name (Level level) noexcept
{
    switch (level)
    {
        case Level::avx512: return "avx512";
        case Level::avx2: return "avx2";
        // Any value outside the enum also names baseline, matching the default case that
        // RKAMP_ISA_CALL dispatches to.
        default: return "baseline";
    }
}

const char* name (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::ampMono: return "ampMono";
        case Kernel::preamp: return "preamp";
        case Kernel::powerAmp: return "powerAmp";
        case Kernel::cabinet: return "cabinet";
        case Kernel::compressor: return "compressor";
        case Kernel::compressorTail: return "compressorTail";
        default: return "?";
    }
}

Origin origin() noexcept
{
    return (Origin) originNow.load (std::memory_order_relaxed);
}

int measurements() noexcept
{
    return measured.load (std::memory_order_relaxed);
}

bool measureOnce (Timings (*render)()) noexcept
{
    const std::lock_guard<std::mutex> lock (gate);   // forcing waits for the measurement
    // Once origin leaves unset it never returns to it, so at most one call per process gets past
    // here.
    if (origin() != Origin::unset)
        return false;
    // MARLOCK_ISA is read only on this first settling, so an earlier force or use means the
    // variable is never consulted.
    const int env = environmentLevel();
    if (env >= 0)
    {
        storeAll ((Level) env);
        originNow.store ((int) Origin::forced, std::memory_order_relaxed);
        return false;
    }
    // A baseline-only processor has nothing to choose between, so no render runs and the zero
    // levels stand.
    if (supported() == Level::baseline)
    {
        originNow.store ((int) Origin::measured, std::memory_order_relaxed);
        return false;
    }
    // origin() reports measuring while render runs. gate stays held throughout, so force and use
    // wait for the stored result. Only this path returns true.
    originNow.store ((int) Origin::measuring, std::memory_order_relaxed);
    measured.fetch_add (1, std::memory_order_relaxed);
    store (choose (render(), supported()));
    originNow.store ((int) Origin::measured, std::memory_order_relaxed);
    return true;
}
} // namespace rkamp::isa
