// A battle whose state comes back exactly can never end: it is ended as
// stalled. One that only stands still for a long time goes on.

#include "battle/BattleRun.h"
#include "battle/StallDetector.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class StalledBattleTest : public ::testing::Test {};

// Both SAM sites bombed out, the airfield standing with its interceptors,
// the raid's last bombers waiting for escorts that never come home: battle
// 1058 of run seed 2456123910 runs for ever without the check.
Scenario neverEnding()
{
    Scenario scenario;
    scenario.lives[kAirfieldIndex] = 40;
    scenario.airfield = {200, -300, 0};
    return scenario;
}

int endLines(const RecordingHost& host)
{
    return static_cast<int>(std::count(host.lines.begin(), host.lines.end(), "Бой завершён."));
}

}  // namespace

TEST_F(StalledBattleTest, ABattleThatComesBackToAnEarlierStateEndsAsStalled)
{
    RecordingHost host;
    BattleSettings settings;
    settings.seed = battleSeed(2456123910u, 1058);
    settings.maxSteps = 100000;
    const BattleRecord record = runBattle(neverEnding(), settings, &host);
    EXPECT_TRUE(record.stalled);
    EXPECT_FALSE(record.cut);
    EXPECT_TRUE(record.completed);
    EXPECT_EQ(record.reason, EndReason::None);
    EXPECT_EQ(endLines(host), 0);
    // Found soon after the last thing happened, at 7374 s (3687 steps).
    EXPECT_LT(host.steps, 3687 * 3);
    EXPECT_EQ(record.counters.totalBattleTime, 2.0 * host.steps);
    EXPECT_EQ(record.counters.endsByRadarLoss + record.counters.endsByObjectLoss +
                  record.counters.endsByDefenceLoss + record.counters.endsByRaidLoss,
              0);
}

// Nothing takes off for 12000 s (6000 steps, several windows of the check):
// the world stands still but for the time since the last take-off, which
// the next take-off reads.
TEST_F(StalledBattleTest, ABattleThatStandsStillLongAndThenGoesOnIsNotEnded)
{
    struct Case {
        const char* what;
        void (*change)(Scenario&);
    };
    const Case cases[] = {
        {"the first take-off late", [](Scenario& s) { s.model.raid.bomberLaunchInterval = 12000; }},
        {"landed bombers grounded long", [](Scenario& s) { s.model.raid.bomberGroundTime = 12000; }},
        {"escorts grounded long", [](Scenario& s) { s.model.escort.groundTime = 12000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario;
        c.change(scenario);
        for (const std::uint32_t seed : {1u, 2u}) {
            RecordingHost host;
            BattleSettings settings;
            settings.seed = seed;
            const BattleRecord record = runBattle(scenario, settings, &host);
            EXPECT_FALSE(record.stalled) << "seed " << seed << ", " << host.steps << " steps";
            EXPECT_NE(record.reason, EndReason::None);
            EXPECT_EQ(endLines(host), 1);
        }
    }
}

// A run of battles goes on after a stalled one, which counts in no end reason.
TEST_F(StalledBattleTest, AStalledBattleCountsInNoEndReasonOfItsRun)
{
    RecordingHost host;
    RunSettings settings;
    settings.runSeed = 2456123910u;
    settings.firstBattle = 1058;
    settings.battles = 2;
    const RunResult run = playRun(neverEnding(), settings, host);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_TRUE(run.records[0].stalled);
    EXPECT_FALSE(run.records[1].stalled);
    EXPECT_NE(run.records[1].reason, EndReason::None);
    EXPECT_EQ(endLines(host), 1);
    EXPECT_EQ(host.lines.back(), "Окончание по причине уничтожения:   РЛС: " +
                                     std::to_string(run.records[1].reason == EndReason::RadarLoss) + ", Объекта: " +
                                     std::to_string(run.records[1].reason == EndReason::ObjectLoss) + ", Защиты: " +
                                     std::to_string(run.records[1].reason == EndReason::DefenceLoss) +
                                     ", Нападения: " + std::to_string(run.records[1].reason == EndReason::RaidLoss));
}
