#include "battle/EndCheck.h"

#include "model/World.h"

bool isBattleOver(World& world)
{
    if (!world.radarAlive) {
        world.counters.endsByRadarLoss += 1;
        return true;
    }
    if (!world.objectAlive) {
        world.counters.endsByObjectLoss += 1;
        return true;
    }
    if (!world.multiChannelZrkAlive && !world.singleChannelZrkAlive &&
        (world.interceptorsExhausted || !world.airfieldAlive)) {
        world.counters.endsByDefenceLoss += 1;
        return true;
    }
    if (world.raidExhausted) {
        world.counters.endsByRaidLoss += 1;
        return true;
    }
    return false;
}
