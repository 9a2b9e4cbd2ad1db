#include "units/Rocket.h"

// Placeholder until the missile lands: construction only.
Rocket::Rocket(Plane* target_, Point3 start, Point3, double) : Object(start.x, start.y, start.z), target(target_) {}

bool Rocket::flightStep() { return true; }
