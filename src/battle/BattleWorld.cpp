#include "battle/BattleWorld.h"

#include "battle/ActivePlanes.h"
#include "battle/BattleRun.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Plane.h"
#include "units/RLS.h"
#include "units/Rocket.h"
#include "units/ZRK.h"

namespace {

// A unit that starts the battle with no life is destroyed from the outset:
// its flag is cleared silently so that the first end check sees it.
void clearFlagsOfUnitsStartingDestroyed()
{
    if (!(g_objects[kObjectIndex]->life > 0))
        g_objectAlive = false;
    if (!(g_objects[kRadarIndex]->life > 0))
        g_radarAlive = false;
    if (!(g_objects[kZrkMIndex]->life > 0))
        g_multiChannelZrkAlive = false;
    if (!(g_objects[kZrkSIndex]->life > 0))
        g_singleChannelZrkAlive = false;
    if (!(g_objects[kAirfieldIndex]->life > 0))
        g_airfieldAlive = false;
}

}  // namespace

BattleWorld::BattleWorld(const Scenario& s, std::uint32_t seed)
{
    resetWorld(seed);
    resetObjectIds();
    g_objects.clear();
    g_activeUnits.clear();
    g_planes.clear();
    g_rockets.clear();

    const ModelParameters& m = s.model;
    object_ = std::make_unique<Object>(s.object, s.lives[kObjectIndex]);
    g_objects.push_back(object_.get());
    radar_ = std::make_unique<RLS>(s.lives[kRadarIndex], m.radar);
    g_objects.push_back(radar_.get());
    zrkM_ = std::make_unique<ZRK>(s.zrkM, m.zrkM, s.lives[kZrkMIndex]);
    g_activeUnits.push_back(zrkM_.get());
    g_objects.push_back(zrkM_.get());
    zrkS_ = std::make_unique<ZRK>(s.zrkS, m.zrkS, s.lives[kZrkSIndex]);
    g_activeUnits.push_back(zrkS_.get());
    g_objects.push_back(zrkS_.get());
    airfield_ = std::make_unique<Airdrom>(s.airfield, s.lives[kAirfieldIndex], m.airfield);
    g_activeUnits.push_back(airfield_.get());
    g_objects.push_back(airfield_.get());
    raid_ = std::make_unique<AtackAirdrom>(s.fighterBase, s.bomberBase, m.raid, m.escort, m.bomb);
    g_objects.push_back(raid_.get());
    planes_ = std::make_unique<ActivePlanes>(*raid_, *airfield_);

    clearFlagsOfUnitsStartingDestroyed();
}

BattleWorld::~BattleWorld()
{
    g_objects.clear();
    g_activeUnits.clear();
    g_planes.clear();
    g_rockets.clear();
    planes_.reset();
    raid_.reset();
    airfield_.reset();
    zrkS_.reset();
    zrkM_.reset();
    radar_.reset();
    object_.reset();
}

void BattleWorld::stepUnits()
{
    // Every walk first takes in the aircraft that the units before it
    // launched: the raid's take-off, the radar's interceptors.
    planes_->takeNewPlanes();
    raid_->step(planes_->raidPlanes());
    planes_->takeNewPlanes();
    radar_->step(planes_->raidPlanes());
    zrkM_->step();
    zrkS_->step();
    planes_->takeNewPlanes();
    airfield_->step(planes_->interceptors());
    purgeDestroyed(planes_->raidPlanes(), planes_->interceptors());
    planes_->dropSettled();
}
