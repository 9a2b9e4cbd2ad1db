#include "battle/Statistics.h"

#include "units/BattleLog.h"

RunCounters& RunCounters::operator+=(const RunCounters& o)
{
    endsByRadarLoss += o.endsByRadarLoss;
    endsByObjectLoss += o.endsByObjectLoss;
    endsByDefenceLoss += o.endsByDefenceLoss;
    endsByRaidLoss += o.endsByRaidLoss;
    raidPlanesDowned += o.raidPlanesDowned;
    defencePlanesDowned += o.defencePlanesDowned;
    bombDropsOnObject += o.bombDropsOnObject;
    totalBattleTime += o.totalBattleTime;
    return *this;
}

RunCounters& RunCounters::operator-=(const RunCounters& o)
{
    endsByRadarLoss -= o.endsByRadarLoss;
    endsByObjectLoss -= o.endsByObjectLoss;
    endsByDefenceLoss -= o.endsByDefenceLoss;
    endsByRaidLoss -= o.endsByRaidLoss;
    raidPlanesDowned -= o.raidPlanesDowned;
    defencePlanesDowned -= o.defencePlanesDowned;
    bombDropsOnObject -= o.bombDropsOnObject;
    totalBattleTime -= o.totalBattleTime;
    return *this;
}

std::vector<std::string> statisticsLines(const RunCounters& c, long long battles)
{
    // With no battle every average is 0 rather than a division by zero.
    const double n = static_cast<double>(battles);
    auto average = [&](long long total) { return battles == 0 ? 0.0 : static_cast<double>(total) / n; };

    // The products are formed as integers (wide enough for any run) and the
    // quotients truncated before the remainder is taken.
    long long hours = 0, minutes = 0, seconds = 0;
    if (battles != 0) {
        const double t = c.totalBattleTime;
        hours = static_cast<long long>(t / static_cast<double>(3600LL * battles));
        minutes = static_cast<long long>(t / static_cast<double>(60LL * battles)) % 60;
        seconds = static_cast<long long>(t / n) % 60;
    }

    return {
        "STATISTICS:",
        formatText("Среднее число сбросов бомб на объект: %5.2f", average(c.bombDropsOnObject)),
        formatText("Среднее количество сбитых самолётов обороны: %5.2f", average(c.defencePlanesDowned)),
        formatText("Среднее количтество сбитых самолётов нападения: %5.2f", average(c.raidPlanesDowned)),
        formatText("Среднее время битвы: %lld hours, %lld min, %lld sec", hours, minutes, seconds),
        formatText("Окончание по причине уничтожения:   РЛС: %lld, Объекта: %lld, Защиты: %lld, Нападения: %lld",
                   c.endsByRadarLoss, c.endsByObjectLoss, c.endsByDefenceLoss, c.endsByRaidLoss),
    };
}
