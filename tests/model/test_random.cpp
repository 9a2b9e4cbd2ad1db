#include "model/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

std::vector<double> uniformDraws(std::uint32_t seed, int n)
{
    rng::srand(seed);
    std::vector<double> draws;
    for (int i = 0; i < n; ++i)
        draws.push_back(uniformRandom());
    return draws;
}

}  // namespace

TEST(Random, SeededSequenceMatchesTheClassicGenerator)
{
    rng::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(rng::rand(), value);
}

TEST(Random, UniformDrawIsRandOver32767)
{
    rng::srand(1);
    EXPECT_EQ(uniformRandom(), 41 / 32767.0);
}

TEST(Random, OutputsStayWithin0And32767AndReachBothEnds)
{
    rng::srand(12345);
    bool sawZero = false, sawMax = false;
    for (int i = 0; i < 2000000 && !(sawZero && sawMax); ++i) {
        const int r = rng::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        sawZero |= r == 0;
        sawMax |= r == 32767;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawMax);
}

TEST(Random, GeneratorStateIsPerThread)
{
    rng::srand(1);
    int otherThreadFirst = -1;
    std::thread([&] {
        rng::srand(1);
        otherThreadFirst = rng::rand();
        rng::rand();
        rng::rand();
    }).join();
    EXPECT_EQ(otherThreadFirst, 41);
    EXPECT_EQ(rng::rand(), 41);  // this thread's sequence was not advanced
}

TEST(Random, GaussRandomSumsTwelveUniformDrawsInOrder)
{
    const std::vector<double> u = uniformDraws(99, 13);
    double sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += u[static_cast<std::size_t>(i)];

    rng::srand(99);
    EXPECT_EQ(gaussRandom(5.0, 3.0), (sum - 6.0) * 3.0 + 5.0);
    EXPECT_EQ(uniformRandom(), u[12]);  // exactly twelve draws consumed
}

TEST(Random, GaussNoiseSumsSeventeenUniformDrawsInOrder)
{
    const std::vector<double> u = uniformDraws(7, 18);
    double sum = 0.0;
    for (int i = 0; i < 17; ++i)
        sum += u[static_cast<std::size_t>(i)];

    rng::srand(7);
    EXPECT_EQ(gaussNoise(2.0), (sum - 8.5) * std::sqrt(12.0 / 17.0) * 2.0);
    EXPECT_EQ(uniformRandom(), u[17]);
}

TEST(Random, ZeroSigmaGivesTheMeanButStillDraws)
{
    rng::srand(3);
    EXPECT_EQ(gaussRandom(4.25, 0.0), 4.25);
    EXPECT_EQ(gaussNoise(0.0), 0.0);
    const std::vector<double> u = uniformDraws(3, 30);
    rng::srand(3);
    gaussRandom(4.25, 0.0);
    gaussNoise(0.0);
    EXPECT_EQ(uniformRandom(), u[29]);
}

TEST(Random, GaussNoise3DrawsXThenYThenZ)
{
    rng::srand(2024);
    const double x = gaussNoise(0.1);
    const double y = gaussNoise(0.2);
    const double z = gaussNoise(0.3);
    rng::srand(2024);
    const Point3 p = gaussNoise3(0.1, 0.2, 0.3);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

TEST(Random, SumOfUniformsStaysWithinItsBounds)
{
    rng::srand(5);
    for (int i = 0; i < 20000; ++i) {
        const double g = gaussRandom(10.0, 1.0);
        ASSERT_GE(g, 4.0);
        ASSERT_LE(g, 16.0);
        const double n = gaussNoise(1.0);
        ASSERT_LE(std::fabs(n), 8.5 * std::sqrt(12.0 / 17.0));
    }
}
