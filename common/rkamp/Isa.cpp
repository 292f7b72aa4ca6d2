#include "rkamp/Isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace rkamp::isa
{
namespace
{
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

Level lower (Level a, Level b) noexcept { return (int) a < (int) b ? a : b; }

Level fromEnvironment (Level cpu) noexcept
{
    const char* v = std::getenv ("MARLOCK_ISA");
    if (v == nullptr)
        return cpu;
    for (Level l : { Level::baseline, Level::avx2, Level::avx512 })
        if (std::strcmp (v, name (l)) == 0)
            return lower (l, cpu);
    return cpu;
}

// -1 until first asked (constant-initialised, so no static initialisation order matters).
std::atomic<int> cpuLevel { -1 };
std::atomic<int> activeLevel { -1 };
} // namespace

Level supported() noexcept
{
    int l = cpuLevel.load (std::memory_order_relaxed);
    if (l < 0)
    {
        l = (int) detect();
        cpuLevel.store (l, std::memory_order_relaxed);
    }
    return (Level) l;
}

Level active() noexcept
{
    int l = activeLevel.load (std::memory_order_relaxed);
    if (l < 0)
    {
        l = (int) fromEnvironment (supported());
        activeLevel.store (l, std::memory_order_relaxed);
    }
    return (Level) l;
}

Level force (Level level) noexcept
{
    const Level l = lower (level, supported());
    activeLevel.store ((int) l, std::memory_order_relaxed);
    return l;
}

const char* name (Level level) noexcept
{
    switch (level)
    {
        case Level::avx512: return "avx512";
        case Level::avx2: return "avx2";
        default: return "baseline";
    }
}
} // namespace rkamp::isa
