#include "experiments/Confidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// The intervals that must hold at small N are checked two ways: against
// textbook values, and by their coverage of a true value known in closed
// form over many seeded samples (the fault they mend is a coverage fault).

namespace {

// A uniform draw in [0, 1) from the standard's fully specified generator,
// so that every platform draws the same samples.
double uniform(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }

struct Coverage {
    double held = 0;
    double below = 0;  // the interval lay below the truth
    double above = 0;
};

// The share of `samples` seeded samples of n values whose interval holds
// `truth`.
Coverage coverageOf(int samples, int n, double truth, const std::function<double(std::mt19937_64&)>& draw,
                    const std::function<Interval(const std::vector<double>&)>& interval)
{
    std::mt19937_64 g(20);
    Coverage c;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int s = 0; s < samples; ++s) {
        for (double& v : x)
            v = draw(g);
        const Interval ci = interval(x);
        if (ci.high < truth)
            c.below += 1.0 / samples;
        else if (ci.low > truth)
            c.above += 1.0 / samples;
        else
            c.held += 1.0 / samples;
    }
    return c;
}

RunningMoments momentsOf(const std::vector<double>& x)
{
    RunningMoments m;
    for (double v : x)
        m.add(v);
    return m;
}

double sumOf(const std::vector<double>& x)
{
    double s = 0;
    for (double v : x)
        s += v;
    return s;
}

// Raid aircraft downed per battle, bunched at the cap of 45 as in a strong
// defence: value and probability.
constexpr double kCapped[][2] = {{45, .71},  {44, .07},  {43, .04},  {42, .035}, {41, .03},  {40, .025},
                                 {39, .02},  {38, .015}, {37, .013}, {36, .01},  {35, .008}, {34, .006},
                                 {33, .005}, {31, .004}, {29, .003}, {25, .003}, {20, .003}};

double drawCapped(std::mt19937_64& g)
{
    double u = uniform(g);
    for (const auto& k : kCapped) {
        if (u < k[1])
            return k[0];
        u -= k[1];
    }
    return kCapped[0][0];
}

double cappedMean()
{
    double m = 0;
    for (const auto& k : kCapped)
        m += k[0] * k[1];
    return m;
}

Interval tInterval(const std::vector<double>& x)
{
    const RunningMoments m = momentsOf(x);
    return meanInterval95(m.mean(), m.standardDeviation(), x.size());
}

Interval hallInterval(const std::vector<double>& x)
{
    const RunningMoments m = momentsOf(x);
    return skewedMeanInterval95(m.mean(), m.standardDeviation(), m.skewness(), x.size());
}

}  // namespace

TEST(RunningMoments, SkewnessMatchesTheTwoPassFormulaAndGoesOnFromItsState)
{
    struct Case {
        std::vector<double> values;
        double skewness;  // sqrt(n) sum (x - m)^3 / (sum (x - m)^2)^(3/2), worked out by hand
    };
    for (const Case& c : {Case{{1, 4, 0}, 0.52800497921818750}, Case{{2, 2, 2, 2}, 0.0},
                          Case{{0, 0, 0, 0, 0, 0, 0, 0, 0, 10}, 2.6666666666666667},
                          Case{{45, 45, 45, 45, 30}, -1.5}}) {
        const RunningMoments m = momentsOf(c.values);
        EXPECT_NEAR(m.skewness(), c.skewness, 1e-12) << c.values.size();
        // Half the values, saved and taken up again, give the same moments
        // to the last bit.
        RunningMoments first;
        const std::size_t half = c.values.size() / 2;
        for (std::size_t i = 0; i < half; ++i)
            first.add(c.values[i]);
        RunningMoments resumed = RunningMoments::fromState(first.count(), first.mean(), first.sumOfSquaredDeviations(),
                                                           first.sumOfCubedDeviations());
        for (std::size_t i = half; i < c.values.size(); ++i)
            resumed.add(c.values[i]);
        EXPECT_EQ(resumed.sumOfCubedDeviations(), m.sumOfCubedDeviations());
        EXPECT_EQ(resumed.sumOfSquaredDeviations(), m.sumOfSquaredDeviations());
    }
}

