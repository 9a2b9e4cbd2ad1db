#include "units/ZRK.h"

#include "units/Battlefield.h"

#include <cmath>

namespace {

// The site's angles take π and 2π as these decimals, in every formula.
constexpr double kPi = 3.14159;
constexpr double kTwoPi = 6.28318;

double azimuth(const Point3& relative) { return std::atan2(relative.y, relative.x); }

}  // namespace

double normalizeAngle(double a)
{
    while (a < 0)
        a += kTwoPi;
    while (a > kTwoPi)
        a -= kTwoPi;
    return a;
}

bool angleInSector(double from, double a, double to)
{
    from = normalizeAngle(from);
    a = normalizeAngle(a);
    to = normalizeAngle(to);
    if (from <= to)
        return from <= a && a <= to;
    return a >= from || a <= to;  // the sector wraps past 0
}

ZRK::ZRK(Battlefield& world, Point3 position_, ZrkCharacteristics c, double life_)
    : ActiveMean(world, position_, life_),
      characteristics(c),
      channels(c.channels),
      maxRange(c.maxRange),
      minRange(c.minRange),
      sectorWidth(c.sectorWidth / 180 * kPi),
      refire(c.refire),
      missileSpeed(c.missileSpeed * world.timeStep),
      maxKillProbability(c.maxKillProbability),
      killRadius(c.killRadius),
      missileStock(c.missileStock),
      reloadInterval(c.reloadPeriod / world.timeStep),
      readyMissiles(c.channels),
      channelSlots(static_cast<std::size_t>(c.channels)),
      freeChannels(c.channels),
      aimSigma(c.aimSigma, c.aimSigma, c.aimSigma),
      world_(world)
{
}

int ZRK::readyChannels() const { return readyMissiles < freeChannels ? readyMissiles : freeChannels; }

double ZRK::killProbability(double missDistance) const
{
    const double p = (1 - missDistance / killRadius) * maxKillProbability;
    return p > 0 ? p : 0.0;
}

void ZRK::predictIntercept(Point3 p, Point3 u, Point3& point, double& steps) const
{
    // The missile covers s per step from the site; the aircraft's climb is
    // left out of the meeting equation, its horizontal motion is not.
    const Point3 d = p - position;
    const double s = missileSpeed;
    const double o = u.x * u.x + u.y * u.y - s * s;
    const double m = u.x * d.x + u.y * d.y;
    const double D = d.x * d.x + d.y * d.y + d.z * d.z;

    const double r = m * m - o * D;
    // An aircraft exactly as fast as the missile leaves the equation without
    // its square term: taken as no meeting, like a negative discriminant.
    if (r < 0 || o == 0) {
        steps = -1;
        return;
    }
    const double q = std::sqrt(r);
    const double t1 = (q - m) / o;
    const double t2 = (-m - q) / o;

    // The earliest meeting in the future; -1 when both lie in the past.
    steps = -1;
    if (t1 > t2) {
        if (t1 > 0)
            steps = t1;
        if (t2 > 0)
            steps = t2;
    } else {
        if (t2 > 0)
            steps = t2;
        if (t1 > 0)
            steps = t1;
    }
    point = p + u * steps;
}

ZRK::Bearing::Bearing(Point3 relative_) : relative(relative_), distance(relative_.length()) {}

double ZRK::Bearing::azimuthOnce()
{
    if (!haveAzimuth) {
        azimuth = ::azimuth(relative);
        haveAzimuth = true;
    }
    return azimuth;
}

bool ZRK::inZone(Point3 rel) const
{
    Bearing bearing(rel);
    return inZone(bearing);
}

bool ZRK::inZone(Bearing& bearing) const
{
    const double dist = bearing.distance;
    if (dist < minRange || dist > maxRange)
        return false;
    return angleInSector(sectorCentre - sectorWidth / 2, bearing.azimuthOnce(), sectorCentre + sectorWidth / 2);
}

bool ZRK::canEngage(Plane* target)
{
    Point3 point(0.0, 0.0, 0.0);
    double steps = -1;
    predictIntercept(target->position, target->direction, point, steps);
    if (steps < 0)
        return false;
    // The zone test and the turn of the sector measure the same meeting
    // point: its distance and azimuth are taken once for both.
    Bearing bearing(point - position);
    if (inZone(bearing))
        return true;
    // The prediction is a pure function of the target: turnSector would
    // make the same one again.
    return turnSector(bearing, steps);
}

bool ZRK::turnSector(Plane* target)
{
    Point3 point(0.0, 0.0, 0.0);
    double steps = -1;
    predictIntercept(target->position, target->direction, point, steps);
    Bearing bearing(point - position);
    return turnSector(bearing, steps);
}

