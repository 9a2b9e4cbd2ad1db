/*
 * Builds a design of trajectories over the factors' ranges and turns the responses measured on it
 * into a ranking of the factors. morrisDesign appends points and moves in a fixed order; the
 * responses, from evaluateDesign or a caller's own loop, keep that order, and analyseMorris finds
 * each pair of neighbouring points by index arithmetic alone. The order of appending is therefore
 * a contract between the two. The checks, the replicate means and the ranking hold no state and
 * serve the variance-based analysis in SobolIndices.cpp too. Input that fails a check throws
 * ExperimentDesignError before any design or result is returned.
 */
#include "experiments/Screening.h"

#include "experiments/DesignDraws.h"
#include "experiments/DesignError.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>

void checkScreeningFactors(const std::vector<ScreeningFactor>& factors)
{
    if (factors.empty())
        throw ExperimentDesignError("screening needs at least one factor");
    for (std::size_t i = 0; i < factors.size(); ++i) {
        const ScreeningFactor& f = factors[i];
        if (!std::isfinite(f.low) || !std::isfinite(f.high))
            throw ExperimentDesignError("factor " + f.name + ": the range must be finite");
        // Equal bounds are refused as well: a range such as 3:3 would give every grid level the
        // same value.
        if (!(f.low < f.high))
            throw ExperimentDesignError("factor " + f.name + ": the range LOW:HIGH must have LOW < HIGH, got " +
                                        designNumber(f.low) + ":" + designNumber(f.high));
        // The design scales the factor by HIGH - LOW, which must be a number.
        if (!std::isfinite(f.high - f.low))
            throw ExperimentDesignError("factor " + f.name + ": the range is too wide to scale");
        // Each factor is compared with the earlier ones only, so a pair is tested once and the
        // error comes at the second occurrence.
        for (std::size_t j = 0; j < i; ++j)
            if (factors[j].name == f.name)
                throw ExperimentDesignError("factor " + f.name + " is given twice");
    }
}

std::vector<double> replicateMeans(const std::vector<std::vector<double>>& responses, std::size_t points)
{
    if (responses.size() != points)
        throw ExperimentDesignError("the design has " + std::to_string(points) +
                                    " points, but there are responses for " + std::to_string(responses.size()));
    // The first point sets the count that the others must match. An empty table for zero points
    // passes the size check above and gets 0 here, so it ends in the next throw instead of calling
    // front() on nothing.
    const std::size_t replicates = responses.empty() ? 0 : responses.front().size();
    if (replicates == 0)
        throw ExperimentDesignError("every design point needs at least one response");
    std::vector<double> mean(responses.size());
    for (std::size_t p = 0; p < responses.size(); ++p) {
        // analyseMorris subtracts replicate r of neighbouring points up to one common count, so a
        // shorter row would be read past its end.
        if (responses[p].size() != replicates)
            throw ExperimentDesignError("design point " + std::to_string(p) + " has " +
                                        std::to_string(responses[p].size()) + " responses, the first has " +
                                        std::to_string(replicates));
        double sum = 0.0;
        for (const double y : responses[p]) {
            // One NaN would spread through the mean into the effects on both sides of the point,
            // and the ranking's comparison gives no valid order with NaN.
            if (!std::isfinite(y))
                throw ExperimentDesignError("design point " + std::to_string(p) + " has a response that is not a number");
            sum += y;
        }
        mean[p] = sum / static_cast<double>(replicates);
    }
    return mean;
}

std::vector<std::size_t> rankFromLargest(const std::vector<double>& values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The strict comparison with a stable sort keeps ties in index order: values {2, 5, 2} give
    // {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    return order;
}

