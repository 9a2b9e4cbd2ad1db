#pragma once

#include "experiments/Optimisation.h"
#include "experiments/Quantity.h"
#include "experiments/Scenario.h"
#include "experiments/Sweep.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// zarnik-batch optimize: the names whose best values are sought, the
// quantity and its direction, and the battle budget.
struct RunOptions;

struct OptimizeOptions {
    // As given to --over: NAME, NAME=LOW:HIGH or NAME=LOW:HIGH:COUNT, several
    // of them separated by commas.
    std::vector<std::string> over;
    std::string maximize;
    std::string minimize;
    long long budget = 0;

    // Worked out from the above by checkOptimizeOptions: the candidates are
    // the cells of a grid over these axes, the last changing fastest.
    std::vector<SweepAxis> axes;
    Quantity quantity = Quantity::ShareRaid;
    Goal goal = Goal::Maximize;
};

// Values per name when --over gives no COUNT.
inline constexpr std::size_t kOptimizeDefaultCount = 5;
// The most values one name may take, and the largest budget: the race holds
// every battle's value (16 bytes a battle with its resumable copy).
inline constexpr long long kMaxOptimizeCount = 1000;
inline constexpr long long kMaxOptimizeBudget = 10000000;
// The most candidates a grid may have: every one is played at least
// RaceSettings::firstReplicates times.
inline constexpr std::uint64_t kMaxOptimizeCandidates = 100000;

// Declares the optimize subcommand on `app`: its own options and the run
// options it takes, which write into `run`.
CLI::App* addOptimizeCommand(CLI::App& app, RunOptions& run, OptimizeOptions& o);

// Checks the options of an optimize command line and works out the grid
// over `base`; the one-line message of wrong input (without the program's
// name), or nullopt.
std::optional<std::string> checkOptimizeOptions(const Scenario& base, OptimizeOptions& o);

// The race the options ask for: its goal, budget and rounds.
RaceSettings raceSettings(const OptimizeOptions& o);

// The options as a partial file keeps them, and back (throws std::exception
// for a block that is not such).
nlohmann::ordered_json optimizeOptionsJson(const OptimizeOptions& o);
OptimizeOptions optimizeOptionsFromJson(const nlohmann::ordered_json& j);
