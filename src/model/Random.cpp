#include "model/Random.h"

#include <cmath>

double Random::gaussRandom(double mean, double sigma)
{
    double sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += uniformRandom();
    return (sum - 6.0) * sigma + mean;
}

double Random::gaussNoise(double sigma)
{
    double sum = 0.0;
    for (int i = 0; i < 17; ++i)
        sum += uniformRandom();
    return (sum - 8.5) * std::sqrt(12.0 / 17.0) * sigma;
}

Point3 Random::gaussNoise3(double sx, double sy, double sz)
{
    const double x = gaussNoise(sx);
    const double y = gaussNoise(sy);
    const double z = gaussNoise(sz);
    return {x, y, z};
}
