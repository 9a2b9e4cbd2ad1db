#pragma once

#include "experiments/Quantity.h"
#include "battle/BattleRun.h"

#include <array>
#include <cstdint>
#include <vector>

// One bar of the histogram of battle durations: the battles whose duration
// d lies in [low, high) (the last bar also takes d = high).
struct DurationBin {
    double low = 0.0;
    double high = 0.0;
    long long count = 0;
};

// What the results window shows of a run: the completed battles' end
// reasons, durations and losses, and the run's quantities with their
// intervals, as the experiments library estimates them.
struct RunResults {
    std::uint32_t runSeed = 0;
    std::uint64_t firstBattle = 0;
    bool stopped = false;
    long long battles = 0;
    // Battles ended by the loss of the radar, the object, the defence, the raid.
    std::array<long long, 4> endReasons{};
    std::vector<DurationBin> durations;
    // Per battle, in order: its index in the run, aircraft downed on each side.
    std::vector<std::uint64_t> indices;
    std::vector<long long> raidPlanesDowned;
    std::vector<long long> defencePlanesDowned;
    QuantityTally tally;
};

RunResults summariseRun(const RunResult& run);

// The histogram of the durations (simulated seconds): about the square root
// of their number of bars of equal width, at most 20, from the shortest to
// the longest; one bar when all are equal, none for no battle.
std::vector<DurationBin> durationHistogram(const std::vector<double>& durations);