double ZRK::interceptAzimuth(GuidanceChannel& channel) const
{
    // A channel's meeting point stays fixed while its missile flies: its
    // azimuth is taken again only for a new point.
    if (!(channel.interceptPoint == channel.azimuthFor) || !channel.haveAzimuth) {
        channel.interceptAzimuth = azimuth(channel.interceptPoint - position);
        channel.azimuthFor = channel.interceptPoint;
        channel.haveAzimuth = true;
    }
    return channel.interceptAzimuth;
}

bool ZRK::turnSector(Bearing& bearing, double steps)
{
    // Every refusal below leaves the sector as it was, so the cheap tests of
    // the steps and the distance come before the azimuths are taken.
    if (!(steps > 0))
        return false;
    const double dist = bearing.distance;
    if (!(minRange < dist && dist < maxRange))
        return false;

    const double h = sectorWidth / 2;

    // The window in which the new meeting point may lie so that a sector of
    // this width still covers it and every meeting point of a missile in
    // flight.
    double hi = kPi;
    double lo = -kPi;
    double sum = 0;
    bool none = true;
    for (GuidanceChannel& channel : channelSlots) {
        if (channel.busy != 1)
            continue;
        none = false;
        const double a = interceptAzimuth(channel);
        sum += normalizeAngle(a);
        if (hi > a + h)
            hi = a + h;
        if (lo < a - h)
            lo = a - h;
    }

    const double b = bearing.azimuthOnce();
    if (!none && !angleInSector(lo - h, b, hi + h))
        return false;

    // The centre becomes the plain mean of the normalised azimuths, so
    // meeting points on both sides of the +x axis put it on the far side.
    sectorCentre = (normalizeAngle(b) + sum) / (channels - freeChannels + 1);
    return true;
}

void ZRK::engage(Object* target, Point3 aimOffset)
{
    Plane* const plane = dynamic_cast<Plane*>(target);
    if (!plane)
        return;
    GuidanceChannel* channel = nullptr;
    for (GuidanceChannel& c : channelSlots) {
        if (c.busy == 0) {
            channel = &c;
            break;
        }
    }
    // Without a free channel, or with nothing on the launchers, no missile
    // can leave; the radar and the second shot never ask for one then.
    if (!channel || readyMissiles <= 0)
        return;

    const Point3 off = world_.random.gaussNoise3(aimSigma.x, aimSigma.y, aimSigma.z) + aimOffset;
    const Point3 aimed = plane->position + off;
    // Should the disturbed position admit no meeting, the missile is aimed
    // at that position itself and the engagement takes its normal course.
    Point3 point = aimed;
    double steps = -1;
    predictIntercept(aimed, plane->direction, point, steps);

    world_.rockets.push_back(Rocket(world_, plane, position, point, missileSpeed));
    channel->missile = &world_.rockets.back();
    channel->interceptPoint = point;
    channel->aimOffset = off;
    channel->busy = 1;
    freeChannels -= 1;
    readyMissiles -= 1;
    world_.log.timed("(%i-ЗРК) Выпущена ракета по самолету  с ИН %i.", channels, plane->id);
}

void ZRK::flyMissiles()
{
    for (GuidanceChannel& channel : channelSlots) {
        if (channel.busy != 1)
            continue;
        if (!channel.missile->flightStep())
            continue;
        resolve(channel);
    }
}

void ZRK::reload()
{
    stepsSinceReload = 0;
    const int shortfall = channels - readyMissiles;
    if (missileStock > shortfall) {
        missileStock -= shortfall;
        readyMissiles = channels;
    } else {
        readyMissiles += missileStock;
        missileStock = 0;
    }
}

void ZRK::resolve(GuidanceChannel& channel)
{
    Rocket* const missile = channel.missile;
    Plane* const a = missile->target;
    const bool hit =
        missile->killTest(world_.random, killProbability(channel.aimOffset.length()), channel.interceptPoint);

    if (hit) {
        world_.shootDown(*a);
        world_.log.timed("(%i-ЗРК) Самолет с ИН %i уничтожен.", channels, a->id);
        missile->kill();
        channel.busy = 0;
        freeChannels += 1;
        return;
    }

    if (refire == 1) {
        missile->kill();
        channel.busy = 0;
        freeChannels += 1;
        // Evaluated first: it may turn the sector even when no missile is
        // ready. A second shot takes the first free channel, this one or an
        // earlier one, so it is not flown again in this step.
        const bool reachable = canEngage(a);
        if (reachable && readyMissiles > 0) {
            engage(a, Point3(0.0, 0.0, 0.0));
            world_.log.timed("(%i-ЗРК) Самолет с ИН %i не уничтожен. Повторный выстрел.", channels, a->id);
        } else {
            world_.log.reportTrackLost(a);
            world_.log.timed("(%i-ЗРК) Самолет с ИН %i не уничтожен и вышел из зоны (или нет ракет).", channels, a->id);
        }
        return;
    }

    world_.log.reportTrackLost(a);
    missile->kill();
    channel.busy = 0;
    freeChannels += 1;
    world_.log.timed("(%i-ЗРК) Самолет с ИН %i не уничтожен.", channels, a->id);
}
