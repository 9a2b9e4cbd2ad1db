#include "batch/BattleScheduler.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

BattleScheduler::BattleScheduler(unsigned jobs, std::size_t window)
    : jobs_(std::max(jobs, 1u)),
      window_(window == 0 ? std::size_t{8} * jobs_ : window)
{
}

std::uint64_t BattleScheduler::run(std::uint64_t first, std::uint64_t count, const Play& play, const Deliver& deliver,
                                   const Tick& tick, const std::atomic<bool>& stop,
                                   std::chrono::milliseconds tickInterval)
{
    if (count == 0)
        return 0;

    // Slot i % window holds the outcome of the battle at offset i until it
    // is delivered; a worker claims offset i only while i < delivered +
    // window, so a slot is always free when its battle ends.
    std::mutex mutex;
    std::condition_variable slotFreed;
    std::condition_variable outcomeReady;
    std::vector<std::optional<BattleOutcome>> slots(window_);
    std::uint64_t nextToClaim = 0;
    std::uint64_t delivered = 0;
    bool stopping = false;

    // A worker hands its outcome over and claims its next battle under one
    // lock. It wakes the delivering thread only with the outcome that thread
    // waits for: the others are taken up with it, without a wake-up (and a
    // worker put off its core) each.
    auto worker = [&] {
        std::optional<BattleOutcome> finished;
        std::uint64_t finishedAt = 0;
        for (;;) {
            std::uint64_t offset = 0;
            {
                std::unique_lock lock(mutex);
                if (finished) {
                    slots[finishedAt % window_] = std::move(finished);
                    finished.reset();
                    if (finishedAt == delivered)
                        outcomeReady.notify_one();
                }
                slotFreed.wait(lock, [&] {
                    return stopping || nextToClaim >= count || nextToClaim < delivered + window_;
                });
                if (stopping || nextToClaim >= count || stop.load(std::memory_order_relaxed))
                    return;
                offset = nextToClaim++;
            }
            finished = play(first + offset);
            finishedAt = offset;
        }
    };

    const auto threadCount = static_cast<unsigned>(std::min<std::uint64_t>(jobs_, count));
    std::vector<std::thread> workers;
    workers.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i)
        workers.emplace_back(worker);

    auto takeNext = [&]() -> std::optional<BattleOutcome> {
        std::optional<BattleOutcome>& slot = slots[delivered % window_];
        if (!slot)
            return std::nullopt;
        std::optional<BattleOutcome> outcome = std::move(slot);
        slot.reset();
        return outcome;
    };

    bool interrupted = false;
    while (delivered < count) {
        std::optional<BattleOutcome> outcome;
        {
            std::unique_lock lock(mutex);
            outcomeReady.wait_for(lock, tickInterval, [&] {
                return slots[delivered % window_].has_value() || stop.load(std::memory_order_relaxed);
            });
            if (stop.load(std::memory_order_relaxed)) {
                interrupted = true;
                break;
            }
            outcome = takeNext();
            if (outcome)
                ++delivered;
        }
        if (outcome) {
            slotFreed.notify_one();
            deliver(*outcome);
        }
        tick();
    }

    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    slotFreed.notify_all();
    for (std::thread& t : workers)
        t.join();

    if (interrupted) {
        // The workers are gone: what they finished completes the prefix as
        // far as it reaches without a gap or an abandoned battle.
        while (delivered < count) {
            std::optional<BattleOutcome> outcome = takeNext();
            if (!outcome || !outcome->record.completed)
                break;
            ++delivered;
            deliver(*outcome);
        }
    }
    return delivered;
}
