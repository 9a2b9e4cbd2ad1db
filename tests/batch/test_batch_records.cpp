// Results that describe themselves: a sweep's --records holds every battle of
// every cell as a row of its own, beside the cell's number, its varied values
// and the run seed; and documents of format version 1, whose names version 2
// changed, are still merged, resumed and opened.

#include "BatchTestSupport.h"

#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <map>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Splits at every comma and knows nothing of quotes, so it suits only rows whose values hold no
// commas. Empty fields are kept: "a,,b" gives three fields and an empty row gives one.
std::vector<std::string> fields(const std::string& row)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t comma; (comma = row.find(',', from)) != std::string::npos; from = comma + 1)
        out.push_back(row.substr(from, comma - from));
    // The text after the last comma has no comma to end it, so the loop leaves it over.
    out.push_back(row.substr(from));
    return out;
}

// The two varied names stand between the cell's number and the record's own columns, in the order
// of the --vary options in `sweepOf`. Changing one of the two means changing the other.
const std::string kRecordsHeader = "run_seed,cell,zrk-m.x,life-radar,index,seed,duration_s,end_reason,"
                                   "bombs_on_object,raid_planes_downed,defence_planes_downed";

// Four cells of a sweep of `battles` battles each, and the plain-run options
// of each cell.
std::vector<std::string> sweepOf(const char* battles)
{
    // The second --vary runs fastest: cell 0 is (-200, 100), cell 1 is (-200, 200), cell 2 is (0,
    // 100) and cell 3 is (0, 200).
    return {"sweep", "--battles", battles, "--seed", "11", "--vary", "zrk-m.x=-200,0", "--vary", "life-radar=100,200"};
}
const std::vector<std::string> kSweep = sweepOf("6");
// The index in this list is the cell's number in the sweep. --zrk-m takes both coordinates, so y
// is written out as 50, the default that the sweep leaves alone.
const std::vector<std::vector<std::string>> kCellRuns{{"--zrk-m", "-200,50", "--life-radar", "100"},
                                                      {"--zrk-m", "-200,50", "--life-radar", "200"},
                                                      {"--zrk-m", "0,50", "--life-radar", "100"},
                                                      {"--zrk-m", "0,50", "--life-radar", "200"}};

// A document of the present version as version 1 wrote it: the duration
// named "duration" in a record and "battle_time" elsewhere, the quantities
// under their older names; the order of the keys kept.
Json asVersion1(const Json& j, bool inRecord = false)
{
    // These names are replaced where they occur as string values, not as keys; of the keys, only
    // "duration_s" is renamed.
    static const std::map<std::string, std::string> oldQuantity{
        {"share.radar_destroyed", "share.radar"}, {"share.object_destroyed", "share.object"},
        {"share.defence_spent", "share.defence"}, {"share.raid_spent", "share.raid"},
        {"mean.duration_s", "mean.duration"}};
    if (j.is_array()) {
        Json list = Json::array();
        // An array hands `inRecord` on unchanged, which is how the mark set at the "records" key
        // reaches each record in the list.
        for (const Json& item : j)
            list.push_back(asVersion1(item, inRecord));
        return list;
    }
    if (j.is_string() && oldQuantity.count(j.get<std::string>()))
        return oldQuantity.at(j.get<std::string>());
    if (!j.is_object())
        return j;
    Json object = Json::object();
    // For example {"format_version": 2, "records": [{"duration_s": 4}], "x": {"duration_s": 5}}
    // becomes version 1 with "duration": 4 inside the record and "battle_time": 5 under x. The
    // mark is worked out anew for each key, so an object nested in a record no longer counts as
    // being in one.
    for (const auto& [key, value] : j.items()) {
        const std::string name = key == "duration_s" ? (inRecord ? "duration" : "battle_time") : key;
        object[name] = key == "format_version" ? Json(1) : asVersion1(value, key == "records");
    }
    return object;
}

// Returns nothing because `ASSERT_EQ` can only be used in a void function. A failed assertion
// leaves this helper but not the test that called it.
void writeVersion1(const std::string& from, const std::string& to)
{
    const Json doc = Json::parse(readFile(from));
    ASSERT_EQ(doc["format_version"], 2);
    // Two spaces of indentation and a closing newline.
    writeFile(to, asVersion1(doc).dump(2) + "\n");
}

}  // namespace

