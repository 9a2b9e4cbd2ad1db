#include "batch/Confidence.h"

#include <cmath>

namespace {

// z with P(|Z| <= z) = 0.95 for the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;

// Continued fraction of the regularized incomplete beta function, by the
// modified Lentz method; converges fast for x < (a + 1) / (a + b + 2).
double incompleteBetaFraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    constexpr double epsilon = 1e-16;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < epsilon)
            break;
    }
    return h;
}

// I_x(a, b).
double regularizedIncompleteBeta(double a, double b, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * incompleteBetaFraction(a, b, x) / a;
    return 1.0 - front * incompleteBetaFraction(b, a, 1.0 - x) / b;
}

// P(|T| > t) for Student's t with nu degrees of freedom.
double twoSidedTail(double t, double nu) { return regularizedIncompleteBeta(nu / 2.0, 0.5, nu / (nu + t * t)); }

}  // namespace

double studentT95(std::uint64_t degrees)
{
    const double nu = static_cast<double>(degrees < 1 ? 1 : degrees);
    // The tail falls monotonically in t; bisect between the normal quantile,
    // which every t quantile exceeds, and the quantile for one degree of
    // freedom (12.706...), which none exceeds.
    double low = kZ95;
    double high = 12.8;
    for (int i = 0; i < 200 && high - low > 1e-13; ++i) {
        const double mid = 0.5 * (low + high);
        if (twoSidedTail(mid, nu) > 0.05)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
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
