#include "battle/ActivePlanes.h"

#include "model/World.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Plane.h"

#include <algorithm>
#include <iterator>

ActivePlanes::ActivePlanes(const AtackAirdrom& raid, const Airdrom& airfield) : raid_(raid), airfield_(airfield)
{
    takeNewPlanes();
}

void ActivePlanes::take(Plane& plane)
{
    if (plane.interceptor) {
        interceptors_.push_back(&plane);
    } else {
        raidTurns_.push_back(&plane);
        radarTracks_.push_back(&plane);
    }
}

void ActivePlanes::takeNewPlanes()
{
    const std::size_t n = g_planes.size();
    if (n == planesTaken_)
        return;
    if (n < planesTaken_) {
        // The list was emptied and filled anew: take everything again.
        raidTurns_.clear();
        radarTracks_.clear();
        interceptors_.clear();
        planesTaken_ = 0;
    }
    auto it = g_planes.end();
    std::advance(it, -static_cast<std::ptrdiff_t>(n - planesTaken_));
    for (; it != g_planes.end(); ++it)
        take(*it);
    planesTaken_ = n;
}

bool ActivePlanes::settled(const Plane& plane) const
{
    if (plane.life != -1000.0 || plane.detectionStreak != 0)
        return false;
    const Point3& wreck = plane.interceptor ? airfield_.wreckPosition : raid_.wreckPosition;
    return plane.position == wreck;
}

void ActivePlanes::dropSettled()
{
    const auto isSettled = [this](const Plane* p) { return settled(*p); };
    const auto isSettledEscort = [this](const Plane* p) { return !p->bomber && settled(*p); };
    raidTurns_.erase(std::remove_if(raidTurns_.begin(), raidTurns_.end(), isSettledEscort), raidTurns_.end());
    radarTracks_.erase(std::remove_if(radarTracks_.begin(), radarTracks_.end(), isSettled), radarTracks_.end());
    interceptors_.erase(std::remove_if(interceptors_.begin(), interceptors_.end(), isSettled), interceptors_.end());
}
