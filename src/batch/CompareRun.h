#pragma once

#include "batch/BatchOptions.h"

// zarnik-batch compare: plays scenario files A and B on the same battle
// seeds, prints every quantity of both with the paired difference B - A and
// writes the --json file. Returns the exit status.
int runCompare(const BatchOptions& options);
