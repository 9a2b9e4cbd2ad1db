#pragma once

#include "batch/BatchOptions.h"

// zarnik-batch sweep: plays every cell of the sweep the options describe on
// the run's battle seeds, prints the cell table and writes the --csv, --json
// and --heatmap files. Returns the exit status.
int runSweep(const BatchOptions& options);
