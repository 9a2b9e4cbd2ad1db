#include "batch/BattleScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
                fake.maxAhead = std::max(fake.maxAhead, index - c.first - fake.delivered + 1);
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
