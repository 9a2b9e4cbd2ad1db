// The check of zarnik-batch optimize against the exhaustive sweep, on the
// default scenario: for each run seed and goal, every point of a grid of
// ZRK-M positions plays --battles battles (the sweep), the points that a
// paired t test over those battles cannot tell from the sweep's best
// (Holm over the points) form its best set, and a race on the same seeds
// with a fifth of the sweep's battles must pick a point of that set.
//
//   build/bench/zarnik_optimize_check [--seeds N] [--battles B] [--jobs J]
//
// prints one row per run seed and goal and, at the end, how many races
// landed in the sweep's best set; its exit status is 1 when one did not.

#include "batch/OptimizeCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    unsigned seeds = 5;
    std::uint64_t battles = 100;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    CLI::App app{"Checks the race of zarnik-batch optimize against the exhaustive sweep"};
    app.add_option("--seeds", seeds, "run seeds 1..N (default 5)");
    app.add_option("--battles", battles, "battles per point of the sweep (default 100)");
    app.add_option("--jobs", jobs, "threads");
    CLI11_PARSE(app, argc, argv);

    const SweepGrid grid(Scenario{}, {parseSweepAxis("zrk-m.x=-400:400:5"), parseSweepAxis("zrk-m.y=-300:300:5")});
    const struct {
        Quantity quantity;
        Goal goal;
    } goals[] = {{Quantity::MeanDuration, Goal::Minimize},
                 {Quantity::MeanRaidPlanesDowned, Goal::Maximize},
                 {Quantity::ShareRaid, Goal::Maximize}};
    std::printf("%-5s %-8s %-24s %-13s %-11s %-10s %-13s %-8s\n", "seed", "goal", "quantity", "sweep battles",
                "sweep best", "best set", "race battles", "in set");
    unsigned landed = 0, races = 0;
    for (unsigned seed = 1; seed <= seeds; ++seed)
        for (const auto& g : goals) {
            GridBattles how;
            how.grid = &grid;
            how.quantity = g.quantity;
            how.runSeed = seed;
            how.jobs = jobs;
            const auto table = sweepResponses(how, battles);
            const RaceResult sweep = bestAndIndistinguishable(table, g.goal, 0.05);
            RaceSettings settings;
            settings.goal = g.goal;
            settings.budget = grid.cellCount() * battles / 5;
            RaceProgress progress;
            const RaceResult raced = *raceGrid(how, settings, progress);
            const bool inSet = std::find(sweep.indistinguishable.begin(), sweep.indistinguishable.end(), raced.best) !=
                               sweep.indistinguishable.end();
            landed += inSet;
            ++races;
            std::printf("%-5u %-8s %-24s %-13llu %-11zu %-10zu %-13llu %-8s\n", seed,
                        g.goal == Goal::Maximize ? "maximize" : "minimize", quantityName(g.quantity),
                        static_cast<unsigned long long>(grid.cellCount() * battles), sweep.best,
                        sweep.indistinguishable.size(), static_cast<unsigned long long>(raced.evaluations),
                        inSet ? "yes" : "NO");
        }
    std::printf("races in the sweep's best set: %u of %u\n", landed, races);
    return landed == races ? 0 : 1;
}
