#pragma once

#include "model/Scenario.h"

#include "batch/BattleScheduler.h"
#include "battle/BattleHost.h"

#include <atomic>
#include <cstdint>
#include <string>

// The host of one battle on a worker thread: keeps the battle's log lines in
// a buffer of its own (or drops them when nobody reads the log) and asks the
// battle to stop as soon as the run is interrupted.
class CollectingHost : public BattleHost {
public:
    CollectingHost(bool keepLog, const std::atomic<bool>& stop);

    void logLine(const std::string& text) override;
    bool keepsLog() const override { return keepLog_; }
    std::string* logText() override { return keepLog_ ? &log_ : nullptr; }
    bool showsLives() const override { return false; }
    bool stopRequested() const override;
    // Counts the step in the counter given to countSteps(), if any.
    void drawStep(const Battlefield& field) override;

    // Publishes the number of steps played so far in `steps`, for a reader
    // on another thread.
    void countSteps(std::atomic<long long>* steps) { steps_ = steps; }

    // The lines so far, each ending in '\n'; taking them empties the buffer.
    std::string takeLog();

private:
    bool keepLog_;
    const std::atomic<bool>& stop_;
    std::string log_;
    std::atomic<long long>* steps_ = nullptr;
    long long stepsPlayed_ = 0;
};

// Plays battle `index` of `scenario` in the run with seed `runSeed` on the
// calling thread: the battle's seed is battleSeed(runSeed, index), whichever
// thread plays it, and its record carries its own counters only.
// A battle still going after `maxSteps` steps (> 0) is cut; with
// `stepDelayMs`, it waits that long after every step.
// With `steps`, the number of steps played so far is published there.
BattleOutcome playBattle(const Scenario& scenario, std::uint32_t runSeed, std::uint64_t index, bool keepLog,
                         const std::atomic<bool>& stop, long long maxSteps = 0,
                         const std::atomic<int>* stepDelayMs = nullptr, std::atomic<long long>* steps = nullptr);
