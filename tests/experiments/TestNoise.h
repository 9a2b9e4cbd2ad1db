#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

// A standard normal deviate that depends on (stream, index) alone:
// SplitMix64 into Box-Muller. A test's noise is then the same whatever the
// order in which a method asks for its responses.
inline double testNoise(std::uint64_t stream, std::uint64_t index)
{
    auto mix = [](std::uint64_t z) {
        z += 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    const std::uint64_t a = mix(stream * 0x100000001b3ull + index * 2);
    const std::uint64_t b = mix(stream * 0x100000001b3ull + index * 2 + 1);
    const double u1 = (static_cast<double>(a >> 11) + 0.5) / 9007199254740992.0;
    const double u2 = static_cast<double>(b >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}
