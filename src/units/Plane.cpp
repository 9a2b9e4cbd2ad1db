#include "units/Plane.h"

#include <algorithm>

Plane::Plane(double x, double y, double z, bool interceptor_, bool bomber_)
    : Object(x, y, z), bomber(bomber_), interceptor(interceptor_)
{
    weight = bomber ? 2.0 : 1.0;
}

void Plane::fireAt(Plane* t, int reload)
{
    ammo -= 1;
    reloadSteps = reload;
    if (std::find(t->attackers.begin(), t->attackers.end(), this) == t->attackers.end())
        t->attackers.push_back(this);
}

void Plane::rearm(int ammunition)
{
    attackers.clear();
    ammo = ammunition;
    reloadSteps = 0;
}

thread_local std::list<Plane> g_planes;

void addPlane(const Plane& plane) { g_planes.push_back(plane); }
