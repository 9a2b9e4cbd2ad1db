#include "model/Object.h"

#include "model/World.h"

namespace {
int takeNextId() { return g_nextObjectId++; }
}  // namespace

Object::Object(double life_) : position(0.0, 0.0, 0.0), life(life_), weight(1.0), id(takeNextId()) {}

Object::Object(double x, double y, double z) : position(x, y, z), life(1.0), weight(1.0), id(takeNextId()) {}

Object::Object(Point3 position_, double life_) : position(position_), life(life_), weight(1.0), id(takeNextId()) {}

void resetObjectIds() { g_nextObjectId = 0; }

void ActiveMean::engage(Object*, Point3) {}
