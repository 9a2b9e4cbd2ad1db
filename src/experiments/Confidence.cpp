#include "experiments/Confidence.h"

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <cmath>

namespace {

// z with P(|Z| <= z) = 0.95 for the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;

}  // namespace

double studentT95(std::uint64_t degrees)
{
    const double nu = static_cast<double>(degrees < 1 ? 1 : degrees);
    return boost::math::quantile(boost::math::students_t_distribution<double>(nu), 0.975);
}

Interval meanInterval95(double mean, double standardDeviation, std::uint64_t n)
{
    const double halfWidth = studentT95(n - 1) * standardDeviation / std::sqrt(static_cast<double>(n));
    return {mean - halfWidth, mean + halfWidth};
}

Interval shareInterval95(std::uint64_t count, std::uint64_t n)
{
    const double trials = static_cast<double>(n);
    const double p = static_cast<double>(count) / trials;
    const double z2 = kZ95 * kZ95;
    const double centre = (p + z2 / (2.0 * trials)) / (1.0 + z2 / trials);
    const double halfWidth =
        kZ95 / (1.0 + z2 / trials) * std::sqrt(p * (1.0 - p) / trials + z2 / (4.0 * trials * trials));
    // Rounding must not push the bounds past the share itself or out of [0, 1].
    const double low = std::fmax(0.0, std::fmin(p, centre - halfWidth));
    const double high = std::fmin(1.0, std::fmax(p, centre + halfWidth));
    return {low, high};
}

double Interval::halfWidthAround(double value) const { return std::fmax(value - low, high - value); }

Interval poissonMeanInterval95(double total, double exposure)
{
    const double low = total > 0.0 ? boost::math::gamma_p_inv(total, 0.025) : 0.0;
    const double high = boost::math::gamma_p_inv(total + 1.0, 0.975);
    return {low / exposure, high / exposure};
}

Interval countMeanInterval95(double total, double standardDeviation, std::uint64_t n)
{
    const double battles = static_cast<double>(n);
    const double mean = total / battles;
    // The observed dispersion scales the Poisson interval both ways: counts
    // that vary more than Poisson counts widen it, counts that vary less
    // (a bounded count such as aircraft downed) narrow it, so that a large
    // run approaches mean ± 1.96 s / sqrt(n) either way. Counts that did not
    // vary at all keep the Poisson width: no spread seen is no proof of none.
    double dispersion = 1.0;
    if (mean > 0.0 && standardDeviation > 0.0)
        dispersion = standardDeviation * standardDeviation / mean;
    const Interval ci = poissonMeanInterval95(total / dispersion, battles / dispersion);
    return {std::fmin(ci.low, mean), std::fmax(ci.high, mean)};
}

Interval pairedShareDifferenceInterval95(std::uint64_t both, std::uint64_t onlyFirst, std::uint64_t onlySecond,
                                         std::uint64_t n)
{
    const std::uint64_t neither = n - both - onlyFirst - onlySecond;
    const double trials = static_cast<double>(n);
    const double p1 = static_cast<double>(both + onlyFirst) / trials;
    const double p2 = static_cast<double>(both + onlySecond) / trials;
    const Interval ci1 = shareInterval95(both + onlyFirst, n);
    const Interval ci2 = shareInterval95(both + onlySecond, n);

    // The correlation of the two answers, with Newcombe's correction of a
    // positive one by n/2; 0 when a margin is empty.
    double phi = 0.0;
    const double margins = static_cast<double>(both + onlyFirst) * static_cast<double>(onlySecond + neither) *
                           static_cast<double>(both + onlySecond) * static_cast<double>(onlyFirst + neither);
    if (margins > 0.0) {
        const double cross = static_cast<double>(both) * static_cast<double>(neither) -
                             static_cast<double>(onlyFirst) * static_cast<double>(onlySecond);
        double corrected = 0.0;
        if (cross > trials / 2.0)
            corrected = cross - trials / 2.0;
        else if (cross < 0.0)
            corrected = cross;
        phi = corrected / std::sqrt(margins);
    }

    const double d = p1 - p2;
    const double below1 = p1 - ci1.low, above1 = ci1.high - p1;
    const double below2 = p2 - ci2.low, above2 = ci2.high - p2;
    // Rounding must not make a square root of a tiny negative number.
    const double lowSquare = std::fmax(0.0, below1 * below1 - 2.0 * phi * below1 * above2 + above2 * above2);
    const double highSquare = std::fmax(0.0, below2 * below2 - 2.0 * phi * below2 * above1 + above1 * above1);
    return {std::fmax(-1.0, d - std::sqrt(lowSquare)), std::fmin(1.0, d + std::sqrt(highSquare))};
}

void RunningMoments::add(double value)
{
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    m2_ += delta * (value - mean_);
}

RunningMoments RunningMoments::fromState(std::uint64_t count, double mean, double sumOfSquaredDeviations)
{
    RunningMoments m;
    m.count_ = count;
    m.mean_ = mean;
    m.m2_ = sumOfSquaredDeviations;
    return m;
}

double RunningMoments::standardDeviation() const
{
    if (count_ < 2)
        return 0.0;
    return std::sqrt(m2_ / static_cast<double>(count_ - 1));
}
