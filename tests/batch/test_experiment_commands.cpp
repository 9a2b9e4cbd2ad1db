// zarnik-batch's experiment commands as a user runs them: scenario files,
// sweeps, paired comparisons and precision targets.

#include "BatchTestSupport.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// Positions and lives away from the defaults, so that a lost value shows.
const std::vector<std::string> kMoved{"--object", "12.5,-7", "--zrk-m", "-60,80", "--zrk-s", "-170,-10",
                                      "--fighter-base", "-390,55", "--bomber-base", "-420,15",
                                      "--airfield", "40,-50", "--life-object", "450", "--life-zrk-s", "300",
                                      "--life-airfield", "250"};

}  // namespace

// The round trip runs battles with the moved positions and lives, then runs them again from the
// JSON results alone. A value missing from that file would fall back to its default and change the
// log, so comparing the two logs checks the whole path of writing and reading a scenario.
TEST(ScenarioFiles, AResultsScenarioReRunsToTheSameLog)
{
    ScratchDirectory dir;
    const auto first = runOk(with(kMoved, {"--battles", "3", "--seed", "11", "--json", dir.file("r.json")}));
    // None of the kMoved options are repeated here: positions and lives can come only from r.json.
    // The number of battles and the seed are passed again so that both runs play the same battles.
    const auto again = runOk({"--battles", "3", "--seed", "11", "--scenario", dir.file("r.json")});
    EXPECT_PRED_FORMAT2(sameText, again.out, first.out);
    EXPECT_EQ(json::parse(readFile(dir.file("r.json")))["format_version"], 2);

    // --save-scenario writes the same scenario, plays nothing and ends with 0.
    const auto saved = runOk(with(kMoved, {"--save-scenario", dir.file("s.json")}));
    EXPECT_EQ(saved.out, "");
    // The results file holds its scenario under the key "scenario", while a saved scenario file
    // holds the same object at its top level. --scenario accepts both forms, as the runs from
    // r.json and s.json show.
    EXPECT_EQ(json::parse(readFile(dir.file("s.json"))), json::parse(readFile(dir.file("r.json")))["scenario"]);
    EXPECT_PRED_FORMAT2(sameText, runOk({"--battles", "3", "--seed", "11", "--scenario", dir.file("s.json")}).out, first.out);
}

// The layering is checked against a plain run that spells out the expected merge by hand. ZRK-M
// and the life of ZRK-S are set in both places and must come from the command line; the life of
// the object is set only in the file and must survive.
TEST(ScenarioFiles, TheCommandLineOverridesTheFile)
{
    ScratchDirectory dir;
    // Keys in the file are written with underscores, zrk_m, while the options use hyphens,
    // --zrk-m. The hyphenated spelling inside a file is an unknown key, which the next test relies
    // on.
    writeFile(dir.file("s.json"), R"({"zrk_m": {"x": -60, "y": 80}, "lives": {"zrk_s": 300, "object": 450}})");
    // The file moves ZRK-M and sets two lives; the command line moves ZRK-M
    // elsewhere and sets one of the two lives again.
    const auto layered = runOk({"--scenario", dir.file("s.json"), "--zrk-m", "-20,30", "--life-zrk-s", "100",
                                "--battles", "2", "--seed", "5"});
    // The expected merge: position -20,30 and life 100 replace the file's -60,80 and 300, and
    // --life-object 450 stands in for the one value that the file alone supplies.
    const auto plain = runOk({"--zrk-m", "-20,30", "--life-zrk-s", "100", "--life-object", "450", "--battles", "2",
                              "--seed", "5"});
    EXPECT_PRED_FORMAT2(sameText, layered.out, plain.out);
    // The order of the options on the command line does not matter.
    const auto reordered = runOk({"--zrk-m", "-20,30", "--battles", "2", "--life-zrk-s", "100", "--seed", "5",
                                  "--scenario", dir.file("s.json")});
    // Here --scenario comes last. If options were applied in the order they are read, the file
    // would put ZRK-M back at -60,80 and the life of ZRK-S back at 300, and the log would differ.
    EXPECT_PRED_FORMAT2(sameText, reordered.out, plain.out);
}

