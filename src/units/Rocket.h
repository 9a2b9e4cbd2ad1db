#pragma once

#include "model/Object.h"
#include "model/Point3.h"

class Plane;
class Random;

// An unguided missile of a SAM site: flies a straight line at constant speed
// for a number of whole steps fixed at launch. Only the launching site moves
// and resolves it.
class Rocket : public Object {
public:
    int stepsLeft = 0;   // the flight is over once counted down below 0
    Point3 velocity;     // displacement per step
    Plane* target = nullptr;  // not owned

    Rocket(World& world, Plane* target, Point3 start, Point3 aimPoint, double speedPerStep);
    Rocket(const Rocket&) = default;
    Rocket& operator=(const Rocket&) = default;
    ~Rocket() override = default;

    // One flight step; true when the flight is now over.
    bool flightStep();

    // The end-of-flight test, made once the flight is over. `killProbability`
    // is the site's chance for the aim error it put into this shot;
    // `interceptPoint` is the meeting point predicted at launch. Always draws
    // one uniform number from `random`, even when the chance is 0.
    bool killTest(Random& random, double killProbability, Point3 interceptPoint) const;
};
