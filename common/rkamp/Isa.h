#pragma once
// Runtime choice of the instruction set the DSP kernels run with. Each kernel is compiled for
// plain x86-64 and again for AVX2 and AVX-512 (with FMA); the widest the processor has runs,
// unless the environment variable MARLOCK_ISA (baseline, avx2, avx512) or a test asks for less.
//
// A kernel is an always-inline body compiled three times by wrappers that carry the target:
//   template <rkamp::isa::Level L>
//   static RKAMP_ALWAYS_INLINE void scaleBody (double* v, int n) noexcept { ...loops... }
//   RKAMP_ISA_VARIANTS (scale, (double* v, int n), (v, n))
// defines scaleBaseline, scaleAvx2, scaleAvx512 and the dispatcher scale (v, n). What the body
// inlines is compiled for each target; anything it calls out of line stays plain x86-64 code,
// which every processor runs.

namespace rkamp::isa
{
enum class Level
{
    baseline = 0,   // x86-64: SSE2
    avx2 = 1,       // AVX2 with FMA
    avx512 = 2      // AVX-512 F/DQ/VL/BW with FMA
};

// What this processor can run.
Level supported() noexcept;

// What the kernels run with now.
Level active() noexcept;

// Runs the kernels at most at level (never above supported()); returns the level now active.
Level force (Level level) noexcept;

const char* name (Level level) noexcept;
} // namespace rkamp::isa

#if defined(__x86_64__) && defined(__GNUC__)
#define RKAMP_TARGET_AVX2 __attribute__ ((target ("avx2,fma,bmi,bmi2,lzcnt,popcnt,f16c")))
#define RKAMP_TARGET_AVX512 \
    __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx512bw,avx512cd,avx2,fma,bmi,bmi2,lzcnt,popcnt,f16c")))
#define RKAMP_ISA_DISPATCH 1
#else
#define RKAMP_TARGET_AVX2
#define RKAMP_TARGET_AVX512
#define RKAMP_ISA_DISPATCH 0
#endif

// A kernel body is a template on the level, so it can choose code per level with if constexpr.
#define RKAMP_ALWAYS_INLINE [[gnu::always_inline]] inline
#define RKAMP_ISA_LEVEL(L) ::rkamp::isa::Level::L

#define RKAMP_ISA_DISPATCH_TO(name, args)                                                           \
    switch (RKAMP_ISA_DISPATCH ? ::rkamp::isa::active() : ::rkamp::isa::Level::baseline)           \
    {                                                                                              \
        case ::rkamp::isa::Level::avx512: name##Avx512 args; return;                               \
        case ::rkamp::isa::Level::avx2: name##Avx2 args; return;                                   \
        default: name##Baseline args; return;                                                      \
    }

// After the definition of `template <rkamp::isa::Level L> static RKAMP_ALWAYS_INLINE void
// name##Body params`: its three compilations and the dispatcher `name`, all static to the file.
#define RKAMP_ISA_VARIANTS(name, params, args)                                                      \
    static void name##Baseline params noexcept { name##Body<RKAMP_ISA_LEVEL (baseline)> args; }    \
    RKAMP_TARGET_AVX2 static void name##Avx2 params noexcept { name##Body<RKAMP_ISA_LEVEL (avx2)> args; } \
    RKAMP_TARGET_AVX512 static void name##Avx512 params noexcept { name##Body<RKAMP_ISA_LEVEL (avx512)> args; } \
    static void name params noexcept { RKAMP_ISA_DISPATCH_TO (name, args) }

// The same for a member function: RKAMP_ISA_MEMBERS in the class declares the dispatcher `name`,
// its body and variants; the .cpp defines `template <rkamp::isa::Level L> RKAMP_ALWAYS_INLINE
// void Class::name##Body params` and then RKAMP_ISA_MEMBER_VARIANTS.
#define RKAMP_ISA_MEMBERS(name, params)                                                            \
    void name params noexcept;                                                                     \
    template <::rkamp::isa::Level>                                                                 \
    void name##Body params noexcept;                                                               \
    void name##Baseline params noexcept;                                                           \
    void name##Avx2 params noexcept;                                                               \
    void name##Avx512 params noexcept;

#define RKAMP_ISA_MEMBER_VARIANTS(Class, name, params, args)                                       \
    void Class::name##Baseline params noexcept { name##Body<RKAMP_ISA_LEVEL (baseline)> args; }    \
    RKAMP_TARGET_AVX2 void Class::name##Avx2 params noexcept { name##Body<RKAMP_ISA_LEVEL (avx2)> args; } \
    RKAMP_TARGET_AVX512 void Class::name##Avx512 params noexcept { name##Body<RKAMP_ISA_LEVEL (avx512)> args; } \
    void Class::name params noexcept { RKAMP_ISA_DISPATCH_TO (name, args) }
