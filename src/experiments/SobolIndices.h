#pragma once

#include "experiments/Confidence.h"
#include "experiments/Screening.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Variance-based sensitivity: the share of the response's variance that
// each factor explains alone (first-order index S_i) and with all its
// interactions (total index ST_i), for factors drawn uniformly over their
// ranges. Estimated with Saltelli's design and estimators (Saltelli, Annoni,
// Azzini, Campolongo, Ratto and Tarantola 2010, "Variance based sensitivity
// analysis of model output. Design and estimator for the total sensitivity
// index"): two independent samples A and B of N rows, and for each factor
// i the matrix A_B^i, A with column i taken from B; N (k + 2) points in all.
//   S_i  = mean_j f(B)_j (f(A_B^i)_j - f(A)_j) / V
//   ST_i = mean_j (f(A)_j - f(A_B^i)_j)^2 / (2 V)      (Jansen 1999)
// with V the variance of the 2N responses of A and B.
//
// Where the budget allows it, this answers more than Morris's screening:
// how much of the spread of the outcome each factor accounts for, with
// ST_i - S_i the part due to interactions. It costs about ten times as many
// points for the same number of factors, so Morris's method screens first
// and this one measures the few factors that passed.
//
// Intervals are bootstrap percentile intervals over the N rows (Archer,
// Saltelli and Sobol 1997), resampled with their own seeded generator, so
// the result is a function of the design, the responses and the seed.

struct SobolSettings {
    std::size_t rows = 1000;            // N: >= 2
    std::size_t bootstrapSamples = 500; // resamples for the intervals: >= 10
    std::uint64_t seed = 1;             // the sample's and the bootstrap's draws
};

// The points, in this order: row j of A at j (k + 2), row j of B after it,
// then row j of A_B^1 .. A_B^k.
struct SobolDesign {
    std::vector<ScreeningFactor> factors;
    std::size_t rows = 0;
    std::uint64_t seed = 1;
    std::size_t bootstrapSamples = 0;
    std::vector<std::vector<double>> points;  // each point's factor values, in the factors' units
    std::size_t pointsPerRow() const { return factors.size() + 2; }
};

// The design: the unit coordinates come from one 64-bit Mersenne twister
// seeded with `seed`, 53 bits each, row by row, A's k then B's k. Throws
// ExperimentDesignError (as for a Morris design, and for more than
// kMaxScreeningPoints points).
SobolDesign sobolDesign(const std::vector<ScreeningFactor>& factors, const SobolSettings& settings);

struct SobolIndex {
    std::size_t factor = 0;
    std::string name;
    double first = 0.0;      // S_i
    double total = 0.0;      // ST_i
    Interval firstInterval;  // 95% bootstrap percentile intervals
    Interval totalInterval;
};

struct SobolAnalysis {
    double variance = 0.0;              // V
    std::vector<SobolIndex> indices;    // in the factors' order
    std::vector<std::size_t> ranking;   // by total index from the largest; ties by index
};

// The indices from responses[point][replicate] (replicate means are used;
// common random numbers as for Morris's design). A response that never
// varies has no variance to share out: ExperimentDesignError.
SobolAnalysis analyseSobol(const SobolDesign& design, const std::vector<std::vector<double>>& responses);
