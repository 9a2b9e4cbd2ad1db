#pragma once

#include "experiments/PairedComparison.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Many comparisons at once, with a family-wise error rate held at a chosen
// level by Holm's step-down correction (Holm 1979, "A simple sequentially
// rejective multiple test procedure"): the m p-values are taken from the
// smallest up, the i-th smallest (i = 1..m) is rejected while
// p(i) <= level / (m - i + 1), and the first one that is not stops the
// rejections. It holds the family-wise rate under any dependence between the
// tests (unlike Sidak's or Hochberg's procedures), which matters here: every
// comparison of a scenario against the first shares the first's battles, and
// it is never less powerful than Bonferroni's correction.

// Holm-adjusted p-values, in the order given: the adjusted p of the i-th
// smallest is max over j <= i of min(1, (m - j + 1) p(j)), so that a test is
// rejected at any level at or above its adjusted p. Equal p-values keep
// their order of input. Each p must lie in [0, 1].
std::vector<double> holmAdjusted(const std::vector<double>& pValues);

// Two-sided p-value of the paired t test of a mean difference `mean` whose
// n >= 2 per-pair differences have sample standard deviation s: Student's t
// with n - 1 degrees of freedom. Differences that never vary give 1 when
// their mean is 0 and 0 otherwise.
double pairedTTestPValue(double mean, double standardDeviation, std::uint64_t n);

// Two-sided exact McNemar test of a paired share: of the pairs with the
// event in exactly one of the two, `onlyFirst` had it in the first and
// `onlySecond` in the second; under no difference each such pair is a fair
// coin, so p = min(1, 2 P(X <= min)) with X binomial(onlyFirst + onlySecond,
// 1/2). No discordant pair gives 1.
double mcNemarExactPValue(std::uint64_t onlyFirst, std::uint64_t onlySecond);

// Which scenarios are set against which: every scenario against the first,
// or every pair.
enum class ComparisonPlan { AgainstFirst, AllPairs };

// One comparison: the difference `second` - `first` of two scenarios.
struct ScenarioPair {
    std::size_t first = 0;
    std::size_t second = 0;
    bool operator==(const ScenarioPair&) const = default;
};

// The most comparisons one many-way comparison may hold (each keeps a paired
// tally).
inline constexpr std::uint64_t kMaxComparisons = 100000;

// The comparisons of a plan over `scenarios` scenarios, in a fixed order:
// (0,1), (0,2), ... against the first; (0,1), (0,2), ..., (1,2), ... for
// all pairs. Throws ExperimentDesignError for fewer than 2 scenarios or
// more than kMaxComparisons comparisons.
std::vector<ScenarioPair> comparisonPairs(std::size_t scenarios, ComparisonPlan plan);

// One comparison of one quantity within a family: the paired difference as
// the two-scenario comparison gives it (its interval unadjusted), the p-value
// of its paired test (t for a mean, exact McNemar for a share) and that
// p-value adjusted over the family.
struct CorrectedDifference {
    ScenarioPair pair;
    PairedDifference difference;
    double pValue = 1.0;
    double adjustedPValue = 1.0;
    // The two scenarios differ with the family-wise error held at `level`.
    bool differs(double level = 0.05) const { return adjustedPValue <= level; }
};

// Two or more scenarios played on the same battle seeds, battle k of each
// taken together: one paired tally per comparison of the plan, so the memory
// does not grow with the number of battles.
class ManyWayTally {
public:
    ManyWayTally(std::size_t scenarios, ComparisonPlan plan);

    // Adds battle k of every scenario, in scenario order; battles come in
    // index order.
    void add(const std::vector<BattleRecord>& battleOfEachScenario);

    std::size_t scenarios() const { return scenarios_; }
    std::uint64_t battles() const { return battles_; }
    const std::vector<ScenarioPair>& pairs() const { return pairs_; }
    const PairedTally& tally(std::size_t comparison) const { return tallies_.at(comparison); }
    // Takes up a comparison saved as its paired tallies, one per comparison
    // in the order of pairs(), all of one number of battles. Throws
    // ExperimentDesignError for any other count or mixed battle counts.
    void restore(std::vector<PairedTally> tallies);

    // Every comparison of quantity `q`, in the order of pairs(), its p-value
    // adjusted over the comparisons of this quantity (one family per
    // quantity, as each quantity answers a question of its own). Empty before
    // the first battle; a mean needs two battles for a test (p = 1 before).
    std::vector<CorrectedDifference> differences(Quantity q) const;

private:
    std::size_t scenarios_;
    std::vector<ScenarioPair> pairs_;
    std::vector<PairedTally> tallies_;
    std::uint64_t battles_ = 0;
};
