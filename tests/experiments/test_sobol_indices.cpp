/*
 * Checks variance-based sensitivity analysis against answers known in closed form. A design of
 * points is built from factor ranges and settings, a response is evaluated at its points, and the
 * analysis turns those responses into first-order and total indices, with intervals, a variance
 * and a ranking. The design and its responses are matched by position, so the layout of the points
 * is pinned down first, and the later tests then rely on it for a linear and a strongly nonlinear
 * model.
 */
#include "experiments/DesignError.h"
#include "experiments/SobolIndices.h"
#include "experiments/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// x[2] acts only through its product with sin(x[0]), so alone it explains none of the variance,
// yet its total index is above 0. That tells the two kinds of index apart.
double ishigami(const std::vector<double>& x)
{
    return std::sin(x[0]) + 7.0 * std::sin(x[1]) * std::sin(x[1]) + 0.1 * std::pow(x[2], 4) * std::sin(x[0]);
}

// The same design object serves the evaluation and the analysis, because the responses carry no
// coordinates of their own.
SobolAnalysis analyse(const std::vector<ScreeningFactor>& factors, const SobolSettings& settings, const PointResponse& f,
                      std::size_t replicates = 1)
{
    const SobolDesign d = sobolDesign(factors, settings);
    return analyseSobol(d, evaluateDesign(d.points, replicates, f));
}

}  // namespace

// Each row takes factors + 2 consecutive points: A, B, then A with one coordinate taken from B for
// each factor. With three factors, row 2 has A at point 10, B at 11 and the mixed points at 12 to
// 14.
TEST(SobolDesign, PairsEveryRowOfAWithItsRowOfBOneFactorAtATime)
{
    const std::vector<ScreeningFactor> factors{{"a", 0, 1}, {"b", -10, -5}, {"c", 100, 300}};
    const SobolDesign d = sobolDesign(factors, {50, 10, 4});
    ASSERT_EQ(d.points.size(), 50u * 5u);
    for (std::size_t j = 0; j < 50; ++j) {
        const auto& a = d.points[j * 5];
        const auto& b = d.points[j * 5 + 1];
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_GE(a[i], factors[i].low);
            EXPECT_LT(a[i], factors[i].high);
            // If A and B agreed in a coordinate, the check of the mixed points below could not
            // tell which row a value came from.
            EXPECT_NE(a[i], b[i]);
            const auto& ab = d.points[j * 5 + 2 + i];
            for (std::size_t m = 0; m < 3; ++m)
                EXPECT_EQ(ab[m], m == i ? b[m] : a[m]);
        }
    }
    // The third setting is the seed: the same seed repeats the points exactly, another one moves
    // them.
    EXPECT_EQ(d.points, sobolDesign(factors, {50, 10, 4}).points);
    EXPECT_NE(d.points, sobolDesign(factors, {50, 10, 5}).points);
    // One setting is wrong in each: a single row, a second setting of 9 where 10 is accepted, and
    // a row count that the five points per row multiply past the limit on points.
    for (const SobolSettings bad : {SobolSettings{1, 100, 1}, SobolSettings{100, 9, 1}, SobolSettings{kMaxScreeningPoints, 100, 1}})
        EXPECT_THROW(sobolDesign(factors, bad), ExperimentDesignError);
    EXPECT_THROW(sobolDesign({}, {}), ExperimentDesignError);
    EXPECT_THROW(sobolDesign({{"a", 1, 0}}, {}), ExperimentDesignError);
    // A response that never varies has nothing to share out.
    const SobolDesign flat = sobolDesign(factors, {10, 10, 1});
    EXPECT_THROW(analyseSobol(flat, std::vector<std::vector<double>>(flat.points.size(), {2.0})), ExperimentDesignError);
    SobolDesign tampered = flat;
    tampered.rows = 11;
    EXPECT_THROW(analyseSobol(tampered, std::vector<std::vector<double>>(flat.points.size(), {2.0})),
                 ExperimentDesignError);
}

