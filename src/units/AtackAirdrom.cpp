#include "units/AtackAirdrom.h"

#include "units/Battlefield.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A point counts as reached closer than this (map units).
constexpr double kArrivalDistance = 10.0;
// Groups the position table holds at least, however few bombers the raid has.
constexpr int kLeastGroupPositions = 20;

}  // namespace

AtackAirdrom::AtackAirdrom(Battlefield& world, Point3 fighterBase_, Point3 bomberBase_, const RaidParameters& raid,
                           const EscortParameters& escort, const BombParameters& bomb)
    : Object(world, fighterBase_.x, fighterBase_.y, fighterBase_.z),
      raidParameters(raid),
      escortParameters(escort),
      bombParameters(bomb),
      bomberStock(raid.bombers),
      fighterStock(raid.escorts),
      escortsPerBomber(raid.escortsPerBomber),
      bomberLaunchInterval(raid.bomberLaunchInterval),
      fighterLaunchInterval(raid.escortLaunchInterval),
      groupPositions(static_cast<std::size_t>(std::max(kLeastGroupPositions, raid.bombers + 5))),
      groupWaypoints(static_cast<std::size_t>(bombersAlive + 5)),
      groupThreats(static_cast<std::size_t>(bombersAlive)),
      fighterBase(fighterBase_),
      bomberBase(bomberBase_),
      world_(world),
      objects_(world.objects)
{
    slotOffsetsFor_ = escortsPerBomber;
    for (int slot = 0; slot < escortsPerBomber; ++slot)
        slotOffsets_.push_back(slotOffset(slot, escortsPerBomber));
}

void AtackAirdrom::step(const std::vector<Plane*>& raidPlanes)
{
    for (Plane* plane : raidPlanes)
        planeTurn(*plane);
    finishStep();
}

void AtackAirdrom::finishStep()
{
    // Raised once the turns are over: the count only falls during them, and
    // nothing reads the flag before the end check.
    if (bombersAlive == 0)
        world_.raidExhausted = true;
    pruneThreats();
    switch (nextLaunch()) {
    case LaunchBomber:
        launchBomber();
        break;
    case LaunchFighter:
        launchFighter();
        break;
    case LaunchNone:
        break;
    }
}

void AtackAirdrom::planeTurn(Plane& plane)
{
    const bool alive = plane.alive() != 0.0;
    Leg leg;
    if (!alive) {
        if (plane.bomber)
            wreckBomber(plane);
        else
            wreckEscort(plane);
    } else if (plane.bomber) {
        // Measured once, before the turn changes anything; a parked bomber's
        // turn does not read it.
        switch (plane.state) {
        case FormUp: {
            const double d = distance(plane.position, plane.destination);
            leg.measured = stepBomberFormUp(plane, d);
            leg.length = d;
            break;
        }
        case Attack: {
            const double d = distance(plane.position, plane.destination);
            leg.measured = stepBomberAttack(plane, d);
            leg.length = d;
            break;
        }
        case Return: {
            const double d = distance(plane.position, plane.destination);
            leg.measured = stepBomberReturn(plane, d);
            leg.length = d;
            break;
        }
        case Ready:
            stepBomberReady(plane);
            if (plane.state == Ready) {
                moveParked(plane);
                return;
            }
            break;
        default:
            break;
        }
    } else {
        switch (plane.state) {
        case FormUp:
        case Attack:
            stepEscortFormation(plane, leg);
            break;
        case Engage:
            stepEscortEngage(plane);
            break;
        case Return:
            stepEscortReturn(plane, leg);
            break;
        case Ready:
            stepEscortReady(plane);
            if (plane.state == Ready) {
                moveParked(plane);
                return;
            }
            break;
        default:
            break;
        }
    }

    if (alive)
        move(plane, leg);
    if (plane.bomber)
        groupPositions[static_cast<std::size_t>(plane.groupIndex)] = plane.position;
}

LaunchKind AtackAirdrom::nextLaunch() const
{
    const double now = world_.simTime;
    if (static_cast<double>(bombersAlive) != bombersFielded &&
        (fightersOnGround >= escortsPerBomber || fightersOnGround == fightersAlive) && bombersOnGround != 0 &&
        now - lastBomberLaunch >= bomberLaunchInterval)
        return LaunchBomber;
    if (static_cast<double>(fightersAlive) != fightersFielded && escortQuota != 0 &&
        bombersAlive != bombersOnGround && fightersOnGround != 0 &&
        now - lastFighterLaunch >= fighterLaunchInterval)
        return LaunchFighter;
    return LaunchNone;
}

Point3 AtackAirdrom::rallyPoint() const
{
    // With both bases at one point there is no direction to the fighter
    // base; the group then meets over the bomber base.
    if (bomberBase == fighterBase)
        return bomberBase;
    const double l = distance(bomberBase, fighterBase);
    const Point3 u = unitVector(bomberBase, fighterBase);
    return bomberBase + u * 0.75 * (l / 1.75 + 40.0);
}

// --- movement and threat bookkeeping -----------------------------------------

