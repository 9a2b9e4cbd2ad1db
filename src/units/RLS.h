#pragma once

#include "model/ModelParameters.h"
#include "model/Object.h"
#include "units/Assignment.h"

#include <vector>

class Plane;
class ZRK;
class Airdrom;
struct Battlefield;

// The defence channel kinds the radar offers, stored as their characters.
enum ColumnKind : char {
    SingleChannelSam = '1',
    MultiChannelSam = 'c',
    InterceptorColumn = 'p',
};

// The radar at the map origin: detects aircraft, rates them against the free
// defence channels and designates the chosen pairs with its aiming errors.
class RLS : public Object {
public:
    double detectionRange;            // map units, horizontal, around the origin
    std::vector<Plane*> candidates;   // this step's offer, in aircraft-list order
    std::vector<ColumnKind> columns;  // this step's free channels
    std::vector<AssignmentPair> assignment;  // the last solver result
    double samAimSigma;
    double interceptorAimSigma;       // for an aircraft seen 0 times
    double interceptorKillProbability;  // an interceptor's chance in the ratings
    // Steps an aircraft must be seen in a row before it is offered: it
    // becomes a candidate on the step after the streak has reached this.
    int acquisitionStreak;
    bool haveCandidates = false;

    RLS(Battlefield& world, double life, const RadarParameters& parameters = {});
    ~RLS() override = default;

    // One step: detection over the raid planes named in `tracks`, in
    // aircraft-list order (the battle leaves out the interceptors, which the radar
    // never tracks, and the wrecks it has already lost from view), offer and
    // assignment, dispatch. Does nothing once the radar has been destroyed.
    void step(const std::vector<Plane*>& tracks);

    // The phases of a step, in their order.
    void detect(const std::vector<Plane*>& tracks);
    void collectColumns();
    EfficiencyMatrix rateCandidates();
    void rateCandidates(EfficiencyMatrix& ratings);
    void dispatch();

private:
    // The largest squared horizontal distance whose square root is below
    // detectionRange, for the range it was found for: the same test as the
    // root's comparison, without waiting for the root at every aircraft.
    // For a range r with BelowRadius::exactFor(r).
    double seenBelow_ = -1.0;
    double seenBelowFor_ = 0.0;
    double seenBelow(double r);

    EfficiencyMatrix ratings_;  // this step's ratings; a member so that its storage is reused
    void offerAndDispatch();
    Battlefield& world_;
    const std::vector<ActiveMean*>& activeUnits_;  // the world's
    ZRK* singleChannelSite() const;
    ZRK* multiChannelSite() const;
    Airdrom* airfield() const;
};