// Each bad text is tried through the plain run, the comparison of two and the comparison of many,
// so that all three ways of loading a scenario report a wrong file alike.
TEST(ScenarioFiles, WrongFilesAreOneLineNamingTheFileWithStatus2)
{
    ScratchDirectory dir;
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"{\"object\": {\"x\": 1,\n}", "not JSON: parse error at line 2, column 1"},
        {R"({"zrk-m": {"x": 1}})", "unknown key \"zrk-m\""},
        {R"({"object": {"x": "1"}})", "\"object.x\" must be a number"},
        {R"({"airfield": {"y": 100001}})", "outside the bound"},
        {R"({"radar": {"x": 1, "y": 0}})", "the radar always stands at (0, 0)"},
        {R"({"lives": {"radar": 2.5}})", "not a whole number"},
        {R"({"lives": {"radar": 3000000000}})", "not a whole number"},
    };
    // The same file name is rewritten for each case, so the loop never reads a text left by the
    // case before.
    for (const auto& c : cases) {
        writeFile(dir.file("bad.json"), c.text);
        for (const auto& args : {std::vector<std::string>{"--scenario", dir.file("bad.json"), "--battles", "1"},
                                 std::vector<std::string>{"compare", dir.file("bad.json"), dir.file("bad.json")},
                                 std::vector<std::string>{"compare", dir.file("bad.json"), dir.file("bad.json"),
                                                          dir.file("bad.json"), "--all-pairs"}}) {
            const auto r = runBatchProgram(args);
            EXPECT_EQ(r.status, 2) << c.text;
            EXPECT_EQ(r.out, "") << c.text;
            // One newline means one message, even where the command line names the bad file two or
            // three times: loading must end at the first failure instead of reporting each file.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(dir.file("bad.json") + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.text << "\n  gave: " << r.err;
        }
    }
    const auto missing = runBatchProgram({"--scenario", dir.file("none.json")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.json: cannot be read"), std::string::npos) << missing.err;
}

// A sweep cell must be nothing more than a plain run with the same options, so one cell is picked
// and replayed by hand with its values given as ordinary options. Options outside --vary, here
// --life-radar 150, apply to all cells and so are repeated in the plain run.
TEST(Sweep, ACellEqualsThePlainRunOfItsScenario)
{
    ScratchDirectory dir;
    runOk({"sweep", "--battles", "12", "--seed", "21", "--life-radar", "150", "--vary", "zrk-m.x=-200:0:3",
           "--vary", "life-zrk-s=100,400", "--json", dir.file("sweep.json"), "--csv", dir.file("sweep.csv")});
    const json sweep = json::parse(readFile(dir.file("sweep.json")));
    // -200:0:3 gives the three values -200, -100 and 0; with the two lives that makes 3 * 2 = 6
    // cells. The first --vary changes slowest, so the cell at position i, j has index i * 2 + j,
    // and 1 * 2 + 1 = 3.
    ASSERT_EQ(sweep["cells"].size(), 6u);
    // Cell 3: zrk-m.x = -100 (second value), life-zrk-s = 400 (second value, fastest).
    const json& cell = sweep["cells"][3];
    EXPECT_EQ(cell["values"], (json{{"zrk-m.x", -100.0}, {"life-zrk-s", 400.0}}));
    // The sweep varies only x, but --zrk-m takes both coordinates, so the y that the cells keep,
    // 50, has to be written out. The comparison of scenarios below fails if the default y changes
    // without this line.
    runOk({"--battles", "12", "--seed", "21", "--life-radar", "150", "--zrk-m", "-100,50", "--life-zrk-s", "400",
           "--json", dir.file("plain.json")});
    const json plain = json::parse(readFile(dir.file("plain.json")));
    EXPECT_EQ(cell["scenario"], plain["scenario"]);
    // Totals, averages and end reasons are compared exactly, without a tolerance: the same seed
    // and scenario must give the same battles and the same arithmetic in both commands.
    EXPECT_EQ(cell["totals"], plain["totals"]);
    EXPECT_EQ(cell["averages"], plain["averages"]);
    EXPECT_EQ(cell["end_reasons"], plain["end_reasons"]);
    EXPECT_EQ(sweep["format_version"], 2);

    // A step limit applies to the cells as to a plain run.
    runOk({"sweep", "--battles", "4", "--seed", "21", "--max-steps", "300", "--vary", "zrk-m.x=-200,-100",
           "--json", dir.file("cut.json")});
    runOk({"--battles", "4", "--seed", "21", "--max-steps", "300", "--zrk-m", "-100,50", "--json",
           dir.file("cutplain.json")});
    const json cut = json::parse(readFile(dir.file("cut.json")));
    const json cutPlain = json::parse(readFile(dir.file("cutplain.json")));
    // Cell 1 is the second value, -100, which matches the --zrk-m -100,50 of the plain run.
    EXPECT_EQ(cut["cells"][1]["totals"], cutPlain["totals"]);
    // Guards the comparison above: if no battle reached 300 steps, equal totals would not show
    // that the sweep passes the limit on.
    EXPECT_GT(cutPlain["totals"]["cut"].get<int>(), 0);
    // Standard error says how many were cut, as after a plain run.
    const auto cutSweep = runOk({"sweep", "--battles", "2", "--seed", "21", "--max-steps", "10", "--vary",
                                 "zrk-m.x=-200,-100"});
    // The count covers the whole sweep: 2 cells of 2 battles make 4, and a limit of 10 steps is
    // short enough to cut them all.
    EXPECT_NE(cutSweep.err.find("battles cut after 10 steps: 4 of 4"), std::string::npos) << cutSweep.err;
    // An empty object is a valid scenario file: no key is required, and what is left out keeps its
    // default.
    writeFile(dir.file("a.json"), "{}");
    const auto cutCompare = runOk({"compare", dir.file("a.json"), dir.file("a.json"), "--battles", "3", "--seed",
                                   "21", "--max-steps", "10"});
    // A comparison plays its battles once for each scenario and counts the cut ones separately, so
    // this is 3 of 3 twice and not 6 of 6.
    EXPECT_NE(cutCompare.err.find("battles cut after 10 steps: 3 of 3 in A, 3 of 3 in B"), std::string::npos)
        << cutCompare.err;

    // The tidy table: one row a cell, the varied names first.
    const auto rows = splitLines(readFile(dir.file("sweep.csv")));
    // Six cells and the header line.
    ASSERT_EQ(rows.size(), 7u);
    // rfind with position 0 can match only at the very start, so comparing its result with 0 is a
    // test for a prefix. The columns after it are left open.
    EXPECT_EQ(rows[0].rfind("run_seed,cell,zrk-m.x,life-zrk-s,battles,share.radar_destroyed,share.radar_destroyed.low,share.radar_destroyed.high,", 0), 0u);
    // The header takes row 0, so cell 3 is in row 4. The fields are the run seed 21, the cell 3,
    // its two varied values and the 12 battles.
    EXPECT_EQ(rows[4].rfind("21,3,-100,400,12,", 0), 0u);
}

// Workers finish in a different order from run to run, so the output of one worker serves as the
// reference for sixteen. Anything that depends on finishing order, such as sums taken as battles
// complete, would show as a difference.
TEST(ExperimentCommands, SweepAndCompareGiveTheSameOutputForAnyNumberOfJobs)
{
    ScratchDirectory dir;
    // The number of jobs is part of each file name, which keeps the two runs apart: a run that
    // failed to write a file could not pass by reading the other run's.
    auto sweepWith = [&](const std::string& jobs) {
        const auto r = runOk({"sweep", "--battles", "7", "--seed", "8", "--jobs", jobs, "--vary", "zrk-s.y=-20:60:3",
                              "--vary", "zrk-s.x=-160,-120", "--json", dir.file("s" + jobs + ".json"), "--csv",
                              dir.file("s" + jobs + ".csv"), "--heatmap", dir.file("s" + jobs + ".svg")});
        // Standard output and the three files are joined into one string, so that a single
        // comparison covers them all.
        return r.out + readFile(dir.file("s" + jobs + ".json")) + readFile(dir.file("s" + jobs + ".csv")) +
               readFile(dir.file("s" + jobs + ".svg"));
    };
    // The two calls may be evaluated in either order. That does no harm, since they share no
    // output file.
    EXPECT_PRED_FORMAT2(sameText, sweepWith("1"), sweepWith("16"));

    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "150"});
    auto compareWith = [&](const std::string& jobs) {
        const auto r = runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", "9", "--seed", "3",
                              "--jobs", jobs, "--json", dir.file("c" + jobs + ".json")});
        return r.out + readFile(dir.file("c" + jobs + ".json"));
    };
    EXPECT_PRED_FORMAT2(sameText, compareWith("1"), compareWith("16"));
}