MorrisDesign morrisDesign(const std::vector<ScreeningFactor>& factors, const MorrisSettings& settings)
{
    checkScreeningFactors(factors);
    // An even p splits the grid into two equal halves, so a base level in the lower half plus
    // `half` ends at p - 1 at most. With p = 4, half is 2, the bases are 0 and 1, and the upper
    // ends are 2 and 3.
    if (settings.levels < 2 || settings.levels % 2 != 0)
        throw ExperimentDesignError("screening needs an even number of levels, at least 2, got " +
                                    std::to_string(settings.levels));
    if (settings.trajectories < 2)
        throw ExperimentDesignError("screening needs at least 2 trajectories, got " +
                                    std::to_string(settings.trajectories));

    // Dividing the limit, rather than multiplying the trajectories, keeps a huge count from
    // overflowing past the check. Three factors need 4 points per trajectory, which allows 250000
    // trajectories.
    if (settings.trajectories > kMaxScreeningPoints / (factors.size() + 1))
        throw ExperimentDesignError(std::to_string(settings.trajectories) + " trajectories of " +
                                    std::to_string(factors.size()) + " factors exceed the " +
                                    std::to_string(kMaxScreeningPoints) + " design points a screening may have");

    const std::size_t k = factors.size();
    const std::size_t p = settings.levels;
    const std::size_t half = p / 2;  // Delta in grid levels
    MorrisDesign design;
    design.factors = factors;
    design.levels = p;
    design.trajectories = settings.trajectories;
    design.delta = static_cast<double>(half) / static_cast<double>(p - 1);

    // One generator runs through all trajectories, so adding, dropping or reordering a draw below
    // changes the whole design for a given seed.
    std::mt19937_64 generator(settings.seed);
    std::vector<std::size_t> base(k);
    std::vector<int> direction(k);
    std::vector<std::size_t> order(k);
    for (std::size_t t = 0; t < settings.trajectories; ++t) {
        for (std::size_t i = 0; i < k; ++i)
            base[i] = static_cast<std::size_t>(designDrawBelow(generator, half));
        for (std::size_t i = 0; i < k; ++i)
            direction[i] = designDrawBelow(generator, 2) == 0 ? 1 : -1;
        std::iota(order.begin(), order.end(), std::size_t{0});
        // The draw can return i - 1 itself, leaving a factor in its place; without that, some
        // orders could never occur.
        for (std::size_t i = k; i > 1; --i)
            std::swap(order[i - 1], order[static_cast<std::size_t>(designDrawBelow(generator, i))]);

        // A factor going up starts at its base level, one going down Delta
        // above it; so every point stays on the grid.
        std::vector<std::size_t> level(k);
        for (std::size_t i = 0; i < k; ++i)
            level[i] = direction[i] > 0 ? base[i] : base[i] + half;
        // The starting point is stored before any move, which makes k + 1 points for k steps.
        design.gridLevels.push_back(level);
        for (std::size_t j = 0; j < k; ++j) {
            const std::size_t i = order[j];
            // The subtraction cannot wrap, since a factor going down started at `half` or more and
            // moves just once. With p = 4 and base 1, it goes from level 3 to level 1.
            level[i] = direction[i] > 0 ? level[i] + half : level[i] - half;
            design.gridLevels.push_back(level);
            design.steps.push_back({i, direction[i]});
        }
    }
    for (const std::vector<std::size_t>& level : design.gridLevels) {
        std::vector<double> values(k);
        for (std::size_t i = 0; i < k; ++i) {
            const double unit = static_cast<double>(level[i]) / static_cast<double>(p - 1);
            // The top level takes `high` itself because the scaled sum may miss it by rounding.
            // Over 10:40 with p = 4, level 1 gives about 20.
            values[i] = level[i] == p - 1 ? factors[i].high : factors[i].low + unit * (factors[i].high - factors[i].low);
        }
        design.points.push_back(std::move(values));
    }
    return design;
}

