#pragma once

#include "batch/BattleScheduler.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// The scheduler's run on worker processes forked for it: the same contract
// as BattleScheduler::run, with `jobs` processes instead of threads.
//
// The workers share one page with the parent: the next battle to claim, the
// first one not yet handed over, the held log text and each window slot's
// state, all lock-free atomics, so that they claim battles exactly as the
// threads do. Each sends its outcomes back over a pipe of its own, and the
// parent keeps them in order. A worker ignores SIGINT, SIGTERM and SIGHUP:
// the parent stops it by closing the pipe every worker watches, and it dies
// with the parent. A worker that dies of a signal, ends with a status other
// than 0 or sends a malformed outcome fails the run with WorkerFailure, and
// no worker outlives the call.
std::uint64_t playInWorkerProcesses(unsigned jobs, std::size_t window, std::size_t textLimit, std::uint64_t first,
                                    std::uint64_t count, const BattleScheduler::Play& play,
                                    const BattleScheduler::Deliver& deliver, const BattleScheduler::Tick& tick,
                                    const std::atomic<bool>& stop, std::chrono::milliseconds tickInterval);