// The same check for the comparison of many, which also writes a chart. Three files with
// --all-pairs give three comparisons, so the order of the pairs and their adjusted p-values must
// be independent of the workers too.
TEST(CompareMany, GivesTheSameOutputForAnyNumberOfJobs)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "150"});
    runOk({"--save-scenario", dir.file("c.json"), "--life-airfield", "100"});
    auto compareManyWith = [&](const std::string& jobs) {
        const auto r = runOk({"compare", dir.file("a.json"), dir.file("b.json"), dir.file("c.json"), "--all-pairs",
                              "--battles", "6", "--seed", "3", "--jobs", jobs, "--json", dir.file("m" + jobs + ".json"),
                              "--chart", dir.file("m" + jobs + ".svg")});
        return r.out + readFile(dir.file("m" + jobs + ".json")) + readFile(dir.file("m" + jobs + ".svg"));
    };
    EXPECT_PRED_FORMAT2(sameText, compareManyWith("1"), compareManyWith("16"));
}

// Both sides play the same seeds with the same scenario, so battle for battle they are identical.
// This makes exact zeros the right expectation, where two independent samples would differ by
// chance.
TEST(Compare, AScenarioAgainstItselfDiffersInNothing)
{
    ScratchDirectory dir;
    runOk(with(kMoved, {"--save-scenario", dir.file("a.json")}));
    const auto r = runOk({"compare", dir.file("a.json"), dir.file("a.json"), "--battles", "20", "--seed", "4",
                          "--json", dir.file("c.json")});
    const json doc = json::parse(readFile(dir.file("c.json")));
    EXPECT_EQ(doc["changed_outcomes"], 0);
    EXPECT_EQ(doc["differs"], json::array());
    for (const auto& [name, q] : doc["quantities"].items()) {
        // Comparing doubles for equality is sound here: both sides hold the same value, and a
        // finite number minus itself is exactly 0.0.
        EXPECT_EQ(q["difference"], 0.0) << name;
        EXPECT_EQ(q["a"], q["b"]) << name;
        EXPECT_FALSE(q["differs"].get<bool>()) << name;
        // Not all quantities need to carry this count. The check for the key has to come first,
        // because nlohmann's operator[] on a const object requires the key to exist.
        if (q.contains("changed_battles")) {
            EXPECT_EQ(q["changed_battles"], 0) << name;
        }
    }
    const auto lines = splitLines(r.out);
    EXPECT_EQ(countLines(lines, "battles whose end reason changed: 0 of 20"), 1);
    EXPECT_EQ(countLines(lines, "differs at the 95% level: nothing"), 1);
}

