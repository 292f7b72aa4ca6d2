#pragma once
// Runtime choice of the instruction set each DSP kernel runs with. Every kernel is compiled for
// plain x86-64 and again for AVX2 and AVX-512 (with FMA), and each kernel runs at a level of its
// own: the widest is not always the fastest (a latency-bound loop can lose to its 256-bit compile
// while a filter bank gains from 512 bits). The first preparation of an engine settles the
// levels: the environment variable MARLOCK_ISA (baseline, avx2, avx512, any letter case) forces
// one for all, otherwise each kernel takes the level that times fastest on representative work
// (rkamp/IsaProbe.h). A test may force levels too. Every level computes the very same samples,
// so the choice changes speed alone.
//
// A kernel is an always-inline member body compiled three times by wrappers that carry the
// target. In the class:
//
//     RKAMP_ISA_MEMBERS (run, (const double* in, int n))
//
// declares the dispatcher run, the body runBody and its variants; in the .cpp:
//
//     template <rkamp::isa::Level L>
//     RKAMP_ALWAYS_INLINE void Filter::runBody (const double* in, int n) noexcept { ... }
//     RKAMP_ISA_MEMBER_VARIANTS (Filter, run, cabinet, (const double* in, int n), (in, n))
//
// where cabinet names the Kernel whose level run takes. What the body inlines is compiled for
// each target; anything it calls out of line (another kernel's dispatcher among them) stays plain
// x86-64 code, which every processor runs.

#include <array>
#include <atomic>
#include <chrono>

namespace rkamp::isa
{
enum class Level
{
    baseline = 0,   // x86-64: SSE2
    avx2 = 1,       // AVX2 with FMA
    avx512 = 2      // AVX-512 F/DQ/VL/BW with FMA
};
constexpr int levelCount = 3;

// The kernels that choose their level apart.
enum class Kernel
{
    ampMono,          // preamp and power amp in one loop (mono, rack idle)
    preamp,           // preamp alone (the rack runs)
    powerAmp,         // power amp after the rack
    cabinet,          // speaker, microphone and cabinet filters
    compressor,       // compressor detectors and gains
    compressorTail,   // an idle compressor's detectors after their first recursion
    count
};
constexpr int kernelCount = (int) Kernel::count;

// A level for every kernel, indexed by Kernel.
using Levels = std::array<Level, kernelCount>;

// What this processor can run.
Level supported() noexcept;

// The level kernel k runs with now.
Level active (Kernel k) noexcept;
Levels levels() noexcept;

// Runs every kernel at level (never above supported()); returns the level set. Forcing, like
// MARLOCK_ISA, stops any later measurement (one under way finishes first).
Level force (Level level) noexcept;
// Runs each kernel at its own level (each at most supported()), as force does.
void use (const Levels& chosen) noexcept;

const char* name (Level level) noexcept;
const char* name (Kernel kernel) noexcept;

// How the levels in force were set, and how many times this process measured.
enum class Origin
{
    unset,         // nothing settled yet: every kernel runs plain x86-64
    measuring,
    measured,
    forced         // MARLOCK_ISA, force or use
};
Origin origin() noexcept;
int measurements() noexcept;

struct Timings;   // rkamp/IsaProbe.h

// Settles the levels once per process, unless they are forced already: MARLOCK_ISA's level if it
// names one (a value that names none is reported once on standard error and ignored); else
// calls render (which must run a Probe over representative work and return its timings),
// chooses and applies the levels, and returns true. Concurrent callers wait for the first;
// render must not call back. Never call it on an audio thread: the work allocates and takes
// milliseconds.
bool measureOnce (Timings (*render)()) noexcept;

namespace detail
{
extern std::atomic<const char*> probeBegin;
extern std::atomic<const char*> probeEnd;

// True when the call from object p is being timed (only the probe's own thread gets true).
inline bool probing (const void* p) noexcept
{
    const char* b = probeBegin.load (std::memory_order_relaxed);
    if (__builtin_expect (b == nullptr, 1))
        return false;
    const char* c = static_cast<const char*> (p);
    return c >= b && c < probeEnd.load (std::memory_order_relaxed);
}

// One call of a kernel timed by the probe, at the level the probe gives it.
struct TimedCall
{
    Kernel kernel;
    Level level;
    std::chrono::steady_clock::time_point start;

