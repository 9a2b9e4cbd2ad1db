#pragma once

#include "batch/BatchOptions.h"
#include "batch/ResultDocument.h"

// zarnik-batch compare: plays scenario files A and B on the same battle
// seeds, prints every quantity of both with the paired difference B - A and
// writes the --json file. Three or more files are compared each against A,
// or every pair with --all-pairs, with Holm-adjusted p-values. With `resumed`, the partial document of an
// interrupted comparison, it goes on where that one stopped, with the
// scenarios kept there. Returns the exit status.
int runCompare(const BatchOptions& options, const ResultDocument* resumed = nullptr);
