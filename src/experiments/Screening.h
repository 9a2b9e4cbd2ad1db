#pragma once

#include "experiments/Confidence.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Screening: which of many factors move a response, found with few runs, by
// Morris's elementary effects (Morris 1991, "Factorial sampling plans for
// preliminary computational experiments") with the absolute mean mu* of
// Campolongo, Cariboni and Saltelli (2007, "An effective screening design for
// sensitivity analysis of large models").
//
// Why this method: a battle is costly and noisy and there are dozens of
// parameters, most of which will matter little. Morris's design costs
// r (k + 1) design points for k factors with r of 10 to 50 (variance-based
// indices, SobolIndices.h, need N (k + 2) with N in the thousands), needs
// no assumption of a linear or
// monotonic response (which rank regression on a Latin hypercube would), and
// tells the two ways a factor can matter apart: mu* (the mean size of its
// effect) ranks it, sigma (the spread of its effects over the design) shows
// a non-linear effect or one through interactions.
//
// Each factor is scaled to [0, 1] over its LOW:HIGH and laid on a grid of p
// (even) levels 0, 1/(p-1), ..., 1. A trajectory starts at a random grid
// point and moves each factor once, in a random order, by
// Delta = p / (2 (p - 1)) up or down: k + 1 points, each differing from the
// one before in one factor. The elementary effect of that factor is the
// change of the response divided by Delta, so effects are per full range and
// comparable across factors in different units (a linear term c x over
// [LOW, HIGH] has the effect c (HIGH - LOW) everywhere).
//
// Common random numbers: a response may be noisy (a battle); the caller
// plays replicate r of every design point on the same battle seed r, so that
// the difference between two neighbouring points is the factor's effect and
// not the luck of two different seed sets. The responses are given as
// response[point][replicate]; the analysis works on the replicate means.

// A factor to screen, over the range [low, high] (low < high), in its own
// units.
struct ScreeningFactor {
    std::string name;
    double low = 0.0;
    double high = 1.0;
};

struct MorrisSettings {
    std::size_t levels = 4;        // p: even, >= 2; 4 to 8 is usual
    std::size_t trajectories = 10; // r: >= 2 for an interval; 10 to 50 is usual
    std::uint64_t seed = 1;        // the design's random draws
};

// One move of a trajectory: the factor that changed and whether it went up
// (+1) or down (-1).
struct MorrisStep {
    std::size_t factor = 0;
    int direction = 1;
};

// The design points, trajectory by trajectory: points
// [t (k + 1), (t + 1) (k + 1)) form trajectory t, and step j (1..k) of it,
// steps[t k + j - 1], leads from its point j - 1 to its point j.
struct MorrisDesign {
    std::vector<ScreeningFactor> factors;
    std::size_t levels = 0;
    std::size_t trajectories = 0;
    double delta = 0.0;                        // the step on the [0, 1] scale
    std::vector<std::vector<double>> points;   // each point's factor values, in the factors' units
    std::vector<std::vector<std::size_t>> gridLevels;  // each point's level index (0..p-1) per factor
    std::vector<MorrisStep> steps;

    std::size_t pointsPerTrajectory() const { return factors.size() + 1; }
};

// Refuses (ExperimentDesignError) no factor, a range that is not finite,
// empty, reversed or too wide to scale, and a name given twice.
void checkScreeningFactors(const std::vector<ScreeningFactor>& factors);

// The mean over replicates of each of `points` design points, from
// responses[point][replicate]: the same number (>= 1) of finite replicates at
// every point, else ExperimentDesignError.
std::vector<double> replicateMeans(const std::vector<std::vector<double>>& responses, std::size_t points);

// The indices of `values` from the largest value down; equal values keep
// their order. The ranking of the factors by their effect.
std::vector<std::size_t> rankFromLargest(const std::vector<double>& values);

// The most design points a screening may have (its table of responses is
// held whole).
inline constexpr std::uint64_t kMaxScreeningPoints = 1000000;

// The design for `factors` (at least one, each low < high, finite, no name
// twice). The
// draws of a trajectory come from one 64-bit Mersenne twister seeded with
// `seed`, in this order: the base level of each factor (0..p/2-1) in factor
// order, then each factor's direction, then the order of the moves
// (Fisher-Yates from the last position down). The same arguments give the
// same design on every platform. Throws ExperimentDesignError, also for more
// than kMaxScreeningPoints points.
MorrisDesign morrisDesign(const std::vector<ScreeningFactor>& factors, const MorrisSettings& settings);

// What screening says of one factor, over the r elementary effects EE_t.
struct FactorEffect {
    std::size_t factor = 0;
    std::string name;
    double mu = 0.0;       // mean of EE_t: the signed mean effect
    double muStar = 0.0;   // mean of |EE_t|: the size of the effect, which ranks the factors
    double sigma = 0.0;    // sample standard deviation of EE_t: non-linearity or interaction
    Interval muInterval;      // 95% Student t interval of mu over the trajectories
    Interval muStarInterval;  // 95% Student t interval of mu* over the trajectories, cut at 0 below
    // With two or more replicates per point: the mu* that noise alone would
    // give a factor without any effect, sqrt(2/pi) times the mean standard
    // error of its elementary effects (each from the spread of its
    // per-replicate effects). A mu* near it says nothing; nullopt with one
    // replicate.
    std::optional<double> muStarNoise;
};

struct MorrisAnalysis {
    std::vector<FactorEffect> effects;   // in the factors' order
    std::vector<std::size_t> ranking;    // factor indices by mu* from the largest; ties by index
};

// Ranks the factors from the responses: responses[point][replicate], the
// same number (>= 1) of finite replicates at every point. Throws
// ExperimentDesignError when the responses do not fit the design.
MorrisAnalysis analyseMorris(const MorrisDesign& design, const std::vector<std::vector<double>>& responses);

// The response of design point `point` (its values given too) on replicate
// `replicate`.
using PointResponse = std::function<double(std::size_t point, const std::vector<double>& values, std::size_t replicate)>;

// Evaluates every point of a design on replicates 0..replicates-1, in design
// order, into the responses the analyses take. A caller with threads may fill the
// table in any order instead: each entry depends on its point and replicate
// alone.
std::vector<std::vector<double>> evaluateDesign(const std::vector<std::vector<double>>& points, std::size_t replicates,
                                                const PointResponse& response);
