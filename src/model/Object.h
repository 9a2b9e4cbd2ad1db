#pragma once

#include "model/Point3.h"

struct World;

// Every battlefield thing: the protected object, the radar, the SAM sites, the
// airfields, every aircraft and every missile. Alive while life > 0.
class Object {
public:
    Point3 position;
    double life = 1.0;
    double weight = 1.0;  // weight as a radar target
    int id = 0;           // the "ИН" of the log

    // Each takes the next id of the battle's `world`.
    Object(World& world, double life);                  // at the origin (the radar)
    Object(World& world, double x, double y, double z);  // life 1.0
    Object(World& world, Point3 position, double life);
    Object(const Object&) = default;             // a copy keeps the id
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;

    double alive() const { return life > 0 ? 1.0 : 0.0; }
    double getWeight() const { return weight; }
    void kill() { life = 0.0; }
    int getId() const { return id; }
};

// A unit the radar can task with a target: the two SAM sites and the defence
// airfield.
class ActiveMean : public Object {
public:
    ActiveMean(World& world, Point3 position, double life) : Object(world, position, life) {}

    // aimOffset is the radar's error on the target's position, which the unit
    // adds to the target's true position when it aims. Does nothing here.
    virtual void engage(Object* target, Point3 aimOffset);
};