    explicit TimedCall (Kernel k) noexcept;
    ~TimedCall();
};
} // namespace detail
} // namespace rkamp::isa

// In the AVX-512 compile, what the compiler vectorises by itself stays 256 bits wide: packing a
// latency-bound loop's scalar state into 512-bit vectors (and reading it back a lane at a time)
// made the amplifier loop slower than its AVX2 compile. Explicit 512-bit vector types (the
// cabinet's filter bank) still run at full width. clang takes no vector width in target() (it
// would drop the whole attribute): there the Skylake-AVX512 tuning brings the 256-bit
// preference, and min_vector_width keeps the explicit 512-bit types whole.
#define RKAMP_AVX512_FEATURES "avx512f,avx512dq,avx512vl,avx512bw,avx512cd,avx2,fma,bmi,bmi2,lzcnt,popcnt,f16c"
#if defined(__x86_64__) && defined(__GNUC__)
#define RKAMP_TARGET_AVX2 __attribute__ ((target ("avx2,fma,bmi,bmi2,lzcnt,popcnt,f16c")))
#if defined(__clang__)
#define RKAMP_TARGET_AVX512 __attribute__ ((target (RKAMP_AVX512_FEATURES ",tune=skylake-avx512"), min_vector_width (512)))
#else
#define RKAMP_TARGET_AVX512 __attribute__ ((target (RKAMP_AVX512_FEATURES ",prefer-vector-width=256")))
#endif
#define RKAMP_ISA_DISPATCH 1
#else
#define RKAMP_TARGET_AVX2
#define RKAMP_TARGET_AVX512
#define RKAMP_ISA_DISPATCH 0
#endif

// A kernel body is a template on the level, so it can choose code per level with if constexpr.
#define RKAMP_ALWAYS_INLINE [[gnu::always_inline]] inline
#define RKAMP_ISA_LEVEL(L) ::rkamp::isa::Level::L

#define RKAMP_ISA_CALL(level, name, args)                                                          \
    switch (RKAMP_ISA_DISPATCH ? (level) : ::rkamp::isa::Level::baseline)                          \
    {                                                                                              \
        case ::rkamp::isa::Level::avx512: name##Avx512 args; break;                                \
        case ::rkamp::isa::Level::avx2: name##Avx2 args; break;                                    \
        default: name##Baseline args; break;                                                       \
    }

#define RKAMP_ISA_MEMBERS(name, params)                                                            \
    void name params noexcept;                                                                     \
    template <::rkamp::isa::Level>                                                                 \
    void name##Body params noexcept;                                                               \
    void name##Baseline params noexcept;                                                           \
    void name##Avx2 params noexcept;                                                               \
    void name##Avx512 params noexcept;

// The three compilations of Class::name##Body and the dispatcher Class::name, which runs the
// level of kernel (an rkamp::isa::Kernel enumerator's name).
#define RKAMP_ISA_MEMBER_VARIANTS(Class, name, kernel, params, args)                               \
    void Class::name##Baseline params noexcept { name##Body<RKAMP_ISA_LEVEL (baseline)> args; }    \
    RKAMP_TARGET_AVX2 void Class::name##Avx2 params noexcept { name##Body<RKAMP_ISA_LEVEL (avx2)> args; } \
    RKAMP_TARGET_AVX512 void Class::name##Avx512 params noexcept { name##Body<RKAMP_ISA_LEVEL (avx512)> args; } \
    void Class::name params noexcept                                                               \
    {                                                                                              \
        if (__builtin_expect (::rkamp::isa::detail::probing (this), 0))                            \
        {                                                                                          \
            const ::rkamp::isa::detail::TimedCall timed (::rkamp::isa::Kernel::kernel);            \
            RKAMP_ISA_CALL (timed.level, name, args)                                               \
            return;                                                                                \
        }                                                                                          \
        RKAMP_ISA_CALL (::rkamp::isa::active (::rkamp::isa::Kernel::kernel), name, args)           \
    }