MorrisAnalysis analyseMorris(const MorrisDesign& design, const std::vector<std::vector<double>>& responses)
{
    const std::size_t factors = design.factors.size();
    // These counts must agree, or the step and point indices computed below would leave their
    // vectors.
    if (factors == 0 || design.delta <= 0.0 || design.points.size() != design.trajectories * (factors + 1) ||
        design.steps.size() != design.trajectories * factors)
        throw ExperimentDesignError("the design is not one that morrisDesign made");
    const std::vector<double> mean = replicateMeans(responses, design.points.size());
    const std::size_t replicates = responses.front().size();

    const std::size_t k = design.factors.size();
    std::vector<RunningMoments> signedEffects(k);
    std::vector<RunningMoments> absoluteEffects(k);
    std::vector<double> standardErrorSums(k, 0.0);
    for (std::size_t t = 0; t < design.trajectories; ++t) {
        for (std::size_t j = 1; j <= k; ++j) {
            // Starting j at 1 keeps a difference from crossing into the previous trajectory. With
            // k = 3, t = 2 and j = 1, this is step 6, leading from point 8 to point 9.
            const MorrisStep& step = design.steps[t * k + j - 1];
            const std::size_t to = t * (k + 1) + j;
            const double direction = static_cast<double>(step.direction);
            // The sign turns a downward move into the effect of going up. If the response falls
            // from 10 to 4 on a downward step of 2/3, the effect is -1 * (4 - 10) / (2/3) = 9.
            const double effect = direction * (mean[to] - mean[to - 1]) / design.delta;
            // Both accumulators are needed because opposite effects cancel in the signed mean: 3
            // and -3 give mu 0 but mu* 3.
            signedEffects[step.factor].add(effect);
            absoluteEffects[step.factor].add(std::fabs(effect));
            if (replicates >= 2) {
                // Effects are formed replicate by replicate, so noise common to both points on the
                // same replicate drops out before the spread is taken.
                RunningMoments perReplicate;
                for (std::size_t r = 0; r < replicates; ++r)
                    perReplicate.add(direction * (responses[to][r] - responses[to - 1][r]) / design.delta);
                standardErrorSums[step.factor] +=
                    perReplicate.standardDeviation() / std::sqrt(static_cast<double>(replicates));
            }
        }
    }

    MorrisAnalysis analysis;
    for (std::size_t i = 0; i < k; ++i) {
        FactorEffect e;
        e.factor = i;
        e.name = design.factors[i].name;
        e.mu = signedEffects[i].mean();
        e.muStar = absoluteEffects[i].mean();
        e.sigma = signedEffects[i].standardDeviation();
        // Each factor moves once per trajectory, so for a design from morrisDesign this equals the
        // number of trajectories.
        const std::uint64_t r = signedEffects[i].count();
        e.muInterval = meanInterval95(e.mu, e.sigma, r);
        e.muStarInterval = meanInterval95(e.muStar, absoluteEffects[i].standardDeviation(), r);
        // A mean of absolute values cannot be negative, but an interval symmetric about it can
        // reach below zero.
        e.muStarInterval.low = std::max(0.0, e.muStarInterval.low);
        // E|N(0, se²)| = se sqrt(2 / pi).
        if (replicates >= 2)
            e.muStarNoise = std::sqrt(2.0 / std::numbers::pi) * standardErrorSums[i] / static_cast<double>(r);
        analysis.effects.push_back(e);
    }
    std::vector<double> sizes;
    for (const FactorEffect& e : analysis.effects)
        sizes.push_back(e.muStar);
    analysis.ranking = rankFromLargest(sizes);
    return analysis;
}

std::vector<std::vector<double>> evaluateDesign(const std::vector<std::vector<double>>& points, std::size_t replicates,
                                                const PointResponse& response)
{
    if (replicates == 0)
        throw ExperimentDesignError("every design point needs at least one replicate");
    // The table gets its full size first and each entry is written at its own indices, so no
    // result depends on the order of evaluation. An exception from `response` passes to the caller
    // and the partial table is lost.
    std::vector<std::vector<double>> responses(points.size(), std::vector<double>(replicates));
    for (std::size_t p = 0; p < points.size(); ++p)
        for (std::size_t r = 0; r < replicates; ++r)
            responses[p][r] = response(p, points[p], r);
    return responses;
}
