#pragma once

#include "batch/RunOptions.h"

#include <optional>
#include <string>
#include <vector>

// What `zarnik-batch compare` takes besides the shared run options: the
// scenario files A, B (C ...), and the picture of the differences.
struct CompareOptions {
    std::vector<std::string> compareFiles;
    // compare of three or more files: every pair rather than each against A.
    bool allPairs = false;
    std::optional<std::string> chartPath;
};

// Declares the compare command and its options on the program `app`.
CLI::App* addCompareCommand(CLI::App& app, RunOptions& run, CompareOptions& o);

// The comparison's own checks. Returns the one-line message of wrong input.
std::optional<std::string> checkCompareOptions(const CompareOptions& o);
