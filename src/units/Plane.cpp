#include "units/Plane.h"

#include <algorithm>

Plane::Plane(double x, double y, double z, bool interceptor_, bool bomber_)
    : Object(x, y, z), bomber(bomber_), interceptor(interceptor_)
{
    weight = bomber ? 2.0 : 1.0;
}

void Plane::fireAt(Plane* t)
{
    ammo -= 1;
    reloadSteps = 10;
    if (std::find(t->attackers.begin(), t->attackers.end(), this) == t->attackers.end())
        t->attackers.push_back(this);
}

void Plane::rearm()
{
    attackers.clear();
    ammo = 10;
    reloadSteps = 0;
}
