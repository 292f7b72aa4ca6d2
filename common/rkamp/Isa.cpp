#include "rkamp/Isa.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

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

// The level MARLOCK_ISA names, or -1.
int environmentLevel() noexcept
{
    const char* v = std::getenv ("MARLOCK_ISA");
    if (v != nullptr)
        for (Level l : { Level::baseline, Level::avx2, Level::avx512 })
            if (std::strcmp (v, name (l)) == 0)
                return (int) l;
    return -1;
}

// All constant-initialised, so no static initialisation order matters.
std::atomic<int> cpuLevel { -1 };                 // -1 until first asked
std::atomic<int> kernelLevels[kernelCount] {};    // level + 1; 0 until first asked
std::atomic<int> originNow { (int) Origin::unset };
std::atomic<int> measured { 0 };
std::mutex gate;   // one measurement or forcing at a time

Level initialLevel() noexcept
{
    const int env = environmentLevel();
    return env >= 0 ? lower ((Level) env, supported()) : supported();
}

void store (const Levels& l) noexcept
{
    for (int k = 0; k < kernelCount; ++k)
        kernelLevels[k].store ((int) lower (l[(size_t) k], supported()) + 1, std::memory_order_relaxed);
}
} // namespace

namespace detail
{
std::atomic<const char*> probeBegin { nullptr };
std::atomic<const char*> probeEnd { nullptr };
Probe* probe = nullptr;
} // namespace detail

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

Level active (Kernel k) noexcept
{
    std::atomic<int>& slot = kernelLevels[(int) k];
    int l = slot.load (std::memory_order_relaxed);
    if (l == 0)
    {
        int unset = 0;
        const int initial = (int) initialLevel() + 1;
        l = slot.compare_exchange_strong (unset, initial, std::memory_order_relaxed) ? initial : unset;
    }
    return (Level) (l - 1);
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
    const Level l = lower (level, supported());
    Levels all;
    all.fill (l);
    use (all);
    return l;
}

void use (const Levels& chosen) noexcept
{
    const std::lock_guard<std::mutex> lock (gate);
    originNow.store ((int) Origin::forced, std::memory_order_relaxed);
    store (chosen);
}

bool forcedByEnvironment() noexcept
{
    return environmentLevel() >= 0;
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
    detail::probe = this;
    detail::probeEnd.store (b + size, std::memory_order_relaxed);
    detail::probeBegin.store (b, std::memory_order_relaxed);
}

Probe::~Probe()
{
    detail::probeBegin.store (nullptr, std::memory_order_relaxed);
    detail::probeEnd.store (nullptr, std::memory_order_relaxed);
    detail::probe = nullptr;
}

Level Probe::begin (Kernel k) const noexcept
{
    const int b = calls[(int) k] / burst;   // bursts so far
    const int round = b / levels;
    return (Level) ((b + round) % levels);
}

void Probe::end (Kernel k, Level l, std::chrono::steady_clock::duration d) noexcept
{
    const int c = calls[(int) k]++;
    const int round = c / (burst * levels);
    if (c % burst != 0 && round < maxRounds)
        bursts[(int) k][round][(int) l] += std::chrono::duration<float> (d).count();
}

namespace
{
double median (double* v, int n) noexcept
{
    std::nth_element (v, v + n / 2, v + n);
    const double upper = v[n / 2];
    if (n % 2 != 0)
        return upper;
    return 0.5 * (upper + *std::max_element (v, v + n / 2));
}
} // namespace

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
        if (n == 0 || c >= levels)
            continue;
        for (int l = 0; l < levels; ++l)
        {
            int faster = 0;
            for (int r = 0; r < n; ++r)
                faster += bursts[k][r][l] < bursts[k][r][c] * (1.0 - doubtMargin) ? 1 : 0;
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

Origin origin() noexcept
{
    if (forcedByEnvironment())
        return Origin::forced;
    return (Origin) originNow.load (std::memory_order_relaxed);
}

int measurements() noexcept
{
    return measured.load (std::memory_order_relaxed);
}

bool measureOnce (Timings (*render)()) noexcept
{
    const std::lock_guard<std::mutex> lock (gate);   // forcing waits for the measurement
    if (origin() != Origin::unset)
        return false;
    if (supported() == Level::baseline)
    {
        originNow.store ((int) Origin::measured, std::memory_order_relaxed);
        return false;
    }
    originNow.store ((int) Origin::measuring, std::memory_order_relaxed);
    measured.fetch_add (1, std::memory_order_relaxed);
    store (choose (render(), supported()));
    originNow.store ((int) Origin::measured, std::memory_order_relaxed);
    return true;
}
} // namespace rkamp::isa