// The counterpart of the test above: two scenarios that really differ must show changed outcomes,
// and the sign and the interval of the difference must agree with them.
TEST(Compare, APairedDifferenceIsFoundWhereTheScenariosDiffer)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "100", "--life-zrk-s", "100"});
    runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", "60", "--seed", "2", "--json",
           dir.file("c.json")});
    const json doc = json::parse(readFile(dir.file("c.json")));
    // Weak SAM sites lose battles that strong ones win, on the same seeds.
    EXPECT_GT(doc["changed_outcomes"].get<int>(), 0);
    const json& raid = doc["quantities"]["share.raid_spent"];
    // Differences are taken as B minus A. B has the weaker SAM sites, so its share of spent raids
    // is the smaller one and the difference is negative.
    EXPECT_LT(raid["difference"].get<double>(), 0.0);
    EXPECT_EQ(raid["method"], "discordant-wilson");
    // Only the order low, difference, high is required. The interval need not be symmetric about
    // the difference, so no half-width is computed from it.
    EXPECT_LE(raid["ci95"][0].get<double>(), raid["difference"].get<double>());
    EXPECT_GE(raid["ci95"][1].get<double>(), raid["difference"].get<double>());
}

// The comparison of many is checked against the comparison of two, run afresh for each expected
// pair. Differences, intervals and methods must be unchanged by the other scenarios; the
// correction shows only in the additional Holm p-values.
TEST(CompareMany, EachComparisonIsTheTwoScenarioComparisonOfItsPairWithHolmAdjustedPValues)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "100", "--life-zrk-s", "100"});
    runOk({"--save-scenario", dir.file("c.json"), "--life-airfield", "100"});
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::pair<std::string, std::string>> pairs;  // files of each comparison, in order
    };
    // The files are a, b, c and a again, the last being a scenario of its own. Without --all-pairs
    // each later one is compared with the first, which gives 3 comparisons; with it there are 4 *
    // 3 / 2 = 6, ordered by the earlier scenario and then by the later one.
    for (const Case& c : {Case{{}, {{"a", "b"}, {"a", "c"}, {"a", "a"}}},
                          Case{{"--all-pairs"}, {{"a", "b"}, {"a", "c"}, {"a", "a"}, {"b", "c"}, {"b", "a"}, {"c", "a"}}}}) {
        const auto r = runOk(with({"compare", dir.file("a.json"), dir.file("b.json"), dir.file("c.json"),
                                   dir.file("a.json"), "--battles", "60", "--seed", "2", "--json", dir.file("m.json")},
                                  c.extra));
        const json doc = json::parse(readFile(dir.file("m.json")));
        EXPECT_EQ(doc["correction"]["method"], "holm");
        // Scenarios are counted by their place on the command line, so the file given twice makes
        // two entries.
        EXPECT_EQ(doc["scenarios"].size(), 4u);
        // An ASSERT, because the loop below indexes the comparisons by k and must not run past a
        // shorter array.
        ASSERT_EQ(doc["comparisons"].size(), c.pairs.size());
        for (std::size_t k = 0; k < c.pairs.size(); ++k) {
            const auto& [first, second] = c.pairs[k];
            const json& mine = doc["comparisons"][k];
            runOk({"compare", dir.file(first + ".json"), dir.file(second + ".json"), "--battles", "60", "--seed", "2",
                   "--json", dir.file("two.json")});
            const json two = json::parse(readFile(dir.file("two.json")));
            EXPECT_EQ(mine["changed_outcomes"], two["changed_outcomes"]) << mine["comparison"];
            for (const auto& [name, q] : two["quantities"].items()) {
                const json& entry = mine["quantities"][name];
                // The interval is in this list on purpose: it stays the plain 95% interval of the
                // pair and is not widened for the number of comparisons.
                EXPECT_EQ((json{entry["difference"], entry["ci95"], entry["method"]}),
                          (json{q["difference"], q["ci95"], q["method"]}))
                    << mine["comparison"] << " " << name;
                // Holm's method multiplies each p-value by a factor of at least 1 and caps the
                // result at 1, so the adjusted value lies between the raw one and 1.
                EXPECT_GE(entry["holm_p_value"].get<double>(), entry["p_value"].get<double>()) << name;
                EXPECT_LE(entry["holm_p_value"].get<double>(), 1.0) << name;
                if (first == second) {  // a scenario against itself: nothing to tell
                    EXPECT_EQ(entry["p_value"], 1.0) << name;
                    EXPECT_FALSE(entry["differs"].get<bool>()) << name;
                }
            }
        }
        // Weak SAM sites lose battles that strong ones win, past any
        // correction.
        EXPECT_TRUE(doc["comparisons"][0]["quantities"]["share.raid_spent"]["differs"].get<bool>());
        EXPECT_NE(r.out.find("differs at Holm-adjusted p <= 0.05: "), std::string::npos) << r.out;
        // The spacing is part of the expected text: it fixes the columns of the table. The closing
        // minus sign is the start of the difference, negative as B loses more.
        EXPECT_NE(r.out.find("share.raid_spent            B - A       -"), std::string::npos) << r.out;
    }
}