// Each cell of the sweep is played again as a plain run with the same seed, and every column of
// its rows is compared with that run's JSON records. A cell's battles thus depend on its settings
// and the run seed, and not on the cells beside it.
TEST(Records, EveryBattleOfEveryCellIsTheRecordOfItsPlainRun)
{
    ScratchDirectory dir;
    const auto r = runBatchProgram(with(kSweep, {"--records", dir.file("r.csv"), "--jobs", "3"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = splitLines(readFile(dir.file("r.csv")));
    // One header and 4 cells of 6 battles make 25 rows. The row arithmetic below relies on this
    // number.
    ASSERT_EQ(rows.size(), 1u + 4 * 6);
    EXPECT_EQ(rows[0], kRecordsHeader);
    // Kept as text, since the varied values are compared as they are printed: -200, not -200.0.
    const std::vector<std::string> values[] = {{"-200", "100"}, {"-200", "200"}, {"0", "100"}, {"0", "200"}};
    for (std::size_t c = 0; c < kCellRuns.size(); ++c) {
        runBatchProgram(with(kCellRuns[c], {"--battles", "6", "--seed", "11", "--json", dir.file("plain.json")}));
        const Json plain = Json::parse(readFile(dir.file("plain.json")));
        ASSERT_EQ(plain["records"].size(), 6u);
        // Row 0 is the header, so battle k of cell c is row 1 + 4k + c. Battle 2 of cell 3, for
        // instance, is row 1 + 8 + 3 = 12.
        for (std::size_t k = 0; k < 6; ++k) {
            // Battle k of every cell before battle k + 1.
            const auto f = fields(rows[1 + k * 4 + c]);
            const Json& rec = plain["records"][k];
            // The fields are read by index up to 10, so a short row has to stop the test here.
            ASSERT_EQ(f.size(), 11u) << rows[1 + k * 4 + c];
            EXPECT_EQ(f[0], "11");
            EXPECT_EQ(f[1], std::to_string(c));
            EXPECT_EQ(f[2], values[c][0]);
            EXPECT_EQ(f[3], values[c][1]);
            EXPECT_EQ(f[4], std::to_string(rec["index"].get<int>()));
            EXPECT_EQ(f[5], std::to_string(rec["seed"].get<std::uint32_t>()));
            // Compared exactly, with no tolerance: the CSV must print enough digits for the same
            // double to be read back.
            EXPECT_EQ(std::stod(f[6]), rec["duration_s"].get<double>());
            EXPECT_EQ(f[7], rec["end_reason"].get<std::string>());
            EXPECT_EQ(f[8], std::to_string(rec["bombs_on_object"].get<int>()));
            EXPECT_EQ(f[9], std::to_string(rec["raid_planes_downed"].get<int>()));
            EXPECT_EQ(f[10], std::to_string(rec["defence_planes_downed"].get<int>()));
        }
    }
    // The same bytes for any number of threads, and on standard output
    // in place of the cell table.
    const auto one = runBatchProgram(with(kSweep, {"--records", "-", "--jobs", "1"}));
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_PRED_FORMAT2(sameText, one.out, readFile(dir.file("r.csv")));
}

// The sweep is stopped twice, once in its first run and once in its resumption, and then finished.
// The outcome must equal the file of a sweep that was never stopped, and until then an older file
// under the target's name must stay as it was.
TEST(Records, AStoppedSweepResumesToTheRecordsOfTheUninterruptedOne)
{
    ScratchDirectory dir;
    // 200 battles in one thread (more than half a second), in which the
    // stops come.
    const std::vector<std::string> sweep = sweepOf("50");
    ASSERT_EQ(runBatchProgram(with(sweep, {"--records", dir.file("ref.csv")})).status, 0);
    // Stands for the result of an earlier run. It is read again after each stop and each refusal,
    // to show that the target is replaced only when the sweep is complete.
    writeFile(dir.file("run.csv"), "old records");
    for (int round = 0; round < 2; ++round) {
        // Once from the sweep itself, once more from its resumption.
        const std::vector<std::string> args =
            round == 0 ? with(sweep, {"--records", dir.file("run.csv"), "--jobs", "1"})
                       : std::vector<std::string>{"--resume", dir.file("run.csv.partial"), "--jobs", "1"};
        Subprocess child(kBatchExe, args, true);
        // The sweep has 4 × 50 = 200 battles. Stopping at 20 and then at 100 puts some progress
        // between the two stops and leaves work for the last resumption.
        const long long wanted = round == 0 ? 20 : 100;
        // The signal is sent only once the progress line on standard error reports enough battles,
        // so the stop does not hang on a guessed delay. The 60 seconds are just an upper limit.
        EXPECT_TRUE(child.readUntil([&](const std::string& err) { return battlesDoneOnProgressLine(err) >= wanted; },
                                    60s, &ProcessResult::err));
        child.signal(SIGINT);
        const ProcessResult r = child.finish(120s);
        // An interrupted run reports 128 plus the signal's number, as shells do, which sets it
        // apart from a refusal with status 2.
        ASSERT_EQ(r.status, 128 + SIGINT) << r.err;
        EXPECT_EQ(readFile(dir.file("run.csv")), "old records");
        ASSERT_TRUE(std::filesystem::exists(dir.file("run.csv.partial"))) << r.err;
    }
    const Json partial = Json::parse(readFile(dir.file("run.csv.partial")));
    // The target is stored as a bare file name, though the command line gave it with its
    // directory.
    EXPECT_EQ(partial["partial"]["options"]["records"], "run.csv");
    EXPECT_GE(partial["records"].size(), 100u);

    // A kept record changed, or taken away, is refused and the partial file kept.
    for (const auto& change : {std::function<void(Json&)>([](Json& d) { d["records"][3]["raid_planes_downed"] = 0; }),
                               std::function<void(Json&)>([](Json& d) { d["records"].erase(5); })}) {
        // Each change starts from a fresh copy, so the second case has only a record missing. The
        // first case is a real change only while record 3 holds a number other than 0.
        Json changed = partial;
        change(changed);
        writeFile(dir.file("changed.partial"), changed.dump(2));
        const auto wrong = runBatchProgram({"--resume", dir.file("changed.partial")});
        EXPECT_EQ(wrong.status, 2) << wrong.err;
        EXPECT_NE(wrong.err.find("kept records"), std::string::npos) << wrong.err;
        EXPECT_EQ(readFile(dir.file("run.csv")), "old records");
    }
    // Cleared away because the directory's contents are compared in full at the end.
    std::filesystem::remove(dir.file("changed.partial"));

    // Five threads finish what one thread began, so the number of threads may differ between the
    // parts of a sweep.
    const auto resumed = runBatchProgram({"--resume", dir.file("run.csv.partial"), "--jobs", "5"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.csv")), readFile(dir.file("ref.csv")));
    // The partial file must be gone after a successful resumption, leaving only the reference and
    // the finished file.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ref.csv", "run.csv"}));
}

TEST(Records, WrongRecordsTargetsAreRefusedBeforeAnyBattle)
{
    ScratchDirectory dir;
    const std::string f = dir.file("x.csv");
    // `said` is a part of the error. The cases cover an empty name, two results sent to one place,
    // and an option that plays nothing.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--records", ""}, "--records: the file name is empty"},
        {{"--records", f, "--json", f}, "--records: '" + f + "' is already the --json file"},
        {{"--records", f, "--csv", f}, "is already the --csv file"},
        {{"--records", "-", "--csv", "-"}, "--records: standard output is already taken by --csv"},
        {{"--records", f, "--save-scenario", dir.file("s.json")}, "--save-scenario: --records cannot be given"},
    };
    // The options are added to a complete, valid sweep, so the records target is the only reason
    // to refuse it.
    for (const auto& c : cases) {
        const auto r = runBatchProgram(with(kSweep, c.args));
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // A refusal must come before the output is opened, so not even an empty file may appear.
        EXPECT_FALSE(std::filesystem::exists(f));
    }
    // A plain run's records are its --csv.
    EXPECT_EQ(runBatchProgram({"--battles", "1", "--records", f}).status, 2);
}

TEST(OldDocuments, Version1IsMergedAsTheDocumentOfThePresentVersion)
{
    ScratchDirectory dir;
    const std::vector<std::string> run{"--battles", "7", "--seed", "3", "--max-steps", "900"};
    ASSERT_EQ(runBatchProgram(with(run, {"--json", dir.file("run.json")})).status, 0);
    writeVersion1(dir.file("run.json"), dir.file("run1.json"));
    // Makes sure that the conversion really put an old name into the file; otherwise the merge
    // would prove nothing about version 1.
    ASSERT_NE(readFile(dir.file("run1.json")).find("\"battle_time\""), std::string::npos);
    auto merged = runBatchProgram({"merge", dir.file("run1.json"), "--json", dir.file("m.json")});
    EXPECT_EQ(merged.status, 0) << merged.err;
    // Merging a single document gives back the text the run wrote itself, with the present names
    // and version, so nothing was lost on the way through the old form.
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("m.json")), readFile(dir.file("run.json")));
    // A changed value of an old document is still found.
    {
        // The record's duration grows by 2 while the figures drawn from the records stay as they
        // were. The merge must notice that the two no longer agree.
        Json changed = Json::parse(readFile(dir.file("run1.json")));
        changed["records"][2]["duration"] = changed["records"][2]["duration"].get<double>() + 2.0;
        writeFile(dir.file("changed1.json"), changed.dump(2));
        const auto wrong = runBatchProgram({"merge", dir.file("changed1.json")});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_NE(wrong.err.find("not those of its records"), std::string::npos) << wrong.err;
    }

    // Shards of a sweep with a precision target, one of each version.
    const std::vector<std::string> sweep{"sweep",       "--battles", "200", "--seed", "6", "--vary", "life-zrk-m=150,600,900",
                                         "--until", "share.raid_spent=0.08"};
    ASSERT_EQ(runBatchProgram(with(sweep, {"--json", dir.file("whole.json")})).status, 0);
    // A range of cells leaves out its end: of the three cells, 0:1 takes cell 0 and 1:3 takes
    // cells 1 and 2. Together they cover the sweep with no gap and no overlap.
    ASSERT_EQ(runBatchProgram(with(sweep, {"--cells", "0:1", "--json", dir.file("a.json")})).status, 0);
    ASSERT_EQ(runBatchProgram(with(sweep, {"--cells", "1:3", "--json", dir.file("b.json")})).status, 0);
    writeVersion1(dir.file("a.json"), dir.file("a1.json"));
    // The closing quote is part of the search, so the present name "share.raid_spent" cannot
    // match. Finding the text shows that names held as values were converted too.
    ASSERT_NE(readFile(dir.file("a1.json")).find("\"share.raid\""), std::string::npos);
    // Shards of both versions are merged at once, so the old names must be translated before the
    // shards are compared and joined.
    merged = runBatchProgram({"merge", dir.file("a1.json"), dir.file("b.json"), "--json", dir.file("ms.json")});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("ms.json")), readFile(dir.file("whole.json")));

    // A version 1 document opens as a scenario, and a later version is refused.
    EXPECT_EQ(runBatchProgram({"--scenario", dir.file("run1.json"), "--battles", "1"}).status, 0);
    // The document is otherwise valid, so only the number 3 can be the cause of the refusal.
    Json later = Json::parse(readFile(dir.file("run.json")));
    later["format_version"] = 3;
    writeFile(dir.file("later.json"), later.dump(2));
    const auto refused = runBatchProgram({"merge", dir.file("later.json")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("format version 3"), std::string::npos) << refused.err;
}

// Each case is run to its end for reference, then run again and stopped; its partial document is
// rewritten as version 1 and resumed from that alone.
TEST(OldDocuments, Version1PartialFilesAreResumed)
{
    ScratchDirectory dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        // Long enough (some tenths of a second) for the stop to come in the
        // middle.
        {"run", {"--battles", "100", "--seed", "8", "--until", "mean.duration_s=10"}},
        {"sweep", with(sweepOf("25"), {"--records", dir.file("run.rec.csv")})},
    };
    for (const Case& c : cases) {
        // The JSON and CSV targets are the same in both cases, so the second case writes over the
        // files of the first.
        const std::vector<std::string> withTargets =
            with(c.args, {"--json", dir.file("run.json"), "--csv", dir.file("run.csv")});
        ASSERT_EQ(runBatchProgram(withTargets).status, 0) << c.name;
        // Read into memory now, because the resumed run writes to the same names.
        const std::string json = readFile(dir.file("run.json")), csv = readFile(dir.file("run.csv"));
        // The plain run has no --records, so in the first case this file is not written, neither
        // here nor by the resumption.
        const std::string records = readFile(dir.file("run.rec.csv"));
        // One thread slows the run down, so that the stop at five battles falls before the end.
        Subprocess child(kBatchExe, with(withTargets, {"--jobs", "1"}), true);
        EXPECT_TRUE(child.readUntil([](const std::string& err) { return battlesDoneOnProgressLine(err) >= 5; }, 60s,
                                    &ProcessResult::err));
        child.signal(SIGINT);
        ASSERT_EQ(child.finish(120s).status, 128 + SIGINT) << c.name;
        writeVersion1(dir.file("run.json.partial"), dir.file("old.partial"));
        // The partial files of the interrupted run are taken away so that the resumption has only
        // the converted document to go on. Removing a file that does not exist is no error, which
        // the plain run needs for its records file.
        std::filesystem::remove(dir.file("run.json.partial"));
        std::filesystem::remove(dir.file("run.csv.partial"));
        std::filesystem::remove(dir.file("run.rec.csv.partial"));
        // The partial file has a name unrelated to the results, so the targets must come from the
        // options kept inside it.
        const auto resumed = runBatchProgram({"--resume", dir.file("old.partial")});
        EXPECT_EQ(resumed.status, 0) << c.name << resumed.err;
        EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.json")), json);
        EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.csv")), csv);
        EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.rec.csv")), records);
        EXPECT_FALSE(std::filesystem::exists(dir.file("old.partial"))) << c.name;
    }
}
