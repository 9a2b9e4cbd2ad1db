#pragma once

#include "batch/BatchOptions.h"

// Plays the run the options describe; returns the exit status.
int runBatch(const BatchOptions& options);
