#pragma once

#include "batch/CompareOptions.h"
#include "batch/MergeOptions.h"
#include "batch/OptimizeOptions.h"
#include "batch/RunOptions.h"
#include "batch/ScreenOptions.h"
#include "batch/SweepOptions.h"

#include <optional>
#include <ostream>

// The command a command line names and everything it set: the shared run
// options and the options of each command, of which only the named
// command's are given. Each command declares and checks its own options in
// its own files (SweepOptions, CompareOptions, MergeOptions, ScreenCommand,
// OptimizeOptions).
struct BatchOptions : RunOptions, SweepOptions, CompareOptions, MergeOptions {
    // What the program does: a plain run, a sweep over scenarios, a
    // paired comparison of two scenario files, or a merge of result shards.
    enum class Command { Run, Sweep, Compare, Merge, Optimize };
    Command command = Command::Run;
    // screen: the factors, the quantity, the design and the picture (a
    // member, as its names would clash with the other commands').
    ScreenOptions screen;
    // optimize: the names, the quantity and its direction, the budget.
    OptimizeOptions optimize;
};

// Parses the command line. Returns nullopt when the program should go on and
// run; otherwise the exit status (0 after --help, 2 after wrong input, whose
// one-line message has gone to `err`).
std::optional<int> parseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                                     std::ostream& err);
