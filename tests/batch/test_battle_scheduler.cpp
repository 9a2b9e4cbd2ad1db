#include "batch/BattleScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// A stand-in battle that takes a pseudo-random time, so that later battles
// often finish before earlier ones, and keeps count of how far the workers
// run ahead of the output.
struct FakeBattles {
    std::mutex mutex;
    std::set<std::uint64_t> started;
    std::uint64_t delivered = 0;  // read under the mutex by the workers
    std::uint64_t maxAhead = 0;

    BattleOutcome play(std::uint64_t index)
    {
        {
            std::lock_guard lock(mutex);
            started.insert(index);
        }
        std::mt19937 random(static_cast<unsigned>(index));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        BattleOutcome o;
        o.index = index;
        o.record.completed = true;
        o.record.seed = static_cast<std::uint32_t>(index * 7);
        o.log = "battle " + std::to_string(index) + "\n";
        return o;
    }
};

}  // namespace

TEST(BattleScheduler, DeliversEveryBattleOnceInIndexOrderWithinTheWindow)
{
    struct Case {
        unsigned jobs;
        std::size_t window;
        std::uint64_t first, count;
    };
    for (const Case c : {Case{1, 0, 0, 20}, Case{8, 0, 0, 200}, Case{8, 3, 1000, 60}, Case{16, 1, 5, 30},
                         Case{32, 0, 0, 5}}) {
        FakeBattles fake;
        std::vector<std::uint64_t> order;
        std::atomic<bool> stop{false};
        BattleScheduler scheduler(c.jobs, c.window);
        auto play = [&](std::uint64_t index) {
            {
                std::lock_guard lock(fake.mutex);
                // A second play of the battle next in order may begin after
                // its first play has already gone out; it is then behind the
                // output, not ahead of it.
                const std::uint64_t position = index - c.first;
                if (position + 1 > fake.delivered)
                    fake.maxAhead = std::max(fake.maxAhead, position + 1 - fake.delivered);
            }
            return fake.play(index);
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_EQ(o.log, "battle " + std::to_string(o.index) + "\n");
            order.push_back(o.index);
            std::lock_guard lock(fake.mutex);
            ++fake.delivered;
        };
        const std::uint64_t n = scheduler.run(c.first, c.count, play, deliver, [] {}, stop);
        EXPECT_EQ(n, c.count);
        ASSERT_EQ(order.size(), c.count);
        for (std::uint64_t i = 0; i < c.count; ++i)
            EXPECT_EQ(order[i], c.first + i);
        // The window's outcomes, and the one being delivered.
        EXPECT_LE(fake.maxAhead, scheduler.window() + 1) << c.jobs << " jobs";
    }
}

TEST(BattleScheduler, AnEmptyRunPlaysNothing)
{
    std::atomic<bool> stop{false};
    int played = 0, delivered = 0;
    BattleScheduler scheduler(4);
    const auto n = scheduler.run(
        0, 0, [&](std::uint64_t) { ++played; return BattleOutcome{}; }, [&](BattleOutcome&) { ++delivered; },
        [] {}, stop);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(played, 0);
    EXPECT_EQ(delivered, 0);
}

TEST(BattleScheduler, AStopStartsNoNewBattleAndDeliversOnlyTheCompletedPrefix)
{
    for (const unsigned jobs : {1u, 4u, 16u}) {
        FakeBattles fake;
        std::atomic<bool> stop{false};
        std::vector<std::uint64_t> order;
        std::set<std::uint64_t> startedAfterStop;
        auto play = [&](std::uint64_t index) {
            if (stop.load())
                startedAfterStop.insert(index);
            BattleOutcome o = fake.play(index);
            if (index == 10)
                stop.store(true);
            // Battles that see the stop give up, as a real one does at its
            // next step.
            if (stop.load() && index % 2 == 1)
                o.record.completed = false;
            return o;
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_TRUE(o.record.completed);
            order.push_back(o.index);
        };
        BattleScheduler scheduler(jobs);
        const std::uint64_t n = scheduler.run(0, 1000, play, deliver, [] {}, stop);
        EXPECT_EQ(n, order.size());
        EXPECT_LT(n, 1000u);
        if (jobs == 1) {
            EXPECT_EQ(n, 11u);
        }
        for (std::uint64_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i);
        // A worker may be between claiming and starting when the flag goes
        // up, never more than one per worker.
        EXPECT_LE(startedAfterStop.size(), jobs) << jobs << " jobs";
        EXPECT_LE(fake.started.size(), 11u + scheduler.window() + jobs) << jobs << " jobs";
    }
}

TEST(BattleScheduler, TicksWhileItWaits)
{
    std::atomic<bool> stop{false};
    int ticks = 0;
    BattleScheduler scheduler(1);
    scheduler.run(
        0, 1,
        [](std::uint64_t index) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            BattleOutcome o;
            o.index = index;
            o.record.completed = true;
            return o;
        },
        [](BattleOutcome&) {}, [&] { ++ticks; }, stop, std::chrono::milliseconds(5));
    EXPECT_GE(ticks, 3);
}

