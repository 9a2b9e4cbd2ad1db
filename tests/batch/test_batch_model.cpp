// The model's parameters from the command line and from scenario files:
// --set, the scenario file's "model" object, sweep --vary over a parameter,
// the result documents' scenario block, and the battles that stall.

#include "BatchTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

// Each case starts the real program and compares the whole of standard error, so the wording, the
// range and the closing newline are all pinned. A refusal must also give status 2 and leave
// standard output empty.
TEST(BatchModel, WrongSetsAreRefusedWithOneLineNamingTheParameterItsRangeAndTheValue)
{
    // `args` needs at least two entries, because `args[1]` labels a failed status check. `message`
    // is the complete error text, not a fragment of it.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The range 1:2:3 asks for three evenly spaced values from 1 to 2, that is 1, 1.5 and 2. The
    // middle one is not whole, so a count parameter cannot take it and the message names 1.5.
    const Case cases[] = {
        {{"--set", "raid.bombers=1001"},
         "zarnik-batch: --set raid.bombers: expected a whole number from 0 to 1000, got '1001'\n"},
        {{"--set", "raid.bombers=2.5"},
         "zarnik-batch: --set raid.bombers: expected a whole number from 0 to 1000, got '2.5'\n"},
        {{"--set", "raid.bomber-speed=ten"},
         "zarnik-batch: --set raid.bomber-speed: expected a number from 0.01 to 9.5, got 'ten'\n"},
        {{"--set", "radar.range=-1"}, "zarnik-batch: --set radar.range: expected a number from 0 to 100000, got '-1'\n"},
        {{"--set", "raid.bomers=20"},
         "zarnik-batch: --set: unknown model parameter \"raid.bomers\" (did you mean \"raid.bombers\"?)\n"},
        {{"--set", "raid.bombers"},
         "zarnik-batch: --set: expected NAME=VALUE with the NAME of a model parameter, got 'raid.bombers'\n"},
        {{"sweep", "--vary", "raid.bombers=1:2:3"},
         "zarnik-batch: --vary: raid.bombers: 1.5 is not a whole number from 0 to 1000 (choose FROM, TO and COUNT so "
         "that every step is whole)\n"},
        {{"sweep", "--vary", "zrk-m.chanels=1,2"},
         "zarnik-batch: --vary: unknown model parameter \"zrk-m.chanels\" (did you mean \"zrk-m.channels\"?)\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runBatchProgram(with(c.args, {"--battles", "1", "--seed", "1"}));
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// The runs here depend on their order: the one that exits with 0 writes r.json, and the later ones
// read that file back as their scenario.
TEST(BatchModel, SetPlaysTheRaidItNamesAndTheResultDocumentSaysSo)
{
    ScratchDirectory dir;
    const ProcessResult r = runBatchProgram(
        {"--set", "raid.bombers=30", "--set", "zrk-s.stock=0", "--battles", "2", "--seed", "1", "--json",
         dir.file("r.json"), "--save-scenario", dir.file("s.json")});
    // --save-scenario plays nothing; a run without it plays the raid.
    EXPECT_EQ(r.status, 2);
    const ProcessResult run = runBatchProgram(
        {"--set", "raid.bombers=30", "--set", "zrk-s.stock=0", "--battles", "2", "--seed", "1", "--json",
         dir.file("r.json")});
    // Everything below reads this run's log and document, so the test stops here if the run
    // failed.
    ASSERT_EQ(run.status, 0) << run.err;
    // The raid's count lines start from 30 bombers.
    const auto lines = splitLines(run.out);
    // The search is for the first log line that holds a count of what is left. With no such line
    // the iterator equals `end()`, which must be ruled out before it is dereferenced.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("Осталось") != std::string::npos; });
    ASSERT_NE(first, lines.end());
    // Both 30 and 29 are accepted, since one bomber may already be lost when the first count is
    // printed. A raid of the default 15 bombers would match neither.
    EXPECT_TRUE(first->find("Осталось 30/") != std::string::npos || first->find("Осталось 29/") != std::string::npos)
        << *first;
    // The comparison is of the whole object, so `model` must hold the two changed parameters and
    // nothing else, as numbers and not as strings.
    const json doc = json::parse(readFile(dir.file("r.json")));
    EXPECT_EQ(doc["scenario"]["model"], json::parse(R"({"raid.bombers": 30, "zrk-s.stock": 0})"));

    // The document, as a scenario, plays the same run again.
    const ProcessResult again =
        runBatchProgram({"--scenario", dir.file("r.json"), "--battles", "2", "--seed", "1"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The logs are compared in full, so any drift in the course of either battle shows, not just a
    // different total.
    EXPECT_EQ(again.out, run.out);
    // And the command line's --set goes over the file's model.
    const ProcessResult over = runBatchProgram(
        {"--scenario", dir.file("r.json"), "--set", "raid.bombers=15", "--battles", "2", "--seed", "1"});
    // The 15 from the command line replaces the file's 30 and equals the default, while
    // `zrk-s.stock` stays 0 from the file. The result must therefore match a run that sets only
    // the stock.
    const ProcessResult plain = runBatchProgram({"--set", "zrk-s.stock=0", "--battles", "2", "--seed", "1"});
    EXPECT_EQ(over.out, plain.out);
}

// 15 is the default number of bombers, so naming it explicitly must leave no trace: what counts is
// whether the value differs from the default, not whether --set was given.
TEST(BatchModel, TheDefaultModelWritesNoModelObject)
{
    ScratchDirectory dir;
    const ProcessResult r =
        runBatchProgram({"--set", "raid.bombers=15", "--battles", "1", "--seed", "3", "--save-scenario", dir.file("s.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = json::parse(readFile(dir.file("s.json")));
    EXPECT_FALSE(s.contains("model"));
}

TEST(BatchModel, AScenarioFilesModelObjectIsCheckedLikeSet)
{
    ScratchDirectory dir;
    // `model` is raw JSON text pasted in as the value of the "model" key, which lets the last case
    // put an array where an object belongs. `message` is looked for inside the error and need not
    // be all of it.
    struct Case {
        std::string model;
        std::string message;
    };
    const Case cases[] = {
        {R"({"raid.bombers": 1001})", "\"model.raid.bombers\" is 1001, not a whole number from 0 to 1000"},
        {R"({"raid.bombers": "many"})", "\"model.raid.bombers\" must be a whole number from 0 to 1000, not string"},
        {R"({"radar.rnge": 5})", "\"model\": unknown model parameter \"radar.rnge\" (did you mean \"radar.range\"?)"},
        {R"([1])", "\"model\" must be an object of model parameters, not array"},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("bad.json"), "{\"model\": " + c.model + "}");
        const ProcessResult r = runBatchProgram({"--scenario", dir.file("bad.json"), "--battles", "1"});
        EXPECT_EQ(r.status, 2) << c.model;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // One newline in all means that the refusal is a single line, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// 5:45:9 gives nine values in steps of (45 - 5) / 8 = 5, namely 5, 10, 15 and so on up to 45. All
// are whole, as the parameter requires.
TEST(BatchModel, SweepVariesAModelParameter)
{
    ScratchDirectory dir;
    const ProcessResult r = runBatchProgram({"sweep", "--vary", "raid.bombers=5:45:9", "--battles", "3", "--seed", "1",
                                             "--csv", dir.file("c.csv"), "--heatmap", dir.file("b.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = splitLines(readFile(dir.file("c.csv")));
    // One header row and one row for each of the nine cells; the three battles of a cell share its
    // row.
    ASSERT_EQ(rows.size(), 10u);
    // `rfind(text, 0)` can match only at position 0, so comparing it with 0 asks whether the row
    // starts with the text.
    EXPECT_EQ(rows[0].rfind("run_seed,cell,raid.bombers,", 0), 0u) << rows[0];
    // A row starts with the run seed, the cell's number counted from 0, and the varied value, so
    // the ninth cell reads 1,8,45.
    EXPECT_EQ(rows[1].rfind("1,0,5,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[9].rfind("1,8,45,", 0), 0u) << rows[9];
    // The curve over one varied name: a picture of nine columns.
    EXPECT_EQ(readFile(dir.file("b.svg")).rfind("<?xml", 0), 0u);
}

// The seed, the battle number, the airfield's place and its life together pick a battle that
// stalls, followed by one that does not. A change to the battle's rules can shift this and call
// for other numbers.
TEST(BatchModel, ABattleThatCanNeverEndIsEndedAsStalledAndCounted)
{
    ScratchDirectory dir;
    const ProcessResult r =
        runBatchProgram({"--seed", "2456123910", "--first-battle", "1058", "--battles", "2", "--life-airfield", "40",
                         "--airfield=200,-300", "--json", dir.file("r.json"), "--csv", dir.file("r.csv")});
    // A stalled battle is a counted outcome and not a failure of the run, so the status stays 0
    // and the notice goes to standard error.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("battles stalled (their state came back exactly, so they could never end): 1 of 2"),
              std::string::npos)
        << r.err;
    const json doc = json::parse(readFile(dir.file("r.json")));
    // Record 0 is battle 1058, the one given by --first-battle, and record 1 is the battle after
    // it.
    EXPECT_EQ(doc["records"][0]["end_reason"], "stalled");
    EXPECT_NE(doc["records"][1]["end_reason"], "stalled");
    EXPECT_EQ(doc["totals"]["stalled"], 1);
    EXPECT_NE(readFile(dir.file("r.csv")).find(",stalled"), std::string::npos);
}
