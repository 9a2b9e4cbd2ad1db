#pragma once

#include "model/Point3.h"

#include <cstdint>

// The battle's random generator: the classic linear congruential recurrence
// state = state * 214013 + 2531011 (mod 2^32), returning bits 16..30, so that
// a seeded battle draws exactly the same numbers on every machine. The state
// is per thread: battles on different threads never share it.
// Kept in a namespace of its own so that it never stands in for the C
// library's rand() elsewhere in the process.
namespace rng {
void srand(std::uint32_t seed);
int rand();  // 0 .. 32767
// The generator's state: the next draws depend on nothing else.
std::uint32_t state();
}  // namespace rng

// rand() / 32767.0, in [0, 1] with both ends included.
double uniformRandom();

// Approximately normal draws from sums of uniform draws.
double gaussRandom(double mean, double sigma);    // twelve draws
double gaussNoise(double sigma);                  // seventeen draws, mean 0
Point3 gaussNoise3(double sx, double sy, double sz);  // x, then y, then z
