#include "experiments/DesignError.h"
#include "experiments/Optimisation.h"
#include "experiments/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A 7 x 7 grid over [0, 1]^2 with a smooth hill, its top at (0.35, 0.6):
// the best grid point is (2/6, 4/6), candidate 2 * 7 + 4. Replicate r adds a
// luck shared by every candidate (sd 1, as a battle seed's raid is good or
// bad for every set of parameters) and a luck of its own (sd 0.3).
struct Hill {
    std::uint64_t seed;
    static constexpr std::size_t side = 7;
    static constexpr std::size_t candidates = side * side;
    static constexpr std::size_t top = 2 * side + 4;

    static double value(std::size_t c)
    {
        const double x = static_cast<double>(c / side) / 6.0;
        const double y = static_cast<double>(c % side) / 6.0;
        return 1.0 - 2.0 * (x - 0.35) * (x - 0.35) - 3.0 * (y - 0.6) * (y - 0.6);
    }
    double operator()(std::size_t c, std::size_t r) const
    {
        return value(c) + testNoise(seed, r) + 0.3 * testNoise(seed + 1000 + c, r);
    }
};

std::vector<std::vector<double>> exhaustive(const Hill& hill, std::size_t replicates)
{
    std::vector<std::vector<double>> table(Hill::candidates);
    for (std::size_t c = 0; c < Hill::candidates; ++c)
        for (std::size_t r = 0; r < replicates; ++r)
            table[c].push_back(hill(c, r));
    return table;
}

BatchResponse batchOf(const std::function<double(std::size_t, std::size_t)>& f)
{
    return [f](const std::vector<EvaluationRequest>& batch) {
        std::vector<double> ys;
        for (const EvaluationRequest& e : batch)
            ys.push_back(f(e.candidate, e.replicate));
        return ys;
    };
}

bool contains(const std::vector<std::size_t>& set, std::size_t c)
{
    return std::find(set.begin(), set.end(), c) != set.end();
}

}  // namespace

TEST(Race, LandsInTheExhaustiveSweepsIndistinguishableBestSetOnAFifthOfItsEvaluations)
{
    const std::size_t replicates = 200;
    const std::uint64_t exhaustiveEvaluations = Hill::candidates * replicates;
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        const Hill hill{seed};
        const RaceResult sweep = bestAndIndistinguishable(exhaustive(hill, replicates), Goal::Maximize, 0.05);
        // The sweep itself finds the hill's top among its best.
        EXPECT_TRUE(contains(sweep.indistinguishable, Hill::top)) << "seed " << seed;
        EXPECT_LT(sweep.indistinguishable.size(), 10u) << "seed " << seed;

        RaceSettings settings;
        settings.budget = exhaustiveEvaluations / 5;
        // Every evaluation the race asks for continues its candidate's
        // replicates from 0 up: the candidates share their seeds.
        std::vector<std::size_t> asked(Hill::candidates, 0);
        const RaceResult r = race(Hill::candidates, settings, batchOf([&](std::size_t c, std::size_t rep) {
                                      EXPECT_EQ(rep, asked[c]);
                                      ++asked[c];
                                      return hill(c, rep);
                                  }));
        EXPECT_LE(r.evaluations, settings.budget) << "seed " << seed;
        EXPECT_TRUE(contains(sweep.indistinguishable, r.best)) << "seed " << seed << " best " << r.best;
        EXPECT_TRUE(contains(r.indistinguishable, r.best));
        EXPECT_TRUE(contains(r.indistinguishable, Hill::top)) << "seed " << seed;
        EXPECT_LE(r.bestInterval.low, r.candidates[r.best].mean);
        EXPECT_GE(r.bestInterval.high, r.candidates[r.best].mean);
        EXPECT_EQ(r.candidates[r.best].eliminatedInRound, 0u);
        std::uint64_t played = 0;
        for (std::size_t c = 0; c < Hill::candidates; ++c)
            played += r.candidates[c].replicates;
        EXPECT_EQ(played, r.evaluations);
    }
}

