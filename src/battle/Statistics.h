#pragma once

#include <string>
#include <vector>

// What a run accumulates over its battles. Wide enough for any number of
// battles a run can hold, at some fifty aircraft downed per battle.
struct RunCounters {
    long long endsByRadarLoss = 0;
    long long endsByObjectLoss = 0;
    long long endsByDefenceLoss = 0;
    long long endsByRaidLoss = 0;
    long long raidPlanesDowned = 0;
    long long defencePlanesDowned = 0;
    long long bombDropsOnObject = 0;
    double totalBattleTime = 0.0;

    RunCounters& operator+=(const RunCounters& o);
    // What was added since `o`: one battle's share of a run's counters.
    RunCounters& operator-=(const RunCounters& o);
};

// The six lines of the statistics block for a run of `battles` battles.
// A run of 0 battles shows every average as 0.
std::vector<std::string> statisticsLines(const RunCounters& counters, long long battles);
