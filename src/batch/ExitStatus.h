#pragma once

// Exit statuses of zarnik-batch besides 0 (the run completed and every
// output was written).
inline constexpr int kExitOutputFailed = 1;  // a result could not be written at the end
inline constexpr int kExitWrongInput = 2;    // wrong input or an unwritable output, before any battle
inline constexpr int kExitInterrupted = 130; // stopped by Ctrl-C; SIGTERM and SIGHUP give 128 + their number
inline constexpr int kExitBrokenPipe = 141;  // a reader of standard output or of a result went away

// The status of a run stopped by `signal` (0: by the program itself, as
// Ctrl-C would have).
inline int stoppedStatus(int signal) { return signal > 0 ? 128 + signal : kExitInterrupted; }
