#include "units/ZRK.h"

#include "units/Plane.h"

// Placeholder until the SAM site lands.
ZRK::ZRK(Point3 position_, ZrkCharacteristics c, double life_)
    : ActiveMean(position_, life_),
      channels(c.channels),
      maxRange(c.maxRange),
      minRange(c.minRange),
      sectorWidth(c.sectorWidth / 180 * 3.14159),
      refire(c.refire),
      missileSpeed(c.missileSpeed * g_timeStep),
      maxKillProbability(c.maxKillProbability),
      killRadius(c.killRadius),
      missileStock(c.missileStock),
      reloadInterval(c.reloadPeriod / g_timeStep),
      readyMissiles(c.channels),
      channelSlots(static_cast<std::size_t>(c.channels)),
      freeChannels(c.channels),
      aimSigma(c.aimSigma, c.aimSigma, c.aimSigma)
{
}

void ZRK::engage(Object*, Point3) {}
int ZRK::readyChannels() const { return readyMissiles < freeChannels ? readyMissiles : freeChannels; }
bool ZRK::canEngage(Plane*) { return false; }
void ZRK::step() {}
double ZRK::killProbability(double) const { return 0.0; }
void ZRK::predictIntercept(Point3, Point3, Point3&, double& steps) const { steps = -1; }
bool ZRK::inZone(Point3) const { return false; }
bool ZRK::turnSector(Plane*) { return false; }
void ZRK::logEvent(const std::string&) const {}
double normalizeAngle(double a) { return a; }
bool angleInSector(double, double, double) { return false; }
