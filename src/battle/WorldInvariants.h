#pragma once

#include <string>
#include <vector>

// What must hold of a battle's world between two steps: the raid's and the
// airfield's counts agree with the aircraft list, the SAM sites' channels and
// missiles stay within their bounds and match the missiles in flight, and
// every aircraft or missile that something points at is an entry of its list.
// Returns one line for each broken invariant; empty when all hold.
std::vector<std::string> worldInvariantViolations();

// Checks the world after every step of one battle and aborts the process,
// naming the step and what broke, at the first step that breaks an
// invariant; also checks that each step advanced the clock by exactly one
// time step. runBattle uses it in debug builds only (ZARNIK_CHECK_INVARIANTS),
// so that a release build pays nothing.
class WorldInvariantGuard {
public:
    WorldInvariantGuard();
    // Called once the step has advanced the clock.
    void afterStep();

private:
    long long step_ = 0;
    double lastTime_ = 0.0;
};
