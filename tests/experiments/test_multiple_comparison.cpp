#include "experiments/DesignError.h"
#include "experiments/MultipleComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(HolmAdjusted, MatchesTextbookStepDownExamples)
{
    struct Case {
        std::vector<double> p;
        std::vector<double> adjusted;
    };
    for (const Case& c : {
             // The usual worked example (four hypotheses, level 0.05: the first
             // and the fourth rejected), as R's p.adjust(..., "holm") gives it.
             Case{{0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
             // Step-down stops at the first acceptance: 0.04 <= 0.05 on its own,
             // but it comes after 0.03 > 0.05 / 2, so it stays unrejected.
             Case{{0.001, 0.03, 0.04}, {0.003, 0.06, 0.06}},
             // Capped at 1; equal p-values share their adjusted value.
             Case{{0.5, 0.6}, {1.0, 1.0}},
             Case{{0.02, 0.02}, {0.04, 0.04}},
             // One test: no correction.
             Case{{0.03}, {0.03}},
             Case{{}, {}},
         }) {
        const std::vector<double> got = holmAdjusted(c.p);
        ASSERT_EQ(got.size(), c.adjusted.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.adjusted[i], 1e-15) << "p[" << i << "] = " << c.p[i];
    }
}

TEST(HolmAdjusted, RefusesValuesThatAreNotProbabilities)
{
    for (const double bad : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(holmAdjusted({0.01, bad}), ExperimentDesignError) << bad;
}

TEST(PairedTests, MatchTextbookValues)
{
    // Student's sleep data (Cushny and Peebles): extra hours of sleep under
    // two drugs in the same ten patients; paired t = 4.0621, 9 degrees of
    // freedom, p = 0.002833.
    const std::vector<double> differences{1.2, 2.4, 1.3, 1.3, 0.0, 1.0, 1.8, 0.8, 4.6, 1.4};
    RunningMoments m;
    for (const double d : differences)
        m.add(d);
    EXPECT_NEAR(pairedTTestPValue(m.mean(), m.standardDeviation(), m.count()), 0.002833, 5e-7);
    // Differences that never vary: certain, either way.
    EXPECT_EQ(pairedTTestPValue(0.0, 0.0, 5), 1.0);
    EXPECT_EQ(pairedTTestPValue(0.5, 0.0, 5), 0.0);
    EXPECT_THROW(pairedTTestPValue(1.0, 1.0, 1), ExperimentDesignError);

    struct Case {
        std::uint64_t onlyFirst, onlySecond;
        double p;
    };
    // Exact two-sided binomial tests on the discordant pairs.
    for (const Case c : {Case{2, 8, 112.0 / 1024.0}, Case{8, 2, 112.0 / 1024.0}, Case{0, 5, 2.0 / 32.0},
                         Case{5, 5, 1.0}, Case{0, 0, 1.0}, Case{0, 1, 1.0}})
        EXPECT_NEAR(mcNemarExactPValue(c.onlyFirst, c.onlySecond), c.p, 1e-12) << c.onlyFirst << "/" << c.onlySecond;
}

TEST(ComparisonPairs, AgainstTheFirstOrEveryPairInAFixedOrder)
{
    using P = std::vector<ScenarioPair>;
    EXPECT_EQ(comparisonPairs(3, ComparisonPlan::AgainstFirst), (P{{0, 1}, {0, 2}}));
    EXPECT_EQ(comparisonPairs(3, ComparisonPlan::AllPairs), (P{{0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(comparisonPairs(2, ComparisonPlan::AllPairs), (P{{0, 1}}));
    EXPECT_EQ(comparisonPairs(5, ComparisonPlan::AgainstFirst).size(), 4u);
    EXPECT_EQ(comparisonPairs(5, ComparisonPlan::AllPairs).size(), 10u);
    EXPECT_THROW(comparisonPairs(1, ComparisonPlan::AgainstFirst), ExperimentDesignError);
    // 448 scenarios make 100 128 pairs, one too many; against the first they
    // are 447 comparisons.
    EXPECT_EQ(comparisonPairs(448, ComparisonPlan::AgainstFirst).size(), 447u);
    EXPECT_EQ(comparisonPairs(447, ComparisonPlan::AllPairs).size(), 99681u);
    EXPECT_THROW(comparisonPairs(448, ComparisonPlan::AllPairs), ExperimentDesignError);
    EXPECT_THROW(comparisonPairs(SIZE_MAX, ComparisonPlan::AllPairs), ExperimentDesignError);
    EXPECT_THROW(ManyWayTally(0, ComparisonPlan::AllPairs), ExperimentDesignError);
}

namespace {

BattleRecord battle(EndReason reason, long long bombs)
{
    BattleRecord r;
    r.completed = true;
    r.reason = reason;
    r.counters.bombDropsOnObject = bombs;
    r.counters.totalBattleTime = 100.0;
    return r;
}

}  // namespace

// Three scenarios on the same 40 battles: B drops the same bombs as A give or
// take one, C drops five more in every battle and wins by the object where A
// and B lose their raid.
class ManyWay : public ::testing::Test {
protected:
    ManyWayTally play(ComparisonPlan plan)
    {
        ManyWayTally tally(3, plan);
        for (long long k = 0; k < 40; ++k) {
            const long long bombs = k % 7;
            const long long wobble = k % 3 == 0 ? 1 : (k % 3 == 1 ? -1 : 0);
            const EndReason cReason = k % 4 == 0 ? EndReason::RaidLoss : EndReason::ObjectLoss;
            tally.add({battle(EndReason::RaidLoss, bombs), battle(EndReason::RaidLoss, bombs + wobble),
                       battle(cReason, bombs + 5 + wobble)});
        }
        return tally;
    }
};

TEST_F(ManyWay, HolmAdjustsThePairedTestsOfEachQuantity)
{
    for (const ComparisonPlan plan : {ComparisonPlan::AgainstFirst, ComparisonPlan::AllPairs}) {
        const ManyWayTally tally = play(plan);
        EXPECT_EQ(tally.battles(), 40u);
        for (const Quantity q : {Quantity::MeanBombsOnObject, Quantity::ShareRaid}) {
            const std::vector<CorrectedDifference> d = tally.differences(q);
            ASSERT_EQ(d.size(), tally.pairs().size());
            std::vector<double> raw;
            for (std::size_t c = 0; c < d.size(); ++c) {
                EXPECT_EQ(d[c].pair, tally.pairs()[c]);
                // The two-scenario comparison of the same pair, unchanged.
                EXPECT_EQ(d[c].difference.difference, tally.tally(c).difference(q)->difference);
                raw.push_back(d[c].pValue);
            }
            const std::vector<double> adjusted = holmAdjusted(raw);
            for (std::size_t c = 0; c < d.size(); ++c) {
                EXPECT_EQ(d[c].adjustedPValue, adjusted[c]);
                const bool involvesC = d[c].pair.second == 2;
                EXPECT_EQ(d[c].differs(), involvesC) << quantityName(q) << " " << d[c].pair.first << "-" << d[c].pair.second;
            }
        }
    }
}

TEST_F(ManyWay, PValuesAreThoseOfThePairedTests)
{
    const ManyWayTally tally = play(ComparisonPlan::AgainstFirst);
    const std::vector<CorrectedDifference> bombs = tally.differences(Quantity::MeanBombsOnObject);
    // B - A: +1, -1, 0 repeating over 40 battles (14 of +1, 13 of -1, 13 of 0).
    RunningMoments ab;
    for (int k = 0; k < 40; ++k)
        ab.add(k % 3 == 0 ? 1.0 : (k % 3 == 1 ? -1.0 : 0.0));
    EXPECT_NEAR(bombs[0].pValue, pairedTTestPValue(ab.mean(), ab.standardDeviation(), 40), 1e-15);
    EXPECT_GT(bombs[0].pValue, 0.5);
    // The share of raid losses: C lost its raid in 10 of A's 40, so 30
    // discordant pairs all one way.
    const std::vector<CorrectedDifference> raid = tally.differences(Quantity::ShareRaid);
    EXPECT_EQ(raid[0].pValue, 1.0);
    EXPECT_DOUBLE_EQ(raid[1].pValue, mcNemarExactPValue(30, 0));
    EXPECT_DOUBLE_EQ(raid[1].adjustedPValue, 2.0 * raid[1].pValue);
    EXPECT_THROW(ManyWayTally(3, ComparisonPlan::AllPairs).add({battle(EndReason::RaidLoss, 0)}), ExperimentDesignError);
    EXPECT_TRUE(ManyWayTally(3, ComparisonPlan::AllPairs).differences(Quantity::ShareRaid).empty());
}

TEST_F(ManyWay, ARestoredTallyGoesOnAsTheOneNeverStopped)
{
    const ManyWayTally whole = play(ComparisonPlan::AllPairs);
    std::vector<PairedTally> saved;
    for (std::size_t c = 0; c < whole.pairs().size(); ++c)
        saved.push_back(PairedTally::fromState(whole.tally(c).state()));
    ManyWayTally restored(3, ComparisonPlan::AllPairs);
    restored.restore(saved);
    EXPECT_EQ(restored.battles(), 40u);
    for (const Quantity q : kQuantities) {
        const auto a = whole.differences(q), b = restored.differences(q);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t c = 0; c < a.size(); ++c) {
            EXPECT_EQ(a[c].difference.difference, b[c].difference.difference) << quantityName(q);
            EXPECT_EQ(a[c].adjustedPValue, b[c].adjustedPValue) << quantityName(q);
        }
    }
    // Tallies of another plan, or of different lengths, are refused.
    ManyWayTally againstFirst(3, ComparisonPlan::AgainstFirst);
    EXPECT_THROW(againstFirst.restore(saved), ExperimentDesignError);
    saved[1] = PairedTally{};
    EXPECT_THROW(restored.restore(saved), ExperimentDesignError);
}
