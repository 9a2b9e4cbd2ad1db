#include "experiments/DesignError.h"
#include "experiments/Screening.h"
#include "experiments/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

namespace {

double ishigami(const std::vector<double>& x)
{
    const double a = 7.0;
    const double b = 0.1;
    return std::sin(x[0]) + a * std::sin(x[1]) * std::sin(x[1]) + b * std::pow(x[2], 4) * std::sin(x[0]);
}

}  // namespace

TEST(MorrisDesign, EveryTrajectoryMovesEachFactorOnceByDeltaOnTheGrid)
{
    struct Case {
        std::size_t factors, levels, trajectories;
        std::uint64_t seed;
    };
    for (const Case c : {Case{1, 2, 3, 1}, Case{3, 4, 10, 7}, Case{6, 6, 20, 99}, Case{12, 8, 5, 123456789}}) {
        std::vector<ScreeningFactor> factors;
        for (std::size_t i = 0; i < c.factors; ++i)
            factors.push_back({"f" + std::to_string(i), -1.0 - static_cast<double>(i), 2.5 * static_cast<double>(i + 1)});
        const MorrisDesign d = morrisDesign(factors, {c.levels, c.trajectories, c.seed});
        const std::size_t k = c.factors;
        const std::size_t half = c.levels / 2;
        ASSERT_EQ(d.points.size(), c.trajectories * (k + 1));
        ASSERT_EQ(d.steps.size(), c.trajectories * k);
        EXPECT_DOUBLE_EQ(d.delta, static_cast<double>(c.levels) / (2.0 * static_cast<double>(c.levels - 1)));
        for (std::size_t t = 0; t < c.trajectories; ++t) {
            std::set<std::size_t> moved;
            for (std::size_t j = 1; j <= k; ++j) {
                const MorrisStep s = d.steps[t * k + j - 1];
                moved.insert(s.factor);
                const auto& before = d.gridLevels[t * (k + 1) + j - 1];
                const auto& after = d.gridLevels[t * (k + 1) + j];
                for (std::size_t i = 0; i < k; ++i) {
                    const long long change = static_cast<long long>(after[i]) - static_cast<long long>(before[i]);
                    EXPECT_EQ(change, i == s.factor ? s.direction * static_cast<long long>(half) : 0);
                }
            }
            EXPECT_EQ(moved.size(), k) << "trajectory " << t;
        }
        for (std::size_t p = 0; p < d.points.size(); ++p)
            for (std::size_t i = 0; i < k; ++i) {
                const std::size_t level = d.gridLevels[p][i];
                ASSERT_LT(level, c.levels);
                const double expected = factors[i].low + static_cast<double>(level) / static_cast<double>(c.levels - 1) *
                                                             (factors[i].high - factors[i].low);
                EXPECT_NEAR(d.points[p][i], expected, 1e-12);
                EXPECT_GE(d.points[p][i], factors[i].low);
                EXPECT_LE(d.points[p][i], factors[i].high);
                if (level == 0) {
                    EXPECT_EQ(d.points[p][i], factors[i].low);
                }
                if (level == c.levels - 1) {
                    EXPECT_EQ(d.points[p][i], factors[i].high);
                }
            }
    }
}

TEST(MorrisDesign, IsAFunctionOfItsSeedAndDrawsEveryStartAndDirection)
{
    const std::vector<ScreeningFactor> factors{{"a", 0, 1}, {"b", 0, 1}, {"c", 0, 1}};
    const MorrisDesign one = morrisDesign(factors, {4, 200, 5});
    EXPECT_EQ(one.points, morrisDesign(factors, {4, 200, 5}).points);
    EXPECT_NE(one.points, morrisDesign(factors, {4, 200, 6}).points);
    // Over many trajectories every factor starts at every grid level, goes
    // both ways and moves first at least once: nothing is fixed by mistake.
    for (std::size_t i = 0; i < factors.size(); ++i) {
        std::set<std::size_t> starts;
        std::set<int> directions;
        bool first = false;
        for (std::size_t t = 0; t < one.trajectories; ++t) {
            starts.insert(one.gridLevels[t * 4][i]);
            first = first || one.steps[t * 3].factor == i;
            for (std::size_t j = 0; j < 3; ++j)
                if (one.steps[t * 3 + j].factor == i)
                    directions.insert(one.steps[t * 3 + j].direction);
        }
        EXPECT_EQ(starts.size(), 4u) << i;
        EXPECT_EQ(directions.size(), 2u) << i;
        EXPECT_TRUE(first) << i;
    }
}

