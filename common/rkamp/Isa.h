#pragma once
// Runtime choice of the instruction set each DSP kernel runs with. Every kernel is compiled for
// plain x86-64 and again for AVX2 and AVX-512 (with FMA), and each kernel runs at a level of its
// own: the widest is not always the fastest (a latency-bound loop can lose to its 256-bit compile
// while a filter bank gains from 512 bits). Once per process the levels are timed on
// representative work and each kernel takes its fastest (see Probe and choose below); the
// environment variable MARLOCK_ISA (baseline, avx2, avx512) or a test forces one level for all.
// Every level computes the very same samples, so the choice changes speed alone.
//
// A kernel is an always-inline member body compiled three times by wrappers that carry the
// target: RKAMP_ISA_MEMBERS (name, params) in the class declares the dispatcher `name`, its body
// and variants; the .cpp defines `template <rkamp::isa::Level L> RKAMP_ALWAYS_INLINE void
// Class::name##Body params` and then RKAMP_ISA_MEMBER_VARIANTS (Class, name, kernel, params, args).
// What the body inlines is compiled for each target; anything it calls out of line stays plain
// x86-64 code, which every processor runs.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>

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

// True when MARLOCK_ISA names a level: the process then measures nothing.
bool forcedByEnvironment() noexcept;

const char* name (Level level) noexcept;
const char* name (Kernel kernel) noexcept;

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
// its round, and the median over the rounds is kept. One probe at a time, on the thread that
// drives the object.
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

    // For the dispatchers.
    Level begin (Kernel k) const noexcept;
    void end (Kernel k, Level l, std::chrono::steady_clock::duration d) noexcept;

    static constexpr int burst = 4;
    static constexpr int maxRounds = 64;

private:
    int levels = 1;   // baseline .. supported()
    int calls[kernelCount] {};
    float bursts[kernelCount][maxRounds][levelCount] {};   // seconds of the timed calls of a burst

    int rounds (int k) const noexcept;
};

// How the levels in force were set, and how many times this process measured.
enum class Origin
{
    unset,         // nothing chosen yet: every kernel at the widest level the processor has
    measuring,
    measured,
    forced         // MARLOCK_ISA, force or use
};
Origin origin() noexcept;
int measurements() noexcept;

// Measures once per process: if no level is forced and nothing was measured before, calls
// render (which must run a Probe over representative work and return its timings), chooses and
// applies the levels, and returns true. Concurrent callers wait for the first; render must not
// call back. Never call it on an audio thread: the work allocates and takes milliseconds.
bool measureOnce (Timings (*render)()) noexcept;

namespace detail
{
extern std::atomic<const char*> probeBegin;
extern std::atomic<const char*> probeEnd;
extern Probe* probe;

// True when the call from object p is being timed (only the probe's own thread gets true).
inline bool probing (const void* p) noexcept
{
    const char* b = probeBegin.load (std::memory_order_relaxed);
    if (__builtin_expect (b == nullptr, 1))
        return false;
    const char* c = static_cast<const char*> (p);
    return c >= b && c < probeEnd.load (std::memory_order_relaxed);
}

// One timed call of a kernel under the probe.
struct TimedCall
{
    Kernel kernel;
    Level level;
    std::chrono::steady_clock::time_point start;

    explicit TimedCall (Kernel k) noexcept : kernel (k), level (probe->begin (k)), start (std::chrono::steady_clock::now()) {}
    ~TimedCall() { probe->end (kernel, level, std::chrono::steady_clock::now() - start); }
};
} // namespace detail
} // namespace rkamp::isa

// In the AVX-512 compile, what the compiler vectorises by itself stays 256 bits wide: packing a
// latency-bound loop's scalar state into 512-bit vectors (and reading it back a lane at a time)
// made the amplifier loop slower than its AVX2 compile. Explicit 512-bit vector types (the
// cabinet's filter bank) still run at full width.
#if defined(__x86_64__) && defined(__GNUC__)
#define RKAMP_TARGET_AVX2 __attribute__ ((target ("avx2,fma,bmi,bmi2,lzcnt,popcnt,f16c")))
#define RKAMP_TARGET_AVX512 \
    __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx512bw,avx512cd,avx2,fma,bmi,bmi2,lzcnt,popcnt,f16c,prefer-vector-width=256")))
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
