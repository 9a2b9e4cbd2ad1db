#include "units/Airdrom.h"

#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"

#include <cmath>

namespace {

constexpr double kArrivalRadius = 10.0;     // map units: a point closer than this is reached

// unitVector(from, to) when their distance d has been taken already: the
// same quotients, without taking the square root again.
Point3 unitVectorOver(const Point3& from, const Point3& to, double d)
{
    const Point3 v = to - from;
    if (d == 0.0)
        return {0.0, 0.0, 0.0};
    return {v.x / d, v.y / d, v.z / d};
}

// The fuel rule's test, distance / 10 > fuel, for the squared distance s.
// The root and the quotient are taken only near the limit: a distance below
// ten times the fuel by far more than their rounding can move it gives no.
[[gnu::always_inline]] inline bool beyondFuel(double s, double fuel)
{
    if (fuel > 1e-100) {
        const double limit = fuel * 10 * (1 - 0x1p-30);
        if (s < limit * limit)
            return false;
    }
    return std::sqrt(s) / 10 > fuel;
}

}  // namespace

Airdrom::Airdrom(Battlefield& world, Point3 position_, double life_, const AirfieldParameters& parameters_)
    : ActiveMean(world, position_, life_),
      parameters(parameters_),
      interceptorStock(parameters_.interceptors),
      killFactor(parameters_.killProbability),
      arrived_(kArrivalRadius),
      inFiringRange_(parameters_.firingRange),
      world_(world)
{
    prototype = new Plane(world, position.x, position.y, position.z, true, false);
    prototype->speed = parameters.speed;
    prototype->ammo = parameters.ammunition;
    prototype->fuel = parameters.fuel;
}

Airdrom::~Airdrom() { delete prototype; }

void Airdrom::engage(Object* target, Point3 aimOffset)
{
    if (Plane* const plane = dynamic_cast<Plane*>(target))
        launchInterceptor(plane, aimOffset);
    // Written whether or not an interceptor took off.
    world_.log.timed("Аэродром обороны посылает истребитель на самолёт с ИН=%i !", target->id);
}

void Airdrom::sendAgainst(Plane& interceptor, Plane* target, Point3 aimOffset) const
{
    const double u = world_.random.uniformRandom();
    interceptor.destination = target->position + aimOffset * u;
    interceptor.direction = unitVector(interceptor.position, interceptor.destination);
    interceptor.setTarget(target);
    interceptor.state = Attack;
    interceptor.engaged = 0;
}

void Airdrom::launchInterceptor(Plane* target, Point3 aimOffset)
{
    if (readyOnGround <= 0)
        return;

    if (interceptorsBuilt < interceptorStock) {
        interceptorsBuilt += 1;
        sendAgainst(*prototype, target, aimOffset);
        world_.addPlane(*prototype);
    } else {
        // All built: a refuelled interceptor parked at the airfield
        // takes off again.
        Plane* parked = nullptr;
        for (Plane& plane : world_.planes) {
            if (plane.state == Ready && distance(plane.position, plane.destination) < kArrivalRadius &&
                plane.isInterceptor() && plane.alive() != 0.0) {
                parked = &plane;
                break;
            }
        }
        if (parked) {
            sendAgainst(*parked, target, aimOffset);
            parked->speed = parameters.speed;
            relaunches += 1;
        } else {
            // The count included an interceptor shot down on the ground:
            // drop it, and leave the target free for the radar to offer
            // again, since nobody is fighting it.
            target->engaged = 0;
        }
    }
    readyOnGround -= 1;
}

double Airdrom::killProbability(double d) const
{
    return gunKillProbability(d, killFactor, parameters.killDistance);
}

void Airdrom::step(const std::vector<Plane*>& interceptors)
{
    // A bombed-out airfield no longer flies anything: its interceptors stay
    // where and as they are.
    if (!world_.airfieldAlive)
        return;

    for (Plane* plane : interceptors)
        fly(*plane);

    if (interceptorsLeft == 0)
        world_.interceptorsExhausted = true;
}

void Airdrom::fly(Plane& plane)
{
    if (plane.alive() == 0.0) {
        recordLoss(plane);
        return;
    }
    switch (plane.state) {
    case Attack:
        stepAttack(plane);
        break;
    case Return:
        stepReturn(plane);
        break;
    case Refuel:
        stepRefuel(plane);
        break;
    case Ready:
        stepReady(plane);
        break;
    default:
        break;
    }
}