TEST(Race, MinimisesANoisyFunctionWithAKnownOptimum)
{
    // 21 points on [0, 2]; (x - 1.3)^2 plus shared and own noise: the best
    // point is x = 1.3, candidate 13; its neighbours differ by 0.01 only.
    const auto f = [](std::size_t c, std::size_t r) {
        const double x = 0.1 * static_cast<double>(c);
        return (x - 1.3) * (x - 1.3) + 0.5 * testNoise(7, r) + 0.05 * testNoise(100 + c, r);
    };
    RaceSettings settings;
    settings.goal = Goal::Minimize;
    settings.budget = 2000;
    const RaceResult r = race(21, settings, batchOf(f));
    EXPECT_LE(r.evaluations, 2000u);
    EXPECT_GE(r.best, 12u);
    EXPECT_LE(r.best, 14u);
    EXPECT_TRUE(contains(r.indistinguishable, 13));
    // Points far from the optimum are told apart and leave the race early.
    EXPECT_FALSE(contains(r.indistinguishable, 0));
    EXPECT_GT(r.candidates[0].eliminatedInRound, 0u);
    EXPECT_LT(r.candidates[0].replicates, r.candidates[r.best].replicates);
}

TEST(Race, CandidatesThatCannotBeToldApartShareTheWholeBudget)
{
    // Identical candidates: no test ever rejects, every one stays, the
    // budget is spent to the last evaluation that fits all of them, and
    // the first wins the tie.
    for (const std::uint64_t budget : {40u, 41u, 57u, 100u}) {
        RaceSettings settings;
        settings.budget = budget;
        settings.firstReplicates = 4;
        settings.roundReplicates = 3;
        const RaceResult r = race(4, settings, batchOf([](std::size_t, std::size_t rep) { return testNoise(3, rep); }));
        EXPECT_EQ(r.best, 0u);
        EXPECT_EQ(r.indistinguishable, (std::vector<std::size_t>{0, 1, 2, 3}));
        EXPECT_LE(r.evaluations, budget);
        EXPECT_GT(r.evaluations + 4, budget) << budget;
        for (const CandidateResult& c : r.candidates) {
            EXPECT_EQ(c.replicates, r.evaluations / 4);
            EXPECT_EQ(c.adjustedPValue, 1.0);
        }
    }
}

TEST(Race, RefusesABudgetTooSmallForTheFirstRoundAndOtherUnusableSettings)
{
    const BatchResponse flat = batchOf([](std::size_t, std::size_t) { return 0.0; });
    RaceSettings settings;
    settings.budget = 49 * 10 - 1;
    try {
        race(49, settings, flat);
        FAIL() << "no error";
    } catch (const BudgetTooSmallError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("489"), std::string::npos) << what;
        EXPECT_NE(what.find("490"), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    settings.budget = 490;
    EXPECT_EQ(race(49, settings, flat).evaluations, 490u);
    // A first round whose size does not fit in 64 bits is still refused, not
    // wrapped round to a small number.
    settings.firstReplicates = SIZE_MAX / 2;
    EXPECT_THROW(race(3, settings, flat), BudgetTooSmallError);
    settings.firstReplicates = 10;

    struct Case {
        std::size_t candidates;
        std::size_t first, round;
        double level;
    };
    for (const Case c : {Case{0, 10, 5, 0.05}, Case{5, 1, 5, 0.05}, Case{5, 10, 0, 0.05}, Case{5, 10, 5, 0.0},
                         Case{5, 10, 5, 1.0}}) {
        RaceSettings s;
        s.budget = 1000;
        s.firstReplicates = c.first;
        s.roundReplicates = c.round;
        s.level = c.level;
        EXPECT_THROW(race(c.candidates, s, flat), ExperimentDesignError);
    }
    settings.budget = 1000;
    EXPECT_THROW(race(3, settings, batchOf([](std::size_t, std::size_t) { return std::nan(""); })),
                 ExperimentDesignError);
    EXPECT_THROW(race(3, settings, [](const std::vector<EvaluationRequest>&) { return std::vector<double>{1.0}; }),
                 ExperimentDesignError);
    EXPECT_THROW(bestAndIndistinguishable({{1.0}, {2.0}}, Goal::Maximize, 0.05), ExperimentDesignError);
    EXPECT_THROW(bestAndIndistinguishable({{1.0, 2.0}, {2.0, 3.0}}, Goal::Maximize, 0.05, {0, 2}), ExperimentDesignError);
}
