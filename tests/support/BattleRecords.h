#pragma once

#include "battle/BattleRun.h"

// A completed battle's record with the given end reason and counts, as a
// run would hand it over: the end reason is counted in its counter too.
inline BattleRecord completedBattle(EndReason reason, int bombs, int raid, int defence, double time)
{
    BattleRecord r;
    r.completed = true;
    r.reason = reason;
    r.counters.bombDropsOnObject = bombs;
    r.counters.raidPlanesDowned = raid;
    r.counters.defencePlanesDowned = defence;
    r.counters.totalBattleTime = time;
    switch (reason) {
    case EndReason::RadarLoss: r.counters.endsByRadarLoss = 1; break;
    case EndReason::ObjectLoss: r.counters.endsByObjectLoss = 1; break;
    case EndReason::DefenceLoss: r.counters.endsByDefenceLoss = 1; break;
    case EndReason::RaidLoss: r.counters.endsByRaidLoss = 1; break;
    case EndReason::None: break;
    }
    return r;
}
