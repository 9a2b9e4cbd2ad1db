/*
 * Turns battles played on shared seeds into corrected tests between scenarios. A plan is expanded
 * once into a fixed list of index pairs, and each pair has its tally at the same index; an added
 * battle feeds every tally, so their battle counts stay equal. Asking for a quantity's differences
 * takes one p-value per tally, from the exact binomial test for a share or the t test for a mean,
 * and then adjusts them together, keeping the order of the pairs.
 */
#include "experiments/MultipleComparison.h"

#include "experiments/DesignError.h"

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

std::vector<double> holmAdjusted(const std::vector<double>& pValues)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    for (const double p : pValues)
        if (!(p >= 0.0 && p <= 1.0))
            throw ExperimentDesignError("a p-value must lie in [0, 1], got " + designNumber(p));
    const std::size_t m = pValues.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pValues[a] < pValues[b]; });
    std::vector<double> adjusted(m);
    double running = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        // For 0.01, 0.04, 0.03 the sorted values scale to 0.03, 0.06 and 0.04; the running maximum
        // lifts the last to 0.06, giving 0.03, 0.06, 0.06 in input order.
        const double scaled = std::min(1.0, static_cast<double>(m - i) * pValues[order[i]]);
        // Step-down: a test is never rejected before one with a smaller p.
        running = std::max(running, scaled);
        adjusted[order[i]] = running;
    }
    return adjusted;
}

double pairedTTestPValue(double mean, double standardDeviation, std::uint64_t n)
{
    if (n < 2)
        throw ExperimentDesignError("a paired t test needs at least 2 pairs, got " + std::to_string(n));
    // Without spread the statistic below would divide by zero.
    if (standardDeviation == 0.0)
        return mean == 0.0 ? 1.0 : 0.0;
    const double t = mean / (standardDeviation / std::sqrt(static_cast<double>(n)));
    const boost::math::students_t_distribution<double> student(static_cast<double>(n - 1));
    // The complement gives the upper tail directly, which keeps tiny p-values that 1 - cdf would
    // round away; doubling it covers both signs of t.
    return std::min(1.0, 2.0 * boost::math::cdf(boost::math::complement(student, std::fabs(t))));
}

double mcNemarExactPValue(std::uint64_t onlyFirst, std::uint64_t onlySecond)
{
    const std::uint64_t discordant = onlyFirst + onlySecond;
    if (discordant == 0)
        return 1.0;
    const boost::math::binomial_distribution<double> coin(static_cast<double>(discordant), 0.5);
    // With 1 and 5 the tail is P(X <= 1) = 7/64 and p is 0.21875; with 3 and 3 the doubled tail is
    // 1.3125, hence the cap at 1.
    const double tail = boost::math::cdf(coin, static_cast<double>(std::min(onlyFirst, onlySecond)));
    return std::min(1.0, 2.0 * tail);
}

std::vector<ScenarioPair> comparisonPairs(std::size_t scenarios, ComparisonPlan plan)
{
    if (scenarios < 2)
        throw ExperimentDesignError("a comparison needs at least 2 scenarios, got " + std::to_string(scenarios));
    // Past kMaxComparisons + 1 scenarios even the plan against the first is
    // too large, and n (n - 1) / 2 below that fits in 64 bits.
    const std::uint64_t n = scenarios;
    // For all pairs, 447 scenarios make 99681 comparisons and pass; 448 make 100128 and are
    // refused.
    if (n > kMaxComparisons + 1 || (plan == ComparisonPlan::AllPairs && n * (n - 1) / 2 > kMaxComparisons))
        throw ExperimentDesignError(std::to_string(scenarios) + " scenarios make more than the " +
                                    std::to_string(kMaxComparisons) + " comparisons one comparison may hold");
    std::vector<ScenarioPair> pairs;
    const std::size_t firsts = plan == ComparisonPlan::AgainstFirst ? 1 : scenarios - 1;
    for (std::size_t first = 0; first < firsts; ++first)
        for (std::size_t second = first + 1; second < scenarios; ++second)
            pairs.push_back({first, second});
    return pairs;
}

// Members are initialised in declaration order, so pairs_ must stay declared before tallies_,
// which takes its size from it.
ManyWayTally::ManyWayTally(std::size_t scenarios, ComparisonPlan plan)
    : scenarios_(scenarios), pairs_(comparisonPairs(scenarios, plan)), tallies_(pairs_.size())
{
}

void ManyWayTally::add(const std::vector<BattleRecord>& battleOfEachScenario)
{
    if (battleOfEachScenario.size() != scenarios_)
        throw ExperimentDesignError("a battle of each of the " + std::to_string(scenarios_) + " scenarios expected, got " +
                                    std::to_string(battleOfEachScenario.size()));
    for (std::size_t c = 0; c < pairs_.size(); ++c)
        tallies_[c].add(battleOfEachScenario[pairs_[c].first], battleOfEachScenario[pairs_[c].second]);
    ++battles_;
}

void ManyWayTally::restore(std::vector<PairedTally> tallies)
{
    // Both checks come before the assignments, so a refused restore leaves the earlier tallies in
    // place.
    if (tallies.size() != pairs_.size())
        throw ExperimentDesignError(std::to_string(pairs_.size()) + " comparisons expected, got " +
                                    std::to_string(tallies.size()));
    const std::uint64_t battles = tallies.empty() ? 0 : tallies.front().battles();
    for (const PairedTally& t : tallies)
        if (t.battles() != battles)
            throw ExperimentDesignError("the comparisons hold different numbers of battles");
    tallies_ = std::move(tallies);
    battles_ = battles;
}

std::vector<CorrectedDifference> ManyWayTally::differences(Quantity q) const
{
    std::vector<CorrectedDifference> result;
    if (battles_ == 0)
        return result;
    std::vector<double> pValues;
    const auto index = static_cast<std::size_t>(q);
    for (std::size_t c = 0; c < pairs_.size(); ++c) {
        CorrectedDifference d;
        d.pair = pairs_[c];
        d.difference = *tallies_[c].difference(q);
        const PairedTally::State state = tallies_[c].state();
        if (isShare(q)) {
            d.pValue = mcNemarExactPValue(state.onlyA[index], state.onlyB[index]);
        } else if (battles_ >= 2) {
            // The moments of the means start at slot 0, so a quantity that is not a share must
            // have an enum value of at least 4.
            const RunningMoments& m = state.differences[index - 4];
            d.pValue = pairedTTestPValue(m.mean(), m.standardDeviation(), m.count());
        }
        // With a single battle a mean keeps its default p of 1, yet still counts towards the
        // family size.
        pValues.push_back(d.pValue);
        result.push_back(d);
    }
    const std::vector<double> adjusted = holmAdjusted(pValues);
    for (std::size_t c = 0; c < result.size(); ++c)
        result[c].adjustedPValue = adjusted[c];
    return result;
}
