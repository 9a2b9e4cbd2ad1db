#include "model/World.h"

#include "model/Random.h"

thread_local std::vector<Object*> g_objects;
thread_local std::vector<ActiveMean*> g_activeUnits;
thread_local double g_simTime = 0.0;
thread_local double g_timeStep = 2.0;

thread_local bool g_radarAlive = true;
thread_local bool g_objectAlive = true;
thread_local bool g_airfieldAlive = true;
thread_local bool g_multiChannelZrkAlive = true;
thread_local bool g_singleChannelZrkAlive = true;
thread_local bool g_interceptorsExhausted = false;
thread_local bool g_raidExhausted = false;

thread_local double g_targetProbabilities[5] = {0.0, 0.0, 0.9, 0.09, 0.01};

thread_local int g_nextObjectId = 0;

thread_local int g_endsByRadarLoss = 0;
thread_local int g_endsByObjectLoss = 0;
thread_local int g_endsByDefenceLoss = 0;
thread_local int g_endsByRaidLoss = 0;
thread_local int g_raidPlanesDowned = 0;
thread_local int g_defencePlanesDowned = 0;
thread_local int g_bombDropsOnObject = 0;
thread_local double g_totalBattleTime = 0.0;

void resetWorld(std::uint32_t seed)
{
    g_timeStep = 2.0;
    rng::srand(seed);
    g_simTime = 0.0;
    g_multiChannelZrkAlive = true;
    g_singleChannelZrkAlive = true;
    g_radarAlive = true;
    g_airfieldAlive = true;
    g_objectAlive = true;
    g_raidExhausted = false;
    g_interceptorsExhausted = false;
    g_targetProbabilities[0] = 0.0;
    g_targetProbabilities[1] = 0.0;
    g_targetProbabilities[2] = 0.9;
    g_targetProbabilities[3] = 0.09;
    g_targetProbabilities[4] = 0.01;
}

void designateTarget(int unitNo, Object* target, Point3 aimOffset)
{
    if (unitNo < 1 || unitNo > 3)
        return;
    const auto index = static_cast<std::size_t>(unitNo - 1);
    if (index < g_activeUnits.size())
        g_activeUnits[index]->engage(target, aimOffset);
}
