#pragma once

#include <cstdint>

// Interval estimates for the averages and shares of a run.

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

// The two-sided 95% quantile of Student's t distribution with `degrees` (>= 1)
// degrees of freedom: the t with P(|T| <= t) = 0.95.
double studentT95(std::uint64_t degrees);

// Mean +- t * s / sqrt(n) for a sample of n >= 2 values with sample standard
// deviation s.
Interval meanInterval95(double mean, double standardDeviation, std::uint64_t n);

// The Wilson score interval of a share of `count` out of n >= 1 trials: sound
// near 0 and 1, where the normal approximation leaves [0, 1].
Interval shareInterval95(std::uint64_t count, std::uint64_t n);

// Running count, mean and sum of squared deviations (Welford), for a
// standard deviation without cancellation however many values come.
class RunningMoments {
public:
    void add(double value);
    std::uint64_t count() const { return count_; }
    // Sample standard deviation (divisor n - 1); 0 for fewer than two values.
    double standardDeviation() const;

private:
    std::uint64_t count_ = 0;
    double mean_ = 0.0;
    double m2_ = 0.0;
};