inline void AtackAirdrom::move(Plane& plane, const Leg& leg) const
{
    Point3 v = plane.destination - plane.position;
    // One length serves both the test and the division. The turn's distance
    // from the position to the destination is this length to the bit: each
    // component of v is the other difference negated, which squares alike.
    // A parked plane's zero vector has length 0 without a square root.
    double l = 0.0;
    if (leg.measured)
        l = leg.length;
    else if (v.x != 0.0 || v.y != 0.0 || v.z != 0.0)
        l = v.length();
    if (l != 0.0) {
        v.x /= l;
        v.y /= l;
        v.z /= l;
    }
    v = v * plane.speed * world_.timeStep;
    // A raid plane's heading is the whole displacement of its step.
    plane.direction = v;
    if (plane.state == Engage && plane.inFiringRange)
        plane.position = plane.position + v * 0.2;
    else
        plane.position = plane.position + v;
}

namespace {

bool sameBits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof(Point3)) == 0; }

}  // namespace

void AtackAirdrom::moveParked(Plane& plane)
{
    // From the base to the base by a zero vector. The position is a fixed
    // point after one such move and the heading after the next (on the way
    // only the signs of zeros can change, hence the comparison of the bits);
    // from then on the move, and the storing of a bomber's position for its
    // group, which nothing else writes while it is parked, change nothing.
    if (plane.parkedAtRest)
        return;
    const Point3 position = plane.position;
    const Point3 direction = plane.direction;
    move(plane, Leg{});
    plane.parkedAtRest = sameBits(position, plane.position) && sameBits(direction, plane.direction);
    if (plane.bomber)
        groupPositions[static_cast<std::size_t>(plane.groupIndex)] = plane.position;
}

void AtackAirdrom::passAttackersToGroup(Plane& plane)
{
    std::vector<Plane*>& threats = groupThreats[static_cast<std::size_t>(plane.groupIndex)];
    threats.insert(threats.end(), plane.attackers.begin(), plane.attackers.end());
    plane.attackers.clear();
}

void AtackAirdrom::pruneThreats()
{
    // Only the first bombersAlive groups are walked, however many groups
    // have flown. A walk that left them all empty holds for every walk of
    // as many groups or fewer until a list is touched again.
    if (!groupThreats.mayHoldThreats && bombersAlive <= threatsClearUpTo_)
        return;
    const double range = raidParameters.threatRange;
    bool left = false;
    for (int i = 0; i < bombersAlive; ++i) {
        if (std::as_const(groupThreats)[static_cast<std::size_t>(i)].empty())
            continue;
        std::vector<Plane*>& threats = groupThreats[static_cast<std::size_t>(i)];
        const Point3 group = groupPositions[static_cast<std::size_t>(i)];
        threats.erase(std::remove_if(threats.begin(), threats.end(),
                                     [&group, range](const Plane* t) {
                                         return distance(t->position, group) > range ||
                                                t->state == Return;
                                     }),
                      threats.end());
        left = left || !threats.empty();
    }
    groupThreats.mayHoldThreats = left;
    threatsClearUpTo_ = bombersAlive;
}

// --- fresh take-offs ----------------------------------------------------------

void AtackAirdrom::launchBomber()
{
    Plane bomber(world_, bomberBase.x, bomberBase.y, bomberBase.z, false, true);
    bomber.groupIndex = bombersCreated;
    currentGroup = bomber.groupIndex;
    bombersCreated += 1;
    bomber.rearm(escortParameters.ammunition);
    const Point3 rally = rallyPoint();
    bomber.destination = rally;
    groupWaypoints[static_cast<std::size_t>(bomber.groupIndex)] = rally;
    bomber.speed = raidParameters.bomberSpeed;
    bomber.direction = unitVector(bomberBase, rally) * raidParameters.bomberSpeed * world_.timeStep;
    bomber.state = FormUp;
    world_.addPlane(bomber);

    lastBomberLaunch = world_.simTime;
    bombersOnGround -= 1;
    groupPositions[static_cast<std::size_t>(bomber.groupIndex)] = bomberBase;
    escortQuota += escortsPerBomber;
    bombersFielded += 1.0;
}

void AtackAirdrom::launchFighter()
{
    Plane fighter(world_, fighterBase.x, fighterBase.y, fighterBase.z, false, false);
    fighter.rearm(escortParameters.ammunition);
    // A first heading only: the fighter's first turn sends it to its slot.
    fighter.destination = chooseTarget();
    fighter.speed = escortParameters.speed;
    fighter.direction = unitVector(fighterBase, fighter.destination) * escortParameters.speed * world_.timeStep;
    fighter.groupIndex = currentGroup;
    fighter.state = FormUp;
    fighter.formationSlot = fightersCreated % escortsPerBomber;
    fightersCreated += 1;
    world_.addPlane(fighter);

    escortQuota -= 1;
    fightersFielded += 1.0;
    fightersOnGround -= 1;
    lastFighterLaunch = world_.simTime;
}

// --- destroyed aircraft -------------------------------------------------------