// Two scenarios have a single pair, so --all-pairs adds nothing to compare. The output must then
// be that of the plain comparison, in text and in JSON, and not a list with one entry in the
// format for many.
TEST(CompareMany, AllPairsOfTwoIsTheComparisonOfTwo)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "100"});
    const std::vector<std::string> compare{"compare", dir.file("a.json"), dir.file("b.json"), "--battles", "20",
                                           "--seed", "4"};
    const auto plain = runOk(with(compare, {"--json", dir.file("p.json")}));
    const auto all = runOk(with(compare, {"--all-pairs", "--json", dir.file("q.json")}));
    EXPECT_PRED_FORMAT2(sameText, all.out, plain.out);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("q.json")), readFile(dir.file("p.json")));
}

// The run with a target finds out how many battles it needed, and a second run is told to play
// just that many. Equal results show that stopping early leaves no trace of battles played beyond
// the stopping point.
TEST(CompareMany, StopsWhenEveryDifferenceMeetsTheTargetAndEqualsTheComparisonOfThatMany)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-airfield", "100"});
    runOk({"--save-scenario", dir.file("c.json"), "--life-zrk-s", "100"});
    const std::vector<std::string> files{"compare", dir.file("a.json"), dir.file("b.json"), dir.file("c.json"),
                                         "--seed", "3"};
    const auto until = runOk(
        with(files, {"--battles", "1000", "--until", "mean.raid_planes_downed=0.5", "--json", dir.file("u.json")}));
    const json doc = json::parse(readFile(dir.file("u.json")));
    const long long stopped = doc["battles"].get<long long>();
    // The target is tested at checkpoints 100 battles apart, so the number of battles is a
    // multiple of 100.
    EXPECT_EQ(stopped % 100, 0);
    // Below the limit of 1000, so it was the target that ended the run and not --battles.
    EXPECT_LT(stopped, 1000);
    for (const json& c : doc["comparisons"]) {
        const json& d = c["quantities"]["mean.raid_planes_downed"];
        // Both sides of the interval are measured, as it may reach further on one side. All
        // comparisons must meet the target, since the run goes on until the last of them does.
        EXPECT_LE(d["ci95"][1].get<double>() - d["difference"].get<double>(), 0.5) << c["comparison"];
        EXPECT_LE(d["difference"].get<double>() - d["ci95"][0].get<double>(), 0.5) << c["comparison"];
    }
    EXPECT_NE(until.err.find("C - A: --until mean.raid_planes_downed=0.5: reached after " + std::to_string(stopped)),
              std::string::npos)
        << until.err;
    const auto plain = runOk(with(files, {"--battles", std::to_string(stopped), "--json", dir.file("p.json")}));
    EXPECT_PRED_FORMAT2(sameText, until.out, plain.out);
    // The target itself is the one thing recorded differently: a run without --until writes null
    // there. It is blanked in a copy, and the rest must be equal.
    json withoutTarget = doc;
    withoutTarget["until"] = nullptr;
    EXPECT_EQ(withoutTarget, json::parse(readFile(dir.file("p.json"))));
}

