#include "units/Assignment.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A matrix from its rows: rows[t][c] is the rating of aircraft t on channel c.
EfficiencyMatrix matrixOf(const std::vector<std::vector<double>>& rows, int cols)
{
    EfficiencyMatrix e(static_cast<int>(rows.size()), cols);
    for (int t = 0; t < e.rows; ++t)
        for (int c = 0; c < cols; ++c)
            e.at(t, c) = rows[static_cast<std::size_t>(t)][static_cast<std::size_t>(c)];
    return e;
}

struct SolverCase {
    std::string name;
    std::vector<std::vector<double>> ratings;  // by aircraft, then channel
    int cols;
    std::vector<AssignmentPair> expected;
};

void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.name; }

class SolverExample : public ::testing::TestWithParam<SolverCase> {};

}  // namespace

TEST(EfficiencyMatrix, StoresEachChannelsAircraftTogether)
{
    EfficiencyMatrix e(3, 2);
    ASSERT_EQ(e.values.size(), 6u);
    for (double v : e.values)
        EXPECT_EQ(v, 0.0);
    e.at(2, 1) = 7.0;
    e.at(1, 0) = 5.0;
    EXPECT_EQ(e.values[2 + 1 * 3], 7.0);
    EXPECT_EQ(e.values[1], 5.0);

    const EfficiencyMatrix t = e.transposed();
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.cols, 3);
    EXPECT_EQ(t.at(1, 2), 7.0);
    EXPECT_EQ(t.at(0, 1), 5.0);
    t.transposed();  // a copy never shares the array
    e.at(2, 1) = 1.0;
    EXPECT_EQ(t.at(1, 2), 7.0);
}

TEST_P(SolverExample, GivesTheExpectedPairsInOrder)
{
    const SolverCase& c = GetParam();
    const EfficiencyMatrix e = matrixOf(c.ratings, c.cols);
    const std::vector<double> before = e.values;
    EXPECT_EQ(solveAssignment(e), c.expected);
    EXPECT_EQ(e.values, before);  // the solver works on its own copy
}

INSTANTIATE_TEST_SUITE_P(
    Assignment, SolverExample,
    ::testing::Values(
        // The aircraft chooses; the tie goes to the lowest channel.
        SolverCase{"OneAircraftTwoEqualChannels", {{1.6, 1.6}}, 2, {{0, 0}}},
        // Both channels want aircraft 0; channel 0 moves at no loss.
        SolverCase{"TwoChannelsShareTheBestAircraft", {{1.6, 1.6}, {1.6, 1.6}, {0.8, 0.8}}, 2, {{1, 0}, {0, 1}}},
        SolverCase{"AllEqual", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 3, {{2, 0}, {1, 1}, {0, 2}}},
        SolverCase{"AllZero", {{0, 0}, {0, 0}, {0, 0}}, 2, {}},
        SolverCase{"OnlyPositivePairsKept", {{0.0}, {2.0}}, 1, {{1, 0}}},
        // The contested aircraft's index lies beyond the number of choosers.
        SolverCase{"ConflictOnAHighOption", {{0.8, 0.8}, {0.8, 0.8}, {1.6, 1.6}}, 2, {{0, 0}, {2, 1}}},
        SolverCase{"NoChannels", {{1.0}, {2.0}}, 0, {}},
        // An infeasible channel still takes an aircraft and is then dropped,
        // even though the other aircraft stays free.
        SolverCase{"InfeasibleChannelIsDropped", {{1.6, 0.0}, {1.0, 0.0}}, 2, {{0, 0}}},
        // More channels than aircraft: the aircraft choose, in their order.
        SolverCase{"AircraftChooseWhenChannelsOutnumberThem", {{0.8, 1.6, 1.0}, {0.8, 1.6, 0.5}}, 3, {{0, 2}, {1, 1}}}),
    [](const ::testing::TestParamInfo<SolverCase>& info) { return info.param.name; });

TEST(Assignment, PropertiesHoldOnRandomMatrices)
{
    // Ratings drawn from the values the radar produces (weights 1 and 2 times
    // 0.5, 0.75, 0.8, or infeasible), so that ties are common, and from a
    // continuous range.
    std::mt19937 gen(20240611u);
    const double radarValues[] = {0.0, 0.5, 0.75, 0.8, 1.0, 1.5, 1.6};
    std::uniform_int_distribution<int> size(1, 12);
    std::uniform_int_distribution<int> pick(0, 6);
    std::uniform_real_distribution<double> real(0.0, 3.0);
    std::bernoulli_distribution continuous(0.3);
    std::bernoulli_distribution zero(0.2);

    for (int trial = 0; trial < 20000; ++trial) {
        const int rows = size(gen);
        const int cols = size(gen) + (trial % 5 == 0 ? 8 : 0);
        EfficiencyMatrix e(rows, cols);
        const bool useReal = continuous(gen);
        bool allPositive = true;
        for (double& v : e.values) {
            v = useReal ? (zero(gen) ? 0.0 : real(gen)) : radarValues[pick(gen)];
            allPositive = allPositive && v > 0;
        }

        const std::vector<AssignmentPair> result = solveAssignment(e);
        std::set<int> targets;
        std::set<int> channels;
        int previousChooser = -1;
        for (const AssignmentPair& p : result) {
            ASSERT_GE(p.targetIndex, 0);
            ASSERT_LT(p.targetIndex, rows);
            ASSERT_GE(p.columnIndex, 0);
            ASSERT_LT(p.columnIndex, cols);
            EXPECT_GT(e.at(p.targetIndex, p.columnIndex), 0.0);
            EXPECT_TRUE(targets.insert(p.targetIndex).second) << "aircraft used twice, trial " << trial;
            EXPECT_TRUE(channels.insert(p.columnIndex).second) << "channel used twice, trial " << trial;
            // Listed in the choosing side's order.
            const int chooser = cols > rows ? p.targetIndex : p.columnIndex;
            EXPECT_GT(chooser, previousChooser);
            previousChooser = chooser;
        }
        // With every pair feasible, every chooser ends with a pair of its own.
        if (allPositive) {
            EXPECT_EQ(static_cast<int>(result.size()), rows < cols ? rows : cols) << "trial " << trial;
        }
    }
}

TEST(Assignment, ARepeatedOrReshapedProblemGetsItsOwnAnswer)
{
    // The answer each matrix gets from a thread that has solved nothing before.
    const auto fresh = [](const EfficiencyMatrix& e) {
        std::vector<AssignmentPair> pairs;
        std::thread([&] { pairs = solveAssignment(e); }).join();
        return pairs;
    };
    const EfficiencyMatrix shared = matrixOf({{1.6, 1.6}, {1.6, 1.6}, {0.8, 0.8}}, 2);
    // The same six values as two aircraft on three channels.
    EfficiencyMatrix reshaped(2, 3);
    reshaped.values = shared.values;
    EfficiencyMatrix nudged = shared;
    nudged.at(2, 1) = 1.7;
    const EfficiencyMatrix high = matrixOf({{0.8, 0.8}, {0.8, 0.8}, {1.6, 1.6}}, 2);
    const std::vector<const EfficiencyMatrix*> sequence = {&shared, &shared, &reshaped, &shared, &nudged,
                                                           &shared, &high, &high, &nudged, &reshaped};
    for (std::size_t i = 0; i < sequence.size(); ++i)
        EXPECT_EQ(solveAssignment(*sequence[i]), fresh(*sequence[i])) << "problem " << i;
    EXPECT_NE(fresh(shared), fresh(reshaped));
    EXPECT_NE(fresh(shared), fresh(nudged));
}
