#pragma once

#include "experiments/PrecisionTarget.h"
#include "experiments/ResultTarget.h"
#include "experiments/Scenario.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The ranges of the whole-number options, which a file that keeps them (a
// partial file, a result document) must respect as well.
inline constexpr long long kMaxBattles = 1000000000;
inline constexpr long long kMaxDelayMs = 10000;
inline constexpr long long kMaxJobs = 4096;
inline constexpr long long kMaxFirstBattle = 1000000000000000000;
inline constexpr long long kMaxMaxSteps = 1000000000000000000;

// The options that the commands share: what is played, how fast, and where
// its results go. Each command takes the ones that apply to it.
struct RunOptions {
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

    // --resume: the partial result of an interrupted run to go on with.
    std::optional<std::string> resumePath;
    // Whether options besides --resume, --jobs and --delay were given,
    // which must then be those of the interrupted run; the speed of the run
    // may change, as it changes none of its results.
    bool resumeWithOptions = false;
    bool delayGiven = false;

    // --set NAME=VALUE as typed, applied on top of the scenario file.
    std::vector<std::string> modelSettings;

    // The number of hardware threads, at least 1.
    static unsigned defaultJobs();
    // Whether the event log (the battles' lines and the statistics block)
    // goes to standard output.
    bool printsLog() const;
};

// One shared option, or a group of them that always come together.
enum class RunOption {
    Battles,       // --battles
    Seed,          // --seed
    Scenario,      // the positions, the lives, --scenario and --set
    SaveScenario,  // --save-scenario
    Speed,         // --delay, --jobs
    Jobs,          // --jobs alone
    MaxSteps,      // --max-steps
    FirstBattle,   // --first-battle
    StatsOnly,     // --stats-only
    Json,          // --json
    Csv,           // --csv
    Until,         // --until
    Summary,       // --summary
    Resume,        // --resume
};

// Declares the shared options `which` on `app` (the program or one of its
// commands), in the order of the help, all of them writing into `o`.
void addRunOptions(CLI::App& app, RunOptions& o, std::initializer_list<RunOption> which);

// Which options a command line gave: those of the program, before the
// command's name, and those of the command, after it.
class GivenOptions {
public:
    GivenOptions(const CLI::App& program, const CLI::App* command) : program_(program), command_(command) {}
    // How often the option `name` was given, on either side of the command.
    std::size_t count(const std::string& name) const;

private:
    const CLI::App& program_;
    const CLI::App* command_;
};

// Two outputs cannot share standard output or one file, and a file needs a
// name. Returns the one-line message of wrong input.
std::optional<std::string> conflictBetweenOutputs(const RunOptions& o);

// The checks that every command's shared options pass once the command line
// is parsed: what --save-scenario excludes, the scenario file under the
// command line's values, --set. Returns the one-line message of wrong input.
std::optional<std::string> completeRunOptions(const GivenOptions& given, RunOptions& o);
