#pragma once

#include "model/Point3.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Everything the command line of zarnik-batch can set.
struct BatchOptions {
    long long battles = 10;
    std::optional<std::uint32_t> seed;
    Point3 object{30, 20, 0};
    Point3 zrkM{-100, 50, 0};
    Point3 zrkS{-150, 20, 0};
    Point3 fighterBase{-400, 40, 0};
    Point3 bomberBase{-400, 20, 0};
    Point3 airfield{30, -60, 0};
    // Object, radar, ZRK-M, ZRK-S, airfield.
    std::vector<int> lives{500, 200, 600, 500, 200};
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

// Copies the scenario of the options into the process-wide parameters.
void applyScenario(const BatchOptions& options);
