// The escort fighters' turn: formation flying around the group's bomber, the
// chase and duel with interceptors that shot at the group, the way home,
// landing and taking off again for the newest group.

#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kSlotRadius = 10.0;       // map units from the bomber
constexpr double kSlotCapture = 3.0;       // in formation closer than this
constexpr double kFullCircle = 6.28318;    // radians; not 2 pi to full precision, the slots depend on it
constexpr double kLandingDistance = 10.0;

// distance < kSlotCapture exactly when its square is at most this.
const double kSlotCaptureSquared = squaredBelow(kSlotCapture);

}  // namespace

double gunKillProbability(double d, double atZero, double noKillFrom)
{
    return std::max(0.0, atZero * (1.0 - std::sqrt(d / noKillFrom)));
}

double escortKillProbability(double d)
{
    const EscortParameters gun;
    return gunKillProbability(d, gun.killProbability, gun.killDistance);
}

Point3 AtackAirdrom::slotOffset(int slot, int slots)
{
    const double a = slot * kFullCircle / slots;
    return {kSlotRadius * std::cos(a), kSlotRadius * std::sin(a), 0.0};
}

Point3 AtackAirdrom::slotPoint(const Plane& escort) const
{
    const int slot = escort.formationSlot;
    const bool known = escortsPerBomber == slotOffsetsFor_ && slot >= 0 && slot < slotOffsetsFor_;
    const Point3 ring = known ? slotOffsets_[static_cast<std::size_t>(slot)] : slotOffset(slot, escortsPerBomber);
    const Point3 offset(ring.x, ring.y, escort.position.z);
    return groupPositions[static_cast<std::size_t>(escort.groupIndex)] + offset;
}

void AtackAirdrom::stepEscortFormation(Plane& escort, Leg& leg)
{
    const auto g = static_cast<std::size_t>(escort.groupIndex);
    const double now = world_.simTime;

    if (groupWaypoints[g] == wreckPosition) {
        // The group's bomber is lost: home, whatever threatens the group.
        escort.speed = escortParameters.speed;
        escort.destination = fighterBase;
        escort.state = Return;
        handOverThreats(escort);
        return;
    }

    const Point3 slot = slotPoint(escort);
    escort.destination = slot;
    // The capture test needs no square root; the length is taken only for a
    // fighter still on its way to the slot, whose move() needs it.
    const Point3 off = escort.position - slot;
    const double squared = off.squaredLength();
    if (squared <= kSlotCaptureSquared) {
        // In formation: fly where the bomber flies, at its pace.
        escort.speed = raidParameters.bomberSpeed;
        escort.destination = groupWaypoints[g];
        escort.state = Attack;
    } else {
        leg.measured = true;
        leg.length = std::sqrt(squared);
    }
    if (groupWaypoints[g] == bomberBase || escort.ammo == 0) {
        escort.speed = escortParameters.speed;
        escort.destination = fighterBase;
        escort.state = Return;
        leg.measured = false;
    }

    // The nearest unengaged threat, the earlier one on a tie; this overrides
    // the way home decided above.
    const std::vector<Plane*>& threats = std::as_const(groupThreats)[g];
    if (!threats.empty()) {
        double best = 1000.0;
        Plane* chosen = nullptr;
        for (Plane* t : threats) {
            const double dt = distance(t->position, escort.position);
            if (dt < best && t->engaged == 0) {
                chosen = t;
                best = dt;
            }
        }
        if (chosen && best < escortParameters.engageRange) {
            escort.destination = chosen->position;
            escort.setTarget(chosen);
            chosen->engaged = 1;
            escort.speed = escortParameters.speed;
            escort.state = Engage;
            escort.stateTime = now;
            leg.measured = false;
        }
    }

    handOverThreats(escort);
}

void AtackAirdrom::stepEscortEngage(Plane& escort)
{
    const auto g = static_cast<std::size_t>(escort.groupIndex);
    const double now = world_.simTime;
    Plane* const t = escort.target;

    if (escort.ammo == 0) {
        // Out of ammunition: home, unless a rule below says otherwise.
        escort.speed = escortParameters.speed;
        escort.destination = fighterBase;
        escort.state = Return;
        t->engaged = 0;
    }

    const double toTarget = distance(t->position, escort.position);
    if (t->state == Return || t->state == Ready || t->alive() == 0.0) {
        rejoinGroup(escort);
    } else if (distance(t->position, groupPositions[g]) > escortParameters.leash && groupWaypoints[g] != wreckPosition &&
               groupWaypoints[g] != bomberBase) {
        // Too far from a bomber still on its way: back to the group. A group
        // whose bomber is lost or going home has no leash.
        rejoinGroup(escort);
    } else if (!escort.inFiringRange) {
        escort.destination = t->position;
        if (toTarget < escortParameters.lockRange)
            escort.inFiringRange = true;
    } else {
        if (escort.reloadSteps == 0 && escort.ammo > 0) {
            const double p = gunKillProbability(toTarget, escortParameters.killProbability, escortParameters.killDistance);
            const double r = world_.random.uniformRandom();
            if (r < p) {
                world_.shootDown(*t);
                world_.log.formatted("Самолет с ИН %i уничтожен.", t->getId());
                escort.state = FormUp;
                escort.stateTime = now;
            }
            escort.fireAt(t, escortParameters.reloadSteps);
        } else if (escort.reloadSteps > 0) {
            escort.reloadSteps -= 1;
        }
        escort.destination = t->position;
        escort.inFiringRange = toTarget < escortParameters.firingRange;
    }
}

void AtackAirdrom::rejoinGroup(Plane& escort)
{
    escort.destination = groupPositions[static_cast<std::size_t>(escort.groupIndex)];
    escort.state = FormUp;
    escort.stateTime = world_.simTime;
    escort.target->engaged = 0;
}

void AtackAirdrom::stepEscortReturn(Plane& escort, Leg& leg)
{
    const double d = distance(escort.position, escort.destination);
    leg.measured = true;
    leg.length = d;
    if (d < kLandingDistance) {
        leg.measured = false;
        // Put onto the base, wherever the way home ended.
        fightersOnGround += 1;
        escort.destination = fighterBase;
        escort.position = fighterBase;
        escort.state = Ready;
        escort.stateTime = world_.simTime;
        escort.engaged = 0;
        escort.timesSeen = 0;
    }
}

void AtackAirdrom::stepEscortReady(Plane& escort)
{
    const double now = world_.simTime;
    // Fresh fighters take off through nextLaunch until every one is built.
    if (static_cast<double>(fightersAlive) != fightersFielded)
        return;
    if (!(now - lastFighterLaunch > fighterLaunchInterval))
        return;
    if (!(now - escort.stateTime > escortParameters.groundTime))
        return;
    if (escortQuota == 0)
        return;
    // Only while something is left to bomb; the drawn point is not kept.
    if (chooseTarget() == noTargetPoint)
        return;

    escort.rearm(escortParameters.ammunition);
    escort.parkedAtRest = false;
    escort.destination = groupPositions[static_cast<std::size_t>(currentGroup)];
    escort.state = FormUp;
    escort.stateTime = now;
    escort.groupIndex = currentGroup;
    escort.formationSlot = fightersCreated % escortsPerBomber;
    fightersCreated += 1;
    escort.engaged = 0;
    escortQuota -= 1;
    fightersOnGround -= 1;
    lastFighterLaunch = now;
}