// The same idea for a plain run, but here the JSON and CSV files must match as text with nothing
// blanked out, so these files must not mention the target.
TEST(Until, StopsAtACheckpointAndEqualsThePlainRunOfThatMany)
{
    ScratchDirectory dir;
    const auto until = runOk({"--battles", "1000", "--seed", "6", "--until", "share.raid_spent=0.04", "--json",
                              dir.file("u.json"), "--csv", dir.file("u.csv")});
    const json doc = json::parse(readFile(dir.file("u.json")));
    const long long stopped = doc["battles"].get<long long>();
    EXPECT_EQ(stopped % 100, 0);
    // By the usual normal approximation a share near one half needs the most battles, about (1.96
    // * 0.5 / 0.04)^2 = 600, so a half-width of 0.04 is within reach before 1000.
    EXPECT_LT(stopped, 1000);
    EXPECT_NE(until.err.find("--until share.raid_spent=0.04: reached after " + std::to_string(stopped) + " battles"),
              std::string::npos)
        << until.err;

    const auto plain = runOk({"--battles", std::to_string(stopped), "--seed", "6", "--json", dir.file("p.json"),
                              "--csv", dir.file("p.csv")});
    EXPECT_PRED_FORMAT2(sameText, until.out, plain.out);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("u.json")), readFile(dir.file("p.json")));
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("u.csv")), readFile(dir.file("p.csv")));
}

// With several workers, battles beyond the checkpoint may already be under way when the target is
// met. They must not count, or the output would vary with the number of jobs.
TEST(Until, TheCheckpointDoesNotDependOnTheNumberOfJobs)
{
    const auto many = runOk({"--battles", "1000", "--seed", "6", "--until", "share.raid_spent=0.04", "--jobs", "3"});
    const auto single = runOk({"--battles", "1000", "--seed", "6", "--until", "share.raid_spent=0.04", "--jobs", "1"});
    EXPECT_PRED_FORMAT2(sameText, single.out, many.out);
}

TEST(Until, ATargetOutOfReachPlaysEveryBattleAndSaysSo)
{
    // Every battle is played, status 0, one line says so. The target is
    // echoed in decimal digits, and the half-width reached has as many as
    // the target, not all of a double's.
    const auto fine = runOk({"--battles", "150", "--seed", "6", "--until", "share.raid_spent=0.00005", "--stats-only"});
    // The target 0.00005 has five decimals, and so has the half-width reached; the share and its
    // bounds have four. The pattern leaves the digits open but fixes their number.
    const std::regex line(R"(--until share\.raid_spent=0\.00005: not reached in 150 battles: 0\.\d{4} \[0\.\d{4}, )"
                          R"(0\.\d{4}\], \+-0\.\d{5} \(raise --battles to play more\)\n)");
    EXPECT_TRUE(std::regex_search(fine.err, line)) << fine.err;
    // A target that is not met must leave the results as they would be without it; the notice goes
    // to standard error alone.
    EXPECT_PRED_FORMAT2(sameText, fine.out, runOk({"--battles", "150", "--seed", "6", "--stats-only"}).out);
}

// The same check for two scenarios, whose JSON has its quantities at the top level instead of
// inside a list of comparisons.
TEST(Until, AComparisonStopsOnItsDifferenceAndEqualsTheComparisonOfThatMany)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-airfield", "100"});
    const auto until = runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", "1000", "--seed", "3",
                              "--until", "mean.raid_planes_downed=0.5", "--json", dir.file("u.json")});
    const json doc = json::parse(readFile(dir.file("u.json")));
    const long long stopped = doc["battles"].get<long long>();
    EXPECT_EQ(stopped % 100, 0);
    EXPECT_LT(stopped, 1000);
    const json& d = doc["quantities"]["mean.raid_planes_downed"];
    EXPECT_LE(d["ci95"][1].get<double>() - d["difference"].get<double>(), 0.5);
    EXPECT_LE(d["difference"].get<double>() - d["ci95"][0].get<double>(), 0.5);

    const auto plain = runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", std::to_string(stopped),
                              "--seed", "3", "--json", dir.file("p.json")});
    EXPECT_PRED_FORMAT2(sameText, until.out, plain.out);
    json withoutTarget = doc;
    withoutTarget["until"] = nullptr;
    EXPECT_EQ(withoutTarget, json::parse(readFile(dir.file("p.json"))));
}

