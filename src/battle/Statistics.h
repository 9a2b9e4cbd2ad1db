#pragma once

#include <string>
#include <vector>

// What a run accumulates over its battles.
struct RunCounters {
    int endsByRadarLoss = 0;
    int endsByObjectLoss = 0;
    int endsByDefenceLoss = 0;
    int endsByRaidLoss = 0;
    int raidPlanesDowned = 0;
    int defencePlanesDowned = 0;
    int bombDropsOnObject = 0;
    double totalBattleTime = 0.0;

    RunCounters& operator+=(const RunCounters& o);
};

// The thread's run counters as they stand, and zeroing them.
RunCounters currentRunCounters();
void zeroRunCounters();

// The six lines of the statistics block for a run of `battles` battles.
// A run of 0 battles shows every average as 0.
std::vector<std::string> statisticsLines(const RunCounters& counters, long long battles);

// Logs the statistics block of this thread's counters over g_repeatCount
// battles, then empties g_initialLives.
void printStatistics();
