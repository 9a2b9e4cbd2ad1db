#include "batch/BattleScheduler.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The slot of a battle at offset i of the run (i % window) tells by one
// word which battle it is for and how far that battle has come: 4 * i + a
// phase. The slot moves on to offset i + window when the output takes its
// outcome, so a late second play of battle i finds it gone and drops its
// outcome.
enum Phase : std::uint64_t { kPlaying = 0, kWriting = 1, kReady = 2 };

constexpr std::uint64_t tag(std::uint64_t offset, Phase phase) { return 4 * offset + phase; }

constexpr std::uint64_t kNobody = UINT64_MAX;

// Each on a cache line of its own: workers write different slots at once.
struct alignas(64) Slot {
    std::atomic<std::uint64_t> state{0};
    std::optional<BattleOutcome> outcome;
};

// What the workers and the output of one run share.
class Run {
public:
    Run(std::size_t window, std::size_t textLimit, std::uint64_t count, const std::atomic<bool>& stop)
        : window_(window), textLimit_(textLimit), count_(count), stop_(stop), slots_(new Slot[window])
    {
        for (std::size_t i = 0; i < window; ++i)
            slots_[i].state.store(tag(i, kPlaying), std::memory_order_relaxed);
    }

    // The battle this worker plays next: the next one not claimed while the
    // window has room, else a second play of the battle the output waits
    // for. Waits only while the output is slow to take an outcome that is
    // there. nullopt: nothing more to play.
    std::optional<std::uint64_t> nextBattle()
    {
        for (;;) {
            if (stopping_.load() || stop_.load(std::memory_order_relaxed))
                return std::nullopt;
            std::uint64_t next = nextToClaim_.load();
            if (next >= count_)
                return std::nullopt;
            const std::uint64_t awaited = delivered_.load();
            if (next < awaited + window_ && heldText_.load(std::memory_order_relaxed) < textLimit_) {
                if (nextToClaim_.compare_exchange_weak(next, next + 1))
                    return next;
                continue;
            }
            if (slot(awaited).state.load() == tag(awaited, kPlaying))
                return awaited;
            waitForOutput(awaited);
        }
    }

    // Hands over the outcome of the battle at `offset`, unless another play
    // of it came first.
    void finish(std::uint64_t offset, BattleOutcome&& outcome)
    {
        Slot& s = slot(offset);
        std::uint64_t expected = tag(offset, kPlaying);
        if (!s.state.compare_exchange_strong(expected, tag(offset, kWriting)))
            return;
        heldText_.fetch_add(outcome.log.size(), std::memory_order_relaxed);
        s.outcome = std::move(outcome);
        s.state.store(tag(offset, kReady));
        // The output is woken only by the outcome it waits for; the others
        // are taken up with it, without a wake-up each.
        if (outputWaitsFor_.load() == offset) {
            { std::lock_guard lock(outputMutex_); }
            outcomeReady_.notify_one();
        }
    }

    bool ready(std::uint64_t offset) const { return slot(offset).state.load() == tag(offset, kReady); }

    // Waits until the outcome at `offset` is there, `stop` is up or
    // `timeout` has passed; true when the outcome is there.
    bool waitFor(std::uint64_t offset, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(outputMutex_);
        outputWaitsFor_.store(offset);
        outcomeReady_.wait_for(lock, timeout, [&] { return ready(offset) || stop_.load(std::memory_order_relaxed); });
        outputWaitsFor_.store(kNobody);
        return ready(offset);
    }

    // Takes the outcome at `offset`, which must be ready, and frees its slot
    // for the battle `window` further on.
    BattleOutcome take(std::uint64_t offset)
    {
        Slot& s = slot(offset);
        BattleOutcome outcome = std::move(*s.outcome);
        s.outcome.reset();
        heldText_.fetch_sub(outcome.log.size(), std::memory_order_relaxed);
        s.state.store(tag(offset + window_, kPlaying));
        delivered_.store(offset + 1);
        if (workersWaiting_.load() > 0) {
            { std::lock_guard lock(workerMutex_); }
            outputMoved_.notify_all();
        }
        return outcome;
    }

    // No battle starts from here on.
    void end()
    {
        {
            std::lock_guard lock(workerMutex_);
            stopping_.store(true);
        }
        outputMoved_.notify_all();
    }

private:
    Slot& slot(std::uint64_t offset) const { return slots_[offset % window_]; }

    void waitForOutput(std::uint64_t awaited)
    {
        std::unique_lock lock(workerMutex_);
        workersWaiting_.fetch_add(1);
        outputMoved_.wait(lock, [&] {
            return delivered_.load() != awaited || stopping_.load() || stop_.load(std::memory_order_relaxed);
        });
        workersWaiting_.fetch_sub(1);
    }

    const std::size_t window_;
    const std::size_t textLimit_;
    const std::uint64_t count_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<Slot[]> slots_;
    // Written by every worker or by the output: apart from each other.
    alignas(64) std::atomic<std::uint64_t> nextToClaim_{0};
    alignas(64) std::atomic<std::uint64_t> delivered_{0};
    alignas(64) std::atomic<std::size_t> heldText_{0};
    alignas(64) std::atomic<std::uint64_t> outputWaitsFor_{kNobody};
    std::atomic<unsigned> workersWaiting_{0};
    std::atomic<bool> stopping_{false};
    std::mutex outputMutex_;
    std::condition_variable outcomeReady_;
    std::mutex workerMutex_;
    std::condition_variable outputMoved_;
};

}  // namespace

BattleScheduler::BattleScheduler(unsigned jobs, std::size_t window, std::size_t textLimit)
    : jobs_(std::max(jobs, 1u)),
      window_(window == 0 ? std::size_t{64} * jobs_ : window),
      textLimit_(textLimit == 0 ? (std::size_t{1} << 20) * jobs_ : textLimit)
{
}

std::uint64_t BattleScheduler::run(std::uint64_t first, std::uint64_t count, const Play& play, const Deliver& deliver,
                                   const Tick& tick, const std::atomic<bool>& stop,
                                   std::chrono::milliseconds tickInterval)
{
    if (count == 0)
        return 0;

    // A run shorter than the window needs a slot a battle only.
    Run shared(static_cast<std::size_t>(std::min<std::uint64_t>(window_, count)), textLimit_, count, stop);
    auto worker = [&] {
        while (const std::optional<std::uint64_t> offset = shared.nextBattle())
            shared.finish(*offset, play(first + *offset));
    };
    const auto threadCount = static_cast<unsigned>(std::min<std::uint64_t>(jobs_, count));
    std::vector<std::thread> workers;
    workers.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i)
        workers.emplace_back(worker);

    std::uint64_t delivered = 0;
    bool interrupted = false;
    while (delivered < count) {
        const bool ready = shared.ready(delivered) || shared.waitFor(delivered, tickInterval);
        if (stop.load(std::memory_order_relaxed)) {
            interrupted = true;
            break;
        }
        if (ready) {
            BattleOutcome outcome = shared.take(delivered);
            ++delivered;
            deliver(outcome);
        }
        tick();
    }

    shared.end();
    for (std::thread& t : workers)
        t.join();

    if (interrupted) {
        // The workers are gone: what they finished completes the prefix as
        // far as it reaches without a gap or an abandoned battle.
        while (delivered < count && shared.ready(delivered)) {
            BattleOutcome outcome = shared.take(delivered);
            if (!outcome.record.completed)
                break;
            ++delivered;
            deliver(outcome);
        }
    }
    return delivered;
}
