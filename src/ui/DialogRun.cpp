#include "ui/DialogRun.h"

#include "battle/BattleHost.h"
#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/World.h"

DialogRunResult playDialogRun(BattleHost& host, std::uint32_t runSeed, std::uint64_t first, long long count,
                              bool statisticsWhenStopped, long long maxSteps)
{
    DialogRunResult result;
    result.runSeed = runSeed;
    result.firstBattle = first;
    zeroRunCounters();
    RunCounters completed;
    for (long long k = 0; k < count; ++k) {
        // Also asked between battles: a battle that ends before its first
        // step never reaches the check inside its loop.
        if (host.stopRequested()) {
            result.stopped = true;
            break;
        }
        const BattleRecord record = runBattle(&host, battleSeed(runSeed, first + static_cast<std::uint64_t>(k)), maxSteps);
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
    if (!result.stopped || statisticsWhenStopped)
        for (const std::string& line : statisticsLines(completed, result.completed))
            host.logLine(line);
    g_initialLives.clear();
    return result;
}
