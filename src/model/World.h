#pragma once

#include "model/Object.h"
#include "model/Point3.h"
#include "model/Random.h"

#include <cstdint>
#include <vector>

// Registry index of the six main objects in World::objects.
enum RegistryIndex : int {
    kObjectIndex = 0,
    kRadarIndex = 1,
    kZrkMIndex = 2,
    kZrkSIndex = 3,
    kAirfieldIndex = 4,
    kRaidIndex = 5,
};

// Simulated seconds per battle step.
inline constexpr double kTimeStep = 2.0;

// What one battle counts for the statistics of its run.
struct BattleCounters {
    // 1 in the reason the battle ended by (the end check counts it), else 0.
    int endsByRadarLoss = 0;
    int endsByObjectLoss = 0;
    int endsByDefenceLoss = 0;
    int endsByRaidLoss = 0;
    int raidPlanesDowned = 0;
    int defencePlanesDowned = 0;
    int bombDropsOnObject = 0;
};

// The registry through which the participants of one battle find each other:
// the six main objects, the clock, the flags the end check reads, the target
// shares, the object numbering, the battle's random generator and its
// counters. The battle owns it and every unit is built with a reference to
// it; nothing of a battle lives anywhere else, so two battles never share
// state, on one thread or on two. What a battle is played with (its
// Scenario) is no part of it: the battle hands it to the units it builds.
struct World {
    std::vector<Object*> objects;          // by RegistryIndex; not owned
    std::vector<ActiveMean*> activeUnits;  // ZRK-M, ZRK-S, airfield; not owned
    double simTime = 0.0;                  // simulated seconds since the battle began
    double timeStep = kTimeStep;           // simulated seconds per step

    bool radarAlive = true;
    bool objectAlive = true;
    bool airfieldAlive = true;
    bool multiChannelZrkAlive = true;
    bool singleChannelZrkAlive = true;
    bool interceptorsExhausted = false;
    bool raidExhausted = false;

    // Chance with which the raid picks each registry index 0..4 as its target.
    double targetProbabilities[5] = {0.0, 0.0, 0.9, 0.09, 0.01};

    int nextObjectId = 0;  // the id the next object built receives

    Random random;
    BattleCounters counters;

    World() = default;
    // The units hold references to their world: it never moves.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Prepares the world for a new battle and seeds the generator with `seed`.
    void resetWorld(std::uint32_t seed);
    // Sets the numbering back to 0; the next object built gets id 0.
    void resetObjectIds() { nextObjectId = 0; }
    int takeNextId() { return nextObjectId++; }

    // The radar's dispatch: unit 1 is ZRK-M, 2 ZRK-S, 3 the defence airfield;
    // any other number does nothing.
    void designateTarget(int unitNo, Object* target, Point3 aimOffset);
};
