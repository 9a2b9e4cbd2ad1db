#include "battle/EndCheck.h"

#include "model/World.h"

bool isBattleOver()
{
    if (!g_radarAlive) {
        g_endsByRadarLoss += 1;
        return true;
    }
    if (!g_objectAlive) {
        g_endsByObjectLoss += 1;
        return true;
    }
    if (!g_multiChannelZrkAlive && !g_singleChannelZrkAlive && (g_interceptorsExhausted || !g_airfieldAlive)) {
        g_endsByDefenceLoss += 1;
        return true;
    }
    if (g_raidExhausted) {
        g_endsByRaidLoss += 1;
        return true;
    }
    return false;
}