TEST(MorrisDesign, RefusesUnusableFactorsAndSettings)
{
    const std::vector<ScreeningFactor> good{{"a", 0, 1}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<ScreeningFactor> factors;
        MorrisSettings settings;
    };
    for (const Case& c : {Case{{}, {}}, Case{{{"a", 1, 1}}, {}}, Case{{{"a", 2, 1}}, {}}, Case{{{"a", nan, 1}}, {}},
                          Case{{{"a", 0, inf}}, {}}, Case{{{"a", -1e308, 1e308}}, {}}, Case{{{"a", 0, 1}, {"a", 2, 3}}, {}}, Case{good, {3, 10, 1}}, Case{good, {0, 10, 1}},
                          Case{good, {4, 1, 1}}, Case{good, {4, kMaxScreeningPoints / 2 + 1, 1}}})
        EXPECT_THROW(morrisDesign(c.factors, c.settings), ExperimentDesignError);
    try {
        morrisDesign({{"zrk-m.x", 2.5, 0.1}}, {});
        FAIL() << "no error";
    } catch (const ExperimentDesignError& e) {
        EXPECT_STREQ(e.what(), "factor zrk-m.x: the range LOW:HIGH must have LOW < HIGH, got 2.5:0.1");
    }
    const MorrisDesign d = morrisDesign(good, {2, 2, 1});
    EXPECT_THROW(analyseMorris(d, {{1.0}, {2.0}, {3.0}}), ExperimentDesignError);              // one point too few
    EXPECT_THROW(analyseMorris(d, {{1.0}, {2.0}, {3.0}, {4.0, 5.0}}), ExperimentDesignError);  // ragged
    EXPECT_THROW(analyseMorris(d, {{}, {}, {}, {}}), ExperimentDesignError);
    EXPECT_THROW(analyseMorris(d, {{1.0}, {nan}, {3.0}, {4.0}}), ExperimentDesignError);
    MorrisDesign tampered = d;
    tampered.steps.pop_back();
    EXPECT_THROW(analyseMorris(tampered, {{1.0}, {2.0}, {3.0}, {4.0}}), ExperimentDesignError);
    EXPECT_THROW(evaluateDesign(d.points, 0, [](std::size_t, const std::vector<double>&, std::size_t) { return 0.0; }),
                 ExperimentDesignError);
}

TEST(MorrisAnalysis, ALinearModelsEffectsAreItsCoefficientsTimesTheirRanges)
{
    // y = sum c_i x_i: every elementary effect of x_i is c_i (HIGH - LOW), so
    // mu* = |c_i| (HIGH - LOW), mu = c_i (HIGH - LOW) and sigma = 0, to
    // rounding; a shared noise per replicate (common random numbers) cancels.
    const std::vector<ScreeningFactor> factors{{"speed", 100, 300}, {"range", -5, 5}, {"idle", 0, 1}, {"reload", 2, 3}};
    const std::vector<double> coefficients{0.01, -0.5, 0.0, 4.0};
    for (const MorrisSettings s : {MorrisSettings{4, 10, 1}, MorrisSettings{2, 3, 2}, MorrisSettings{8, 25, 3}}) {
        const MorrisDesign d = morrisDesign(factors, s);
        const auto responses = evaluateDesign(d.points, 5, [&](std::size_t, const std::vector<double>& x, std::size_t r) {
            double y = 50.0 * testNoise(1, r);
            for (std::size_t i = 0; i < x.size(); ++i)
                y += coefficients[i] * x[i];
            return y;
        });
        const MorrisAnalysis a = analyseMorris(d, responses);
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const double effect = coefficients[i] * (factors[i].high - factors[i].low);
            const FactorEffect& e = a.effects[i];
            EXPECT_EQ(e.name, factors[i].name);
            EXPECT_NEAR(e.muStar, std::fabs(effect), 1e-9) << e.name;
            EXPECT_NEAR(e.mu, effect, 1e-9) << e.name;
            EXPECT_NEAR(e.sigma, 0.0, 1e-9) << e.name;
            EXPECT_NEAR(e.muStarInterval.low, std::fabs(effect), 1e-8) << e.name;
            EXPECT_NEAR(e.muStarInterval.high, std::fabs(effect), 1e-8) << e.name;
        }
        // |effects|: speed 2, range 5, idle 0, reload 4.
        EXPECT_EQ(a.ranking, (std::vector<std::size_t>{1, 3, 0, 2}));
    }
}

