#pragma once

#include "model/Object.h"
#include "model/Point3.h"
#include "model/World.h"

#include <string>
#include <vector>

class Plane;
class Rocket;

// One guidance channel of a SAM site.
struct GuidanceChannel {
    int busy = 0;            // a missile of this channel is in flight
    Point3 interceptPoint;   // the meeting point predicted at launch
    Point3 aimOffset;        // the site's own deviation plus the radar's error
    Rocket* missile = nullptr;  // owned by g_rockets
};

// A SAM site: launches missiles at the aircraft the radar designates, at the
// predicted meeting point, inside its range ring and its turning sector.
class ZRK : public ActiveMean {
public:
    int stepsSinceReload = 0;
    int channels;
    double maxRange;
    double minRange;
    double sectorWidth;      // radians
    double sectorCentre = 0.0;  // azimuth of the sector's centre line, radians
    int refire;
    double missileSpeed;     // map units per step
    double maxKillProbability;
    double killRadius;
    int missileStock;
    double reloadInterval;   // steps between reloads
    int readyMissiles;
    std::vector<GuidanceChannel> channelSlots;
    int freeChannels;
    Point3 aimSigma;

    ZRK(Point3 position, ZrkCharacteristics characteristics, double life);
    ~ZRK() override = default;

    // The launch: one missile at the predicted meeting point.
    void engage(Object* target, Point3 aimOffset) override;

    int readyChannels() const;
    bool canEngage(Plane* target);  // may turn the sector
    void step();
    double killProbability(double missDistance) const;

    void predictIntercept(Point3 targetPosition, Point3 targetStep, Point3& point, double& steps) const;
    bool inZone(Point3 relative) const;
    bool turnSector(Plane* target);
    void logEvent(const std::string& text) const;
};

double normalizeAngle(double a);
bool angleInSector(double from, double a, double to);
