#include "battle/BattleWorld.h"

#include "battle/ActivePlanes.h"
#include "battle/BattleRun.h"
#include "model/Scenario.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/RLS.h"
#include "units/ZRK.h"

#include <cstdio>
#include <cstdlib>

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

#ifdef ZARNIK_CHECK_INVARIANTS
// A step that skipped the count of losses must have had none to count: every
// aircraft of the walks is alive or counted already. Stops the program
// otherwise, naming the aircraft.
void checkNoLossUncounted(const std::vector<Plane*>& raidPlanes, const std::vector<Plane*>& interceptors)
{
    for (const std::vector<Plane*>* planes : {&raidPlanes, &interceptors}) {
        for (const Plane* p : *planes) {
            if (p->alive() == 0.0 && p->life != -1000.0) {
                std::fprintf(stderr, "aircraft %i was destroyed without being shot down: its loss went uncounted\n",
                             p->id);
                std::abort();
            }
        }
    }
}
#endif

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
    planes_->unparkInterceptors();
    airfield_->step(planes_->interceptors());
    // Without a new loss the count would find nothing to count.
    if (planes_->lossesToCount())
        countLosses(field_, planes_->raidPlanes(), planes_->interceptors());
#ifdef ZARNIK_CHECK_INVARIANTS
    else
        checkNoLossUncounted(planes_->raidPlanes(), planes_->interceptors());
#endif
    removeResolvedMissiles(field_.rockets);
    planes_->dropSettled();
}