TEST(WilsonClopperPearsonInterval95, IsTheHullOfNewcombesScoreAndExactIntervals)
{
    struct Case {
        std::uint64_t count, n;
        double low, high;
    };
    // Newcombe's score (Wilson) and exact (Clopper-Pearson) intervals of
    // three of his examples: 15/148 score 0.0624-0.1605, exact 0.0578-0.1617;
    // 0/20 score 0-0.1611, exact 0-0.1684; 1/29 score 0.0061-0.1718, exact
    // 0.0009-0.1776; and the exact table's 1/10 (0.0025-0.4450, score
    // 0.0179-0.4042) and 5/10 (0.1871-0.8129, score 0.2366-0.7634). The hull
    // takes the wider bound of each side.
    for (const Case c : {Case{15, 148, 0.0578, 0.1617}, Case{0, 20, 0.0, 0.1684}, Case{1, 29, 0.0009, 0.1776},
                         Case{1, 10, 0.0025, 0.4450}, Case{5, 10, 0.1871, 0.8129}}) {
        const Interval ci = wilsonClopperPearsonInterval95(c.count, c.n);
        EXPECT_NEAR(ci.low, c.low, 5e-5) << c.count << "/" << c.n;
        EXPECT_NEAR(ci.high, c.high, 5e-5) << c.count << "/" << c.n;
    }
    // Large n and none: Wilson's z²/(n + z²) is the wider bound.
    EXPECT_NEAR(wilsonClopperPearsonInterval95(0, 1000).high, 3.8415 / 1003.8415, 1e-6);
    // n - k mirrors k.
    const Interval low = wilsonClopperPearsonInterval95(2, 40), high = wilsonClopperPearsonInterval95(38, 40);
    EXPECT_NEAR(low.low, 1.0 - high.high, 1e-12);
    EXPECT_NEAR(low.high, 1.0 - high.low, 1e-12);
}

TEST(WilsonClopperPearsonInterval95, HoldsTrueSharesWhereWilsonAloneFallsShort)
{
    // Shares a little below Wilson's lower bound for 1 of n (about 0.18/n)
    // and of one per n: Wilson alone holds them in 84% to 86% and 92% of
    // runs (exact binomial sums).
    struct Case {
        int n;
        double share;
        double wilsonAtMost;
    };
    for (const Case c : {Case{30, 0.005, 0.88}, Case{100, 0.0017, 0.87}, Case{100, 0.01, 0.935}}) {
        const auto bernoulli = [&](std::mt19937_64& g) { return uniform(g) < c.share ? 1.0 : 0.0; };
        const auto count = [](const std::vector<double>& x) { return static_cast<std::uint64_t>(sumOf(x)); };
        const Coverage wilson = coverageOf(4000, c.n, c.share, bernoulli, [&](const std::vector<double>& x) {
            return shareInterval95(count(x), x.size());
        });
        const Coverage hull = coverageOf(4000, c.n, c.share, bernoulli, [&](const std::vector<double>& x) {
            return wilsonClopperPearsonInterval95(count(x), x.size());
        });
        EXPECT_LT(wilson.held, c.wilsonAtMost) << c.n << " " << c.share;
        EXPECT_GE(hull.held, 0.945) << c.n << " " << c.share;
    }
}

TEST(SkewedMeanInterval95, IsStudentsIntervalWithoutSkewnessAndLeansWithIt)
{
    // Student's sleep data: with the skewness set to 0, the textbook
    // interval 0.7001142 .. 2.4598858.
    const Interval sleep = skewedMeanInterval95(1.58, 1.2299955, 0.0, 10);
    EXPECT_NEAR(sleep.low, 0.7001142, 1e-5);
    EXPECT_NEAR(sleep.high, 2.4598858, 1e-5);

    // Mean 0, s 1, g1 1, n 30 worked out by hand: t(29)/sqrt(30) = 0.3734061,
    // bounds -3 (cbrt(1 + 0.3734061 - 1/180) - 1) and -3 (cbrt(1 - 0.3734061 - 1/180) - 1).
    const Interval leaning = skewedMeanInterval95(0.0, 1.0, 1.0, 30);
    EXPECT_NEAR(leaning.low, -3.0 * (std::cbrt(1.0 + 0.3734061 - 1.0 / 180.0) - 1.0), 1e-6);
    EXPECT_NEAR(leaning.high, -3.0 * (std::cbrt(1.0 - 0.3734061 - 1.0 / 180.0) - 1.0), 1e-6);
    EXPECT_GT(leaning.high, -leaning.low) << "a right-skewed sample reaches further up";

    // A huge estimated skewness is limited: the interval stays within twice
    // Student's width instead of running off towards the cube root's cusp.
    const Interval wild = skewedMeanInterval95(0.0, 1.0, -12.0, 30);
    EXPECT_LT(wild.high - wild.low, 2.0 * 2.0 * 0.3734061);
    EXPECT_EQ(wild.low, skewedMeanInterval95(0.0, 1.0, -0.75 / 0.3734061, 30).low);
}

