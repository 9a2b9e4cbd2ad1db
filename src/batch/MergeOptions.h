#pragma once

#include "batch/RunOptions.h"

#include <string>
#include <vector>

// What `zarnik-batch merge` takes besides its outputs: the result documents,
// and whether missing battles or cells are allowed.
struct MergeOptions {
    std::vector<std::string> mergeFiles;
    bool allowGaps = false;
};

// Declares the merge command and its options on the program `app`.
CLI::App* addMergeCommand(CLI::App& app, RunOptions& run, MergeOptions& o);
