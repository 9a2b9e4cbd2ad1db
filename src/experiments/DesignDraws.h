#pragma once

#include <cstdint>
#include <random>

// The random draws of the experiment designs, the same on every platform and
// standard library (std::uniform_int_distribution and
// std::uniform_real_distribution are not): a design is a function of its
// seed.

// A uniform integer in [0, n), n >= 1, by rejection: the draws below
// 2^64 mod n would favour small results and are drawn again.
inline std::uint64_t designDrawBelow(std::mt19937_64& generator, std::uint64_t n)
{
    const std::uint64_t unusable = (0 - n) % n;
    for (;;) {
        const std::uint64_t x = generator();
        if (x >= unusable)
            return x % n;
    }
}

// A uniform double in [0, 1) from the top 53 bits of one draw.
inline double designUnitDraw(std::mt19937_64& generator) { return static_cast<double>(generator() >> 11) * 0x1.0p-53; }
