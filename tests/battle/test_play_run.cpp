// A run of battles on the calling thread, as the window plays it: battles
// seeded from any first index, the statistics after a complete run, and
// after a stop the statistics of the battles completed before it.

#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// One battle of the default scenario on its own: its lines and record.
struct Played {
    Lines lines;
    BattleRecord record;
    int steps = 0;
};

Played playAlone(std::uint32_t seed)
{
    RecordingHost host;
    Played p;
    BattleSettings settings;
    settings.seed = seed;
    p.record = runBattle(Scenario{}, settings, &host);
    p.lines = host.lines;
    p.steps = host.steps;
    return p;
}

RunResult playRunOf(RecordingHost& host, std::uint32_t runSeed, std::uint64_t first, long long battles,
                    bool statisticsWhenStopped = true)
{
    RunSettings settings;
    settings.runSeed = runSeed;
    settings.firstBattle = first;
    settings.battles = battles;
    settings.statisticsWhenStopped = statisticsWhenStopped;
    return playRun(Scenario{}, settings, host);
}

Lines concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Battle k of a run from a first index K is battle K + k of the seed.
TEST(PlayRun, LaterFirstBattleSeedsEachBattleByItsIndex)
{
    const std::uint32_t runSeed = 8;
    const Played fifth = playAlone(battleSeed(runSeed, 5));
    const Played sixth = playAlone(battleSeed(runSeed, 6));
    RunCounters both = fifth.record.counters;
    both += sixth.record.counters;

    RecordingHost window;
    const RunResult result = playRunOf(window, runSeed, 5, 2);
    EXPECT_EQ(result.completed, 2ll);
    EXPECT_TRUE(window.lines == concat(concat(fifth.lines, sixth.lines), statisticsLines(both, 2)));
}

// A stop in the middle of the second battle: its lines so far stay, and
// the statistics are those of the first battle alone, not counting what
// the second had already downed or dropped.
TEST(PlayRun, StopCountsOnlyTheCompletedBattles)
{
    const std::uint32_t runSeed = 12;
    const Played first = playAlone(battleSeed(runSeed, 0));
    const Played second = playAlone(battleSeed(runSeed, 1));
    // Far enough into the second battle that something was counted.
    const int stopStep = first.steps + second.steps * 3 / 4;
    EXPECT_TRUE(second.steps > 10);

    RecordingHost window;
    window.stopAfterSteps = stopStep;
    const RunResult result = playRunOf(window, runSeed, 0, 3);
    // The stopped battle had counted losses of its own by then.
    RecordingHost alone;
    alone.stopAfterSteps = stopStep - first.steps;
    BattleSettings secondSettings;
    secondSettings.seed = battleSeed(runSeed, 1);
    const RunCounters counted = runBattle(Scenario{}, secondSettings, &alone).counters;
    EXPECT_TRUE(counted.raidPlanesDowned + counted.defencePlanesDowned + counted.bombDropsOnObject > 0);
    EXPECT_EQ(result.completed, 1ll);
    EXPECT_TRUE(result.stopped);
    const Lines statistics = statisticsLines(first.record.counters, 1);
    EXPECT_TRUE(window.lines.size() > first.lines.size() + statistics.size());
    EXPECT_TRUE(Lines(window.lines.begin(), window.lines.begin() + static_cast<long>(first.lines.size())) == first.lines);
    EXPECT_TRUE(Lines(window.lines.end() - static_cast<long>(statistics.size()), window.lines.end()) == statistics);
    // The second battle's lines up to the stop, and no end of it.
    const Lines middle(window.lines.begin() + static_cast<long>(first.lines.size()),
                       window.lines.end() - static_cast<long>(statistics.size()));
    EXPECT_TRUE(!middle.empty());
    EXPECT_TRUE(Lines(second.lines.begin(), second.lines.begin() + static_cast<long>(middle.size())) == middle);
    EXPECT_TRUE(middle.back() != "Бой завершён.");
}

TEST(PlayRun, StopBeforeTheFirstBattleWritesEmptyStatistics)
{
    RecordingHost window;
    window.stopAfterSteps = 0;
    const RunResult result = playRunOf(window, 1, 0, 4);
    EXPECT_EQ(result.completed, 0ll);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(window.lines == statisticsLines(RunCounters(), 0));

    // Cut for a screenshot, the run ends with its last line.
    RecordingHost cut;
    cut.stopAfterSteps = 3;
    const RunResult shot = playRunOf(cut, 1, 0, 4, false);
    EXPECT_TRUE(shot.stopped);
    EXPECT_TRUE(std::find(cut.lines.begin(), cut.lines.end(), "STATISTICS:") == cut.lines.end());
}
