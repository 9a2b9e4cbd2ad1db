#pragma once

#include <string>
#include <vector>

class Plane;
class Rocket;
struct Battlefield;

// What must hold of a battlefield between two steps: the raid's and the
// airfield's counts agree with the aircraft list, the SAM sites' channels and
// missiles stay within their bounds and match the missiles in flight, and
// every aircraft or missile that something points at is an entry of its list.
// Returns one line for each broken invariant; empty when all hold.
std::vector<std::string> worldInvariantViolations(const Battlefield& field);

// Checks the battlefield after every step of one battle and aborts the process,
// naming the step and what broke, at the first step that breaks an
// invariant; also checks that each step advanced the clock by exactly one
// time step. runBattle uses it in debug builds only (ZARNIK_CHECK_INVARIANTS),
// so that a release build pays nothing.
class WorldInvariantGuard {
public:
    explicit WorldInvariantGuard(const Battlefield& field);
    // Called once the step has advanced the clock.
    void afterStep();

private:
    const Battlefield& field_;
    long long step_ = 0;
    double lastTime_ = 0.0;
    // The sorted addresses of the aircraft and missiles, kept from one step
    // to the next so that the check after every step stays cheap.
    std::vector<const Plane*> planes_;
    std::vector<const Rocket*> rockets_;
};
