#pragma once

#include "batch/BatchOptions.h"
#include "batch/ResultDocument.h"

// zarnik-batch sweep: plays every cell of the sweep the options describe on
// the run's battle seeds, prints the cell table and writes the --csv, --json
// and --heatmap files. With `resumed`, the partial document of an
// interrupted sweep, it goes on where that one stopped. Returns the exit
// status.
int runSweep(const BatchOptions& options, const ResultDocument* resumed = nullptr);
