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
// other.
//
// A worker that ends a battle starts the next one at once: it never waits
// for another worker. The outcomes that are done but wait for an earlier one
// are held back for the order, at most `window` of them and, of their log
// text, about `textLimit` bytes (the limit plus one battle's log per job).
// When either bound is reached while the battle the output waits for is
// still being played, a worker plays that battle too (battles are seeded by
// their index, so both plays give the same outcome, and the first one done
// is handed over), so a worker that the machine puts off its core holds up
// nobody. Only when the awaited outcome is there and the caller is slow to
// take it do the workers wait, for the caller.
class BattleScheduler {
public:
    using Play = std::function<BattleOutcome(std::uint64_t index)>;
    using Deliver = std::function<void(BattleOutcome&)>;
    using Tick = std::function<void()>;

    // `jobs` >= 1 threads; `window` >= 1 outcomes held (0: 64 per job);
    // `textLimit` bytes of held log text (0: 1 MiB per job).
    explicit BattleScheduler(unsigned jobs, std::size_t window = 0, std::size_t textLimit = 0);

    // Plays battles first .. first + count - 1 with `play` on the worker
    // threads and calls `deliver` with each outcome, in index order, on the
    // calling thread. While it waits, `tick` is called on the calling thread
    // every `tickInterval` or so. `play` may be called more than once for a
    // battle, from different threads at once; it must give the same outcome
    // each time.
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
    // At most this many battles are played or held beyond the first one not
    // yet handed over.
    std::size_t window() const { return window_; }
    std::size_t textLimit() const { return textLimit_; }

private:
    unsigned jobs_;
    std::size_t window_;
    std::size_t textLimit_;
};
