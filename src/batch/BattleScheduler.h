#pragma once

#include "battle/BattleRun.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One played battle as it travels from its worker to the output.
struct BattleOutcome {
    std::uint64_t index = 0;  // the battle's index in the run
    BattleRecord record;
    std::string log;          // the battle's log lines, each ending in '\n'
};

// Plays the battles of a run on several threads at once and hands their
// outcomes over in index order, as if they had been played one after the
// other. Workers run at most `window` battles ahead of the first outcome not
// yet handed over, so the memory held does not grow with the run.
class BattleScheduler {
public:
    using Play = std::function<BattleOutcome(std::uint64_t index)>;
    using Deliver = std::function<void(BattleOutcome&)>;
    using Tick = std::function<void()>;

    // `jobs` >= 1 threads; `window` >= 1 outcomes in flight (0: 8 per job).
    explicit BattleScheduler(unsigned jobs, std::size_t window = 0);

    // Plays battles first .. first + count - 1 with `play` on the worker
    // threads and calls `deliver` with each outcome, in index order, on the
    // calling thread. While it waits, `tick` is called on the calling thread
    // every `tickInterval` or so.
    //
    // When `stop` becomes true no new battle starts; the battles in flight
    // run on until `play` returns (play is expected to watch `stop` too),
    // and of those that are done the outcomes that complete the delivered
    // prefix, in order and up to the first one not completed, are delivered
    // too. Returns the number of outcomes delivered.
    std::uint64_t run(std::uint64_t first, std::uint64_t count, const Play& play, const Deliver& deliver,
                      const Tick& tick, const std::atomic<bool>& stop,
                      std::chrono::milliseconds tickInterval = std::chrono::milliseconds(50));

    unsigned jobs() const { return jobs_; }
    std::size_t window() const { return window_; }

private:
    unsigned jobs_;
    std::size_t window_;
};
