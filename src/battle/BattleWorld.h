#pragma once

#include "units/Battlefield.h"

#include <cstdint>
#include <memory>

class Object;
class RLS;
class ZRK;
class Airdrom;
class AtackAirdrom;
class ActivePlanes;
struct Scenario;

// One battle's world: its battlefield (the registry, the aircraft, the
// missiles, the log and the generator) and the six main objects, built from a
// scenario and entered in the registry; the destructor empties the registry
// and the aircraft and missile lists and destroys the six in reverse order.
class BattleWorld {
public:
    // Seeds the battlefield with `seed`, numbers objects from 0 and builds the
    // protected object, radar, ZRK-M, ZRK-S, defence airfield and raid. Units
    // whose life is not above 0 have their alive flag cleared silently.
    BattleWorld(const Scenario& scenario, std::uint32_t seed);
    ~BattleWorld();
    BattleWorld(const BattleWorld&) = delete;
    BattleWorld& operator=(const BattleWorld&) = delete;

    Battlefield& battlefield() { return field_; }
    const Battlefield& battlefield() const { return field_; }
    Object& object() { return *object_; }
    RLS& radar() { return *radar_; }
    ZRK& zrkM() { return *zrkM_; }
    ZRK& zrkS() { return *zrkS_; }
    Airdrom& airfield() { return *airfield_; }
    AtackAirdrom& raid() { return *raid_; }

    // One step of every unit in the battle's fixed order, and the bookkeeping.
    void stepUnits();

private:
    Battlefield field_;
    std::unique_ptr<Object> object_;
    std::unique_ptr<RLS> radar_;
    std::unique_ptr<ZRK> zrkM_;
    std::unique_ptr<ZRK> zrkS_;
    std::unique_ptr<Airdrom> airfield_;
    std::unique_ptr<AtackAirdrom> raid_;
    // Which aircraft each walk of a step still visits: wrecks that can no
    // longer change anything are left out.
    std::unique_ptr<ActivePlanes> planes_;
};