void Airdrom::recordLoss(Plane& interceptor)
{
    // A wreck already moved away has been recorded.
    if (interceptor.position == wreckPosition)
        return;
    world_.log.timed("(Оборона) Истребитель с ИН %i убит", interceptor.id);
    if (interceptor.state == Attack && interceptor.target)
        interceptor.target->engaged = 0;
    interceptor.destination = wreckPosition;
    interceptor.position = wreckPosition;
    interceptorsLeft -= 1;
}

void Airdrom::land(Plane& interceptor) const
{
    interceptor.destination = position;
    interceptor.position = interceptor.destination;
    interceptor.state = Refuel;
    interceptor.stateTime = world_.simTime;
}

void Airdrom::stepAttack(Plane& p)
{
    Plane* const target = p.target;

    // Out of ammunition, or only just enough fuel to get home.
    if (p.ammo == 0 || beyondFuel(squaredDistance(p.position, position), p.fuel)) {
        p.destination = position;
        p.state = Return;
        if (target->alive() != 0.0)
            target->engaged = 0;
        return;
    }

    // The target turned for home: fly home, available for a new task.
    if (target->state == Return) {
        p.destination = position;
        p.state = Ready;
        p.stateTime = world_.simTime;
        target->engaged = 0;
        if (arrived_(squaredDistance(p.position, p.destination)))
            land(p);
        return;
    }

    if (!p.inFiringRange) {
        // Pursuit: straight at the target's true position.
        p.destination = target->position;
        p.direction = unitVector(p.position, p.destination);
        p.position = p.position + p.direction * p.speed * world_.timeStep;
        p.fuel = p.fuel - p.speed * world_.timeStep / 10;
        if (inFiringRange_(squaredDistance(p.position, target->position)))
            p.setInFiringRange(true);
        return;
    }

    // Dogfight.
    bool landed = false;
    if (p.reloadSteps == 0) {
        const double d = distance(p.position, target->position);
        const double probability = killProbability(d);
        const double r = world_.random.uniformRandom();
        if (r < probability) {
            world_.shootDown(*target);
            world_.log.timed("(Аэродром) Самолет с ИН %i уничтожен.", target->id);
            p.destination = position;
            p.state = Ready;
            p.stateTime = world_.simTime;
            if (arrived_(squaredDistance(p.position, p.destination))) {
                land(p);
                landed = true;
            }
        } else {
            p.destination = target->position;
        }
        p.fireAt(target, parameters.reloadSteps);
    } else if (p.reloadSteps > 0) {
        p.reloadSteps -= 1;
    }
    if (!landed) {
        p.direction = unitVector(p.position, p.destination);
        p.position = p.position + p.direction * p.speed * world_.timeStep * parameters.dogfightPace;
        p.fuel = p.fuel - p.speed * world_.timeStep / 10;
    }
    p.setInFiringRange(inFiringRange_(squaredDistance(p.position, target->position)));
}

void Airdrom::stepReturn(Plane& p)
{
    // Flying home spends no fuel in this state.
    p.direction = unitVector(p.position, p.destination);
    p.position = p.position + p.direction * p.speed * world_.timeStep;
    if (arrived_(squaredDistance(p.position, p.destination)))
        land(p);
}

void Airdrom::stepRefuel(Plane& p)
{
    p.fuel = p.fuel + parameters.refuelPerStep;
    if (p.fuel >= parameters.fuel) {
        readyOnGround += 1;
        refuelsDone += 1;
        p.destination = position;
        p.position = p.destination;
        p.state = Ready;
        p.stateTime = world_.simTime;
        p.ammo = parameters.ammunition;
        p.fuel = parameters.fuel;
    }
}

void Airdrom::stepReady(Plane& p)
{
    // Parked at the airfield. Landing puts it exactly onto its destination,
    // so the distance need not be taken then.
    if (p.position == p.destination)
        return;
    const double d2 = squaredDistance(p.position, p.destination);
    if (arrived_(d2))
        return;
    const double d = std::sqrt(d2);

    // Flying home after its job was done, still available for a new task
    // until the fuel runs short.
    p.direction = unitVectorOver(p.position, p.destination, d);
    p.position = p.position + p.direction * p.speed * world_.timeStep;
    p.fuel = p.fuel - p.speed * world_.timeStep / 10;
    const double toAirfield = squaredDistance(p.position, position);
    if (beyondFuel(toAirfield, p.fuel)) {
        p.state = Return;
        p.engaged = 0;
    }
    // The way home normally ends at the airfield itself: one distance then.
    const double toDestination = p.destination == position ? toAirfield : squaredDistance(p.position, p.destination);
    if (arrived_(toDestination))
        land(p);
}
