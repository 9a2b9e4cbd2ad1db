#pragma once

#include "model/Object.h"
#include "model/Point3.h"
#include "model/ModelParameters.h"

#include <string>
#include <vector>

class Plane;
class Rocket;
struct Battlefield;

// One guidance channel of a SAM site.
struct GuidanceChannel {
    int busy = 0;            // a missile of this channel is in flight
    Point3 interceptPoint;   // the meeting point predicted at launch
    Point3 aimOffset;        // the site's own deviation plus the radar's error
    Rocket* missile = nullptr;  // owned by the battlefield's missile list
    // The azimuth from the site of the point azimuthFor, once taken.
    bool haveAzimuth = false;
    Point3 azimuthFor;
    double interceptAzimuth = 0.0;
};

// A SAM site: launches missiles at the aircraft the radar designates, at the
// predicted meeting point, inside its range ring and its turning sector.
class ZRK : public ActiveMean {
public:
    // The figures the site was built with; the fields below hold them in the
    // units the step works in.
    const ZrkCharacteristics characteristics;
    int stepsSinceReload = 0;
    int channels;
    double maxRange;
    double minRange;
    double sectorWidth;      // radians
    double sectorCentre = 0.0;  // azimuth of the sector's centre line, radians
    int refire;              // 1: a miss may be followed at once by a second shot
    double missileSpeed;     // map units per step
    double maxKillProbability;
    double killRadius;       // aim error at which the kill probability reaches 0
    int missileStock;        // missiles not yet on the launchers
    double reloadInterval;   // steps between reloads
    int readyMissiles;       // missiles on the launchers
    std::vector<GuidanceChannel> channelSlots;
    int freeChannels;
    Point3 aimSigma;         // the site's own aiming deviation per axis

    ZRK(Battlefield& world, Point3 position, ZrkCharacteristics characteristics, double life);
    ~ZRK() override = default;

    // The launch: one missile at the predicted meeting point.
    void engage(Object* target, Point3 aimOffset) override;

    // How many new targets the site can take now.
    int readyChannels() const;
    // Whether a missile fired now can meet `target` inside the zone; may turn
    // the sector towards it.
    bool canEngage(Plane* target);
    // Reload, then fly and resolve every missile in flight. Inline: most
    // steps of a site neither reload nor have a missile to fly.
    void step()
    {
        stepsSinceReload += 1;
        // At the first step the period is reached: a period that is no whole
        // number of steps rounds up, and a period of 0 reloads at every step.
        if (static_cast<double>(stepsSinceReload) >= reloadInterval)
            reload();
        // Every channel free means none is busy (the free count is the number
        // of channels that are not): an idle site has no missile to fly.
        if (static_cast<std::size_t>(freeChannels) != channelSlots.size())
            flyMissiles();
    }
    double killProbability(double missDistance) const;

    // Where a missile of this site meets an aircraft now at targetPosition
    // that moves targetStep per step; steps < 0 when it cannot.
    void predictIntercept(Point3 targetPosition, Point3 targetStep, Point3& point, double& steps) const;
    bool inZone(Point3 relative) const;
    bool turnSector(Plane* target);

private:
    Battlefield& world_;
    // A meeting point relative to the site, its distance, and its azimuth
    // once asked for.
    struct Bearing {
        explicit Bearing(Point3 relative);
        double azimuthOnce();
        Point3 relative;
        double distance;
        double azimuth = 0.0;
        bool haveAzimuth = false;
    };
    bool inZone(Bearing& bearing) const;
    // turnSector given the meeting point and steps that predictIntercept
    // gives for the target's present position and heading.
    bool turnSector(Bearing& bearing, double steps);
    double interceptAzimuth(GuidanceChannel& channel) const;
    // Fills the launchers from the stock and starts the count anew.
    void reload();
    void flyMissiles();
    void resolve(GuidanceChannel& channel);
};

// Into [0, 2π], with 2π taken as 6.28318.
double normalizeAngle(double a);
// Whether azimuth a lies in the sector from `from` to `to`, counter-clockwise,
// the sector possibly wrapping past 0.
bool angleInSector(double from, double a, double to);
