/*
 * Estimates how much of the response's variance each factor accounts for, alone and with its
 * interactions, and puts bootstrap intervals around the shares. sobolDesign writes k + 2 points
 * per row in a fixed order, and estimate reads the averaged responses back by that stride, so the
 * two must change together. analyseSobol runs estimate once over all rows for the reported values,
 * then over resampled rows for the intervals. The design carries the seed and the number of
 * resamples, so the same design and responses give the same intervals.
 */
#include "experiments/SobolIndices.h"

#include "experiments/DesignDraws.h"
#include "experiments/DesignError.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace {

// The q-quantile of sorted values, interpolated between order statistics
// (the usual "type 7" definition).
double quantile(const std::vector<double>& sorted, double q)
{
    // The list must not be empty, as size() - 1 would wrap. With 5 values and q = 0.025, h is 0.1:
    // a tenth of the way from the first value to the second.
    const double h = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(h));
    // The cap keeps q = 1 from reading past the last value.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (h - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

// The variance and every factor's indices over the rows `rows` (all of them,
// or a resample), from the responses of A, B and A_B^i.
struct Estimates {
    double variance = 0.0;
    std::vector<double> first;
    std::vector<double> total;
};

// A row listed twice in `rows` counts twice, which lets the same code serve the full set and a
// resample. A zero variance makes the divisions below meaningless, so callers test the variance
// before using the indices.
Estimates estimate(const std::vector<double>& y, std::size_t k, const std::vector<std::size_t>& rows)
{
    // With k = 3 the stride is 5: row 2 starts at index 10, and its point for factor 1 is 10 + 2 +
    // 1 = 13.
    const std::size_t stride = k + 2;
    RunningMoments all;
    for (const std::size_t j : rows) {
        // Just A and B enter the variance, being independent draws; the mixed points repeat A's
        // values in all factors but one.
        all.add(y[j * stride]);
        all.add(y[j * stride + 1]);
    }
    Estimates e;
    // The population variance of the 2N responses, as the estimators take it.
    e.variance = all.sumOfSquaredDeviations() / static_cast<double>(all.count());
    const double n = static_cast<double>(rows.size());
    for (std::size_t i = 0; i < k; ++i) {
        double firstSum = 0.0;
        double totalSum = 0.0;
        for (const std::size_t j : rows) {
            const double a = y[j * stride];
            const double b = y[j * stride + 1];
            const double ab = y[j * stride + 2 + i];
            // The mixed point shares factor i alone with B, so on average this product keeps the
            // variance due to i by itself. Sampling error can make a small index slightly
            // negative.
            firstSum += b * (ab - a);
            // Only factor i differs between the two points, so half the mean squared change is the
            // variance that involves i, interactions included. A factor without influence adds 0.
            totalSum += (a - ab) * (a - ab);
        }
        e.first.push_back(firstSum / n / e.variance);
        e.total.push_back(totalSum / (2.0 * n) / e.variance);
    }
    return e;
}

}  // namespace

