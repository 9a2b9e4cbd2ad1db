#pragma once

#include "model/Object.h"
#include "model/Point3.h"

#include <list>
#include <vector>

class Plane;

enum LaunchKind : int {
    LaunchFighter = 0,
    LaunchBomber = 1,
    LaunchNone = 3,
};

// The raid: sends out bombers, one at a time, each with three escort
// fighters; counts and announces its losses.
class AtackAirdrom : public Object {
public:
    int bombersAlive = 15;
    int fightersAlive = 30;
    int escortsPerBomber = 3;
    double bomberLaunchInterval = 80.0;
    double fighterLaunchInterval = 20.0;
    double bombersFielded = 0.0;
    double fightersFielded = 0.0;
    int escortQuota = 0;
    double lastBomberLaunch = 0.0;
    double lastFighterLaunch = 0.0;
    int bombersOnGround = 15;
    int fightersOnGround = 30;
    int currentGroup = 0;
    int bombersCreated = 0;
    int fightersCreated = 0;
    std::vector<Point3> groupPositions;          // 20, by group index
    std::vector<Point3> groupWaypoints;          // bombersAlive + 5
    std::vector<std::vector<Plane*>> groupThreats;  // bombersAlive lists
    Point3 wreckPosition{-1000.0, -1000.0, -1000.0};
    Point3 noTargetPoint{-2000.0, -2000.0, -2000.0};
    Point3 fighterBase;
    Point3 bomberBase;

    AtackAirdrom(Point3 fighterBase, Point3 bomberBase);
    ~AtackAirdrom() override = default;

    void step(std::list<Plane>& planes);
    LaunchKind nextLaunch() const;

    // Bombing.
    Point3 chooseTarget();
    void dropBomb(Point3 point);
};

Point3 targetPosition(int index);
int targetIndexAt(Point3 point);
double escortKillProbability(double d);