TEST(SkewedMeanInterval95, HoldsTheMeanOfSkewedSamplesWhereStudentsFallsShortOnOneSide)
{
    // Closed-form truths: an exponential of mean 1 (skewness 2), and a count
    // bunched at its cap (mean 43.66, skewness about -3).
    const auto exponential = [](std::mt19937_64& g) { return -std::log(1.0 - uniform(g)); };
    const auto capped = drawCapped;
    struct Case {
        const char* name;
        std::function<double(std::mt19937_64&)> draw;
        double truth;
        int n;
    };
    for (const Case& c : {Case{"exponential", exponential, 1.0, 30}, Case{"capped", capped, cappedMean(), 30},
                          Case{"capped", capped, cappedMean(), 100}}) {
        const Coverage t = coverageOf(4000, c.n, c.truth, c.draw, tInterval);
        const Coverage hall = coverageOf(4000, c.n, c.truth, c.draw, hallInterval);
        EXPECT_GE(hall.held, 0.935) << c.name << " " << c.n;
        // Student's misses fall mostly on one side; Hall's are far more even.
        const double tLopsided = std::fabs(t.below - t.above), hallLopsided = std::fabs(hall.below - hall.above);
        EXPECT_LT(hallLopsided, tLopsided / 2.0) << c.name << " " << c.n;
    }
}

TEST(SkewedCountMeanInterval95, KeepsThePoissonBoundNearZeroAndHoldsCountsAtACap)
{
    // Every count 0: the Poisson bound 3.689/n, as before.
    RunningMoments zeros;
    for (int i = 0; i < 50; ++i)
        zeros.add(0.0);
    const Interval none = skewedCountMeanInterval95(0.0, zeros, 50);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_NEAR(none.high, 3.689 / 50, 1e-4);

    // A rare count (two 1s in 30), skewed to the right, keeps the Poisson
    // lower bound above 0 and reaches at least as far up.
    RunningMoments rare;
    for (int i = 0; i < 30; ++i)
        rare.add(i < 2 ? 1.0 : 0.0);
    const Interval twice = skewedCountMeanInterval95(2.0, rare, 30);
    const Interval poissonTwice = countMeanInterval95(2.0, rare.standardDeviation(), 30);
    EXPECT_GT(twice.low, 0.0);
    EXPECT_EQ(twice.low, poissonTwice.low);
    EXPECT_GE(twice.high, poissonTwice.high);

    // Counts at a cap of 45: the dispersion-widened Poisson interval alone
    // held the true mean in under 0.92 of runs of 30; the hull holds it.
    const auto capped = drawCapped;
    const Coverage poisson = coverageOf(4000, 30, cappedMean(), capped, [](const std::vector<double>& x) {
        return countMeanInterval95(sumOf(x), momentsOf(x).standardDeviation(), x.size());
    });
    const Coverage hull = coverageOf(4000, 30, cappedMean(), capped, [](const std::vector<double>& x) {
        return skewedCountMeanInterval95(sumOf(x), momentsOf(x), x.size());
    });
    EXPECT_LT(poisson.held, 0.92);
    EXPECT_GE(hull.held, 0.935);
}

TEST(PairedShareDifferenceFromDiscordant95, BoundsAnUnchangedComparisonHonestlyAndMatchesWaldForLargeN)
{
    // No battle changed: ± the exact bound for 0 of n, not ±0.019 at n = 100.
    for (const std::uint64_t n : {30u, 100u, 1000u}) {
        const Interval ci = pairedShareDifferenceFromDiscordant95(0, 0, n);
        const double bound = wilsonClopperPearsonInterval95(0, n).high;
        EXPECT_EQ(ci.low, -bound) << n;
        EXPECT_EQ(ci.high, bound) << n;
    }
    EXPECT_NEAR(pairedShareDifferenceFromDiscordant95(0, 0, 100).high, 0.0370, 5e-5);

    // Many pairs: the Wald interval of paired shares,
    // d ± 1.96 sqrt((p10 + p01 - d²) / n).
    const Interval large = pairedShareDifferenceFromDiscordant95(3000, 1000, 100000);
    const double half = 1.959964 * std::sqrt((0.04 - 0.02 * 0.02) / 100000.0);
    EXPECT_NEAR(large.low, 0.02 - half, 2e-5);
    EXPECT_NEAR(large.high, 0.02 + half, 2e-5);

    // Swapping the sides mirrors it; it stays within [-1, 1].
    const Interval a = pairedShareDifferenceFromDiscordant95(5, 1, 41), b = pairedShareDifferenceFromDiscordant95(1, 5, 41);
    EXPECT_NEAR(a.low, -b.high, 1e-12);
    EXPECT_NEAR(a.high, -b.low, 1e-12);
    const Interval all = pairedShareDifferenceFromDiscordant95(12, 0, 12);
    EXPECT_LE(all.high, 1.0);
    EXPECT_GT(all.low, 0.5);
}

