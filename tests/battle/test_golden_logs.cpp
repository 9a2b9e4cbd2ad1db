// Whole seeded runs compared line by line with logs kept beside the tests.
//
// The logs were made by the headless program and read through; any change to
// a unit's rules, a random draw's place or a formula's order shows here as the
// first line that differs. When the model is meant to change, make the log
// anew with the command in the case and review the difference.

#include "battle/BattleRun.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/Scenario.h"
#include "model/World.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct GoldenRun {
    const char* file;
    const char* command;  // how the log was made
    std::uint32_t seed;
    int battles;
    Scenario scenario;
};

Scenario movedUnits()
{
    Scenario s;
    s.fighterBase = {-200, -250, 0};
    s.bomberBase = {-250, 200, 0};
    s.zrkM = {20, 40, 0};
    s.zrkS = {-60, -30, 0};
    s.airfield = {-120, 80, 0};
    s.object = {150, -100, 0};
    return s;
}

}  // namespace

TEST(GoldenLogs, SeededRunsReplayTheirLogLineByLine)
{
    const GoldenRun runs[] = {
        {"default_scenario_seed7_3_battles.log", "zarnik-batch --battles 3 --seed 7", 7, 3, Scenario{}},
        {"moved_units_seed11_2_battles.log",
         "zarnik-batch --battles 2 --seed 11 --fighter-base=-200,-250 --bomber-base=-250,200 --zrk-m 20,40 "
         "--zrk-s=-60,-30 --airfield=-120,80 --object 150,-100",
         11, 2, movedUnits()},
    };
    for (const GoldenRun& run : runs) {
        RecordingHost host;
        RunSettings settings;
        settings.runSeed = run.seed;
        settings.battles = run.battles;
        ASSERT_EQ(playRun(run.scenario, settings, host).completed, run.battles);

        const std::vector<std::string> expected = readLines(std::string(ZARNIK_TEST_DATA_DIR) + "/" + run.file);
        ASSERT_FALSE(expected.empty()) << run.file;
        const std::size_t common = std::min(expected.size(), host.lines.size());
        for (std::size_t i = 0; i < common; ++i)
            ASSERT_EQ(host.lines[i], expected[i]) << run.command << "\nfirst difference at line " << i + 1;
        EXPECT_EQ(host.lines.size(), expected.size()) << run.command;
    }
}
