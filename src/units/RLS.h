#pragma once

#include "model/Object.h"
#include "units/Assignment.h"

#include <vector>

class Plane;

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
    double detectionRange = 300.0;
    std::vector<Plane*> candidates;
    std::vector<ColumnKind> columns;
    std::vector<AssignmentPair> assignment;
    double samAimSigma = 0.01;
    double interceptorAimSigma = 15.0;
    bool haveCandidates = false;

    explicit RLS(double life);
    ~RLS() override = default;

    void step();
};
