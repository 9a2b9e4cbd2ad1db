#pragma once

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
    bool showsLives() const override { return false; }
    bool stopRequested() const override;

    // The lines so far, each ending in '\n'; taking them empties the buffer.
    std::string takeLog();

private:
    bool keepLog_;
    const std::atomic<bool>& stop_;
    std::string log_;
};

// Plays battle `index` of the run with seed `runSeed` on the calling thread:
// the battle's seed is battleSeed(runSeed, index), whichever thread plays it,
// and its record carries its own counters only.
BattleOutcome playBattle(std::uint32_t runSeed, std::uint64_t index, bool keepLog, const std::atomic<bool>& stop);
