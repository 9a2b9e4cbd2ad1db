#include "experiments/Confidence.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShareInterval95, MatchesNewcombesTabulatedWilsonIntervals)
{
    struct Case {
        std::uint64_t count, n;
        double low, high;
    };
    // The score intervals of Newcombe's comparison of seven methods, to four
    // decimals; 0 of 20 gives an honest upper bound, not [0, 0].
    for (const Case c : {Case{81, 263, 0.2553, 0.3662}, Case{15, 148, 0.0624, 0.1605}, Case{0, 20, 0.0, 0.1611},
                         Case{1, 29, 0.0061, 0.1718}}) {
        const Interval ci = shareInterval95(c.count, c.n);
        EXPECT_NEAR(ci.low, c.low, 5e-5) << c.count << "/" << c.n;
        EXPECT_NEAR(ci.high, c.high, 5e-5) << c.count << "/" << c.n;
    }
    // All N zero: z² / (N + z²), about 3.84 / N.
    const Interval none = shareInterval95(0, 1000);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_NEAR(none.high, 3.8415 / 1003.8415, 1e-6);
}

TEST(PoissonMeanInterval95, MatchesTheExactPoissonTable)
{
    struct Case {
        double count, low, high;
    };
    // Garwood's exact limits for an observed count, as tabulated.
    for (const Case c : {Case{0, 0.0, 3.689}, Case{1, 0.0253, 5.572}, Case{5, 1.6235, 11.668}, Case{10, 4.7954, 18.390}}) {
        const Interval ci = poissonMeanInterval95(c.count, 1.0);
        EXPECT_NEAR(ci.low, c.low, 5e-4) << c.count;
        EXPECT_NEAR(ci.high, c.high, 5e-4) << c.count;
    }
    const Interval perBattle = poissonMeanInterval95(10, 100);
    EXPECT_NEAR(perBattle.low, 0.047954, 5e-6);
    EXPECT_NEAR(perBattle.high, 0.18390, 5e-6);
}

TEST(CountMeanInterval95, RespectsZeroAndWidensForOverdispersedCounts)
{
    // No bomb in 1000 battles: [0, 3.689 / 1000], not [0, 0].
    const Interval none = countMeanInterval95(0, 0, 1000);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_NEAR(none.high, 0.003689, 1e-6);

    // Two bombs in 1000 battles (s ≈ 0.0447, dispersion 0.999): within a
    // few millionths of the exact Poisson interval for 2 events, whose lower
    // bound stays above 0 where Student's t leaves it.
    const double s = std::sqrt((2.0 - 2.0 * 2.0 / 1000.0) / 999.0);
    const Interval two = countMeanInterval95(2, s, 1000);
    EXPECT_GT(two.low, 0.0);
    EXPECT_NEAR(two.low, 0.000242, 5e-6);
    EXPECT_NEAR(two.high, 0.007225, 5e-6);

    // Counts that vary far more than Poisson counts (mean 2, s = 6): with
    // many battles the interval approaches mean ± 1.96 s / sqrt(n), wider
    // than the Poisson interval of the same total.
    const Interval wide = countMeanInterval95(2.0 * 10000, 6.0, 10000);
    EXPECT_NEAR(wide.low, 2.0 - 1.96 * 6.0 / 100.0, 0.005);
    EXPECT_NEAR(wide.high, 2.0 + 1.96 * 6.0 / 100.0, 0.005);
    const Interval poisson = poissonMeanInterval95(20000, 10000);
    EXPECT_LT(wide.low, poisson.low);
    EXPECT_GT(wide.high, poisson.high);

    // Counts that vary far less than Poisson counts (aircraft downed: mean
    // 44, s = 3): the interval narrows to mean ± 1.96 s / sqrt(n) as well,
    // instead of keeping the Poisson width of ±1.96 sqrt(44 / n).
    const Interval narrow = countMeanInterval95(44.0 * 200, 3.0, 200);
    EXPECT_NEAR(narrow.low, 44.0 - 1.96 * 3.0 / std::sqrt(200.0), 0.01);
    EXPECT_NEAR(narrow.high, 44.0 + 1.96 * 3.0 / std::sqrt(200.0), 0.01);

    // Counts that did not vary at all keep the Poisson width.
    const Interval same = countMeanInterval95(44.0 * 200, 0.0, 200);
    const Interval poisson44 = poissonMeanInterval95(44.0 * 200, 200);
    EXPECT_EQ(same.low, poisson44.low);
    EXPECT_EQ(same.high, poisson44.high);
}

TEST(MeanInterval95, GivesStudentsPairedIntervalOfTheSleepData)
{
    // Student's sleep data (1908): the ten paired differences of the extra
    // hours of sleep, with the textbook interval 0.7001142 .. 2.4598858.
    const double differences[] = {1.2, 2.4, 1.3, 1.3, 0.0, 1.0, 1.8, 0.8, 4.6, 1.4};
    RunningMoments m;
    double sum = 0;
    for (double d : differences) {
        m.add(d);
        sum += d;
    }
    const Interval ci = meanInterval95(sum / 10.0, m.standardDeviation(), 10);
    EXPECT_NEAR(ci.low, 0.7001142, 1e-6);
    EXPECT_NEAR(ci.high, 2.4598858, 1e-6);
}

TEST(PairedShareDifferenceInterval95, MatchesNewcombesWorkedExample)
{
    // The paired table of Altman et al., "Statistics with confidence",
    // Table 6.2: 14 yes/yes, 5 yes/no, 0 no/yes, 22 no/no; the difference
    // 0.122 has Newcombe's interval 0.011 .. 0.226.
    const Interval ci = pairedShareDifferenceInterval95(14, 5, 0, 41);
    EXPECT_NEAR(ci.low, 0.0115, 5e-5);
    EXPECT_NEAR(ci.high, 0.2265, 5e-5);

    // Swapping the two sides mirrors the interval.
    const Interval mirrored = pairedShareDifferenceInterval95(14, 0, 5, 41);
    EXPECT_NEAR(mirrored.low, -ci.high, 1e-12);
    EXPECT_NEAR(mirrored.high, -ci.low, 1e-12);
}

TEST(PairedShareDifferenceInterval95, StaysInsideMinusOneToOneAndCoversZeroWhenNothingChanged)
{
    struct Case {
        std::uint64_t both, onlyFirst, onlySecond, n;
    };
    for (const Case c : {Case{0, 0, 0, 50}, Case{50, 0, 0, 50}, Case{20, 0, 0, 50}, Case{0, 50, 0, 50},
                         Case{0, 0, 1, 1}, Case{3, 4, 5, 12}}) {
        const Interval ci = pairedShareDifferenceInterval95(c.both, c.onlyFirst, c.onlySecond, c.n);
        const double d = (static_cast<double>(c.onlyFirst) - static_cast<double>(c.onlySecond)) / static_cast<double>(c.n);
        EXPECT_GE(ci.low, -1.0);
        EXPECT_LE(ci.high, 1.0);
        EXPECT_LE(ci.low, d);
        EXPECT_GE(ci.high, d);
        if (c.onlyFirst == 0 && c.onlySecond == 0) {
            EXPECT_LT(ci.low, 0.0) << "no change still leaves an interval of positive width";
            EXPECT_GT(ci.high, 0.0);
        }
    }
}

TEST(Interval, HalfWidthAroundIsTheLargerSide)
{
    EXPECT_EQ((Interval{0.0, 0.3}).halfWidthAround(0.0), 0.3);
    EXPECT_EQ((Interval{1.0, 2.0}).halfWidthAround(1.75), 0.75);
}
