#pragma once

#include "experiments/Confidence.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Optimisation of a noisy response over a finite set of candidates (the
// points of a grid) under a budget of evaluations, by racing with common
// random numbers: the candidates are played on the same replicates (battle
// seeds 0, 1, 2, ...), and after each round the leader is set against every
// other candidate still in the race by a paired t test over the replicates
// they share, Holm-corrected over those comparisons; whoever is worse than
// the leader at the race's level leaves the race. The survivors get more
// replicates until one is left or the budget is spent. This is F-Race
// (Birattari, Stuetzle, Paquete and Varrentrapp 2002, "A racing algorithm for
// configuring metaheuristics") with the paired t test for its Friedman test,
// on the idea of Maron and Moore's Hoeffding races (1994).
//
// Why this method: a battle's outcome is noisy, so a single evaluation of a
// candidate says little, and the grid of a few parameters is small enough
// to hold every candidate; most candidates are plainly worse and are dropped
// after a few replicates, so the budget goes where it decides something.
// Pairing on the same seeds removes the luck that all candidates share (a
// raid that happens to fly well), which makes the comparisons much sharper
// than unpaired ones, and unlike successive halving no candidate leaves
// because of a fixed quota: only a test removes it.
//
// The race looks at the data after every round, so its eliminations do not
// keep a family-wise level over the whole race; the final report does not
// rely on them: it compares the best point afresh with every candidate on
// all the replicates they share, Holm-corrected over all of them.

enum class Goal { Maximize, Minimize };

struct RaceSettings {
    Goal goal = Goal::Maximize;
    std::uint64_t budget = 0;             // evaluations in all; at least candidates x firstReplicates
    std::size_t firstReplicates = 10;     // replicates of every candidate before the first test (>= 2)
    std::size_t roundReplicates = 5;      // replicates added to each survivor per round (>= 1)
    double level = 0.05;                  // family-wise level of each look and of the final report
};

// One evaluation: candidate `candidate` on replicate (battle seed index)
// `replicate`.
struct EvaluationRequest {
    std::size_t candidate = 0;
    std::size_t replicate = 0;
};

// The responses of a batch of evaluations, in the order asked. A caller with
// threads plays the batch in parallel; each response depends on its
// candidate and replicate alone, so the race is the same for any thread
// count.
using BatchResponse = std::function<std::vector<double>(const std::vector<EvaluationRequest>& batch)>;

struct CandidateResult {
    double mean = 0.0;                   // over all its replicates
    std::size_t replicates = 0;
    std::size_t eliminatedInRound = 0;   // 0: still in the race at its end
    double adjustedPValue = 1.0;         // the final paired test against the best (1 for the best itself)
};

struct RaceResult {
    std::size_t best = 0;                // the candidate with the best mean among the survivors; ties by index
    Interval bestInterval;               // 95% Student t interval of its mean
    // The candidates that the final paired tests cannot tell from the best at
    // the race's level, ascending, the best among them.
    std::vector<std::size_t> indistinguishable;
    std::vector<CandidateResult> candidates;
    std::uint64_t evaluations = 0;       // never above the budget
    std::size_t rounds = 0;
};

// Throws BudgetTooSmallError when the budget does not cover the first round
// of `candidates` candidates, ExperimentDesignError for other unusable
// settings; what race() checks before its first evaluation.
void checkRaceSettings(std::size_t candidates, const RaceSettings& settings);

// Races `candidates` (>= 1) candidates, holding every response it asked for
// (one double per evaluation, so the budget bounds the memory). Throws BudgetTooSmallError when the
// budget does not cover the first round, ExperimentDesignError for other
// unusable settings or a response that is not a number.
RaceResult race(std::size_t candidates, const RaceSettings& settings, const BatchResponse& response);

// The final report on a table of responses, responses[candidate][replicate]
// (each candidate's replicates 0..n-1, n >= 2 for the best): the best mean
// among `contenders` (all candidates when empty), then a paired t test of
// the best against every other candidate over the replicates they share,
// Holm-corrected over all of them. Fills `best`, `bestInterval`,
// `indistinguishable` and each candidate's mean, replicates and adjusted p.
// On an exhaustive table this is the set the race should land in.
RaceResult bestAndIndistinguishable(const std::vector<std::vector<double>>& responses, Goal goal, double level,
                                    const std::vector<std::size_t>& contenders = {});
