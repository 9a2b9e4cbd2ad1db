#pragma once

#include "units/Airdrom.h"
#include "units/Battlefield.h"

#include <cstddef>
#include <list>
#include <vector>

class Plane;
class AtackAirdrom;

// The aircraft that each walk of a step still has to visit, in the order of
// the battlefield's aircraft list, so that a step does not walk the wrecks that can no longer change
// anything.
//
// An aircraft drops out once every later visit would change nothing that the
// battle can show: it has been counted as lost (life -1000), moved to its
// side's wreck point and lost by the radar (detection streak 0). (A wrecked
// bomber's later turns would only empty its group's threat list again, which
// nothing reads once the group's waypoint is the wreck point: its escorts go
// home.) The list only ever grows during a battle; a new aircraft is taken in
// at the end of the walks it belongs to.
//
// An interceptor parked on the airfield (alive, Ready and standing on its
// destination) leaves the airfield's walk as well, whose visit would change
// nothing of it, and goes back to its place there once it may have changed:
// parking starts only when a refuelling ends, and ends only with a take-off
// or a shot.
class ActivePlanes {
public:
    ActivePlanes(Battlefield& field, const AtackAirdrom& raid, const Airdrom& airfield);

    // Takes in the aircraft appended to the list since the last call. Called
    // thrice a step and nearly always with nothing new, so that test is inline.
    void takeNewPlanes()
    {
        if (planes_.size() != planesTaken_)
            takeAppended();
    }
    // Whether the lists may hold a loss not yet counted: an aircraft shot
    // down since the last call that answered yes, or one taken in destroyed
    // and not yet counted. Every other aircraft of the lists is alive or
    // counted already, so that counting the losses would change nothing.
    bool lossesToCount()
    {
        if (field_.planesShotDown == shotDownCounted_ && !uncountedTaken_)
            return false;
        shotDownCounted_ = field_.planesShotDown;
        uncountedTaken_ = false;
        return true;
    }
    // Drops the aircraft that no later step can change, and parks the
    // interceptors that have come to rest on the airfield; called after the
    // step's losses have been counted.
    void dropSettled();
    // Puts the parked interceptors that a take-off or a shot may have changed
    // back into the airfield's walk; called before the airfield flies.
    void unparkInterceptors()
    {
        if (airfield_.relaunches != relaunchesSeen_ || field_.planesShotDown != shotDownSeenParked_)
            unparkChanged();
#ifdef ZARNIK_CHECK_INVARIANTS
        else
            checkParkedUnchanged();
#endif
    }

    // Raid planes whose turn may still do something, which the radar may
    // still see or must still lose from view.
    const std::vector<Plane*>& raidPlanes() const { return raidPlanes_; }
    // Interceptors the airfield still flies, or whose loss it must record.
    const std::vector<Plane*>& interceptors() const { return interceptors_; }

private:
    void takeAppended();
    void parkResting();
    void unparkChanged();
    static bool parked(const Plane& plane);
#ifdef ZARNIK_CHECK_INVARIANTS
    void checkParkedUnchanged() const;
#endif
    bool settled(const Plane& plane) const;
    void take(Plane& plane);

    const Battlefield& field_;
    const AtackAirdrom& raid_;
    const Airdrom& airfield_;
    std::list<Plane>& planes_;     // the battlefield's
    std::size_t planesTaken_ = 0;  // entries of the list already taken in
    // The battle's losses counted when the lists were last searched, and
    // whether a destroyed aircraft stayed in them then: without a new loss
    // and without one pending there is nothing to drop, and no search.
    long long lossesSeen_ = 0;
    bool lossPending_ = false;
    // The battlefield's planesShotDown when lossesToCount last said yes.
    long long shotDownCounted_ = 0;
    bool uncountedTaken_ = false;  // an aircraft taken in destroyed and not yet counted
    std::vector<Plane*> raidPlanes_;
    std::vector<Plane*> interceptors_;
    // Interceptors parked out of interceptors_, in walk order, and the
    // airfield's and the battlefield's counts when they were last looked at.
    std::vector<Plane*> parked_;
    long long refuelsSeen_ = 0;
    long long relaunchesSeen_ = 0;
    long long shotDownSeenParked_ = 0;
    std::size_t interceptorsTaken_ = 0;  // gives the next interceptor's walkOrder
};
