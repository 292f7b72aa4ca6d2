#pragma once
// Waits until cond holds, looking every 2 ms. The limit only ends a test that would hang: it
// is never the time a test expects, so it is generous for a loaded machine.

#include <chrono>
#include <thread>

namespace testing_support
{
constexpr int waitLimitMs = 20000;

template <typename Cond>
bool eventually (Cond cond, int ms = waitLimitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! cond() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return cond();
}
} // namespace testing_support
