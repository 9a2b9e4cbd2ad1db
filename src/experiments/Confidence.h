#pragma once

#include <cstdint>

// Interval estimates for the averages and shares of a run, and for the
// differences between two runs played on the same battle seeds. Every
// interval is a two-sided 95% interval.

struct Interval {
    double low = 0.0;
    double high = 0.0;

    // The larger distance from `value` to a bound: the "±" that the interval
    // guarantees around it, also where the interval is not symmetric.
    double halfWidthAround(double value) const;
};

// The two-sided 95% quantile of Student's t distribution with `degrees` (>= 1)
// degrees of freedom: the t with P(|T| <= t) = 0.95.
double studentT95(std::uint64_t degrees);

// Mean +- t * s / sqrt(n) for a sample of n >= 2 values with sample standard
// deviation s.
Interval meanInterval95(double mean, double standardDeviation, std::uint64_t n);

// The Wilson score interval of a share of `count` out of n >= 1 trials: sound
// near 0 and 1, where the normal approximation leaves [0, 1]. A count of 0
// gives [0, z²/(n + z²)], about 3.84/n, not [0, 0].
Interval shareInterval95(std::uint64_t count, std::uint64_t n);

// The exact (Garwood) interval of a Poisson mean for `total` events in
// `exposure` units: [chi²(0.025; 2 total) / 2, chi²(0.975; 2 total + 2) / 2]
// divided by the exposure. `total` and `exposure` may be fractional.
Interval poissonMeanInterval95(double total, double exposure);

// An interval for the mean of n >= 1 non-negative counts that sum to
// `total`, with sample standard deviation s: the Garwood interval of
// total / d events in n / d battles, where the dispersion d = s² / mean
// (1 when the counts did not vary). It never goes below 0, gives [0, 3.69/n]
// when every count was 0, and for large totals approaches
// mean ± 1.96 s / sqrt(n), whether the counts vary more or less than
// Poisson counts.
Interval countMeanInterval95(double total, double standardDeviation, std::uint64_t n);

// Newcombe's interval (his method 10, from the Wilson intervals of the two
// shares) for p1 - p2, where n paired trials are counted as
// `both` (yes in 1 and 2), `onlyFirst`, `onlySecond` and the rest (no in both).
Interval pairedShareDifferenceInterval95(std::uint64_t both, std::uint64_t onlyFirst, std::uint64_t onlySecond,
                                         std::uint64_t n);

// Running count, mean and sum of squared deviations (Welford), for a
// standard deviation without cancellation however many values come.
class RunningMoments {
public:
    void add(double value);
    std::uint64_t count() const { return count_; }
    // Sample standard deviation (divisor n - 1); 0 for fewer than two values.
    double standardDeviation() const;

    // The running state, so that a series saved in a result can go on
    // exactly where it stood.
    double mean() const { return mean_; }
    double sumOfSquaredDeviations() const { return m2_; }
    static RunningMoments fromState(std::uint64_t count, double mean, double sumOfSquaredDeviations);

private:
    std::uint64_t count_ = 0;
    double mean_ = 0.0;
    double m2_ = 0.0;
};
