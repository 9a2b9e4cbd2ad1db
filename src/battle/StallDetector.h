#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BattleWorld;
class Plane;
struct Point3;

// Finds a battle that can never end: the battle is deterministic, so once
// its whole state after a step equals its state after an earlier step, it
// goes round the same steps for ever, and no end check can ever say yes.
//
// The state is written out as bytes every K steps and compared with one kept
// copy, which is replaced after windows of K, 2K, 4K, ... steps (Brent's
// cycle finding with K-step strides): a cycle of any length is found within
// a few times its start plus its length, and a step that is not a check
// costs nothing. The SAM sites reload on a fixed rhythm whatever else
// happens, so K is a multiple of both reload periods: states K steps apart
// then stand at the same point of that rhythm.
//
// What the bytes hold, and why equal bytes mean equal futures:
// - every field of every aircraft, missile and unit that a rule reads,
//   pointers as their positions in the lists, the alive and exhausted flags,
//   the target shares, the next object number (ids reach the log) and the
//   generator's state;
// - not the clock itself: no rule reads it but through a distance from a
//   stored time (a take-off, a landing), and those distances are written
//   instead, each only as far as its rule can still tell them apart. A rule
//   "now - t > g" (or ">= g") gives the same answer for every distance
//   beyond g, and the distance only grows until t is stored anew, so every
//   distance above g is written as one value. The time a raid aircraft
//   landed is read only while it stays on the ground; the times of the other
//   states are overwritten before they are read again, and are not written;
// - of a SAM site that has been destroyed and has no missile in flight, only
//   its life: nothing can make it fire again;
// - the sightings of an aircraft only as far as the radar's interceptor aim
//   still tells them apart: past the count at which its error has become
//   exactly 0, all counts aim alike.
// The log lines' time stamps are the clock's and so differ between the two
// states, but the lines that follow are otherwise the same for ever.
class StallDetector {
public:
    explicit StallDetector(const BattleWorld& world);

    // Called after step `steps` (1 for the first) has been played and the
    // clock advanced: true when the battle's state has come back exactly.
    bool repeatsAfter(long long steps);

private:
    const BattleWorld& world_;
    std::vector<unsigned char> saved_;
    std::vector<unsigned char> current_;
    long long checkInterval_;
    long long untilCheck_;
    long long nextSave_;
    long long window_;
    int sightingsThatMatter_ = -1;  // -1: not found yet
    std::vector<std::pair<const Plane*, std::int32_t>> planeIndex_;  // by address

    void writeState(std::vector<unsigned char>& out);
    int sightingsThatMatter();
    std::int32_t indexOf(const Plane* plane) const;
};
