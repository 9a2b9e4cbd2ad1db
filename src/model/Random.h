#pragma once

#include "model/Point3.h"

#include <cstdint>

// The battle's random generator: the classic linear congruential recurrence
// state = state * 214013 + 2531011 (mod 2^32), returning bits 16..30, so that
// a seeded battle draws exactly the same numbers on every machine. Every
// battle owns one (in its World), so battles never share a generator,
// whichever threads they run on.
class Random {
public:
    void srand(std::uint32_t seed) { state_ = seed; }
    int rand()  // 0 .. 32767
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }
    // The generator's state: the next draws depend on nothing else.
    std::uint32_t state() const { return state_; }

    // rand() / 32767.0, in [0, 1] with both ends included.
    double uniformRandom()
    {
        const int r = rand();
        return static_cast<double>(r) / 32767.0;
    }

    // Approximately normal draws from sums of uniform draws.
    double gaussRandom(double mean, double sigma);    // twelve draws
    double gaussNoise(double sigma);                  // seventeen draws, mean 0
    Point3 gaussNoise3(double sx, double sy, double sz);  // x, then y, then z

private:
    std::uint32_t state_ = 1;
};
