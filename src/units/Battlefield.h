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
    // Aircraft shot down through shootDown so far: a step whose count is
    // unchanged has no new loss to count.
    long long planesShotDown = 0;

    // Appends a copy of `plane` (same id) to the end of `planes`.
    void addPlane(const Plane& plane) { planes.push_back(plane); }
    // Destroys `plane` (life 0), to be counted as lost at the end of the step.
    void shootDown(Plane& plane)
    {
        plane.kill();
        planesShotDown += 1;
    }
};
