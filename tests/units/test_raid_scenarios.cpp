// Whole battles over odd scenarios: every one must end by a reason of the
// end check, within a bounded number of steps, without a NaN anywhere.

#include "battle/BattleRun.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/RecordingHost.h"
#include "units/Plane.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Far more steps than any of these battles needs; reaching it means the
// battle would have gone on for ever.
constexpr int kStepBound = 100000;

// Needs all three coordinates finite: std::isfinite is false for both infinities as well as for
// NaN, so one bad coordinate fails the whole point.
bool isFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// One row of the table: where the two raid bases stand and the starting lives. The array is copied
// into Scenario::lives as it is, so its order must stay the one named beside it.
struct RaidCase {
    const char* name;
    Point3 fighterBase;
    Point3 bomberBase;
    std::array<int, 5> lives;  // object, radar, ZRK-M, ZRK-S, airfield
};

const std::array<int, 5> kDefaultLives{500, 200, 600, 500, 200};

class RaidScenarioTest : public ::testing::Test {};

}  // namespace

// Plays 13 scenarios with two seeds each, 26 battles, and judges each battle after it has
// returned.
TEST_F(RaidScenarioTest, EveryBattleEndsByAnEndReasonWithoutNaN)
{
    // The rows with coinciding points produce zero distances, where normalising a direction could
    // divide by zero. The later rows start objects at or below life 0, so that they are down
    // before the first step.
    const RaidCase scenarios[] = {
        {"default scenario", {-400, 40, 0}, {-400, 20, 0}, kDefaultLives},
        {"both bases on one point", {-300, -200, 0}, {-300, -200, 0}, kDefaultLives},
        {"both bases on the radar", {0, 0, 0}, {0, 0, 0}, kDefaultLives},
        {"bomber base on the six-channel site", {-400, 40, 0}, {-100, 50, 0}, kDefaultLives},
        {"fighter base on the airfield", {30, -60, 0}, {-400, 20, 0}, kDefaultLives},
        {"bases at the map's corners", {-600, 500, 0}, {600, -500, 0}, kDefaultLives},
        {"bases far off the map", {4000, -3000, 0}, {-3500, 2500, 0}, kDefaultLives},
        {"every life 0", {-400, 40, 0}, {-400, 20, 0}, {0, 0, 0, 0, 0}},
        {"SAM sites at 0 and below", {-400, 40, 0}, {-400, 20, 0}, {500, 200, 0, -5, 200}},
        {"airfield below 0", {-400, 40, 0}, {-400, 20, 0}, {500, 200, 600, 500, -100}},
        {"whole defence below 0", {-400, 40, 0}, {-400, 20, 0}, {500, 200, -1, -1, -1}},
        {"only the radar and the object stand", {-400, 40, 0}, {-400, 20, 0}, {50, 200, 0, 0, 0}},
        {"tiny lives", {-400, 40, 0}, {-400, 20, 0}, {1, 1, 1, 1, 1}},
    };
    for (const RaidCase& s : scenarios) {
        for (const std::uint32_t seed : {7u, 2024u}) {
            SCOPED_TRACE(testing::Message() << s.name << ", seed " << seed);
            Scenario scenario;
            scenario.fighterBase = s.fighterBase;
            scenario.bomberBase = s.bomberBase;
            scenario.lives = s.lives;

            RecordingHost host;
            host.stopAfterSteps = kStepBound;
            bool allFinite = true;
            // Looks at the world during the battle, since a bad value may be gone by its end. The
            // flag is captured by reference and never set back to true, so one bad step is enough,
            // yet it is reported as a single failure.
            host.onStep = [&allFinite](const Battlefield& world, int) {
                for (const Plane& p : world.planes)
                    allFinite = allFinite && isFinite(p.position) && isFinite(p.destination) &&
                                isFinite(p.direction) && std::isfinite(p.life);
                for (int i = 0; i < 5; ++i)
                    allFinite = allFinite && std::isfinite(world.objects[static_cast<std::size_t>(i)]->life);
            };

            BattleSettings settings;
            settings.seed = seed;
            const BattleRecord record = runBattle(scenario, settings, &host);
            EXPECT_TRUE(record.completed) << "still going after " << host.steps << " steps";
            EXPECT_NE(record.reason, EndReason::None);
            EXPECT_TRUE(allFinite);
            EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "Бой завершён."), 1);
            // The printed text is searched too: a NaN or infinity formatted into a line shows as
            // "nan" or "inf", even if it came from a value the step hook does not look at.
            for (const std::string& line : host.lines) {
                EXPECT_EQ(line.find("nan"), std::string::npos) << line;
                EXPECT_EQ(line.find("inf"), std::string::npos) << line;
            }
        }
    }
}

TEST_F(RaidScenarioTest, RunOfNoBattlesStillPrintsItsStatistics)
{
    RecordingHost host;
    // Only the seed is set, so the test relies on default settings asking for no battle at all.
    RunSettings settings;
    settings.runSeed = 7;
    EXPECT_EQ(playRun(Scenario{}, settings, host).completed, 0);
    EXPECT_EQ(host.battlesBegun, 0);
    // An assertion that stops the test, because the next line indexes into the list.
    ASSERT_EQ(host.lines.size(), 6u);
    EXPECT_EQ(host.lines[0], "STATISTICS:");
}