TEST(Until, InASweepEachCellStopsOnItsOwn)
{
    ScratchDirectory dir;
    // The most battles allowed is far beyond reach: the sweep ends when both
    // cells have met the target, without working through the rest.
    runOk({"sweep", "--battles", "1000000000", "--seed", "6", "--until", "share.raid_spent=0.08", "--vary",
           "life-zrk-m=150,600", "--json", dir.file("s.json")});
    const json sweep = json::parse(readFile(dir.file("s.json")));
    // The cells stop at different checkpoints, each on its own.
    EXPECT_NE(sweep["cells"][0]["battles"], sweep["cells"][1]["battles"]);
    // Each cell is replayed as a plain run of the number of battles at which that cell stopped, so
    // a cell that went on playing while the other was still short of its target would show in the
    // averages.
    for (const json& cell : sweep["cells"]) {
        const long long n = cell["battles"].get<long long>();
        EXPECT_EQ(n % 100, 0);
        // Read as an int so that the option gets "150"; std::to_string of a double would give
        // "150.000000".
        runOk({"--battles", std::to_string(n), "--seed", "6", "--life-zrk-m",
               std::to_string(cell["values"]["life-zrk-m"].get<int>()), "--json", dir.file("p.json")});
        EXPECT_EQ(cell["averages"], json::parse(readFile(dir.file("p.json")))["averages"]);
    }

    // Cells that do not get there within --battles are named on standard error.
    const auto short_ = runOk({"sweep", "--battles", "100", "--seed", "6", "--until", "share.raid_spent=0.001", "--vary",
                               "life-zrk-m=150,600"});
    // The message names the cell by its index and its varied value, since one sweep can have
    // several cells that miss the target, each with a line of its own.
    EXPECT_NE(short_.err.find("cell 0 (life-zrk-m = 150): --until share.raid_spent=0.001: not reached in 100 battles"),
              std::string::npos)
        << short_.err;
    EXPECT_NE(short_.err.find("cell 1 (life-zrk-m = 600): --until"), std::string::npos) << short_.err;
}

// Each case pairs a command line with a part of the message it must give. The loop checks status
// 2, an empty standard output and a single line of error for all of them; the files must not have
// been written either.
TEST(ExperimentCommands, WrongInputIsOneLineWithStatus2)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Some cases rest on arithmetic. life-radar=1:2:3 asks for 1, 1.5 and 2, and a life must be
    // whole. Two cells of 40000000 battles make 80000000, above the limit of 67108864. Nine
    // scenarios have 9 * 8 / 2 = 36 pairs, above the 30 of one chart. In -200:0:1 a single value
    // cannot cover two different ends.
    const std::vector<Case> cases{
        {{"sweep", "--vary", "zrk-m.q=1:2:3"}, "--vary: unknown name 'zrk-m.q'"},
        {{"sweep", "--vary", "life-radar=1:2:3"}, "--vary: life-radar: the life 1.5"},
        {{"sweep", "--vary", "zrk-m.x=1,2", "--vary", "zrk-m.x=3"}, "zrk-m.x is varied twice"},
        {{"sweep"}, "--vary"},
        {{"sweep", "--vary", "object.x=1", "--vary", "object.y=1", "--vary", "life-radar=1", "--heatmap", "h.png"},
         "--heatmap: a picture shows one or two varied names"},
        {{"sweep", "--vary", "object.x=1", "--heatmap", "h.jpg"}, "must end in .png or .svg"},
        {{"sweep", "--vary", "object.x=1,2", "--battles", "40000000", "--heatmap", dir.file("h.png")},
         "--heatmap: a sweep of 80000000 battles is more than the 67108864 whose values the picture's paired test "
         "keeps"},
        {{"sweep", "--vary", "object.x=1", "--heatmap-of", "share.win"}, "--heatmap-of: unknown QUANTITY"},
        {{"sweep", "--vary", "object.x=1,2", "--heatmap-of", "share.radar_destroyed"},
         "--heatmap-of: chooses what --heatmap FILE draws, and no --heatmap is given"},
        {{"sweep", "--vary", "zrk-m.x=-200:0:1"}, "--vary: zrk-m.x: '-200:0:1' asks for 1 value from -200 to 0"},
        // Saving a scenario plays nothing: the outputs of battles are refused
        // rather than left unwritten.
        {{"--save-scenario", dir.file("s.json"), "--json", dir.file("x.json")}, "--save-scenario: --json cannot be given"},
        {{"--csv", "-", "--save-scenario", dir.file("s.json")}, "--save-scenario: --csv cannot be given"},
        {{"--save-scenario", dir.file("s.json"), "--summary"}, "--save-scenario: --summary cannot be given"},
        {{"sweep", "--vary", "object.x=1,2", "--save-scenario", dir.file("s.json"), "--heatmap", dir.file("h.png")},
         "--save-scenario: --heatmap cannot be given"},
        {{"--until", "share.raid"}, "--until"},
        {{"--until", "share.raid_spent=0"}, "HALFWIDTH above 0"},
        {{"--until", "mean.win=1"}, "does not start with a QUANTITY"},
        {{"compare", dir.file("a.json")}, "files: At least 2 required but received 1"},
        {{"compare", dir.file("a.json"), dir.file("a.json"), dir.file("a.json"), dir.file("a.json"),
          dir.file("a.json"), dir.file("a.json"), dir.file("a.json"), dir.file("a.json"), dir.file("a.json"),
          "--all-pairs", "--chart", dir.file("c.png")},
         "compare: --chart: 36 comparisons are more than the 30 one picture shows"},
        {{"compare", dir.file("a.json"), dir.file("a.json"), "--zrk-m", "1,1"}, "compare: --zrk-m cannot be given"},
        {{"compare", dir.file("a.json"), dir.file("a.json"), "--csv", "x.csv"}, "compare: --csv cannot be given"},
        {{"compare", dir.file("a.json"), dir.file("a.json"), "--chart", dir.file("c.jpg")},
         "--chart: '" + dir.file("c.jpg") + "' must end in .png or .svg"},
        {{"compare", dir.file("a.json"), dir.file("a.json"), "--json", dir.file("x.svg"), "--chart",
          dir.path().string() + "/./x.svg"},
         "--chart: '" + dir.path().string() + "/./x.svg' is the same file as the --json file"},
        // One file under two spellings, for any two of the sweep's results.
        {{"sweep", "--vary", "object.x=1", "--json", dir.file("x.json"), "--csv", dir.path().string() + "/./x.json"},
         "is the same file as the --json file"},
        {{"sweep", "--vary", "object.x=1", "--csv", dir.file("x.svg"), "--heatmap", dir.path().string() + "//x.svg"},
         "--heatmap: '" + dir.path().string() + "//x.svg' is the same file as the --csv file"},
    };
    for (const auto& c : cases) {
        const auto r = runBatchProgram(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "") << c.says;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n  gave: " << r.err;
    }
    // Checked after all the cases, so that none of the refused commands may have created either
    // file: options must be refused before anything is written.
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.json")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.json")));
}

