#pragma once

#include "model/Object.h"
#include "model/Point3.h"

#include <cstdint>
#include <vector>

// The registry through which the participants of a battle find each other.
//
// Everything that belongs to one battle or one run is thread_local, so that
// battles played on different threads never share state. The plain values
// are declared constinit: without dynamic initialisation, every access from
// another source file is a direct thread-local access rather than a call
// through the variable's wrapper function. What a battle is played with
// (its Scenario) is no part of the registry: the battle hands it to the units
// it builds.

// Registry index of the six main objects in g_objects.
enum RegistryIndex : int {
    kObjectIndex = 0,
    kRadarIndex = 1,
    kZrkMIndex = 2,
    kZrkSIndex = 3,
    kAirfieldIndex = 4,
    kRaidIndex = 5,
};

// --- the running battle -----------------------------------------------------
extern thread_local std::vector<Object*> g_objects;          // by RegistryIndex; not owned
extern thread_local std::vector<ActiveMean*> g_activeUnits;  // ZRK-M, ZRK-S, airfield; not owned
extern thread_local constinit double g_simTime;             // simulated seconds since the battle began
extern thread_local constinit double g_timeStep;            // simulated seconds per step

extern thread_local constinit bool g_radarAlive;
extern thread_local constinit bool g_objectAlive;
extern thread_local constinit bool g_airfieldAlive;
extern thread_local constinit bool g_multiChannelZrkAlive;
extern thread_local constinit bool g_singleChannelZrkAlive;
extern thread_local constinit bool g_interceptorsExhausted;
extern thread_local constinit bool g_raidExhausted;

// Chance with which the raid picks each registry index 0..4 as its target.
extern thread_local constinit double g_targetProbabilities[5];

extern thread_local constinit int g_nextObjectId;

// --- the run's counters, zeroed when a run starts --------------------------
extern thread_local constinit int g_endsByRadarLoss;
extern thread_local constinit int g_endsByObjectLoss;
extern thread_local constinit int g_endsByDefenceLoss;
extern thread_local constinit int g_endsByRaidLoss;
extern thread_local constinit int g_raidPlanesDowned;
extern thread_local constinit int g_defencePlanesDowned;
extern thread_local constinit int g_bombDropsOnObject;
extern thread_local constinit double g_totalBattleTime;

// Prepares the globals for a new battle and seeds the generator with `seed`.
void resetWorld(std::uint32_t seed);

// The radar's dispatch: unit 1 is ZRK-M, 2 ZRK-S, 3 the defence airfield;
// any other number does nothing.
void designateTarget(int unitNo, Object* target, Point3 aimOffset);
