#include "model/Random.h"

#include <cmath>

namespace {
thread_local std::uint32_t t_randState = 1;
}

namespace rng {

void srand(std::uint32_t seed) { t_randState = seed; }

std::uint32_t state() { return t_randState; }

int rand()
{
    t_randState = t_randState * 214013u + 2531011u;
    return static_cast<int>((t_randState >> 16) & 0x7FFFu);
}

}  // namespace rng

double uniformRandom()
{
    const int r = rng::rand();
    return static_cast<double>(r) / 32767.0;
}

double gaussRandom(double mean, double sigma)
{
    double sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += uniformRandom();
    return (sum - 6.0) * sigma + mean;
}

double gaussNoise(double sigma)
{
    double sum = 0.0;
    for (int i = 0; i < 17; ++i)
        sum += uniformRandom();
    return (sum - 8.5) * std::sqrt(12.0 / 17.0) * sigma;
}

Point3 gaussNoise3(double sx, double sy, double sz)
{
    const double x = gaussNoise(sx);
    const double y = gaussNoise(sy);
    const double z = gaussNoise(sz);
    return {x, y, z};
}