SobolDesign sobolDesign(const std::vector<ScreeningFactor>& factors, const SobolSettings& settings)
{
    checkScreeningFactors(factors);
    if (settings.rows < 2)
        throw ExperimentDesignError("variance-based indices need at least 2 rows, got " + std::to_string(settings.rows));
    if (settings.bootstrapSamples < 10)
        throw ExperimentDesignError("the intervals need at least 10 bootstrap samples, got " +
                                    std::to_string(settings.bootstrapSamples));
    const std::size_t k = factors.size();
    // Division avoids overflow in rows * (k + 2); 8 factors allow 100000 rows.
    if (settings.rows > kMaxScreeningPoints / (k + 2))
        throw ExperimentDesignError(std::to_string(settings.rows) + " rows of " + std::to_string(k) +
                                    " factors exceed the " + std::to_string(kMaxScreeningPoints) +
                                    " design points a screening may have");

    SobolDesign design;
    design.factors = factors;
    design.rows = settings.rows;
    design.seed = settings.seed;
    design.bootstrapSamples = settings.bootstrapSamples;
    auto scale = [&](std::size_t i, double unit) { return factors[i].low + unit * (factors[i].high - factors[i].low); };
    std::mt19937_64 generator(settings.seed);
    std::vector<double> a(k), b(k);
    for (std::size_t j = 0; j < settings.rows; ++j) {
        // A's values are all drawn before B's, row after row, so a larger design with the same
        // seed begins with the same rows.
        for (std::size_t i = 0; i < k; ++i)
            a[i] = scale(i, designUnitDraw(generator));
        for (std::size_t i = 0; i < k; ++i)
            b[i] = scale(i, designUnitDraw(generator));
        design.points.push_back(a);
        design.points.push_back(b);
        for (std::size_t i = 0; i < k; ++i) {
            // Starting from a fresh copy of A each time keeps an earlier factor's swap out of this
            // point.
            std::vector<double> ab = a;
            ab[i] = b[i];
            design.points.push_back(std::move(ab));
        }
    }
    return design;
}

SobolAnalysis analyseSobol(const SobolDesign& design, const std::vector<std::vector<double>>& responses)
{
    if (design.factors.empty() || design.rows < 2 || design.points.size() != design.rows * design.pointsPerRow())
        throw ExperimentDesignError("the design is not one that sobolDesign made");
    const std::vector<double> y = replicateMeans(responses, design.points.size());
    const std::size_t k = design.factors.size();
    std::vector<std::size_t> rows(design.rows);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    const Estimates whole = estimate(y, k, rows);
    // The negated test also catches a NaN variance, which `<= 0.0` would let through.
    if (!(whole.variance > 0.0))
        throw ExperimentDesignError("the response never varies over the design: no variance to share out");

    // The bootstrap draws from a generator of its own, so that the design's
    // draws and the intervals' never depend on each other.
    std::mt19937_64 generator(design.seed ^ 0x5eed5eed5eed5eedull);
    std::vector<std::vector<double>> firsts(k), totals(k);
    std::vector<std::size_t> resample(design.rows);
    for (std::size_t s = 0; s < design.bootstrapSamples; ++s) {
        // Whole rows are drawn with replacement, so A, B and their mixed points stay together and
        // one resample serves all factors.
        for (std::size_t& j : resample)
            j = static_cast<std::size_t>(designDrawBelow(generator, design.rows));
        const Estimates e = estimate(y, k, resample);
        // A resample whose A and B responses are all equal says nothing.
        if (!(e.variance > 0.0))
            continue;
        for (std::size_t i = 0; i < k; ++i) {
            firsts[i].push_back(e.first[i]);
            totals[i].push_back(e.total[i]);
        }
    }

    SobolAnalysis analysis;
    analysis.variance = whole.variance;
    for (std::size_t i = 0; i < k; ++i) {
        SobolIndex index;
        index.factor = i;
        index.name = design.factors[i].name;
        index.first = whole.first[i];
        index.total = whole.total[i];
        // The zero-width interval stays if every resample was skipped, since quantile cannot take
        // an empty list.
        index.firstInterval = {index.first, index.first};
        index.totalInterval = {index.total, index.total};
        if (!firsts[i].empty()) {
            std::sort(firsts[i].begin(), firsts[i].end());
            std::sort(totals[i].begin(), totals[i].end());
            // With 1000 usable resamples the lower end sits at position 0.025 * 999 = 24.975,
            // between the sorted values at indices 24 and 25.
            index.firstInterval = {quantile(firsts[i], 0.025), quantile(firsts[i], 0.975)};
            index.totalInterval = {quantile(totals[i], 0.025), quantile(totals[i], 0.975)};
        }
        analysis.indices.push_back(index);
    }
    // Ranking by the total index lets a factor that acts only through interactions still rank
    // high.
    analysis.ranking = rankFromLargest(whole.total);
    return analysis;
}
