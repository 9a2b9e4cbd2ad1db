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

// Running count, mean and sums of squared and cubed deviations (Welford,
// with Terriberry's third-moment update), for a standard deviation and a
// skewness without cancellation however many values come.
class RunningMoments {
public:
    void add(double value);
    std::uint64_t count() const { return count_; }
    // Sample standard deviation (divisor n - 1); 0 for fewer than two values.
    double standardDeviation() const;
    // Sample skewness g1 = sqrt(n) M3 / M2^(3/2); 0 where the values did not
    // vary.
    double skewness() const;

    // The running state, so that a series saved in a result can go on
    // exactly where it stood.
    double mean() const { return mean_; }
    double sumOfSquaredDeviations() const { return m2_; }
    double sumOfCubedDeviations() const { return m3_; }
    static RunningMoments fromState(std::uint64_t count, double mean, double sumOfSquaredDeviations,
                                    double sumOfCubedDeviations);

private:
    std::uint64_t count_ = 0;
    double mean_ = 0.0;
    double m2_ = 0.0;
    double m3_ = 0.0;
};

// The hull of the Wilson interval and the exact Clopper-Pearson interval of
// a share of `count` out of n >= 1 trials. The exact interval holds the true
// share in at least 95% of runs whatever it is; Wilson's alone falls to about
// 0.84 for shares a little below its lower bound for 1 of n (about 0.18/n)
// and dips under 0.93 for shares of a few per n. Wilson's bound is kept
// where it is the wider one: 0 of n still gives [0, 3.84/(n + 3.84)].
Interval wilsonClopperPearsonInterval95(std::uint64_t count, std::uint64_t n);

// Hall's (1992) skewness-corrected t interval for a mean of n >= 2 values
// with standard deviation s and sample skewness g1: the studentised mean W
// passes through the monotone cubic g(W) = W + a W² + a² W³ / 3 + b / n,
// a = g1 / 3, b = g1 / 6, before it is compared with Student's t with n - 1
// degrees of freedom. A right-skewed sample gets an interval that reaches
// further up than down; g1 = 0 gives the plain t interval. |g1| is limited
// to 0.75 sqrt(n) / t (2.0 at n = 30), where the correction would otherwise
// outgrow the term it corrects.
Interval skewedMeanInterval95(double mean, double standardDeviation, double skewness, std::uint64_t n);

// The interval for a mean of n >= 1 non-negative counts: the hull of the
// dispersion-widened Poisson interval (exact near 0) and Hall's skewed t
// interval (sound for counts bunched at a cap), never below 0; a sample
// skewed to the right keeps the Poisson lower bound.
Interval skewedCountMeanInterval95(double total, const RunningMoments& counts, std::uint64_t n);

// Zou and Donner's MOVER interval of x - y from the intervals of x and of y
// and the correlation of their estimates; Newcombe's paired interval is the
// case of two Wilson intervals.
Interval differenceOfIntervals95(double x, Interval xi, double y, Interval yi, double correlation);

// The per-battle difference B - A of a paired series split into its gains
// max(B - A, 0) and losses max(A - B, 0): both are zero on every battle that
// did not change, so their intervals are built from the changed battles
// alone, and with none changed still give the honest bound of a count of 0.
struct DifferenceParts {
    RunningMoments gains;
    RunningMoments losses;
    void add(double difference);
};

// Interval of the mean B - A from its parts: each part is a non-negative
// "count" of n battles with the dispersion-widened Poisson interval, scaled
// so that an empty part (no battle changed that way) is bounded by
// 3.69 / n times `changeSize` (a typical size of a change: 1 for a count,
// the spread of the values for a duration), and the two are joined by MOVER
// with their exact correlation (the parts are never both above 0 in one
// battle).
Interval pairedMeanDifferenceInterval95(const DifferenceParts& parts, double changeSize);

// Interval of p(B) - p(A) of a share from the discordant pairs alone:
// `onlyB` battles with the reason in B only, `onlyA` in A only, out of n.
// Each discordant share has its Wilson-Clopper-Pearson interval; with none
// discordant the interval is ±(Wilson's bound for 0 of n), about ±3.84/n.
Interval pairedShareDifferenceFromDiscordant95(std::uint64_t onlyB, std::uint64_t onlyA, std::uint64_t n);