TEST(SobolIndices, ALinearModelsIndicesAreItsShareOfTheVariance)
{
    // y = sum c_i x_i with x_i uniform over a range r_i: S_i = ST_i =
    // c_i^2 r_i^2 / sum c_j^2 r_j^2, here 4/29, 25/29 and 0; a noise shared
    // by every point of a replicate cancels.
    const std::vector<ScreeningFactor> factors{{"speed", 100, 300}, {"range", -5, 5}, {"idle", 0, 1}};
    // Times the ranges 200, 10 and 1 these give effects of 2, -5 and 0, whose squares 4, 25 and 0
    // add up to 29.
    const std::vector<double> c{0.01, -0.5, 0.0};
    const std::vector<double> exact{4.0 / 29.0, 25.0 / 29.0, 0.0};
    const SobolAnalysis a = analyse(
        factors, {20000, 100, 2},
        [&](std::size_t, const std::vector<double>& x, std::size_t r) {
            // The noise depends on the replicate r and not on the point, so within a replicate it
            // is a constant offset.
            return 10.0 * testNoise(5, r) + c[0] * x[0] + c[1] * x[1] + c[2] * x[2];
        },
        4);
    for (std::size_t i = 0; i < 3; ++i) {
        const SobolIndex& s = a.indices[i];
        EXPECT_NEAR(s.first, exact[i], 0.02) << s.name;
        EXPECT_NEAR(s.total, exact[i], 0.02) << s.name;
        EXPECT_LT(s.firstInterval.high - s.firstInterval.low, 0.05) << s.name;
        EXPECT_LT(s.totalInterval.high - s.totalInterval.low, 0.05) << s.name;
    }
    // With a coefficient of 0, swapping this coordinate leaves the response bit for bit the same,
    // so the comparison can be exact.
    EXPECT_EQ(a.indices[2].total, 0.0);  // no effect at all: exactly none
    EXPECT_EQ(a.ranking, (std::vector<std::size_t>{1, 0, 2}));
}

TEST(SobolIndices, MatchIshigamisClosedFormIndices)
{
    // Ishigami (a = 7, b = 0.1) on [-pi, pi]^3: V = a^2/8 + b pi^4/5 +
    // b^2 pi^8/18 + 1/2, V1 = (1 + b pi^4/5)^2 / 2, V2 = a^2/8, V3 = 0 and
    // the only interaction V13 = 8 b^2 pi^8 / 225.
    const double pi = std::numbers::pi;
    const double b = 0.1;
    const double v = 49.0 / 8.0 + b * std::pow(pi, 4) / 5.0 + b * b * std::pow(pi, 8) / 18.0 + 0.5;
    const double v1 = 0.5 * std::pow(1.0 + b * std::pow(pi, 4) / 5.0, 2);
    const double v2 = 49.0 / 8.0;
    const double v13 = 8.0 * b * b * std::pow(pi, 8) / 225.0;
    const std::vector<double> first{v1 / v, v2 / v, 0.0};
    const std::vector<double> total{(v1 + v13) / v, v2 / v, v13 / v};
    // Guards the formulas typed above before they serve as the truth for the estimates.
    EXPECT_NEAR(first[0], 0.3139, 1e-4);
    EXPECT_NEAR(total[2], 0.2437, 1e-4);

    const std::vector<ScreeningFactor> factors{{"x1", -pi, pi}, {"x2", -pi, pi}, {"x3", -pi, pi}};
    const PointResponse f = [](std::size_t, const std::vector<double>& x, std::size_t) { return ishigami(x); };
    const SobolAnalysis a = analyse(factors, {50000, 10, 1}, f);  // its intervals are checked below
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.indices[i].first, first[i], 0.025) << factors[i].name;
        EXPECT_NEAR(a.indices[i].total, total[i], 0.025) << factors[i].name;
    }
    EXPECT_NEAR(a.variance, v, 0.05 * v);
    // The order follows the total indices, about 0.56, 0.44 and 0.24; by first-order index x2
    // (0.44) would come before x1 (0.31).
    EXPECT_EQ(a.ranking, (std::vector<std::size_t>{0, 1, 2}));

    // The bootstrap intervals hold the exact indices about as often as they
    // promise, over many small designs.
    const std::size_t designs = 100;
    std::vector<std::size_t> firstHeld(3), totalHeld(3);
    for (std::uint64_t seed = 1; seed <= designs; ++seed) {
        const SobolAnalysis small = analyse(factors, {1000, 200, seed}, f);
        for (std::size_t i = 0; i < 3; ++i) {
            const SobolIndex& s = small.indices[i];
            // Each comparison adds 0 or 1. The exact first-order index of x3 is 0, so its interval
            // counts only if its lower bound is not above 0.
            firstHeld[i] += s.firstInterval.low <= first[i] && first[i] <= s.firstInterval.high;
            totalHeld[i] += s.totalInterval.low <= total[i] && total[i] <= s.totalInterval.high;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(static_cast<double>(firstHeld[i]) / designs, 0.88) << factors[i].name;
        EXPECT_GE(static_cast<double>(totalHeld[i]) / designs, 0.88) << factors[i].name;
    }
}
