#pragma once

#include "batch/BatchOptions.h"

// Exit statuses of zarnik-batch besides 0.
inline constexpr int kExitOutputFailed = 1;  // a result could not be written at the end
inline constexpr int kExitWrongInput = 2;    // wrong input or an unwritable output, before any battle
inline constexpr int kExitInterrupted = 130; // stopped by Ctrl-C; SIGTERM and SIGHUP give 128 + their number
inline constexpr int kExitBrokenPipe = 141;  // a reader of standard output or of a result went away

// Plays the run the options describe, writes its log, statistics and result
// files, and returns the exit status.
int runBatch(const BatchOptions& options);
