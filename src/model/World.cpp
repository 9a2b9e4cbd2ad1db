#include "model/World.h"

void World::resetWorld(std::uint32_t seed)
{
    timeStep = kTimeStep;
    random.srand(seed);
    simTime = 0.0;
    multiChannelZrkAlive = true;
    singleChannelZrkAlive = true;
    radarAlive = true;
    airfieldAlive = true;
    objectAlive = true;
    raidExhausted = false;
    interceptorsExhausted = false;
    targetProbabilities[0] = 0.0;
    targetProbabilities[1] = 0.0;
    targetProbabilities[2] = 0.9;
    targetProbabilities[3] = 0.09;
    targetProbabilities[4] = 0.01;
}

void World::designateTarget(int unitNo, Object* target, Point3 aimOffset)
{
    if (unitNo < 1 || unitNo > 3)
        return;
    const auto index = static_cast<std::size_t>(unitNo - 1);
    if (index < activeUnits.size())
        activeUnits[index]->engage(target, aimOffset);
}
