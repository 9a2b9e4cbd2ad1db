#pragma once

#include "model/Object.h"
#include "model/Point3.h"

#include <cstddef>
#include <vector>

// Mission states of every aircraft, both sides.
enum PlaneState : int {
    FormUp = 1,
    Attack = 2,
    Return = 4,
    Ready = 5,
    Engage = 6,
    Refuel = 7,
};

// Every aircraft of both sides: the raid's bombers and escort fighters and the
// defence airfield's interceptors. The owning side moves it and changes its
// state; a plane has no per-step behaviour of its own.
class Plane : public Object {
public:
    double speed = 0.0;       // map units per simulated second
    Point3 direction;         // interceptor: unit heading; raid plane: last step's displacement
    bool bomber = false;
    int detectionStreak = 0;  // consecutive radar steps seen, 0..3
    int timesSeen = 0;        // radar steps seen in all
    int engaged = 0;          // 1 while an opponent is assigned against this plane
    int reloadSteps = 0;      // steps before the next shot
    int ammo = 10;
    double stateTime = 0.0;   // the clock at the last state change
    int state = Ready;        // a PlaneState
    Point3 destination;
    int groupIndex = 0;       // raid planes: the group flown with
    int formationSlot = 0;    // raid planes: slot in the group's formation
    double fuel = 60.0;       // remaining range / 10
    std::vector<Plane*> attackers;  // planes that shot at this one, once each, in order of first shot
    bool interceptor = false;
    Plane* target = nullptr;  // interceptor: the raid plane; escort: the interceptor chased
    bool inFiringRange = false;
    // Bombers: the registry index that targetIndexAt gave for the point
    // targetIndexFor (-1: none yet), so that it is not looked up at every
    // step of the approach.
    int targetIndex = -1;
    Point3 targetIndexFor;
    // Raid planes: parked, and the last movement left the position and the
    // heading as they were to the bit, so that the next one would too while
    // the plane stays parked.
    bool parkedAtRest = false;
    // Interceptors: the place in the airfield's walk, counted in the order
    // they were taken in, so that one parked out of the walk goes back to
    // its place.
    std::size_t walkOrder = 0;

    Plane(World& world, double x, double y, double z, bool interceptor, bool bomber);
    Plane(const Plane&) = default;
    Plane& operator=(const Plane&) = default;
    ~Plane() override = default;

    // Records one shot at `target`: one round spent, `reloadSteps` steps of
    // reload, and this plane entered once in the target's attackers.
    virtual void fireAt(Plane* target, int reloadSteps);

    bool isInterceptor() const { return interceptor; }
    void setTarget(Plane* t) { target = t; }
    void setInFiringRange(bool inRange) { inFiringRange = inRange; }
    // Ready for a sortie: `ammunition` rounds, no reload, no attackers.
    void rearm(int ammunition);
};
