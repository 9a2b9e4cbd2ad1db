// Battles per second of the default scenario: on one thread, and with the
// headless program's scheduler on every hardware thread.

#include "batch/BattleScheduler.h"
#include "batch/CollectingHost.h"
#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/EndCheck.h"
#include "battle/EventLog.h"
#include "model/Scenario.h"
#include "units/Battlefield.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

constexpr std::uint32_t kRunSeed = 1;

const Scenario kDefaultScenario;

// One battle per iteration, its log collected as zarnik-batch collects it;
// successive iterations play successive battles of one run.
void BM_BattlesOneThread(benchmark::State& state)
{
    const std::atomic<bool> stop{false};
    std::uint64_t index = 0;
    for (auto _ : state) {
        BattleOutcome outcome = playBattle(kDefaultScenario, kRunSeed, index++, true, stop);
        benchmark::DoNotOptimize(outcome.log.data());
    }
    state.counters["battles/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BattlesOneThread)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A run of battles per iteration on every hardware thread, handed over in
// index order as the program prints them.
void BM_BattlesAllThreads(benchmark::State& state)
{
    const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t perRun = 8 * jobs;
    const std::atomic<bool> stop{false};
    BattleScheduler scheduler(jobs);
    std::uint64_t first = 0;
    std::uint64_t played = 0;
    for (auto _ : state) {
        played += scheduler.run(
            first, perRun, [&](std::uint64_t index) { return playBattle(kDefaultScenario, kRunSeed, index, true, stop); },
            [](BattleOutcome& outcome) { benchmark::DoNotOptimize(outcome.log.data()); }, [] {}, stop);
        first += perRun;
    }
    state.counters["battles/s"] = benchmark::Counter(static_cast<double>(played), benchmark::Counter::kIsRate);
    state.counters["threads"] = jobs;
}
BENCHMARK(BM_BattlesAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The first N steps of one default battle: the cost of a battle grows
// linearly with its steps.
void BM_BattleSteps(benchmark::State& state)
{
    const std::atomic<bool> stop{false};
    CollectingHost host(false, stop);
    HostLog hostLog(host);
    const auto steps = state.range(0);
    for (auto _ : state) {
        BattleWorld world(kDefaultScenario, battleSeed(kRunSeed, 0));
        Battlefield& field = world.battlefield();
        field.log.setSink(&hostLog);
        for (std::int64_t i = 0; i < steps && !isBattleOver(field); ++i) {
            world.stepUnits();
            field.simTime += field.timeStep;
        }
    }
    state.SetComplexityN(steps);
}
BENCHMARK(BM_BattleSteps)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
