#pragma once
// Counts heap allocations (and the bytes they ask for), frees and mutex locks made by the
// calling thread while a RtGuard::Scope is alive. Link rt_guard into a test to use it.
#include <cstddef>

namespace rtguard
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t bytes = 0;      // asked for by those allocations
    std::size_t frees = 0;
    std::size_t locks = 0;
    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
};

// While alive, everything the current thread allocates, frees or locks is counted.
class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;
    Counts counts() const noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace rtguard
