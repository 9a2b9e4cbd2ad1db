#pragma once

#include "batch/RunOptions.h"
#include "experiments/Quantity.h"
#include "experiments/Sweep.h"

#include <optional>
#include <string>
#include <vector>

// One factor of a screening: a value that sweep's --vary takes, over
// [low, high] in its own units.
struct ScreenFactor {
    SweepParameter parameter;
    double low = 0.0;
    double high = 0.0;
};

enum class ScreenMethod { Morris, Sobol };

// What the command line of zarnik-batch screen sets: the texts as given,
// and what checkScreenOptions made of them.
struct ScreenOptions {
    // As given.
    std::vector<std::string> factorTexts;
    std::string quantityText;
    std::string methodText;
    std::string levelsText;
    std::string trajectoriesText;
    std::string rowsText;
    std::optional<std::string> chartPath;

    // The command was asked for.
    bool requested = false;
    // Checked.
    std::vector<ScreenFactor> factors;
    Quantity quantity = Quantity::ShareRaid;
    ScreenMethod method = ScreenMethod::Morris;
    std::size_t levels = 4;
    std::size_t trajectories = 10;
    std::size_t rows = 64;
};

// Declares the subcommand "screen", its options and the run options it
// takes on `app`.
CLI::App* addScreenCommand(CLI::App& app, RunOptions& run, ScreenOptions& screen);

// Checks and completes `screen` once the shared options (the base scenario)
// are known; the one-line message of wrong input.
std::optional<std::string> checkScreenOptions(const RunOptions& run, ScreenOptions& screen);
