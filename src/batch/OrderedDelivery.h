#pragma once

#include "batch/BattleScheduler.h"

#include <atomic>
#include <chrono>
#include <cstdint>

// The output's side of a scheduler run, whatever plays the battles: hands
// the outcomes of `workers` to `deliver` in index order, ticking while it
// waits, until all `count` are out or `stop` goes up; then calls
// `end(stopped)`, after which no worker plays any more. After a stop, what
// the workers finished completes the delivered prefix as far as it reaches
// without a gap or an abandoned battle. Returns the number delivered.
//
// `workers` has ready(offset), waitFor(offset, timeout) (true once the
// outcome at `offset` is there) and take(offset).
template <class Workers, class End>
std::uint64_t deliverInOrder(Workers& workers, std::uint64_t count, const BattleScheduler::Deliver& deliver,
                             const BattleScheduler::Tick& tick, const std::atomic<bool>& stop,
                             std::chrono::milliseconds tickInterval, End end)
{
    std::uint64_t delivered = 0;
    bool stopped = false;
    while (delivered < count) {
        const bool ready = workers.ready(delivered) || workers.waitFor(delivered, tickInterval);
        if (stop.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        if (ready) {
            BattleOutcome outcome = workers.take(delivered);
            ++delivered;
            deliver(outcome);
        }
        tick();
    }

    end(stopped);

    if (stopped) {
        while (delivered < count && workers.ready(delivered)) {
            BattleOutcome outcome = workers.take(delivered);
            if (!outcome.record.completed)
                break;
            ++delivered;
            deliver(outcome);
        }
    }
    return delivered;
}
