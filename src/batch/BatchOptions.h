#pragma once

#include "batch/OptimizeOptions.h"
#include "batch/ScreenOptions.h"
#include "experiments/PrecisionTarget.h"
#include "experiments/Quantity.h"
#include "experiments/Scenario.h"
#include "experiments/Sweep.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The ranges of the whole-number options, which a file that keeps them (a
// partial file, a result document) must respect as well.
inline constexpr long long kMaxBattles = 1000000000;
inline constexpr long long kMaxDelayMs = 10000;
inline constexpr long long kMaxJobs = 4096;
inline constexpr long long kMaxFirstBattle = 1000000000000000000;
inline constexpr long long kMaxMaxSteps = 1000000000000000000;

// Everything the command line of zarnik-batch can set.
struct BatchOptions {
    // What the program does: a plain run, a sweep over scenarios, a
    // paired comparison of two scenario files, or a merge of result shards.
    enum class Command { Run, Sweep, Compare, Merge, Optimize };
    Command command = Command::Run;

    long long battles = 10;
    std::optional<std::uint32_t> seed;
    // The positions, lives and model the battles start from.
    Scenario scenario;
    int delayMs = 0;
    // A battle still going after this many steps is cut; 0: no limit.
    long long maxSteps = 0;

    // Threads that play battles at once; the output does not depend on it.
    unsigned jobs = defaultJobs();
    // Index of the run's first battle: battles firstBattle .. firstBattle +
    // battles - 1 are played, seeded as in a run that started at 0.
    long long firstBattle = 0;
    // Only the statistics block goes to standard output.
    bool statsOnly = false;
    // Machine-readable results; "-" is standard output.
    std::optional<std::string> jsonPath;
    std::optional<std::string> csvPath;

    // The scenario file whose values the command line's options override.
    std::optional<std::string> scenarioPath;
    // Write the scenario the options describe to this file and exit.
    std::optional<std::string> saveScenarioPath;
    std::optional<PrecisionTarget> until;
    // A table of every quantity with its interval after the statistics.
    bool summary = false;
    // sweep: the varied names, the picture and its quantity.
    std::vector<SweepAxis> varies;
    std::optional<std::string> heatmapPath;
    Quantity heatmapOf = Quantity::ShareRaid;
    // compare: the two scenario files A and B, and the picture of the
    // differences.
    std::vector<std::string> compareFiles;
    std::optional<std::string> chartPath;
    // sweep: only cells first .. end - 1 are played (a shard of the sweep).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> cells;
    // merge: the result documents, and whether missing battles or cells
    // are allowed.
    std::vector<std::string> mergeFiles;
    bool allowGaps = false;
    OptimizeOptions optimize;
    // --resume: the partial result of an interrupted run to go on with.
    std::optional<std::string> resumePath;
    // Whether options besides --resume, --jobs and --delay were given,
    // which must then be those of the interrupted run; the speed of the run
    // may change, as it changes none of its results.
    bool resumeWithOptions = false;
    bool delayGiven = false;
    // screen: the factors, the quantity, the design and the picture.
    ScreenOptions screen;

    // The number of hardware threads, at least 1.
    static unsigned defaultJobs();
    // Whether the event log (the battles' lines and the statistics block)
    // goes to standard output.
    bool printsLog() const;
};

// The path that stands for standard output.
inline constexpr const char* kStandardOutputPath = "-";

// Parses the command line. Returns nullopt when the program should go on and
// run; otherwise the exit status (0 after --help, 2 after wrong input, whose
// one-line message has gone to `err`).
std::optional<int> parseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                                     std::ostream& err);

