#include "experiments/Optimisation.h"

#include "experiments/DesignError.h"
#include "experiments/MultipleComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

namespace {

double meanOf(const std::vector<double>& values, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t r = 0; r < n; ++r)
        sum += values[r];
    return sum / static_cast<double>(n);
}

// The two-sided p of the paired t test of a against b on their first n
// replicates.
double pairedPValue(const std::vector<double>& a, const std::vector<double>& b, std::size_t n)
{
    RunningMoments differences;
    for (std::size_t r = 0; r < n; ++r)
        differences.add(a[r] - b[r]);
    return pairedTTestPValue(differences.mean(), differences.standardDeviation(), n);
}

bool better(double a, double b, Goal goal) { return goal == Goal::Maximize ? a > b : a < b; }

// The contender with the best mean over the first n replicates; ties go to
// the smaller index.
std::size_t leader(const std::vector<std::vector<double>>& responses, const std::vector<std::size_t>& contenders,
                   std::size_t n, Goal goal)
{
    std::size_t best = contenders.front();
    double bestMean = meanOf(responses[best], n);
    for (const std::size_t c : contenders) {
        const double m = meanOf(responses[c], n);
        if (better(m, bestMean, goal)) {
            best = c;
            bestMean = m;
        }
    }
    return best;
}

}  // namespace

void checkRaceSettings(std::size_t candidates, const RaceSettings& s)
{
    if (candidates == 0)
        throw ExperimentDesignError("an optimisation needs at least one candidate");
    if (s.firstReplicates < 2)
        throw ExperimentDesignError("the first round needs at least 2 replicates per candidate, got " +
                                    std::to_string(s.firstReplicates));
    if (s.roundReplicates < 1)
        throw ExperimentDesignError("a round needs at least 1 replicate per candidate");
    if (!(s.level > 0.0 && s.level < 1.0))
        throw ExperimentDesignError("the level must lie strictly between 0 and 1, got " + designNumber(s.level));
    if (s.firstReplicates > s.budget / candidates) {
        const std::string least = s.firstReplicates > UINT64_MAX / candidates
                                      ? "more than " + std::to_string(UINT64_MAX)
                                      : std::to_string(static_cast<std::uint64_t>(candidates) * s.firstReplicates);
        throw BudgetTooSmallError("a budget of " + std::to_string(s.budget) + " evaluations is too small: " +
                                  std::to_string(candidates) + " candidates need at least " + least + " (" +
                                  std::to_string(s.firstReplicates) + " each) for the first round");
    }
}

RaceResult bestAndIndistinguishable(const std::vector<std::vector<double>>& responses, Goal goal, double level,
                                    const std::vector<std::size_t>& contenders)
{
    if (responses.empty())
        throw ExperimentDesignError("an optimisation needs at least one candidate");
    std::vector<std::size_t> pool = contenders;
    if (pool.empty()) {
        pool.resize(responses.size());
        std::iota(pool.begin(), pool.end(), std::size_t{0});
    }
    for (const std::size_t c : pool)
        if (c >= responses.size())
            throw ExperimentDesignError("contender " + std::to_string(c) + " is not one of the " +
                                        std::to_string(responses.size()) + " candidates");
    std::size_t common = responses[pool.front()].size();
    for (const std::size_t c : pool)
        common = std::min(common, responses[c].size());
    if (common < 2)
        throw ExperimentDesignError("the best point needs at least 2 replicates for an interval");

    RaceResult result;
    result.best = leader(responses, pool, common, goal);
    const std::vector<double>& best = responses[result.best];
    RunningMoments moments;
    for (const double y : best)
        moments.add(y);
    result.bestInterval = meanInterval95(moments.mean(), moments.standardDeviation(), moments.count());

    std::vector<std::size_t> others;
    std::vector<double> pValues;
    result.candidates.resize(responses.size());
    for (std::size_t c = 0; c < responses.size(); ++c) {
        result.candidates[c].replicates = responses[c].size();
        result.candidates[c].mean = responses[c].empty() ? 0.0 : meanOf(responses[c], responses[c].size());
        if (c == result.best)
            continue;
        const std::size_t shared = std::min(best.size(), responses[c].size());
        others.push_back(c);
        // A candidate with fewer than 2 replicates cannot be told apart.
        pValues.push_back(shared >= 2 ? pairedPValue(best, responses[c], shared) : 1.0);
    }
    const std::vector<double> adjusted = holmAdjusted(pValues);
    result.indistinguishable.push_back(result.best);
    for (std::size_t i = 0; i < others.size(); ++i) {
        result.candidates[others[i]].adjustedPValue = adjusted[i];
        if (adjusted[i] > level)
            result.indistinguishable.push_back(others[i]);
    }
    std::sort(result.indistinguishable.begin(), result.indistinguishable.end());
    return result;
}

RaceResult race(std::size_t candidates, const RaceSettings& settings, const BatchResponse& response)
{
    checkRaceSettings(candidates, settings);
    std::vector<std::vector<double>> responses(candidates);
    std::vector<std::size_t> alive(candidates);
    std::iota(alive.begin(), alive.end(), std::size_t{0});
    std::vector<std::size_t> eliminatedInRound(candidates, 0);
    std::uint64_t evaluations = 0;
    std::size_t replicates = 0;  // of every survivor
    std::size_t rounds = 0;

    auto play = [&](std::size_t more) {
        std::vector<EvaluationRequest> batch;
        for (const std::size_t c : alive)
            for (std::size_t r = replicates; r < replicates + more; ++r)
                batch.push_back({c, r});
        const std::vector<double> ys = response(batch);
        if (ys.size() != batch.size())
            throw ExperimentDesignError("asked for " + std::to_string(batch.size()) + " responses, got " +
                                        std::to_string(ys.size()));
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!std::isfinite(ys[i]))
                throw ExperimentDesignError("candidate " + std::to_string(batch[i].candidate) + ", replicate " +
                                            std::to_string(batch[i].replicate) + ": the response is not a number");
            responses[batch[i].candidate].push_back(ys[i]);
        }
        evaluations += batch.size();
        replicates += more;
        ++rounds;
    };

    play(settings.firstReplicates);
    for (;;) {
        if (alive.size() > 1) {
            const std::size_t lead = leader(responses, alive, replicates, settings.goal);
            std::vector<std::size_t> others;
            std::vector<double> pValues;
            for (const std::size_t c : alive)
                if (c != lead) {
                    others.push_back(c);
                    pValues.push_back(pairedPValue(responses[lead], responses[c], replicates));
                }
            const std::vector<double> adjusted = holmAdjusted(pValues);
            std::vector<std::size_t> survivors{lead};
            for (std::size_t i = 0; i < others.size(); ++i) {
                if (adjusted[i] <= settings.level)
                    eliminatedInRound[others[i]] = rounds;
                else
                    survivors.push_back(others[i]);
            }
            std::sort(survivors.begin(), survivors.end());
            alive = survivors;
        }
        if (alive.size() == 1)
            break;
        const std::uint64_t affordable = (settings.budget - evaluations) / alive.size();
        const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(affordable, settings.roundReplicates));
        if (more == 0)
            break;
        play(more);
    }

    RaceResult result = bestAndIndistinguishable(responses, settings.goal, settings.level, alive);
    for (std::size_t c = 0; c < candidates; ++c)
        result.candidates[c].eliminatedInRound = eliminatedInRound[c];
    result.evaluations = evaluations;
    result.rounds = rounds;
    return result;
}
