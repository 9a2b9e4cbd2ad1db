#pragma once

#include "batch/BatchOptions.h"

// zarnik-batch merge: reads the result documents of the shards of one run
// (or one sweep), checks that they belong together, and prints and writes
// what one run of their union prints and writes. Returns the exit status.
int runMerge(const BatchOptions& options);
