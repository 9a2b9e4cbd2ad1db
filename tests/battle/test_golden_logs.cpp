// Whole seeded runs compared line by line with logs kept beside the tests.
//
// The logs were made by the headless program and read through; any change to
// a unit's rules, a random draw's place or a formula's order shows here as the
// first line that differs. When the model is meant to change, make the log
// anew with the command in the case and review the difference.

#include "battle/BattleRun.h"
#include "battle/EventLog.h"
#include "battle/Statistics.h"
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
    void (*scenario)();
};

void defaultScenario() {}

void movedUnits()
{
    g_fighterBasePosition = {-200, -250, 0};
    g_bomberBasePosition = {-250, 200, 0};
    g_zrkMPosition = {20, 40, 0};
    g_zrkSPosition = {-60, -30, 0};
    g_airfieldPosition = {-120, 80, 0};
    g_objectPosition = {150, -100, 0};
}

}  // namespace

TEST(GoldenLogs, SeededRunsReplayTheirLogLineByLine)
{
    const GoldenRun runs[] = {
        {"default_scenario_seed7_3_battles.log", "zarnik-batch --battles 3 --seed 7", 7, 3, defaultScenario},
        {"moved_units_seed11_2_battles.log",
         "zarnik-batch --battles 2 --seed 11 --fighter-base=-200,-250 --bomber-base=-250,200 --zrk-m 20,40 "
         "--zrk-s=-60,-30 --airfield=-120,80 --object 150,-100",
         11, 2, movedUnits},
    };
    for (const GoldenRun& run : runs) {
        resetScenarioDefaults();
        g_stepDelayMs = 0;
        run.scenario();
        g_repeatCount = run.battles;
        RecordingHost host;
        ASSERT_EQ(battleThreadProc(&host, run.seed), 0u);

        const std::vector<std::string> expected = readLines(std::string(ZARNIK_TEST_DATA_DIR) + "/" + run.file);
        ASSERT_FALSE(expected.empty()) << run.file;
        const std::size_t common = std::min(expected.size(), host.lines.size());
        for (std::size_t i = 0; i < common; ++i)
            ASSERT_EQ(host.lines[i], expected[i]) << run.command << "\nfirst difference at line " << i + 1;
        EXPECT_EQ(host.lines.size(), expected.size()) << run.command;
    }
    resetScenarioDefaults();
    zeroRunCounters();
}
