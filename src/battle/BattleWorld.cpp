#include "battle/BattleWorld.h"

#include "battle/ActivePlanes.h"
#include "battle/BattleRun.h"
#include "model/Scenario.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/RLS.h"
#include "units/ZRK.h"

namespace {

// A unit that starts the battle with no life is destroyed from the outset:
// its flag is cleared silently so that the first end check sees it.
void clearFlagsOfUnitsStartingDestroyed(World& world)
{
    if (!(world.objects[kObjectIndex]->life > 0))
        world.objectAlive = false;
    if (!(world.objects[kRadarIndex]->life > 0))
        world.radarAlive = false;
    if (!(world.objects[kZrkMIndex]->life > 0))
        world.multiChannelZrkAlive = false;
    if (!(world.objects[kZrkSIndex]->life > 0))
        world.singleChannelZrkAlive = false;
    if (!(world.objects[kAirfieldIndex]->life > 0))
        world.airfieldAlive = false;
}

}  // namespace

BattleWorld::BattleWorld(const Scenario& s, std::uint32_t seed)
{
    Battlefield& f = field_;
    f.resetWorld(seed);
    f.resetObjectIds();

    const ModelParameters& m = s.model;
    object_ = std::make_unique<Object>(f, s.object, s.lives[kObjectIndex]);
    f.objects.push_back(object_.get());
    radar_ = std::make_unique<RLS>(f, s.lives[kRadarIndex], m.radar);
    f.objects.push_back(radar_.get());
    zrkM_ = std::make_unique<ZRK>(f, s.zrkM, m.zrkM, s.lives[kZrkMIndex]);
    f.activeUnits.push_back(zrkM_.get());
    f.objects.push_back(zrkM_.get());
    zrkS_ = std::make_unique<ZRK>(f, s.zrkS, m.zrkS, s.lives[kZrkSIndex]);
    f.activeUnits.push_back(zrkS_.get());
    f.objects.push_back(zrkS_.get());
    airfield_ = std::make_unique<Airdrom>(f, s.airfield, s.lives[kAirfieldIndex], m.airfield);
    f.activeUnits.push_back(airfield_.get());
    f.objects.push_back(airfield_.get());
    raid_ = std::make_unique<AtackAirdrom>(f, s.fighterBase, s.bomberBase, m.raid, m.escort, m.bomb);
    f.objects.push_back(raid_.get());
    planes_ = std::make_unique<ActivePlanes>(f, *raid_, *airfield_);

    clearFlagsOfUnitsStartingDestroyed(f);
}

BattleWorld::~BattleWorld()
{
    field_.objects.clear();
    field_.activeUnits.clear();
    field_.planes.clear();
    field_.rockets.clear();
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
    purgeDestroyed(field_, planes_->raidPlanes(), planes_->interceptors());
    planes_->dropSettled();
}
