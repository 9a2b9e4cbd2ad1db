#include "units/Airdrom.h"

#include "units/Plane.h"

// Placeholder until the defence airfield lands.
Airdrom::Airdrom(Point3 position_, double life_) : ActiveMean(position_, life_)
{
    prototype = new Plane(position.x, position.y, position.z, true, false);
    prototype->speed = 1.0;
}

Airdrom::~Airdrom() { delete prototype; }

void Airdrom::engage(Object*, Point3) {}
void Airdrom::step(std::list<Plane>&) {}
void Airdrom::launchInterceptor(Plane*, Point3) {}
double Airdrom::killProbability(double) const { return 0.0; }
void Airdrom::logEvent(const std::string&) const {}
