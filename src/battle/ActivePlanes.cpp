#include "battle/ActivePlanes.h"

#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"

#include <algorithm>
#include <iterator>

ActivePlanes::ActivePlanes(Battlefield& field, const AtackAirdrom& raid, const Airdrom& airfield)
    : field_(field),
      raid_(raid),
      airfield_(airfield),
      planes_(field.planes),
      lossesSeen_(static_cast<long long>(field.counters.raidPlanesDowned) + field.counters.defencePlanesDowned)
{
    takeNewPlanes();
}

void ActivePlanes::take(Plane& plane)
{
    if (plane.interceptor) {
        interceptors_.push_back(&plane);
    } else {
        raidPlanes_.push_back(&plane);
    }
}

void ActivePlanes::takeAppended()
{
    const std::size_t n = planes_.size();
    if (n < planesTaken_) {
        // The list was emptied and filled anew: take everything again.
        raidPlanes_.clear();
        interceptors_.clear();
        planesTaken_ = 0;
    }
    auto it = planes_.end();
    std::advance(it, -static_cast<std::ptrdiff_t>(n - planesTaken_));
    for (; it != planes_.end(); ++it)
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
    const long long losses =
        static_cast<long long>(field_.counters.raidPlanesDowned) + field_.counters.defencePlanesDowned;
    if (losses == lossesSeen_ && !lossPending_)
        return;
    lossesSeen_ = losses;
    const auto isSettled = [this](const Plane* p) { return settled(*p); };
    raidPlanes_.erase(std::remove_if(raidPlanes_.begin(), raidPlanes_.end(), isSettled), raidPlanes_.end());
    interceptors_.erase(std::remove_if(interceptors_.begin(), interceptors_.end(), isSettled), interceptors_.end());
    // A loss counted this step is settled at the latest once the raid's next
    // turn has moved it to the wreck point; one of an airfield that no
    // longer flies may never be.
    const auto isLost = [](const Plane* p) { return p->alive() == 0.0; };
    lossPending_ = std::any_of(raidPlanes_.begin(), raidPlanes_.end(), isLost) ||
                   std::any_of(interceptors_.begin(), interceptors_.end(), isLost);
}
