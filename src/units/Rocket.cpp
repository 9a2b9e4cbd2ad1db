#include "units/Rocket.h"

#include "model/Random.h"
#include "units/Plane.h"

Rocket::Rocket(World& world, Plane* target_, Point3 start, Point3 aimPoint, double speedPerStep)
    : Object(world, start.x, start.y, start.z), target(target_)
{
    const Point3 d = aimPoint - start;
    const double L = d.length();
    // Truncation toward zero: the missile passes the aim point during its
    // last step, by at most one step's travel.
    stepsLeft = static_cast<int>(L / speedPerStep);
    // An aim point on the launcher has no direction; like every zero-length
    // unit vector it gives (0, 0, 0) rather than NaN.
    if (L != 0.0)
        velocity = Point3(d.x / L, d.y / L, d.z / L) * speedPerStep;
}

bool Rocket::flightStep()
{
    stepsLeft -= 1;
    position += velocity;
    return stepsLeft < 0;
}

bool Rocket::killTest(Random& random, double killProbability, Point3 interceptPoint) const
{
    const double r = random.uniformRandom();
    if (!(r < killProbability))
        return false;
    // A hit also needs the aircraft to be where the missile is: no farther
    // from the predicted point than the two close on each other in one step.
    const double g = (target->position - interceptPoint).length();
    const double v = (target->direction - velocity).length();
    return v > g;
}
