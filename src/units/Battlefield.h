#pragma once

#include "model/World.h"
#include "units/BattleLog.h"
#include "units/Plane.h"
#include "units/Rocket.h"

#include <list>

// One battle as its units see it: the world registry, every aircraft and
// missile, and the event log the units write to. The battle owns it; every
// unit is built with a reference to it and meets the others through it.
struct Battlefield : World {
    // Every aircraft of the battle, in order of entry; the list owns them,
    // and its elements never move.
    std::list<Plane> planes;
    // Every missile in flight, in launch order; owned, never moved.
    std::list<Rocket> rockets;
    BattleLog log{*this};

    // Appends a copy of `plane` (same id) to the end of `planes`.
    void addPlane(const Plane& plane) { planes.push_back(plane); }
};
