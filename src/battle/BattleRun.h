#pragma once

#include "battle/Statistics.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class BattleHost;
class Plane;
class Rocket;
struct Battlefield;
struct Scenario;
struct World;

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
    // Its state came back exactly, so it could never end: no end reason, its
    // duration so far, as a cut battle.
    bool stalled = false;
    RunCounters counters;    // this battle's share of the run counters
};

// The seed of battle k of a run with run seed S: the low 32 bits of the
// k-th output (k = 0 is the first) of a SplitMix64 generator started at S.
// Battles that start within the same second thus never replay each other.
std::uint32_t battleSeed(std::uint32_t runSeed, std::uint64_t k);

// How one battle is played, beside what it is played with (its Scenario).
struct BattleSettings {
    std::uint32_t seed = 0;  // the generator's seed
    // A battle still going after this many steps is cut: it logs no end and
    // counts in no end reason, but its time so far is added to the run's
    // (0: no limit).
    long long maxSteps = 0;
    // Milliseconds to wait after each step, read anew at every step, since
    // the window's speed trackbar may move it at any time; null: no wait.
    const std::atomic<int>* stepDelayMs = nullptr;
};

// Plays one battle of `scenario` from set-up to clean-up on the calling
// thread. The host, which may be null, receives the log lines, the lives and
// the drawing of every step.
BattleRecord runBattle(const Scenario& scenario, const BattleSettings& settings, BattleHost* host);

// A run of battles as the window and the tests play it.
struct RunSettings {
    std::uint32_t runSeed = 0;
    std::uint64_t firstBattle = 0;  // the index of the run's first battle
    long long battles = 0;
    long long maxSteps = 0;         // as BattleSettings::maxSteps
    const std::atomic<int>* stepDelayMs = nullptr;  // as BattleSettings::stepDelayMs
    // False: a run stopped on request ends with its last step, without the
    // statistics (a run cut short for a screenshot).
    bool statisticsWhenStopped = true;
};

// How a run ended.
struct RunResult {
    long long completed = 0;  // battles played to their end
    bool stopped = false;     // the host asked for a stop before the last one ended
    std::uint32_t runSeed = 0;
    std::uint64_t firstBattle = 0;
    // The records of the completed battles, in order: battle firstBattle + k
    // is records[k].
    std::vector<BattleRecord> records;
};

// Plays, on the calling thread, battles firstBattle .. firstBattle +
// battles - 1 of the run with seed runSeed, each seeded with
// battleSeed(runSeed, index) exactly as the headless program seeds them, then
// logs the statistics block over the battles completed. A stop, asked for
// through the host, ends the run at the next step; the statistics then cover
// the battles that ended before it, as the headless program writes them when
// interrupted.
RunResult playRun(const Scenario& scenario, const RunSettings& settings, BattleHost& host);

// "battles stalled (...): N of M", for the headless program's standard error.
std::string stalledBattlesLine(unsigned long long stalled, unsigned long long battles);

// The per-step bookkeeping: counts each destroyed aircraft of the two lists
// once in the battlefield's counters and removes its resolved missiles.
void purgeDestroyed(Battlefield& field, const std::vector<Plane*>& raidPlanes,
                    const std::vector<Plane*>& interceptors);
// Its two halves. countLosses counts a destroyed aircraft once, on its side,
// and marks it counted (life -1000); an aircraft alive or counted already is
// left as it is.
void countLosses(Battlefield& field, const std::vector<Plane*>& raidPlanes, const std::vector<Plane*>& interceptors);
void removeResolvedMissiles(std::list<Rocket>& rockets);

// The five lives of the world's units, truncated toward zero, in the host's
// edit boxes; nothing for a host that does not show them.
void showLives(const World& world, BattleHost* host);
