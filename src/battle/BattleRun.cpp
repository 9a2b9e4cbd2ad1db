/*
 * Plays battles one after another and sums what they contribute. playRun derives a seed for each
 * battle and hands it to runBattle, which builds a world, steps it until the battle ends, stalls,
 * reaches the step limit or is stopped, and returns a record copied out before the world is
 * destroyed. Only completed records enter the sum behind the statistics. The loss and missile
 * helpers work on the battlefield within a step.
 */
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
#include "units/Battlefield.h"

#include <optional>

namespace {

// Truncation toward zero, kept inside the range of int for any life value.
int truncatedLife(double life)
{
    // Only NaN differs from itself. It and values beyond int must be caught before the cast, which
    // is undefined for them.
    if (!(life == life))
        return 0;
    if (life >= 2147483647.0)
        return 2147483647;
    if (life <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(life);
}

// The first counter that is set wins, in the order radar, object, defence, raid; with none set the
// reason is None.
EndReason reasonOf(const BattleCounters& c)
{
    if (c.endsByRadarLoss != 0)
        return EndReason::RadarLoss;
    if (c.endsByObjectLoss != 0)
        return EndReason::ObjectLoss;
    if (c.endsByDefenceLoss != 0)
        return EndReason::DefenceLoss;
    if (c.endsByRaidLoss != 0)
        return EndReason::RaidLoss;
    return EndReason::None;
}

// A battle's share of its run's counters; `battleTime` is the time it adds.
RunCounters runCountersOf(const BattleCounters& c, double battleTime)
{
    RunCounters r;
    r.endsByRadarLoss = c.endsByRadarLoss;
    r.endsByObjectLoss = c.endsByObjectLoss;
    r.endsByDefenceLoss = c.endsByDefenceLoss;
    r.endsByRaidLoss = c.endsByRaidLoss;
    r.raidPlanesDowned = c.raidPlanesDowned;
    r.defencePlanesDowned = c.defencePlanesDowned;
    r.bombDropsOnObject = c.bombDropsOnObject;
    r.totalBattleTime = battleTime;
    return r;
}

}  // namespace

std::uint32_t battleSeed(std::uint32_t runSeed, std::uint64_t k)
{
    std::uint64_t state = runSeed;
    // Jumps straight to the generator's state for battle k, so that a seed needs none of the
    // earlier ones. k = 0 adds the constant once, and overflow wraps modulo 2^64 as unsigned
    // arithmetic does.
    state += 0x9E3779B97F4A7C15ull * (k + 1);
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z);
}

namespace {

void countIfDestroyed(BattleCounters& counters, Plane& plane)
{
    if (plane.alive() == 0.0) {
        // The mark of -1000 set below fails this test, so a second call counts nothing: a
        // destroyed aircraft at life 0 is counted, marked, and then passed over.
        if (plane.life > -100.0) {
            if (plane.isInterceptor())
                counters.defencePlanesDowned += 1;
            else
                counters.raidPlanesDowned += 1;
        }
        plane.life = -1000.0;
    }
}

}  // namespace

// Has to run before ActivePlanes::dropSettled, which keeps an aircraft in its walk until its life
// reads -1000.
void countLosses(Battlefield& field, const std::vector<Plane*>& raidPlanes, const std::vector<Plane*>& interceptors)
{
    for (Plane* plane : raidPlanes)
        countIfDestroyed(field.counters, *plane);
    for (Plane* plane : interceptors)
        countIfDestroyed(field.counters, *plane);
}

void removeResolvedMissiles(std::list<Rocket>& rockets)
{
    for (auto it = rockets.begin(); it != rockets.end();) {
        if (it->alive() == 0.0)
            it = rockets.erase(it);
        else
            ++it;
    }
}

void purgeDestroyed(Battlefield& field, const std::vector<Plane*>& raidPlanes,
                    const std::vector<Plane*>& interceptors)
{
    countLosses(field, raidPlanes, interceptors);
    removeResolvedMissiles(field.rockets);
}

void showLives(const World& world, BattleHost* host)
{
    if (!host || !host->showsLives())
        return;
    Lives lives;
    lives.object = truncatedLife(world.objects[kObjectIndex]->life);
    lives.radar = truncatedLife(world.objects[kRadarIndex]->life);
    // These indices follow the order in which BattleWorld's constructor fills activeUnits: zrkM 0,
    // zrkS 1, airfield 2.
    lives.zrkS = truncatedLife(world.activeUnits[1]->life);
    lives.zrkM = truncatedLife(world.activeUnits[0]->life);
    lives.airfield = truncatedLife(world.activeUnits[2]->life);
    host->showLives(lives);
}

BattleRecord runBattle(const Scenario& scenario, const BattleSettings& settings, BattleHost* host)
{
    const long long maxSteps = settings.maxSteps;

    std::optional<BattleWorld> world;
    world.emplace(scenario, settings.seed);
    Battlefield& field = world->battlefield();
    std::optional<HostLog> hostLog;
    if (host) {
        hostLog.emplace(*host);
        field.log.setSink(&*hostLog);
    }

    if (host)
        host->beginBattle();

    StepDelay stepDelay;
#ifdef ZARNIK_CHECK_INVARIANTS
    WorldInvariantGuard invariants(field);
#endif
    StallDetector stall(*world);
    bool stopped = false;
    bool cut = false;
    bool stalled = false;
    long long steps = 0;
    // The end is tested before the stop and the limit: with maxSteps 100, a battle over after step
    // 100 is not cut, and one over at the outset plays no step.
    while (!isBattleOver(field)) {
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
            host->drawStep(field);
        showLives(field, host);
        field.simTime += field.timeStep;
#ifdef ZARNIK_CHECK_INVARIANTS
        invariants.afterStep();
#endif
        // Leaves with this step's time already added. On the last permitted step this comes before
        // the limit test, so the battle is recorded as stalled, not cut.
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
    // Cut and stalled battles count as completed too, so playRun adds their time to the
    // statistics.
    record.completed = !stopped;
    record.cut = cut;
    record.stalled = stalled;
    // A stopped battle adds no time to its run.
    const double battleTime = stopped ? 0.0 : field.simTime;
    if (!stopped && !cut && !stalled)
        field.log.line("Бой завершён.");
    record.reason = reasonOf(field.counters);
    record.counters = runCountersOf(field.counters, battleTime);

    if (host)
        host->endBattle();
    // The world goes while hostLog still exists, since its log holds a pointer to that sink.
    world.reset();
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
    // The sum over the battles played to their end.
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
        // Seeds follow the run-wide index: with firstBattle 1000, k = 2 gets the seed that a run
        // with the same runSeed started at 0 gives its battle 1002.
        battle.seed = battleSeed(settings.runSeed, settings.firstBattle + static_cast<std::uint64_t>(k));
        const BattleRecord record = runBattle(scenario, battle, &host);
        // Only whole battles go into the statistics.
        if (!record.completed) {
            result.stopped = true;
            break;
        }
        completed += record.counters;
        ++result.completed;
        result.records.push_back(record);
    }
    // Also reached when battles is 0; the block then covers no battle.
    if (!result.stopped || settings.statisticsWhenStopped)
        for (const std::string& line : statisticsLines(completed, result.completed))
            host.logLine(line);
    return result;
}
