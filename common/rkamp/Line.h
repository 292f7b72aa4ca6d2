#pragma once
// Power-of-two single-precision delay line. Delay 1 is the last written sample.

#include <cstddef>
#include <vector>

namespace rkamp
{
struct Line
{
    std::vector<float> buffer;
    int mask = 0;
    int write = 0;

    // Sizes the line to the smallest power of two greater than minLength (at least 2)
    // and clears it. Reuses the existing capacity when it suffices.
    void setSize (int minLength)
    {
        std::size_t size = 2;
        while (size <= (std::size_t) (minLength > 0 ? minLength : 0))
            size <<= 1;
        buffer.assign (size, 0.0f);
        mask = (int) size - 1;
        write = 0;
    }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
        write = 0;
    }

    int size() const noexcept { return mask + 1; }

    void push (float x) noexcept
    {
        buffer[(std::size_t) write] = x;
        write = (write + 1) & mask;
    }

    float at (int delay) const noexcept { return buffer[(std::size_t) ((write - delay) & mask)]; }

    // Linear interpolation between delay i and i + 1, i = d truncated.
    float frac (double d) const noexcept
    {
        const int i = (int) d;
        const float a = at (i);
        const float diff = at (i + 1) - a;
        return (float) (a + (d - i) * diff);
    }
};
} // namespace rkamp
