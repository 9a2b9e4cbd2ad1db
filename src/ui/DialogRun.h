#pragma once

#include "battle/BattleRun.h"

#include <cstdint>
#include <vector>

class BattleHost;

// How a run in the window ended.
struct DialogRunResult {
    long long completed = 0;  // battles played to their end
    bool stopped = false;     // the host asked for a stop before the last one ended
    std::uint32_t runSeed = 0;
    std::uint64_t firstBattle = 0;
    // The records of the completed battles, in order: battle firstBattle + k
    // is records[k].
    std::vector<BattleRecord> records;
};

// A run as the window plays it, on the calling thread: battles `first` ..
// `first + count - 1` of the run with seed `runSeed`, each seeded with
// battleSeed(runSeed, index) exactly as the headless program seeds them, then
// the statistics block over the battles completed. A stop, asked for through
// the host, ends the run at the next step; the statistics then cover the
// battles that ended before it, as the headless program writes them when
// interrupted (unless `statisticsWhenStopped` is false: a run cut short for a
// screenshot ends with its last step). Empties g_initialLives at the end, as
// a run always has. With `maxSteps` > 0 a battle still going after that many
// steps is cut, as the headless program's --max-steps cuts it.
DialogRunResult playDialogRun(BattleHost& host, std::uint32_t runSeed, std::uint64_t first, long long count,
                              bool statisticsWhenStopped = true, long long maxSteps = 0);
