// Runs of zarnik-batch with a step limit: battles that end within it are
// untouched, the others are cut and counted apart.

#include "BatchTestSupport.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

using nlohmann::json;

namespace {

// Real battles of 600 to 2400 steps (a step is 2 simulated seconds).
const std::vector<std::string> kRun{"--battles", "8", "--seed", "5", "--life-zrk-m", "30", "--life-zrk-s",
                                    "35", "--life-airfield", "40", "--jobs", "3"};

}  // namespace

// The same eight battles run without and with the limit, and the uncut record decides what the cut
// one must look like. At 2 seconds a step, 1000 steps are 2000 simulated seconds.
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
    // The key has to be there with the value null: operator[] on a const json has no defined
    // result for a missing key.
    EXPECT_EQ(wholeDoc["max_steps"], nullptr);
    EXPECT_EQ(cutDoc["max_steps"], 1000);
    const std::vector<std::string> rows = splitLines(readFile(dir.file("cut.csv")));
    // One header and eight battles, which is why record k is found in rows[k + 1] below.
    ASSERT_EQ(rows.size(), 9u);

    int cutCount = 0;
    double time = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const json& full = wholeDoc["records"][k];
        const json& rec = cutDoc["records"][k];
        // Adds up the durations of the limited run, so a cut battle adds 2000 and not its full
        // length.
        time += rec["duration_s"].get<double>();
        // Strictly greater: a battle that ends exactly at 2000 s still ended by itself. One of
        // 2400 steps lasts 4800 s and must be cut, one of 600 steps lasts 1200 s and must stay as
        // it was.
        if (full["duration_s"].get<double>() > 2000.0) {
            ++cutCount;
            EXPECT_EQ(rec["end_reason"], "cut") << k;
            EXPECT_EQ(rec["duration_s"], 2000.0) << k;
            EXPECT_NE(rows[k + 1].find(",2000,cut,"), std::string::npos) << rows[k + 1];
        } else {
            EXPECT_EQ(rec, full) << k;  // a battle within the limit is untouched
        }
    }
    // The scenario has battles on both sides of the limit.
    ASSERT_GT(cutCount, 0);
    // Together with the check above, this makes sure that both branches of the loop ran.
    ASSERT_LT(cutCount, 8);

    // The log ends only the battles that ended; the statistics still count
    // all eight battles, the cut ones in no end reason.
    EXPECT_EQ(countLines(splitLines(cut.out), kBattleEnded), 8 - cutCount);
    // The count of cut battles stands in two places, totals.cut and end_reasons.cut.count, and
    // both are checked. The four reasons must add up to the rest: with 3 cut battles, to 5.
    const json& totals = cutDoc["totals"];
    EXPECT_EQ(totals["cut"], cutCount);
    int reasons = 0;
    for (const char* reason : {"radar", "object", "defence", "raid"})
        reasons += totals["end_reasons"][reason].get<int>();
    EXPECT_EQ(reasons, 8 - cutCount);
    EXPECT_EQ(cutDoc["end_reasons"]["cut"]["count"], cutCount);
    // The total is compared exactly and the mean with EXPECT_DOUBLE_EQ, which lets the division be
    // off by a few units in the last place.
    EXPECT_EQ(totals["duration_s"].get<double>(), time);
    EXPECT_DOUBLE_EQ(cutDoc["averages"]["duration_s"]["mean"].get<double>(), time / 8.0);
    // The two zeros are fixed in the expected text, so kRun must not be changed to a scenario
    // where a battle ends by the radar or the object.
    EXPECT_EQ(splitLines(cut.out).back(), "Окончание по причине уничтожения:   РЛС: 0, Объекта: 0, Защиты: " +
                                               std::to_string(totals["end_reasons"]["defence"].get<int>()) +
                                               ", Нападения: " +
                                               std::to_string(totals["end_reasons"]["raid"].get<int>()));
    // The note about cut battles goes to standard error, and the run without a limit must leave
    // that stream empty.
    EXPECT_EQ(cut.err, "battles cut after 1000 steps: " + std::to_string(cutCount) + " of 8\n");
    EXPECT_EQ(whole.err, "");
}

TEST(BatchMaxSteps, TheLimitIsAWholeNumberOfAtLeastOneStep)
{
    // A parser that stops at the first odd character would take 1 from "1.5" and 0 from "0x10".
    // Both must be refused, and the message must quote the value as it was given.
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

namespace {

// Splits at any run of whitespace, so the padding of a table's columns doesn't matter: "40    8
// 3" gives three words, and the third is "3".
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> list;
    for (std::string w; in >> w;)
        list.push_back(w);
    return list;
}

}  // namespace