TEST(MorrisAnalysis, FindsIshigamisFactorsAndTheOneThatActsOnlyThroughAnInteraction)
{
    // Ishigami's function on [-pi, pi]^3: x1 acts alone and with x3, x2
    // alone, x3 only through its product with sin x1. The exact mu, mu* and
    // sigma of the design's population (every start on the grid equally
    // likely) come from enumerating the grid; the intervals must hold them as
    // often as they promise, x3 must rank last, and x3's signed mean is 0
    // while its spread is the largest.
    const std::size_t p = 4;
    const std::size_t half = p / 2;
    const double pi = std::numbers::pi;
    const std::vector<ScreeningFactor> factors{{"x1", -pi, pi}, {"x2", -pi, pi}, {"x3", -pi, pi}};
    auto x = [&](std::size_t level) { return -pi + 2.0 * pi * static_cast<double>(level) / static_cast<double>(p - 1); };
    const double delta = static_cast<double>(half) / static_cast<double>(p - 1);
    std::vector<double> exactMu(3), exactMuStar(3), exactSigma(3);
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<double> effects;
        for (std::size_t l = 0; l < half; ++l)
            for (std::size_t u = 0; u < p; ++u)
                for (std::size_t v = 0; v < p; ++v) {
                    std::vector<std::size_t> levels{u, v};
                    levels.insert(levels.begin() + static_cast<std::ptrdiff_t>(i), l);
                    std::vector<double> lowPoint{x(levels[0]), x(levels[1]), x(levels[2])};
                    std::vector<double> highPoint = lowPoint;
                    highPoint[i] = x(l + half);
                    effects.push_back((ishigami(highPoint) - ishigami(lowPoint)) / delta);
                }
        double sum = 0.0, sumAbs = 0.0;
        for (const double e : effects) {
            sum += e;
            sumAbs += std::fabs(e);
        }
        exactMu[i] = sum / static_cast<double>(effects.size());
        exactMuStar[i] = sumAbs / static_cast<double>(effects.size());
        double squares = 0.0;
        for (const double e : effects)
            squares += (e - exactMu[i]) * (e - exactMu[i]);
        exactSigma[i] = std::sqrt(squares / static_cast<double>(effects.size()));
    }
    // The values for four levels, for the reader: mu* = 7.70, 7.88, 6.25;
    // sigma = 6.25, 7.88, 8.84.
    EXPECT_NEAR(exactMuStar[2], 6.2488, 1e-4);
    EXPECT_NEAR(exactSigma[2], 8.8371, 1e-4);

    auto analyse = [&](std::size_t trajectories, std::uint64_t seed) {
        const MorrisDesign d = morrisDesign(factors, {p, trajectories, seed});
        return analyseMorris(
            d, evaluateDesign(d.points, 1, [](std::size_t, const std::vector<double>& v, std::size_t) { return ishigami(v); }));
    };
    // The intervals over 20 trajectories hold the exact values in about 95%
    // of designs (x2's effects are +-7.875 on this grid, so its mu* interval
    // is that value itself).
    const std::size_t designs = 400;
    std::vector<std::size_t> muStarHeld(3), muHeld(3);
    for (std::uint64_t seed = 1; seed <= designs; ++seed) {
        const MorrisAnalysis a = analyse(20, seed);
        for (std::size_t i = 0; i < 3; ++i) {
            const FactorEffect& e = a.effects[i];
            muStarHeld[i] += e.muStarInterval.low <= exactMuStar[i] + 1e-9 && exactMuStar[i] - 1e-9 <= e.muStarInterval.high;
            muHeld[i] += e.muInterval.low <= exactMu[i] + 1e-9 && exactMu[i] - 1e-9 <= e.muInterval.high;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(static_cast<double>(muStarHeld[i]) / designs, 0.92) << factors[i].name;
        EXPECT_GE(static_cast<double>(muHeld[i]) / designs, 0.92) << factors[i].name;
    }

    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        const MorrisAnalysis a = analyse(300, seed);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(a.effects[i].sigma, exactSigma[i], 0.15 * exactSigma[i]) << factors[i].name << " seed " << seed;
        EXPECT_EQ(a.ranking.back(), 2u) << "seed " << seed;
        EXPECT_GT(a.effects[0].muInterval.low, 0.0);  // x1 pushes the response up
        EXPECT_GT(a.effects[2].sigma, a.effects[0].sigma);
        EXPECT_GT(a.effects[2].sigma, a.effects[1].sigma);
        EXPECT_GT(a.effects[2].sigma, 5.0 * std::fabs(a.effects[2].mu));
    }
}

