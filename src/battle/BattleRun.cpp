#include "battle/BattleRun.h"

#include "battle/BattleHost.h"
#include "battle/BattleWorld.h"
#include "battle/EndCheck.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "battle/StallDetector.h"
#include "battle/StepDelay.h"
#include "battle/WorldInvariants.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "units/Plane.h"
#include "units/Rocket.h"

#include <optional>

namespace {

// Truncation toward zero, kept inside the range of int for any life value.
int truncatedLife(double life)
{
    if (!(life == life))
        return 0;
    if (life >= 2147483647.0)
        return 2147483647;
    if (life <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(life);
}

EndReason reasonBetween(const RunCounters& before, const RunCounters& after)
{
    if (after.endsByRadarLoss != before.endsByRadarLoss)
        return EndReason::RadarLoss;
    if (after.endsByObjectLoss != before.endsByObjectLoss)
        return EndReason::ObjectLoss;
    if (after.endsByDefenceLoss != before.endsByDefenceLoss)
        return EndReason::DefenceLoss;
    if (after.endsByRaidLoss != before.endsByRaidLoss)
        return EndReason::RaidLoss;
    return EndReason::None;
}

}  // namespace

std::uint32_t battleSeed(std::uint32_t runSeed, std::uint64_t k)
{
    std::uint64_t state = runSeed;
    state += 0x9E3779B97F4A7C15ull * (k + 1);
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z);
}

namespace {

void countIfDestroyed(Plane& plane)
{
    if (plane.alive() == 0.0) {
        if (plane.life > -100.0) {
            if (plane.isInterceptor())
                g_defencePlanesDowned += 1;
            else
                g_raidPlanesDowned += 1;
        }
        plane.life = -1000.0;
    }
}

void removeResolvedMissiles()
{
    for (auto it = g_rockets.begin(); it != g_rockets.end();) {
        if (it->alive() == 0.0)
            it = g_rockets.erase(it);
        else
            ++it;
    }
}

}  // namespace

void purgeDestroyed(const std::vector<Plane*>& raidPlanes, const std::vector<Plane*>& interceptors)
{
    for (Plane* plane : raidPlanes)
        countIfDestroyed(*plane);
    for (Plane* plane : interceptors)
        countIfDestroyed(*plane);
    removeResolvedMissiles();
}

void showLives(BattleHost* host)
{
    if (!host || !host->showsLives())
        return;
    Lives lives;
    lives.object = truncatedLife(g_objects[kObjectIndex]->life);
    lives.radar = truncatedLife(g_objects[kRadarIndex]->life);
    lives.zrkS = truncatedLife(g_activeUnits[1]->life);
    lives.zrkM = truncatedLife(g_activeUnits[0]->life);
    lives.airfield = truncatedLife(g_activeUnits[2]->life);
    host->showLives(lives);
}

BattleRecord runBattle(const Scenario& scenario, const BattleSettings& settings, BattleHost* host)
{
    BattleHost* const previousHost = battleHost();
    setBattleHost(host);
    const RunCounters before = currentRunCounters();
    const long long maxSteps = settings.maxSteps;

    std::optional<BattleWorld> world;
    world.emplace(scenario, settings.seed);

    if (host)
        host->beginBattle();

    StepDelay stepDelay;
#ifdef ZARNIK_CHECK_INVARIANTS
    WorldInvariantGuard invariants;
#endif
    StallDetector stall(*world);
    bool stopped = false;
    bool cut = false;
    bool stalled = false;
    long long steps = 0;
    while (!isBattleOver()) {
        if (host && host->stopRequested()) {
            stopped = true;
            break;
        }
        if (maxSteps > 0 && steps == maxSteps) {
            cut = true;
            break;
        }
        ++steps;
        world->stepUnits();
        if (host)
            host->drawStep();
        showLives(host);
        g_simTime += g_timeStep;
#ifdef ZARNIK_CHECK_INVARIANTS
        invariants.afterStep();
#endif
        if (stall.repeatsAfter(steps)) {
            stalled = true;
            break;
        }
        // Read anew at every step: the speed trackbar may change it at any time.
        if (settings.stepDelayMs)
            stepDelay.wait(settings.stepDelayMs->load(std::memory_order_relaxed));
    }

    BattleRecord record;
    record.seed = settings.seed;
    record.completed = !stopped;
    record.cut = cut;
    record.stalled = stalled;
    if (!stopped) {
        g_totalBattleTime += g_simTime;
        if (!cut && !stalled)
            logLine("Бой завершён.");
    }
    const RunCounters after = currentRunCounters();
    record.reason = reasonBetween(before, after);
    record.counters = after;
    record.counters -= before;

    if (host)
        host->endBattle();
    world.reset();

    setBattleHost(previousHost);
    return record;
}

std::string stalledBattlesLine(unsigned long long stalled, unsigned long long battles)
{
    return "battles stalled (their state came back exactly, so they could never end): " + std::to_string(stalled) +
           " of " + std::to_string(battles);
}

RunResult playRun(const Scenario& scenario, const RunSettings& settings, BattleHost& host)
{
    RunResult result;
    result.runSeed = settings.runSeed;
    result.firstBattle = settings.firstBattle;
    zeroRunCounters();
    RunCounters completed;
    BattleSettings battle;
    battle.maxSteps = settings.maxSteps;
    battle.stepDelayMs = settings.stepDelayMs;
    for (long long k = 0; k < settings.battles; ++k) {
        // Also asked between battles: a battle that ends before its first
        // step never reaches the check inside its loop.
        if (host.stopRequested()) {
            result.stopped = true;
            break;
        }
        battle.seed = battleSeed(settings.runSeed, settings.firstBattle + static_cast<std::uint64_t>(k));
        const BattleRecord record = runBattle(scenario, battle, &host);
        // The run counters as they stand include what a stopped battle
        // counted before its stop; only whole battles go into the statistics.
        completed = currentRunCounters();
        if (!record.completed) {
            completed -= record.counters;
            result.stopped = true;
            break;
        }
        ++result.completed;
        result.records.push_back(record);
    }
    if (!result.stopped || settings.statisticsWhenStopped)
        for (const std::string& line : statisticsLines(completed, result.completed))
            host.logLine(line);
    return result;
}
