#include "experiments/Confidence.h"

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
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
    const double n = static_cast<double>(count_);
    const double delta = value - mean_;
    // The third moment takes the second's value from before this value.
    const double deltaN = delta / n;
    m3_ += delta * deltaN * (n - 1.0) * deltaN * (n - 2.0) - 3.0 * deltaN * m2_;
    mean_ += delta / n;
    m2_ += delta * (value - mean_);
}

RunningMoments RunningMoments::fromState(std::uint64_t count, double mean, double sumOfSquaredDeviations,
                                         double sumOfCubedDeviations)
{
    RunningMoments m;
    m.count_ = count;
    m.mean_ = mean;
    m.m2_ = sumOfSquaredDeviations;
    m.m3_ = sumOfCubedDeviations;
    return m;
}

double RunningMoments::skewness() const
{
    if (count_ < 2 || !(m2_ > 0.0))
        return 0.0;
    return std::sqrt(static_cast<double>(count_)) * m3_ / std::pow(m2_, 1.5);
}

Interval wilsonClopperPearsonInterval95(std::uint64_t count, std::uint64_t n)
{
    Interval ci = shareInterval95(count, n);
    const double yes = static_cast<double>(count);
    const double no = static_cast<double>(n - count);
    if (count > 0)
        ci.low = std::fmin(ci.low, boost::math::ibeta_inv(yes, no + 1.0, 0.025));
    if (count < n)
        ci.high = std::fmax(ci.high, boost::math::ibeta_inv(yes + 1.0, no, 0.975));
    return ci;
}

Interval skewedMeanInterval95(double mean, double standardDeviation, double skewness, std::uint64_t n)
{
    const double battles = static_cast<double>(n);
    const double t = studentT95(n - 1) / std::sqrt(battles);
    // Beyond |g1| t / sqrt(n) = 3/4 the bounds near the cube root's cusp,
    // where a small change of the estimated skewness (itself noisy at small
    // n) moves a bound by many standard errors; the skewness is limited so
    // that the correction stays below three quarters of the main term.
    const double limit = 0.75 / t;
    const double g1 = std::fmax(-limit, std::fmin(limit, skewness));
    const double a = g1 / 3.0;
    const double b = g1 / 6.0;
    // The inverse of g: g(W) = ((1 + a W)³ - 1) / (3 a) + b / n is monotone,
    // so it has one real inverse through the cube root.
    const auto inverse = [&](double y) {
        if (std::fabs(a) < 1e-12)
            return y - b / battles;
        return (std::cbrt(1.0 + 3.0 * a * (y - b / battles)) - 1.0) / a;
    };
    return {mean - standardDeviation * inverse(t), mean - standardDeviation * inverse(-t)};
}

Interval skewedCountMeanInterval95(double total, const RunningMoments& counts, std::uint64_t n)
{
    const double s = counts.standardDeviation();
    Interval ci = countMeanInterval95(total, s, n);
    if (n >= 2 && s > 0.0) {
        // A right-skewed sample keeps the Poisson lower bound, which is exact
        // near 0 where the skewed t would reach below it.
        const double g1 = counts.skewness();
        const Interval skewed = skewedMeanInterval95(total / static_cast<double>(n), s, g1, n);
        ci = {g1 < 0.0 ? std::fmax(0.0, std::fmin(ci.low, skewed.low)) : ci.low, std::fmax(ci.high, skewed.high)};
    }
    return ci;
}

Interval differenceOfIntervals95(double x, Interval xi, double y, Interval yi, double correlation)
{
    const double belowX = x - xi.low, aboveX = xi.high - x;
    const double belowY = y - yi.low, aboveY = yi.high - y;
    // Rounding must not make a square root of a tiny negative number.
    const double lowSquare =
        std::fmax(0.0, belowX * belowX + aboveY * aboveY - 2.0 * correlation * belowX * aboveY);
    const double highSquare =
        std::fmax(0.0, aboveX * aboveX + belowY * belowY - 2.0 * correlation * aboveX * belowY);
    const double d = x - y;
    return {d - std::sqrt(lowSquare), d + std::sqrt(highSquare)};
}

void DifferenceParts::add(double difference)
{
    gains.add(difference > 0.0 ? difference : 0.0);
    losses.add(difference < 0.0 ? -difference : 0.0);
}

namespace {

// The size-weighted mean size of a part's non-zero values, E[x²] / E[x]: the
// one value of a part that changed in one battle only.
double partChangeSize(const RunningMoments& part)
{
    const double n = static_cast<double>(part.count());
    return (part.sumOfSquaredDeviations() / n + part.mean() * part.mean()) / part.mean();
}

Interval partInterval(const RunningMoments& part, const RunningMoments& other, double changeSize)
{
    const double n = static_cast<double>(part.count());
    if (part.mean() > 0.0)
        return countMeanInterval95(part.mean() * n, part.standardDeviation(), part.count());
    // Nothing changed this way: the bound of a count of 0, in units of the
    // size a change has on the other side, or of the caller's size.
    const double size = other.mean() > 0.0 ? partChangeSize(other) : changeSize;
    return {0.0, poissonMeanInterval95(0.0, n).high * size};
}

}  // namespace

Interval pairedMeanDifferenceInterval95(const DifferenceParts& parts, double changeSize)
{
    const RunningMoments& g = parts.gains;
    const RunningMoments& l = parts.losses;
    const double n = static_cast<double>(g.count());
    const double sg = g.standardDeviation(), sl = l.standardDeviation();
    // The parts are never both above 0 in one battle, so their covariance
    // is -mean(gains) mean(losses) n / (n - 1).
    double correlation = 0.0;
    if (sg > 0.0 && sl > 0.0)
        correlation = -g.mean() * l.mean() * n / ((n - 1.0) * sg * sl);
    return differenceOfIntervals95(g.mean(), partInterval(g, l, changeSize), l.mean(), partInterval(l, g, changeSize),
                                   correlation);
}

Interval pairedShareDifferenceFromDiscordant95(std::uint64_t onlyB, std::uint64_t onlyA, std::uint64_t n)
{
    const double trials = static_cast<double>(n);
    const double pB = static_cast<double>(onlyB) / trials;
    const double pA = static_cast<double>(onlyA) / trials;
    // Two indicators that are never 1 together: covariance -pB pA.
    double correlation = 0.0;
    const double variances = pB * (1.0 - pB) * pA * (1.0 - pA);
    if (variances > 0.0)
        correlation = -pB * pA / std::sqrt(variances);
    const Interval ci = differenceOfIntervals95(pB, wilsonClopperPearsonInterval95(onlyB, n), pA,
                                                wilsonClopperPearsonInterval95(onlyA, n), correlation);
    return {std::fmax(-1.0, ci.low), std::fmin(1.0, ci.high)};
}

double RunningMoments::standardDeviation() const
{
    if (count_ < 2)
        return 0.0;
    return std::sqrt(m2_ / static_cast<double>(count_ - 1));
}
