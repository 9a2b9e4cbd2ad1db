#pragma once

#include "batch/BatchOptions.h"
#include "batch/ResultDocument.h"
#include "experiments/Optimisation.h"
#include "experiments/Quantity.h"
#include "experiments/Sweep.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class ProgressLine;

// How the battles of a race over a grid are played: point c's replicate r
// is battle r of run seed `runSeed` in cell c of the grid, so every point
// meets the same battles (common random numbers), and its response is the
// quantity's value in that battle.
struct GridBattles {
    const SweepGrid* grid = nullptr;
    Quantity quantity = Quantity::ShareRaid;
    std::uint32_t runSeed = 0;
    unsigned jobs = 1;
    long long maxSteps = 0;                   // 0: no step limit
    const std::atomic<int>* stepDelay = nullptr;
};

// The responses a race has played, point by point in replicate order, and
// how many of those battles were cut at the step limit or stood still.
struct RaceProgress {
    std::vector<std::vector<double>> responses;
    std::uint64_t cut = 0;
    std::uint64_t stalled = 0;

    std::uint64_t played() const;
};

// Races the points of the grid under `settings` on `how.jobs` threads; the
// outcome does not depend on the number of threads. Responses already in
// `progress` (those of an interrupted race) are taken as played, so a
// resumed race asks for and decides exactly what the uninterrupted one
// would. Returns nullopt when `interrupt` stopped it: `progress` then holds
// every response completed.
std::optional<RaceResult> raceGrid(const GridBattles& how, const RaceSettings& settings, RaceProgress& progress,
                                   const std::atomic<bool>* interrupt = nullptr, ProgressLine* line = nullptr);

// Every point of the grid on battles 0 .. battles - 1: the exhaustive table
// of responses, responses[point][battle], that a race is checked against.
std::vector<std::vector<double>> sweepResponses(const GridBattles& how, std::uint64_t battles);

// zarnik-batch optimize: races the grid the options describe, prints the
// table of its points and writes the --csv and --json files. With
// `resumed`, the partial document of an interrupted race, it goes on where
// that one stopped. Returns the exit status.
int runOptimize(const BatchOptions& options, const ResultDocument* resumed = nullptr);
