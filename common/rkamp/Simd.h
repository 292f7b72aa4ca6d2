#pragma once
// Fixed-width vectors of doubles (GCC vector extensions). A kernel compiled for x86-64 runs a
// vector as several SSE2 registers; compiled for AVX2 or AVX-512 (rkamp/Isa.h) as fewer, wider
// ones. Element-wise arithmetic rounds exactly as the scalar code would. Keep these types out
// of function parameters and results that cross an instruction-set boundary: use them in
// inline code and locals, and store plain arrays.

#include <cstring>

namespace rkamp::simd
{
using f64x2 = double __attribute__ ((vector_size (16)));
using f64x4 = double __attribute__ ((vector_size (32)));
using f64x8 = double __attribute__ ((vector_size (64)));

template <typename V>
inline void load (V& v, const double* p) noexcept
{
    std::memcpy (&v, p, sizeof v);
}

template <typename V>
inline void store (double* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}
} // namespace rkamp::simd
