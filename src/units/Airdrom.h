#pragma once

#include "model/Object.h"
#include "model/Point3.h"

#include <list>
#include <memory>
#include <string>

class Plane;

// The defence airfield: a stock of twelve interceptors that the radar tasks
// with raid planes; flies them every step.
class Airdrom : public ActiveMean {
public:
    int interceptorsBuilt = 0;
    int readyOnGround = 12;
    int interceptorsLeft = 12;
    Plane* prototype = nullptr;  // owned: every interceptor is a copy of it
    double killFactor = 0.7;
    Point3 wreckPosition{-1000.0, -1000.0, -1000.0};

    Airdrom(Point3 position, double life);
    ~Airdrom() override;
    Airdrom(const Airdrom&) = delete;
    Airdrom& operator=(const Airdrom&) = delete;

    void engage(Object* target, Point3 aimOffset) override;

    int getReadyOnGround() const { return readyOnGround; }
    void step(std::list<Plane>& planes);
    void launchInterceptor(Plane* target, Point3 aimOffset);
    double killProbability(double distance) const;
    void logEvent(const std::string& text) const;
};