void AtackAirdrom::wreckBomber(Plane& bomber)
{
    const auto g = static_cast<std::size_t>(bomber.groupIndex);
    if (bomber.position != wreckPosition) {
        // A bomber destroyed after landing is no longer at the base. Left in
        // the ground count, it would stand for a bomber that can never take
        // off and could hold back every take-off of the raid for good.
        if (bomber.state == Ready)
            bombersOnGround -= 1;
        bombersFielded -= 1.0;
        bombersAlive -= 1;
        world_.log.timed("(Модуль налёта) Бомбер убит. Осталось %d/%d", bombersAlive, fightersAlive);
    }
    // The wreck waypoint tells the group's escorts to go home.
    groupPositions[g] = wreckPosition;
    bomber.position = wreckPosition;
    groupWaypoints[g] = wreckPosition;
    groupThreats[g].clear();
}

void AtackAirdrom::wreckEscort(Plane& escort)
{
    if (escort.position != wreckPosition) {
        // Free the interceptor it was chasing for the radar.
        if (escort.state == Engage && escort.target)
            escort.target->engaged = 0;
        // Destroyed after landing: off the ground count, as for bombers.
        if (escort.state == Ready)
            fightersOnGround -= 1;
        fightersFielded -= 1.0;
        fightersAlive -= 1;
        world_.log.timed("(Модуль налёта) Истребитель убит. Осталось %d/%d", bombersAlive, fightersAlive);
    }
    escort.destination = wreckPosition;
    escort.position = wreckPosition;
}

// --- the bomber's turn ----------------------------------------------------------

bool AtackAirdrom::stepBomberFormUp(Plane& bomber, double d)
{
    if (!(d < kArrivalDistance))
        return true;
    bomber.destination = chooseTarget();
    groupWaypoints[static_cast<std::size_t>(bomber.groupIndex)] = bomber.destination;
    bomber.speed = raidParameters.bomberSpeed;
    bomber.state = Attack;
    return false;
}

int AtackAirdrom::targetIndexOf(Plane& bomber) const
{
    // The defended units never move, so the index that a destination gives
    // is found again only when the destination has changed.
    if (!(bomber.destination == bomber.targetIndexFor) || bomber.targetIndex < 0) {
        bomber.targetIndex = targetIndexAt(world_, bomber.destination);
        bomber.targetIndexFor = bomber.destination;
    }
    return bomber.targetIndex;
}

bool AtackAirdrom::stepBomberAttack(Plane& bomber, double d)
{
    const auto g = static_cast<std::size_t>(bomber.groupIndex);
    bool keptCourse = true;
    if (objects_[static_cast<std::size_t>(targetIndexOf(bomber))]->life < 0) {
        keptCourse = false;
        // The target has been destroyed: draw another, or go home when
        // nothing is left to bomb.
        const Point3 q = chooseTarget();
        groupWaypoints[g] = q;
        bomber.destination = q;
        if (bomber.destination == noTargetPoint) {
            groupWaypoints[g] = bomberBase;
            bomber.destination = bomberBase;
        }
    }
    // d is still the distance to the destination the turn began with: a
    // bomber over a target that was just destroyed bombs its new one.
    if (d < kArrivalDistance) {
        dropBomb(bomber.destination);
        groupWaypoints[g] = bomberBase;
        bomber.destination = bomberBase;
        groupThreats[g].clear();
        bomber.state = Return;
        bomber.stateTime = world_.simTime;
        return false;
    }
    handOverThreats(bomber);
    return keptCourse;
}

bool AtackAirdrom::stepBomberReturn(Plane& bomber, double d)
{
    if (!(d < kArrivalDistance))
        return true;
    groupWaypoints[static_cast<std::size_t>(bomber.groupIndex)] = bomberBase;
    bomber.destination = bomberBase;
    bomber.position = bomberBase;
    bombersOnGround += 1;
    bomber.state = Ready;
    bomber.stateTime = world_.simTime;
    bomber.engaged = 0;
    bomber.timesSeen = 0;
    return false;
}

void AtackAirdrom::stepBomberReady(Plane& bomber)
{
    const double now = world_.simTime;
    if (!(fightersOnGround >= escortsPerBomber || fightersOnGround == fightersAlive))
        return;
    // Fresh bombers take off through nextLaunch until every one is built.
    if (static_cast<double>(bombersAlive) != bombersFielded)
        return;
    if (!(now - bomber.stateTime > raidParameters.bomberGroundTime))
        return;
    if (!(now - lastBomberLaunch > bomberLaunchInterval))
        return;
    // A sortie needs something to bomb; the drawn point itself is not kept.
    if (chooseTarget() == noTargetPoint)
        return;

    bomber.rearm(escortParameters.ammunition);
    bomber.parkedAtRest = false;
    const Point3 rally = rallyPoint();
    bomber.destination = rally;
    groupWaypoints[static_cast<std::size_t>(bomber.groupIndex)] = rally;
    bomber.state = FormUp;
    bomber.stateTime = now;
    bomber.engaged = 0;
    currentGroup = bomber.groupIndex;
    bombersOnGround -= 1;
    lastBomberLaunch = now;
    escortQuota += escortsPerBomber;
}
