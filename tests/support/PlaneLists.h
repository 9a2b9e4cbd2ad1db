#pragma once

#include "model/World.h"
#include "units/Plane.h"

#include <vector>

// The aircraft of g_planes that a battle's walks visit, in list order: the
// unit fixtures step the units through the same calls as the battles do,
// over every aircraft of its side.
inline std::vector<Plane*> raidPlanesOf(std::list<Plane>& planes)
{
    std::vector<Plane*> raid;
    for (Plane& p : planes)
        if (!p.interceptor)
            raid.push_back(&p);
    return raid;
}

inline std::vector<Plane*> interceptorsOf(std::list<Plane>& planes)
{
    std::vector<Plane*> interceptors;
    for (Plane& p : planes)
        if (p.interceptor)
            interceptors.push_back(&p);
    return interceptors;
}