TEST(PairedShareDifferenceFromDiscordant95, HoldsTrueDifferencesWhenFewPairsChange)
{
    // Battles change mostly in B's favour, 3 or 4 in 100.
    struct Case {
        int n;
        double onlyB, onlyA;
    };
    for (const Case c : {Case{100, 0.039, 0.0}, Case{30, 0.038, 0.0}, Case{100, 0.03, 0.01}}) {
        const auto pair = [&](std::mt19937_64& g) {
            const double u = uniform(g);
            return u < c.onlyB ? 1.0 : u < c.onlyB + c.onlyA ? -1.0 : 0.0;
        };
        const auto tally = [](const std::vector<double>& x, double which) {
            std::uint64_t k = 0;
            for (double v : x)
                k += v == which;
            return k;
        };
        const Coverage discordant = coverageOf(4000, c.n, c.onlyB - c.onlyA, pair, [&](const std::vector<double>& x) {
            return pairedShareDifferenceFromDiscordant95(tally(x, 1.0), tally(x, -1.0), x.size());
        });
        EXPECT_GE(discordant.held, 0.94) << c.n << " " << c.onlyB << " " << c.onlyA;
    }
}

TEST(PairedMeanDifferenceInterval95, BoundsAnUnchangedComparisonBySizeAndHoldsSparseDifferences)
{
    // Nothing changed in 30 battles: ±3.689/30 changes of the caller's size.
    DifferenceParts none;
    for (int i = 0; i < 30; ++i)
        none.add(0.0);
    const Interval zero = pairedMeanDifferenceInterval95(none, 4.0);
    EXPECT_NEAR(zero.low, -3.6889 / 30.0 * 4.0, 1e-4);
    EXPECT_NEAR(zero.high, 3.6889 / 30.0 * 4.0, 1e-4);

    // Many battles, both signs: the paired z interval d ± 1.96 s / sqrt(n).
    DifferenceParts many;
    RunningMoments plain;
    std::mt19937_64 g(3);
    for (int i = 0; i < 100000; ++i) {
        const double d = std::floor(uniform(g) * 7.0) - 2.0;  // -2 .. 4
        many.add(d);
        plain.add(d);
    }
    const Interval large = pairedMeanDifferenceInterval95(many, 1.0);
    const double half = 1.959964 * plain.standardDeviation() / std::sqrt(100000.0);
    EXPECT_NEAR(large.low, plain.mean() - half, 0.02 * half);
    EXPECT_NEAR(large.high, plain.mean() + half, 0.02 * half);

    // Sparse changes, as when a small change of a scenario moves a few
    // battles: +1 to +3 bombs in 4% of battles, -1 in 1%. Paired t holds
    // the truth (0.04 * 2 - 0.01 = 0.07) in under 0.8 of runs of 30.
    const auto sparse = [](std::mt19937_64& r) {
        const double u = uniform(r);
        const double v = uniform(r);
        return u < 0.04 ? 1.0 + std::floor(3.0 * v) : u < 0.05 ? -1.0 : 0.0;
    };
    for (const int n : {30, 100}) {
        const Coverage t = coverageOf(4000, n, 0.07, sparse, tInterval);
        const Coverage parts = coverageOf(4000, n, 0.07, sparse, [](const std::vector<double>& x) {
            DifferenceParts p;
            for (double v : x)
                p.add(v);
            return pairedMeanDifferenceInterval95(p, 1.0);
        });
        EXPECT_GE(parts.held, 0.94) << n;
        if (n == 30)
            EXPECT_LT(t.held, 0.8);
    }
}
