#include "model/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

std::vector<double> uniformDraws(std::uint32_t seed, int n)
{
    Random random;
    random.srand(seed);
    std::vector<double> draws;
    for (int i = 0; i < n; ++i)
        draws.push_back(random.uniformRandom());
    return draws;
}

}  // namespace

TEST(Random, SeededSequenceMatchesTheClassicGenerator)
{
    Random random;
    random.srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(random.rand(), value);
}

TEST(Random, UniformDrawIsRandOver32767)
{
    Random random;
    random.srand(1);
    EXPECT_EQ(random.uniformRandom(), 41 / 32767.0);
}

TEST(Random, OutputsStayWithin0And32767AndReachBothEnds)
{
    Random random;
    random.srand(12345);
    bool sawZero = false, sawMax = false;
    for (int i = 0; i < 2000000 && !(sawZero && sawMax); ++i) {
        const int r = random.rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        sawZero |= r == 0;
        sawMax |= r == 32767;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawMax);
}

TEST(Random, GeneratorsNeverShareTheirState)
{
    Random random;
    random.srand(1);
    Random other;
    other.srand(1);
    EXPECT_EQ(other.rand(), 41);
    other.rand();
    EXPECT_EQ(random.rand(), 41);  // not advanced by the other's draws

    int otherThreadFirst = -1;
    std::thread([&] {
        Random own;
        own.srand(1);
        otherThreadFirst = own.rand();
        own.rand();
        own.rand();
    }).join();
    EXPECT_EQ(otherThreadFirst, 41);
    EXPECT_EQ(random.rand(), 18467);  // nor by another thread's
}

TEST(Random, GaussRandomSumsTwelveUniformDrawsInOrder)
{
    Random random;
    const std::vector<double> u = uniformDraws(99, 13);
    double sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += u[static_cast<std::size_t>(i)];

    random.srand(99);
    EXPECT_EQ(random.gaussRandom(5.0, 3.0), (sum - 6.0) * 3.0 + 5.0);
    EXPECT_EQ(random.uniformRandom(), u[12]);  // exactly twelve draws consumed
}

TEST(Random, GaussNoiseSumsSeventeenUniformDrawsInOrder)
{
    Random random;
    const std::vector<double> u = uniformDraws(7, 18);
    double sum = 0.0;
    for (int i = 0; i < 17; ++i)
        sum += u[static_cast<std::size_t>(i)];

    random.srand(7);
    EXPECT_EQ(random.gaussNoise(2.0), (sum - 8.5) * std::sqrt(12.0 / 17.0) * 2.0);
    EXPECT_EQ(random.uniformRandom(), u[17]);
}

TEST(Random, ZeroSigmaGivesTheMeanButStillDraws)
{
    Random random;
    random.srand(3);
    EXPECT_EQ(random.gaussRandom(4.25, 0.0), 4.25);
    EXPECT_EQ(random.gaussNoise(0.0), 0.0);
    const std::vector<double> u = uniformDraws(3, 30);
    random.srand(3);
    random.gaussRandom(4.25, 0.0);
    random.gaussNoise(0.0);
    EXPECT_EQ(random.uniformRandom(), u[29]);
}

TEST(Random, GaussNoise3DrawsXThenYThenZ)
{
    Random random;
    random.srand(2024);
    const double x = random.gaussNoise(0.1);
    const double y = random.gaussNoise(0.2);
    const double z = random.gaussNoise(0.3);
    random.srand(2024);
    const Point3 p = random.gaussNoise3(0.1, 0.2, 0.3);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

TEST(Random, SumOfUniformsStaysWithinItsBounds)
{
    Random random;
    random.srand(5);
    for (int i = 0; i < 20000; ++i) {
        const double g = random.gaussRandom(10.0, 1.0);
        ASSERT_GE(g, 4.0);
        ASSERT_LE(g, 16.0);
        const double n = random.gaussNoise(1.0);
        ASSERT_LE(std::fabs(n), 8.5 * std::sqrt(12.0 / 17.0));
    }
}