TEST(BattleScheduler, AWorkerHeldUpHoldsUpNobody)
{
    // The first play of battle 0 stands for a worker that the machine keeps
    // off its core: it returns only once every later battle has been handed
    // over, which needs a second play of battle 0 by another worker.
    struct Case {
        unsigned jobs;
        std::size_t window;
    };
    for (const Case c : {Case{2, 1}, Case{4, 8}, Case{8, 32}}) {
        const std::uint64_t count = 300;
        std::mutex mutex;
        std::condition_variable released;
        bool lastDelivered = false;
        std::map<std::uint64_t, int> plays;
        std::vector<std::uint64_t> order;
        std::atomic<bool> stop{false};
        bool heldUpReturnedLate = false;
        auto play = [&](std::uint64_t index) {
            int n = 0;
            {
                std::unique_lock lock(mutex);
                n = ++plays[index];
                if (index == 0 && n == 1)
                    heldUpReturnedLate =
                        released.wait_for(lock, std::chrono::seconds(20), [&] { return lastDelivered; });
            }
            BattleOutcome o;
            o.index = index;
            o.record.completed = true;
            o.log = "battle " + std::to_string(index) + "\n";
            return o;
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_EQ(o.log, "battle " + std::to_string(o.index) + "\n");
            order.push_back(o.index);
            if (o.index == count - 1) {
                std::lock_guard lock(mutex);
                lastDelivered = true;
                released.notify_all();
            }
        };
        BattleScheduler scheduler(c.jobs, c.window);
        EXPECT_EQ(scheduler.run(0, count, play, deliver, [] {}, stop), count);
        ASSERT_EQ(order.size(), count);
        for (std::uint64_t i = 0; i < count; ++i)
            EXPECT_EQ(order[i], i);
        EXPECT_TRUE(heldUpReturnedLate) << c.jobs << " jobs: the run waited for the held-up worker";
        EXPECT_GE(plays[0], 2);
    }
}

TEST(BattleScheduler, HeldBackLogTextStaysWithinItsLimit)
{
    // Logs of 10 000 bytes, 5 battles' worth of text allowed: workers that
    // run ahead of a slow battle stop claiming new ones at the limit.
    const std::size_t logSize = 10000, textLimit = 5 * logSize;
    for (const unsigned jobs : {2u, 6u}) {
        std::mutex mutex;
        std::set<std::uint64_t> finished;  // played, not yet handed over
        std::uint64_t next = 0;            // the next to be handed over
        std::size_t maxHeld = 0;
        std::atomic<bool> stop{false};
        auto play = [&](std::uint64_t index) {
            // Every tenth battle is slow, so that the others pile up behind it.
            std::this_thread::sleep_for(std::chrono::microseconds(index % 10 == 0 ? 20000 : 200));
            BattleOutcome o;
            o.index = index;
            o.record.completed = true;
            o.log.assign(logSize, static_cast<char>('a' + index % 26));
            std::lock_guard lock(mutex);
            // A second play of a battle already handed over is dropped.
            if (index >= next)
                finished.insert(index);
            maxHeld = std::max(maxHeld, finished.size() * logSize);
            return o;
        };
        auto deliver = [&](BattleOutcome& o) {
            EXPECT_EQ(o.log, std::string(logSize, static_cast<char>('a' + o.index % 26)));
            std::lock_guard lock(mutex);
            EXPECT_EQ(o.index, next++);
            finished.erase(o.index);
        };
        BattleScheduler scheduler(jobs, 0, textLimit);
        EXPECT_EQ(scheduler.textLimit(), textLimit);
        EXPECT_EQ(scheduler.run(0, 60, play, deliver, [] {}, stop), 60u);
        // Claimed below the limit, one a worker may end above it, and the
        // one being handed over.
        EXPECT_LE(maxHeld, textLimit + (jobs + 1) * logSize) << jobs << " jobs";
    }
}

TEST(BattleScheduler, WorkersWaitForASlowOutputWithinTheWindow)
{
    // The output, not a worker, is what is slow here: the workers wait for
    // it rather than run further ahead than the window.
    for (const unsigned jobs : {1u, 3u, 8u}) {
        std::mutex mutex;
        std::set<std::uint64_t> played;
        std::uint64_t delivered = 0, maxAhead = 0;
        std::atomic<bool> stop{false};
        auto play = [&](std::uint64_t index) {
            std::lock_guard lock(mutex);
            played.insert(index);
            // A second play of a battle the output already has (a worker may
            // start one just as the first play is handed over) runs ahead of
            // nothing.
            if (index + 1 > delivered)
                maxAhead = std::max(maxAhead, index + 1 - delivered);
            BattleOutcome o;
            o.index = index;
            o.record.completed = true;
            return o;
        };
        auto deliver = [&](BattleOutcome&) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            std::lock_guard lock(mutex);
            ++delivered;
        };
        BattleScheduler scheduler(jobs, 4);
        EXPECT_EQ(scheduler.run(0, 100, play, deliver, [] {}, stop), 100u);
        EXPECT_LE(maxAhead, 5u) << jobs << " jobs";
        EXPECT_EQ(played.size(), 100u);
    }
}
