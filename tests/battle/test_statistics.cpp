#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/World.h"

#include <gtest/gtest.h>

TEST(Statistics, BlockHasSixLinesInOrder)
{
    RunCounters c;
    c.bombDropsOnObject = 3;
    c.defencePlanesDowned = 25;
    c.raidPlanesDowned = 17;
    c.totalBattleTime = 12346;
    c.endsByRadarLoss = 1;
    c.endsByObjectLoss = 2;
    c.endsByDefenceLoss = 3;
    c.endsByRaidLoss = 4;
    EXPECT_EQ(statisticsLines(c, 10), (std::vector<std::string>{
                                          "STATISTICS:",
                                          "Среднее число сбросов бомб на объект:  0.30",
                                          "Среднее количество сбитых самолётов обороны:  2.50",
                                          "Среднее количтество сбитых самолётов нападения:  1.70",
                                          "Среднее время битвы: 0 hours, 20 min, 34 sec",
                                          "Окончание по причине уничтожения:   РЛС: 1, Объекта: 2, Защиты: 3, Нападения: 4",
                                      }));
}

TEST(Statistics, DurationTruncatesEachQuotientBeforeTheRemainder)
{
    const struct {
        double total;
        long long battles;
        const char* line;
    } cases[] = {
        {12346, 10, "Среднее время битвы: 0 hours, 20 min, 34 sec"},
        {100, 3, "Среднее время битвы: 0 hours, 0 min, 33 sec"},
        {3 * 3600 + 59 * 60 + 59.9, 1, "Среднее время битвы: 3 hours, 59 min, 59 sec"},
        {2 * 90000.0, 2, "Среднее время битвы: 25 hours, 0 min, 0 sec"},
        // A run so long that 3600 * N no longer fits in an int.
        {7200.0 * 1000000, 1000000, "Среднее время битвы: 2 hours, 0 min, 0 sec"},
    };
    for (const auto& c : cases) {
        RunCounters counters;
        counters.totalBattleTime = c.total;
        EXPECT_EQ(statisticsLines(counters, c.battles)[4], c.line) << c.total << " / " << c.battles;
    }
}

TEST(Statistics, AveragesArePaddedToFiveCharacters)
{
    RunCounters c;
    c.raidPlanesDowned = 17;
    c.bombDropsOnObject = 1234;
    const auto lines = statisticsLines(c, 10);
    EXPECT_EQ(lines[3], "Среднее количтество сбитых самолётов нападения:  1.70");
    EXPECT_EQ(lines[1], "Среднее число сбросов бомб на объект: 123.40");
}

TEST(Statistics, RunOfNoBattlesShowsZeros)
{
    EXPECT_EQ(statisticsLines(RunCounters{}, 0), (std::vector<std::string>{
                                                     "STATISTICS:",
                                                     "Среднее число сбросов бомб на объект:  0.00",
                                                     "Среднее количество сбитых самолётов обороны:  0.00",
                                                     "Среднее количтество сбитых самолётов нападения:  0.00",
                                                     "Среднее время битвы: 0 hours, 0 min, 0 sec",
                                                     "Окончание по причине уничтожения:   РЛС: 0, Объекта: 0, Защиты: 0, Нападения: 0",
                                                 }));
}

TEST(Statistics, AveragesAreOverTheBattlesGiven)
{
    RunCounters c;
    c.raidPlanesDowned = 17;
    const std::vector<std::string> lines = statisticsLines(c, 10);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "Среднее количтество сбитых самолётов нападения:  1.70");
}