// The ending of the file name chooses the format, and the two runs also cover both shapes of the
// picture: two varied names for the PNG, one for the SVG.
TEST(Sweep, TheHeatMapIsAPngOrAnSvgByItsName)
{
    ScratchDirectory dir;
    runOk({"sweep", "--battles", "3", "--seed", "1", "--vary", "zrk-m.x=-150,-50", "--vary", "zrk-m.y=0,100",
           "--heatmap", dir.file("h.png"), "--heatmap-of", "mean.raid_planes_downed"});
    const std::string png = readFile(dir.file("h.png"));
    // The eight bytes are the signature that begins all PNG files. substr gives a shorter string
    // for a shorter file, so an empty or cut file fails the comparison without an exception.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    runOk({"sweep", "--battles", "3", "--seed", "1", "--vary", "life-zrk-m=100,600", "--heatmap", dir.file("h.svg")});
    EXPECT_NE(readFile(dir.file("h.svg")).find("<svg"), std::string::npos);
}

// As for the heat map, the format follows the name. The scenarios, battles and seed are the same
// in both runs, so the file name is all that changes.
TEST(Compare, TheChartIsAPngOrAnSvgByItsName)
{
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "100"});
    runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", "30", "--seed", "2", "--chart",
           dir.file("c.png")});
    EXPECT_EQ(readFile(dir.file("c.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", "30", "--seed", "2", "--chart",
           dir.file("c.svg")});
    EXPECT_NE(readFile(dir.file("c.svg")).find("<svg"), std::string::npos);
}

TEST(ExperimentCommands, IntervalsOfFewerThanThirtyBattlesCarryTheWarning)
{
    // Coverage is measured from 30 battles on: below, every interval of the
    // summary and of a comparison says it is approximate; from 30, none does.
    ScratchDirectory dir;
    runOk({"--save-scenario", dir.file("a.json")});
    runOk({"--save-scenario", dir.file("b.json"), "--life-zrk-m", "100"});
    struct Case {
        const char* battles;
        int warned;
    };
    // 29 and 30 lie on the two sides of the limit, so a comparison that is off by one fails in one
    // of the cases.
    for (const Case c : {Case{"29", 8}, Case{"30", 0}}) {
        const auto run = runOk({"--battles", c.battles, "--seed", "3", "--stats-only", "--summary"});
        const auto compare = runOk({"compare", dir.file("a.json"), dir.file("b.json"), "--battles", c.battles,
                                    "--seed", "3"});
        // A line counts only if it has both the warning and the " [" that opens an interval, so a
        // general note about few battles would not be counted. Each test yields a bool, which adds
        // 1 or 0.
        int summaryWarned = 0, compareWarned = 0;
        for (const auto& line : splitLines(run.out))
            summaryWarned += line.find("few battles: interval approximate") != std::string::npos &&
                             line.find(" [") != std::string::npos;
        for (const auto& line : splitLines(compare.out))
            compareWarned += line.find("few battles: interval approximate") != std::string::npos &&
                             line.find(" [") != std::string::npos;
        EXPECT_EQ(summaryWarned, c.warned) << c.battles;
        EXPECT_EQ(compareWarned, c.warned) << c.battles;
    }
}
