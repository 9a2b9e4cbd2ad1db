#pragma once

#include "experiments/Quantity.h"

#include <cstdint>

// A precision to play for: battles are played until the 95% interval of a
// quantity lies within ±halfWidth of its value.
struct PrecisionTarget {
    Quantity quantity = Quantity::ShareRaid;
    double halfWidth = 0.0;
};

// Whether to stop is decided only after every this many battles (and never
// by time), so that a run with a target is exactly a run of the number of
// battles it stopped at.
inline constexpr std::uint64_t kPrecisionCheckEvery = 100;

inline bool isPrecisionCheckpoint(std::uint64_t battles)
{
    return battles > 0 && battles % kPrecisionCheckEvery == 0;
}

// Whether an interval around `value` meets the target.
inline bool meetsTarget(const PrecisionTarget& target, double value, const Interval& ci)
{
    return ci.halfWidthAround(value) <= target.halfWidth;
}
