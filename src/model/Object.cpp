#include "model/Object.h"

#include "model/World.h"

Object::Object(World& world, double life_)
    : position(0.0, 0.0, 0.0), life(life_), weight(1.0), id(world.takeNextId())
{
}

Object::Object(World& world, double x, double y, double z)
    : position(x, y, z), life(1.0), weight(1.0), id(world.takeNextId())
{
}

Object::Object(World& world, Point3 position_, double life_)
    : position(position_), life(life_), weight(1.0), id(world.takeNextId())
{
}

void ActiveMean::engage(Object*, Point3) {}
