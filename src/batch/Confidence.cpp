#include "batch/Confidence.h"

#include <boost/math/distributions/students_t.hpp>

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

void RunningMoments::add(double value)
{
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    m2_ += delta * (value - mean_);
}

double RunningMoments::standardDeviation() const
{
    if (count_ < 2)
        return 0.0;
    return std::sqrt(m2_ / static_cast<double>(count_ - 1));
}
