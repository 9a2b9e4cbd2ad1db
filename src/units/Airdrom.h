#pragma once

#include "model/ModelParameters.h"
#include "model/Object.h"
#include "model/Point3.h"

#include <list>
#include <string>
#include <vector>

class Plane;
struct Battlefield;

// The defence airfield: a stock of interceptors that the radar tasks with
// raid planes; flies them every step.
class Airdrom : public ActiveMean {
public:
    // The figures the airfield was built with.
    const AirfieldParameters parameters;
    int interceptorStock;       // interceptors of the airfield, built or not
    int interceptorsBuilt = 0;  // copies made of the prototype, at most interceptorStock
    int readyOnGround = interceptorStock;     // not yet built, or refuelled and parked
    int interceptorsLeft = interceptorStock;  // not yet destroyed
    Plane* prototype = nullptr;  // owned: every interceptor is a copy of it
    double killFactor;           // a shot's chance to kill at distance 0
    Point3 wreckPosition{-1000.0, -1000.0, -1000.0};
    // Refuellings finished and take-offs of built interceptors so far: only
    // these start or end a stay parked on the airfield, where a step does
    // nothing with an interceptor.
    long long refuelsDone = 0;
    long long relaunches = 0;

    Airdrom(Battlefield& world, Point3 position, double life, const AirfieldParameters& parameters = {});
    ~Airdrom() override;
    Airdrom(const Airdrom&) = delete;
    Airdrom& operator=(const Airdrom&) = delete;

    // Sends an interceptor against `target` (a raid plane) and logs it.
    void engage(Object* target, Point3 aimOffset) override;

    int getReadyOnGround() const { return readyOnGround; }
    // Flies the interceptors named in `interceptors` for one step, in that
    // order (the battle leaves out those whose loss has been recorded and
    // those parked on the airfield, whose turn would do nothing), records
    // losses and raises the world's interceptorsExhausted when none is left.
    // Kept out of its caller: inlined into the battle's step, it no longer
    // inlines the per-state turns, and every interceptor's turn pays a call.
    [[gnu::noinline]] void step(const std::vector<Plane*>& interceptors);
    // The work of engage without its log line.
    void launchInterceptor(Plane* target, Point3 aimOffset);
    // A gun shot's chance to kill at `distance`.
    double killProbability(double distance) const;

private:
    // Distance tests asked of squared distances.
    BelowRadius arrived_;        // a point is reached
    BelowRadius inFiringRange_;  // the dogfight's range

    Battlefield& world_;
    void fly(Plane& interceptor);
    void recordLoss(Plane& interceptor);
    void stepAttack(Plane& interceptor);
    void stepReturn(Plane& interceptor);
    void stepRefuel(Plane& interceptor);
    void stepReady(Plane& interceptor);
    void land(Plane& interceptor) const;
    void sendAgainst(Plane& interceptor, Plane* target, Point3 aimOffset) const;
};
