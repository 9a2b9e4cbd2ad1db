#pragma once

#include "batch/BatchOptions.h"
#include "batch/ResultDocument.h"

// zarnik-batch's plain run: plays the battles the options describe, prints
// their log and statistics and writes the result files. With `resumed`, the
// partial document of an interrupted run, it goes on after the battles that
// document kept. Returns the exit status.
int runPlain(const BatchOptions& options, const ResultDocument* resumed = nullptr);