TEST(MorrisAnalysis, CommonRandomNumbersKeepNoiseOutOfTheEffects)
{
    // One factor that matters (effect 1 over its range) and one that does
    // not, under a battle-like noise of sd 3 per replicate. Played on the
    // same seeds at every point the noise cancels; drawn afresh at every
    // point, the idle factor looks as large as the real one.
    const std::vector<ScreeningFactor> factors{{"real", 0, 1}, {"idle", 0, 1}};
    const MorrisDesign d = morrisDesign(factors, {4, 20, 11});
    auto analyse = [&](bool common) {
        return analyseMorris(d, evaluateDesign(d.points, 10, [&](std::size_t point, const std::vector<double>& v, std::size_t r) {
                                 return v[0] + 3.0 * testNoise(common ? 0 : point + 1, r);
                             }));
    };
    const MorrisAnalysis paired = analyse(true);
    EXPECT_NEAR(paired.effects[0].muStar, 1.0, 1e-9);
    EXPECT_NEAR(paired.effects[1].muStar, 0.0, 1e-9);
    EXPECT_NEAR(*paired.effects[1].muStarNoise, 0.0, 1e-12);
    const MorrisAnalysis unpaired = analyse(false);
    EXPECT_GT(unpaired.effects[1].muStar, 0.5 * unpaired.effects[0].muStar);
    // The noise floor tells the idle factor's mu* for what it is: noise of
    // sd 3 / sqrt(10) per point mean, sqrt(2) of that per difference, over
    // Delta = 2/3, is an effect of sd 2.01 and a mean size of 1.61.
    const double floor = 3.0 / std::sqrt(10.0) * std::sqrt(2.0) / (2.0 / 3.0) * std::sqrt(2.0 / std::numbers::pi);
    for (const FactorEffect& e : unpaired.effects)
        EXPECT_NEAR(*e.muStarNoise, floor, 0.2 * floor) << e.name;
    EXPECT_NEAR(unpaired.effects[1].muStar, floor, 0.3 * floor);
    // One replicate: no floor to give.
    const MorrisAnalysis single = analyseMorris(d, evaluateDesign(d.points, 1, [](std::size_t, const std::vector<double>& v, std::size_t) {
                                                    return v[0];
                                                }));
    EXPECT_FALSE(single.effects[0].muStarNoise.has_value());
}
