// Runs of zarnik-batch with a step limit: battles that end within it are
// untouched, the others are cut and counted apart.

#include "BatchTestSupport.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Real battles of 600 to 2400 steps (a step is 2 simulated seconds).
const std::vector<std::string> kRun{"--battles", "8", "--seed", "5", "--life-zrk-m", "30", "--life-zrk-s",
                                    "35", "--life-airfield", "40", "--jobs", "3"};

}  // namespace

TEST(BatchMaxSteps, BattlesStillGoingAtTheLimitAreCutAndCountInNoEndReason)
{
    ScratchDirectory dir;
    const ProcessResult whole = runBatchProgram(with(kRun, {"--json", dir.file("whole.json")}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const ProcessResult cut = runBatchProgram(
        with(kRun, {"--max-steps", "1000", "--json", dir.file("cut.json"), "--csv", dir.file("cut.csv")}));
    ASSERT_EQ(cut.status, 0) << cut.err;

    const json wholeDoc = json::parse(readFile(dir.file("whole.json")));
    const json cutDoc = json::parse(readFile(dir.file("cut.json")));
    EXPECT_EQ(wholeDoc["max_steps"], nullptr);
    EXPECT_EQ(cutDoc["max_steps"], 1000);
    const std::vector<std::string> rows = splitLines(readFile(dir.file("cut.csv")));
    ASSERT_EQ(rows.size(), 9u);

    int cutCount = 0;
    double time = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const json& full = wholeDoc["records"][k];
        const json& rec = cutDoc["records"][k];
        time += rec["duration"].get<double>();
        if (full["duration"].get<double>() > 2000.0) {
            ++cutCount;
            EXPECT_EQ(rec["end_reason"], "cut") << k;
            EXPECT_EQ(rec["duration"], 2000.0) << k;
            EXPECT_NE(rows[k + 1].find(",2000,cut,"), std::string::npos) << rows[k + 1];
        } else {
            EXPECT_EQ(rec, full) << k;  // a battle within the limit is untouched
        }
    }
    // The scenario has battles on both sides of the limit.
    ASSERT_GT(cutCount, 0);
    ASSERT_LT(cutCount, 8);

    // The log ends only the battles that ended; the statistics still count
    // all eight battles, the cut ones in no end reason.
    EXPECT_EQ(countLines(splitLines(cut.out), kBattleEnded), 8 - cutCount);
    const json& totals = cutDoc["totals"];
    EXPECT_EQ(totals["cut"], cutCount);
    int reasons = 0;
    for (const char* reason : {"radar", "object", "defence", "raid"})
        reasons += totals["end_reasons"][reason].get<int>();
    EXPECT_EQ(reasons, 8 - cutCount);
    EXPECT_EQ(cutDoc["end_reasons"]["cut"]["count"], cutCount);
    EXPECT_EQ(totals["battle_time"].get<double>(), time);
    EXPECT_DOUBLE_EQ(cutDoc["averages"]["battle_time"]["mean"].get<double>(), time / 8.0);
    EXPECT_EQ(splitLines(cut.out).back(), "Окончание по причине уничтожения:   РЛС: 0, Объекта: 0, Защиты: " +
                                               std::to_string(totals["end_reasons"]["defence"].get<int>()) +
                                               ", Нападения: " +
                                               std::to_string(totals["end_reasons"]["raid"].get<int>()));
    EXPECT_EQ(cut.err, "battles cut after 1000 steps: " + std::to_string(cutCount) + " of 8\n");
    EXPECT_EQ(whole.err, "");
}

TEST(BatchMaxSteps, TheLimitIsAWholeNumberOfAtLeastOneStep)
{
    for (const char* value : {"0", "-1", "1.5", "", "0x10"}) {
        const ProcessResult r = runBatchProgram({"--max-steps", value});
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_EQ(r.out, "") << value;
        EXPECT_EQ(r.err, std::string("zarnik-batch: --max-steps: expected a whole number from 1 to "
                                     "1000000000000000000, got '") +
                             value + "'\n");
    }
    const ProcessResult help = runBatchProgram({"--help"});
    EXPECT_NE(help.out.find("--max-steps"), std::string::npos);
}
