#pragma once

#include "model/Object.h"
#include "model/Point3.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

class Plane;
class Rocket;

// The registry through which the participants of a battle find each other.
//
// Everything that belongs to one battle or one run is thread_local, so that
// battles played on different threads never share state. The plain values
// are declared constinit: without dynamic initialisation, every access from
// another source file is a direct thread-local access rather than a call
// through the variable's wrapper function. The scenario
// parameters are process-wide: the dialog (or the command line) writes them
// before a run starts, and every battle thread only reads them.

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
extern thread_local std::list<Plane> g_planes;    // every aircraft, in order of entry
extern thread_local std::list<Rocket> g_rockets;  // every missile in flight, in launch order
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

// --- scenario parameters (process-wide) -------------------------------------
extern Point3 g_objectPosition;
extern Point3 g_zrkMPosition;
extern Point3 g_zrkSPosition;
extern Point3 g_fighterBasePosition;  // the raid's own position, base of its escorts
extern Point3 g_bomberBasePosition;
extern Point3 g_airfieldPosition;
extern Point3 g_radarPosition;        // always the map origin
// Object, radar, ZRK-M, ZRK-S, airfield: in registry order.
extern std::vector<double> g_initialLives;
extern int g_repeatCount;
// Written by the dialog's thread at any time, read by the battle thread once
// per step.
extern std::atomic<int> g_stepDelayMs;

// A scenario for the battles of one thread only, for a program that plays
// several scenarios at once on different threads (the cells of a sweep).
struct ThreadScenario {
    Point3 objectPosition;
    Point3 zrkMPosition;
    Point3 zrkSPosition;
    Point3 fighterBasePosition;
    Point3 bomberBasePosition;
    Point3 airfieldPosition;
    std::vector<double> initialLives;  // registry order, as g_initialLives
};
// Null (the default): the battles of this thread read the process-wide
// parameters above.
extern thread_local const ThreadScenario* g_threadScenario;

// The scenario parameters in force for the battles of this thread.
inline const Point3& objectPosition() { return g_threadScenario ? g_threadScenario->objectPosition : g_objectPosition; }
inline const Point3& zrkMPosition() { return g_threadScenario ? g_threadScenario->zrkMPosition : g_zrkMPosition; }
inline const Point3& zrkSPosition() { return g_threadScenario ? g_threadScenario->zrkSPosition : g_zrkSPosition; }
inline const Point3& fighterBasePosition()
{
    return g_threadScenario ? g_threadScenario->fighterBasePosition : g_fighterBasePosition;
}
inline const Point3& bomberBasePosition()
{
    return g_threadScenario ? g_threadScenario->bomberBasePosition : g_bomberBasePosition;
}
inline const Point3& airfieldPosition()
{
    return g_threadScenario ? g_threadScenario->airfieldPosition : g_airfieldPosition;
}
inline const std::vector<double>& initialLives()
{
    return g_threadScenario ? g_threadScenario->initialLives : g_initialLives;
}

// Puts every scenario parameter back to the dialog's initial values.
void resetScenarioDefaults();

// The fixed characteristics of one SAM site type.
struct ZrkCharacteristics {
    int channels;
    double maxRange;
    double minRange;
    double sectorWidth;  // degrees
    int refire;          // 1: a miss may be followed by a second shot
    double missileSpeed; // map units per second
    double maxKillProbability;
    double killRadius;
    double reloadPeriod; // seconds
    int missileStock;
    double aimSigma;
};

extern const ZrkCharacteristics kZrkMCharacteristics;
extern const ZrkCharacteristics kZrkSCharacteristics;

// Prepares the globals for a new battle and seeds the generator with `seed`.
void resetWorld(std::uint32_t seed);

// Appends a copy of `plane` (same id) to the end of g_planes.
void addPlane(const Plane& plane);

// The radar's dispatch: unit 1 is ZRK-M, 2 ZRK-S, 3 the defence airfield;
// any other number does nothing.
void designateTarget(int unitNo, Object* target, Point3 aimOffset);
