#pragma once

#include "battle/Statistics.h"

#include <cstdint>
#include <vector>

class BattleHost;
class Plane;

enum class EndReason : int {
    None = 0,        // the battle was stopped before it ended
    RadarLoss = 1,
    ObjectLoss = 2,
    DefenceLoss = 3,
    RaidLoss = 4,
};

// What one battle contributed to its run.
struct BattleRecord {
    std::uint32_t seed = 0;
    EndReason reason = EndReason::None;
    bool completed = false;  // false: stopped on request before its end
    bool cut = false;        // still going after the step limit: no end reason, its duration so far
    RunCounters counters;    // this battle's share of the run counters
};

// The seed of battle k of a run with run seed S: the low 32 bits of the
// k-th output (k = 0 is the first) of a SplitMix64 generator started at S.
// Battles that start within the same second thus never replay each other.
std::uint32_t battleSeed(std::uint32_t runSeed, std::uint64_t k);

// Plays one battle from set-up to clean-up on the calling thread, with the
// generator seeded by `seed`. The host, which may be null, receives the log
// lines, the lives and the drawing of every step. With `maxSteps` > 0 a
// battle still going after that many steps is cut: it logs no end and counts
// in no end reason, but its time so far is added to the run's (0: no limit).
BattleRecord runBattle(BattleHost* host, std::uint32_t seed, long long maxSteps = 0);

// A run: g_repeatCount battles, seeded from `runSeed`, then the statistics.
// Returns 1 with a null host (nothing happens), 0 after a complete run and 2
// when the host asked it to stop.
unsigned battleThreadProc(BattleHost* host, std::uint32_t runSeed);

// The per-step bookkeeping: counts each destroyed aircraft once and removes
// resolved missiles.
void purgeDestroyed();
// The same over the aircraft named in the two lists only.
void purgeDestroyed(const std::vector<Plane*>& raidPlanes, const std::vector<Plane*>& interceptors);

// The five lives, truncated toward zero, in the host's edit boxes; nothing
// for a host that does not show them.
void showLives(BattleHost* host);
