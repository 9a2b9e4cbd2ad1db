/*
 * Keeps pointers to the aircraft a battle step still has to visit: raid planes, interceptors in
 * the airfield's walk, and parked ones held aside. The pointers lead into the battlefield's
 * std::list, whose elements stay in place as it grows. Stored counts of losses, refuels, take-offs
 * and shots are compared with the current ones, so that a step without news skips the searches.
 * Losses must be counted before dropSettled runs.
 */
#include "battle/ActivePlanes.h"

#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

ActivePlanes::ActivePlanes(Battlefield& field, const AtackAirdrom& raid, const Airdrom& airfield)
    : field_(field),
      raid_(raid),
      airfield_(airfield),
      planes_(field.planes),
      lossesSeen_(static_cast<long long>(field.counters.raidPlanesDowned) + field.counters.defencePlanesDowned),
      shotDownCounted_(field.planesShotDown)
{
    takeNewPlanes();
}

void ActivePlanes::take(Plane& plane)
{
    // Such an aircraft may not have raised planesShotDown, so the flag makes lossesToCount answer
    // yes for it all the same.
    if (plane.alive() == 0.0 && plane.life != -1000.0)
        uncountedTaken_ = true;
    if (plane.interceptor) {
        // The interceptor's rank in the battlefield's list, by which parking and unparking find
        // its place again.
        plane.walkOrder = interceptorsTaken_++;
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
        parked_.clear();
        planesTaken_ = 0;
        interceptorsTaken_ = 0;
    }
    auto it = planes_.end();
    // Steps back from the end to pass only the new entries, not the whole list: with 12 entries
    // and 10 taken it moves back 2.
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
    // Stands before the early return below because an interceptor can come to rest in a step
    // without any loss.
    if (airfield_.refuelsDone != refuelsSeen_)
        parkResting();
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

bool ActivePlanes::parked(const Plane& plane)
{
    // The airfield's turn of such an interceptor ends at its first test.
    return plane.alive() != 0.0 && plane.state == Ready && plane.position == plane.destination;
}

namespace {

bool walkedBefore(const Plane* a, const Plane* b) { return a->walkOrder < b->walkOrder; }

// Puts `plane` into `walk`, which is in walk order, at its place.
void insertInOrder(std::vector<Plane*>& walk, Plane* plane)
{
    // Binary search by walkOrder: into a walk of 0, 2, 5 an aircraft of order 3 goes just before
    // 5.
    walk.insert(std::upper_bound(walk.begin(), walk.end(), plane, walkedBefore), plane);
}

}  // namespace

void ActivePlanes::parkResting()
{
    refuelsSeen_ = airfield_.refuelsDone;
    // Compacts in place: kept never overtakes the reading position, and insertInOrder changes the
    // other vector, so the loop's iterators stay valid.
    auto kept = interceptors_.begin();
    for (Plane* p : interceptors_) {
        if (parked(*p))
            insertInOrder(parked_, p);
        else
            *kept++ = p;
    }
    interceptors_.erase(kept, interceptors_.end());
}

void ActivePlanes::unparkChanged()
{
    relaunchesSeen_ = airfield_.relaunches;
    // Held apart from shotDownCounted_, since lossesToCount moves that one on and a shot would
    // then go unseen here.
    shotDownSeenParked_ = field_.planesShotDown;
    auto kept = parked_.begin();
    for (Plane* p : parked_) {
        if (parked(*p))
            *kept++ = p;
        else
            insertInOrder(interceptors_, p);
    }
    parked_.erase(kept, parked_.end());
}

#ifdef ZARNIK_CHECK_INVARIANTS
void ActivePlanes::checkParkedUnchanged() const
{
    for (const Plane* p : parked_) {
        if (!parked(*p)) {
            std::fprintf(stderr, "interceptor %i left its parking without a take-off or a shot\n", p->id);
            std::abort();
        }
    }
}
#endif
