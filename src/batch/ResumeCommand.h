#pragma once

#include "batch/BatchOptions.h"

// zarnik-batch --resume: the interrupted run, sweep or comparison whose
// partial file `options.resumePath` names goes on where it stopped; once it
// is complete, its partial files go. Returns the exit status.
int runResume(const BatchOptions& options);
