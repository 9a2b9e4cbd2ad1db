/*
 * Keeps a plane's ammunition, reload count and attacker list; a shot updates both the shooter and
 * its target.
 */
#include "units/Plane.h"

#include <algorithm>

Plane::Plane(World& world, double x, double y, double z, bool interceptor_, bool bomber_)
    : Object(world, x, y, z), bomber(bomber_), interceptor(interceptor_)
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
    // This plane stays listed in the attackers of planes it shot at.
    attackers.clear();
    ammo = ammunition;
    reloadSteps = 0;
}