// The expected counts come from three plain runs, one for each cell's scenario. The sweep must
// show them in its table, CSV, JSON and closing note, and again after its shards are merged.
TEST(BatchMaxSteps, ASweepShowsTheCutBattlesOfEachCellOnlyUnderAStepLimit)
{
    ScratchDirectory dir;
    const std::vector<std::string> sweep = with({"sweep"}, with(kRun, {"--vary", "life-airfield=40,400,4000"}));
    const std::vector<std::string> limit{"--max-steps", "1000"};
    const ProcessResult r = runBatchProgram(
        with(with(sweep, limit), {"--json", dir.file("cut.json"), "--csv", dir.file("cut.csv")}));
    ASSERT_EQ(r.status, 0) << r.err;

    // Each cell's count is that of the plain run of its scenario.
    std::vector<int> expected;
    for (const char* life : {"40", "400", "4000"}) {
        // Replaces the value that follows --life-airfield in a copy of kRun. The option must stay
        // in kRun, or the find returns end() and the write goes past the vector.
        std::vector<std::string> run = kRun;
        *(std::find(run.begin(), run.end(), "--life-airfield") + 1) = life;
        const ProcessResult plain =
            runBatchProgram(with(with(run, limit), {"--stats-only", "--json", dir.file("plain.json")}));
        ASSERT_EQ(plain.status, 0) << plain.err;
        expected.push_back(json::parse(readFile(dir.file("plain.json")))["totals"]["cut"].get<int>());
    }
    // With equal counts, a sweep that mixed up its cells could still pass.
    ASSERT_NE(expected.front(), expected.back()) << "the cells must differ in their cut battles";

    const std::vector<std::string> table = splitLines(r.out);
    const std::vector<std::string> csv = splitLines(readFile(dir.file("cut.csv")));
    const json doc = json::parse(readFile(dir.file("cut.json")));
    ASSERT_EQ(table.size(), 4u);
    ASSERT_EQ(csv.size(), 4u);
    // rfind from position 0 matches only at the start of the string, so this tests a prefix and
    // pins the cut column right after battles.
    EXPECT_EQ(table[0].rfind("life-airfield  battles  cut  share.radar_destroyed  ", 0), 0u) << table[0];
    EXPECT_EQ(csv[0].rfind("run_seed,cell,life-airfield,battles,cut,share.radar_destroyed,", 0), 0u) << csv[0];
    int total = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::string count = std::to_string(expected[c]);
        EXPECT_EQ(words(table[c + 1])[2], count) << table[c + 1];
        // The prefix is run seed, cell, varied value, battles and cut count: for cell 1 it is
        // "5,1,400,8," and then its count.
        EXPECT_EQ(csv[c + 1].rfind("5," + std::to_string(c) + "," + words(table[c + 1])[0] + ",8," + count + ",", 0), 0u) << csv[c + 1];
        EXPECT_EQ(doc["cells"][c]["totals"]["cut"], expected[c]);
        EXPECT_EQ(doc["cells"][c]["end_reasons"]["cut"]["count"], expected[c]);
        total += expected[c];
    }
    // Three cells of 8 battles each make the 24.
    EXPECT_EQ(r.err, "battles cut after 1000 steps: " + std::to_string(total) + " of 24 (in all cells)\n");

    // The shards of the sweep, merged, show the same.
    for (const char* cells : {"0:1", "1:3"}) {
        // A range leaves out its end: 0:1 is cell 0 and 1:3 is cells 1 and 2. Its first character
        // names the file, giving shard0.json and shard1.json.
        const ProcessResult shard = runBatchProgram(with(
            with(sweep, limit), {"--cells", cells, "--json", dir.file(std::string("shard") + cells[0] + ".json")}));
        ASSERT_EQ(shard.status, 0) << shard.err;
    }
    const ProcessResult merged =
        runBatchProgram({"merge", dir.file("shard0.json"), dir.file("shard1.json"), "--csv", dir.file("merged.csv")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The merge gets no --max-steps, so the cut column has to come from what the shard documents
    // hold.
    EXPECT_PRED_FORMAT2(sameText, merged.out, r.out);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("merged.csv")), readFile(dir.file("cut.csv")));

    // Without a limit nothing is cut, and there is no such column.
    const ProcessResult whole = runBatchProgram(with(sweep, {"--csv", dir.file("whole.csv")}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(splitLines(whole.out)[0].rfind("life-airfield  battles  share.radar_destroyed  ", 0), 0u) << whole.out;
    EXPECT_EQ(splitLines(readFile(dir.file("whole.csv")))[0].rfind("run_seed,cell,life-airfield,battles,share.radar_destroyed,", 0), 0u);
}
