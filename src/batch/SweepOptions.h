#pragma once

#include "batch/RunOptions.h"
#include "experiments/Quantity.h"
#include "experiments/Sweep.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What `zarnik-batch sweep` takes besides the shared run options: the varied
// names, the picture and its quantity, the shard of cells.
struct SweepOptions {
    std::vector<SweepAxis> varies;
    std::optional<std::string> heatmapPath;
    Quantity heatmapOf = Quantity::ShareRaid;
    // Every battle of every cell, one CSV row each.
    std::optional<std::string> recordsPath;
    // Only cells first .. end - 1 are played (a shard of the sweep).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> cells;

    // As typed, checked once the base scenario is known.
    std::vector<std::string> varyTexts;
    std::string heatmapOfText;
    std::string cellsText;
};

// Declares the sweep command and its options on the program `app`.
CLI::App* addSweepCommand(CLI::App& app, RunOptions& run, SweepOptions& o);

// The sweep's own checks, after the shared ones. Returns the one-line message
// of wrong input.
std::optional<std::string> checkSweepOptions(const GivenOptions& given, const RunOptions& run, SweepOptions& o);
