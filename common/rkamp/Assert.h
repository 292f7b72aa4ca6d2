#pragma once
// RKAMP_ASSERT (condition): checked in debug builds and in address or thread sanitizer builds
// (which define NDEBUG, so plain assert is off there; gcc marks an undefined-behaviour-only build
// in no way); elsewhere compiled out, the condition not evaluated.
// A failure names the condition and where it stands on stderr, then aborts.

#include <cstdio>
#include <cstdlib>

#if ! defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define RKAMP_ASSERTS_CHECKED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  #define RKAMP_ASSERTS_CHECKED 1
 #endif
#endif
#ifndef RKAMP_ASSERTS_CHECKED
 #define RKAMP_ASSERTS_CHECKED 0
#endif

namespace rkamp
{
inline constexpr bool assertsChecked = RKAMP_ASSERTS_CHECKED != 0;

[[noreturn]] __attribute__ ((cold, noinline)) inline void assertionFailed (const char* condition, const char* file, int line) noexcept
{
    std::fprintf (stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}
} // namespace rkamp

#if RKAMP_ASSERTS_CHECKED
 #define RKAMP_ASSERT(condition) ((condition) ? (void) 0 : ::rkamp::assertionFailed (#condition, __FILE__, __LINE__))
#else
 #define RKAMP_ASSERT(condition) ((void) sizeof (condition))
#endif
