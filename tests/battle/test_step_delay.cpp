#include "battle/BattleHost.h"
#include "battle/BattleRun.h"
#include "battle/EventLog.h"
#include "battle/StepDelay.h"
#include "model/Scenario.h"
#include "model/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = StepDelay::Clock;
using std::chrono::milliseconds;

// A delay no test sits out: a wait of this length that is not interrupted
// runs into the test's timeout.
constexpr int kEndlessDelayMs = 3'600'000;

class StepDelayTest : public ::testing::Test {
protected:
    void SetUp() override { clearStepDelayInterrupt(); }
    void TearDown() override { clearStepDelayInterrupt(); }
};

milliseconds elapsedSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

struct DueCase {
    const char* name;
    int previousDueMs;
    int delayMs;
    int nowMs;
    int expectedDueMs;
};

}  // namespace

TEST(StepDelaySchedule, NextStepIsDueOneDelayAfterThePreviousWasDueOwingAtMostOneStep)
{
    const DueCase cases[] = {
        {"the step's work does not add to the delay", 0, 10, 3, 10},
        {"a step just in time", 0, 10, 10, 10},
        {"late by less than a step: the schedule is kept", 0, 10, 15, 10},
        {"late by exactly one step", 0, 10, 20, 10},
        {"a stall: one step owed, no burst", 0, 10, 1000, 990},
        {"a changed delay counts from the previous due time", 100, 200, 120, 300},
        {"the slowest speed after the fastest", 100, 200, 101, 300},
    };
    const Clock::time_point origin = Clock::now();
    for (const DueCase& c : cases) {
        const Clock::time_point due =
            StepDelay::nextDue(origin + milliseconds(c.previousDueMs), milliseconds(c.delayMs),
                               origin + milliseconds(c.nowMs));
        EXPECT_EQ(due - origin, milliseconds(c.expectedDueMs)) << c.name;
    }
}

TEST_F(StepDelayTest, InterruptWakesAThreadWaitingALongDelay)
{
    std::atomic<bool> returned{false};
    std::thread waiter([&returned] {
        StepDelay delay;
        delay.wait(kEndlessDelayMs);
        returned = true;
    });
    // Give the waiter time to block, so that the wake-up itself is tested,
    // not only the flag seen on entry.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(returned.load());
    interruptStepDelays();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(StepDelayTest, InterruptWakesEveryWaitingThread)
{
    std::atomic<int> returned{0};
    std::thread waiters[3];
    for (std::thread& t : waiters) {
        t = std::thread([&returned] {
            StepDelay delay;
            delay.wait(kEndlessDelayMs);
            returned.fetch_add(1);
        });
    }
    std::this_thread::sleep_for(milliseconds(50));
    interruptStepDelays();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(returned.load(), 3);
}

TEST_F(StepDelayTest, WaitsReturnAtOnceUntilTheInterruptIsCleared)
{
    interruptStepDelays();
    StepDelay delay;
    for (int step = 0; step < 3; ++step)
        delay.wait(kEndlessDelayMs);  // would run into the timeout if it waited

    clearStepDelayInterrupt();
    StepDelay fresh;
    const Clock::time_point start = Clock::now();
    fresh.wait(30);
    EXPECT_GE(elapsedSince(start), milliseconds(30));
}

TEST_F(StepDelayTest, ANonZeroDelayAfterZeroCountsFromWhenItIsAskedFor)
{
    StepDelay delay;
    delay.wait(20);
    delay.wait(0);
    // Far behind the schedule of the first wait: without a fresh start the
    // next wait would count as late and return at once.
    std::this_thread::sleep_for(milliseconds(100));
    const Clock::time_point start = Clock::now();
    delay.wait(40);
    EXPECT_GE(elapsedSince(start), milliseconds(40));
}

namespace {

// A host that another thread can stop, and that tells it when a step was drawn.
class StoppableHost : public BattleHost {
public:
    void logLine(const std::string&) override {}
    void drawStep(const Battlefield&) override
    {
        std::lock_guard lock(mutex);
        ++steps;
        stepped.notify_all();
    }
    bool stopRequested() const override { return stop.load(); }

    void waitForStep(int step)
    {
        std::unique_lock lock(mutex);
        stepped.wait(lock, [&] { return steps >= step; });
    }

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable stepped;
    int steps = 0;  // guarded by mutex
};

}  // namespace

TEST_F(StepDelayTest, StopDuringALongDelayEndsTheBattleAtTheNextStep)
{
    const std::atomic<int> delay{kEndlessDelayMs};
    BattleSettings settings;
    settings.seed = 1;
    settings.stepDelayMs = &delay;
    StoppableHost host;
    BattleRecord record;
    std::thread battle([&] { record = runBattle(Scenario{}, settings, &host); });

    host.waitForStep(1);
    host.stop = true;
    interruptStepDelays();
    battle.join();

    EXPECT_FALSE(record.completed);
    EXPECT_EQ(host.steps, 1);
}
