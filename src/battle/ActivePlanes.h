#pragma once

#include <cstddef>
#include <list>
#include <vector>

class Plane;
class AtackAirdrom;
class Airdrom;
struct Battlefield;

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
    // Drops the aircraft that no later step can change; called after the
    // step's losses have been counted.
    void dropSettled();

    // Raid planes whose turn may still do something, which the radar may
    // still see or must still lose from view.
    const std::vector<Plane*>& raidPlanes() const { return raidPlanes_; }
    // Interceptors the airfield still flies, or whose loss it must record.
    const std::vector<Plane*>& interceptors() const { return interceptors_; }

private:
    void takeAppended();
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
    std::vector<Plane*> raidPlanes_;
    std::vector<Plane*> interceptors_;
};
