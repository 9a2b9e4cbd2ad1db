#include "units/AtackAirdrom.h"

#include "units/Plane.h"

// Placeholder until the raid lands.
AtackAirdrom::AtackAirdrom(Point3 fighterBase_, Point3 bomberBase_)
    : Object(fighterBase_.x, fighterBase_.y, fighterBase_.z),
      groupPositions(20),
      groupWaypoints(static_cast<std::size_t>(bombersAlive + 5)),
      groupThreats(static_cast<std::size_t>(bombersAlive)),
      fighterBase(fighterBase_),
      bomberBase(bomberBase_)
{
}

void AtackAirdrom::step(std::list<Plane>&) {}
LaunchKind AtackAirdrom::nextLaunch() const { return LaunchNone; }
Point3 AtackAirdrom::chooseTarget() { return noTargetPoint; }
void AtackAirdrom::dropBomb(Point3) {}
Point3 targetPosition(int) { return {}; }
int targetIndexAt(Point3) { return 4; }
double escortKillProbability(double) { return 0.0; }
