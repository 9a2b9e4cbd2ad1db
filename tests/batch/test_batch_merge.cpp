// zarnik-batch merge: the documents of a run's (or a sweep's) shards put
// together give, byte for byte, what the unsharded run prints and writes;
// documents that do not belong together are refused.

#include "BatchTestSupport.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

namespace {

// Distinct lives, so that a scenario mixed up between shards shows, and a
// step limit that cuts some battles, so that cut records travel too.
const std::vector<std::string> kRun{"--seed", "21", "--life-zrk-m", "40", "--life-zrk-s", "70", "--max-steps", "2500"};

// Three positions times two radar lives make six cells, numbered 0 to 5. The splits and the
// --cells ranges below rely on that number.
const std::vector<std::string> kSweep{"sweep", "--seed", "5", "--vary", "zrk-m.x=-200:0:3", "--vary",
                                      "life-radar=100,200"};

// The four things a run leaves behind, held as text so that two runs can be compared byte for
// byte.
struct Outputs {
    std::string out;
    std::string err;
    std::string json;
    std::string csv;
};

// Runs zarnik-batch with `args` plus --json and --csv into `dir`.
Outputs runWithFiles(const ScratchDirectory& dir, const std::string& name, const std::vector<std::string>& args)
{
    const auto r = runBatchProgram(with(args, {"--json", dir.file(name + ".json"), "--csv", dir.file(name + ".csv")}));
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. After a failed run the files are still read.
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return {r.out, r.err, readFile(dir.file(name + ".json")), readFile(dir.file(name + ".csv"))};
}

// The expectations are not fatal, so one call reports a difference in each of the four outputs.
// The label tells which split was being merged.
void expectSameOutputs(const Outputs& merged, const Outputs& whole, const std::string& label)
{
    EXPECT_PRED_FORMAT2(sameText, merged.out, whole.out) << label;
    EXPECT_PRED_FORMAT2(sameText, merged.err, whole.err) << label;
    EXPECT_PRED_FORMAT2(sameText, merged.json, whole.json) << label;
    EXPECT_PRED_FORMAT2(sameText, merged.csv, whole.csv) << label;
}

}  // namespace

// For each split the run is repeated in shards of consecutive battles, and merging their documents
// must reproduce all four outputs of the whole run. The merge is told neither seed nor scenario
// nor step limit, so these must come from the documents.
TEST(Merge, TheShardsOfARunGiveTheWholeRunByteForByte)
{
    ScratchDirectory dir;
    const Outputs whole = runWithFiles(dir, "whole", with(kRun, {"--battles", "40", "--stats-only"}));
    // Guards the premise: if a changed scenario no longer reached the step limit, the splits would
    // pass without a cut record ever being merged.
    ASSERT_NE(whole.json.find("\"cut\""), std::string::npos) << "no battle was cut: the case proves less";

    // Shard sizes; the files are given to merge last shard first.
    const std::vector<std::vector<int>> splits{{40}, {10, 10, 10, 10}, {1, 39}, {7, 0, 33}, {13, 14, 13}};
    for (const auto& split : splits) {
        std::string label;
        std::vector<std::string> files;
        int first = 0;
        for (const int size : split) {
            label += std::to_string(size) + " ";
            // The size is part of the name because of the empty shard: in {7, 0, 33} both the
            // second and the third start at battle 7, and become shard7-0.json and shard7-33.json.
            const std::string file = dir.file("shard" + std::to_string(first) + "-" + std::to_string(size) + ".json");
            const auto r = runBatchProgram(with(kRun, {"--battles", std::to_string(size), "--first-battle",
                                                       std::to_string(first), "--stats-only", "--json", file}));
            ASSERT_EQ(r.status, 0) << r.err;
            // Inserting at the front reverses the order, so the merge can't rely on the order of
            // its arguments.
            files.insert(files.begin(), file);
            // For {13, 14, 13} the shards start at 0, 13 and 27. An empty shard doesn't move the
            // start.
            first += size;
        }
        const Outputs merged = runWithFiles(dir, "merged", with({"merge"}, files));
        expectSameOutputs(merged, whole, label);
    }

    // A document to standard output, as a run writes it there.
    const auto toStdout = runBatchProgram({"merge", dir.file("whole.json"), "--json", "-"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_PRED_FORMAT2(sameText, toStdout.out, whole.json);
}

// Here the shards divide the cells and not the battles: each one runs its cells in full, with the
// same options as the whole sweep.
TEST(Merge, TheCellShardsOfASweepGiveTheWholeSweepByteForByte)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::vector<int>> splits;  // cells per shard
    };
    // With a precision target the cells stop after different numbers of
    // battles, so that every cell's own count and state must travel.
    const std::vector<Case> cases{
        // One shard, a shard of one cell beside a larger one, shards of equal size.
        {"plain", with(kSweep, {"--battles", "20", "--max-steps", "3000"}), {{6}, {1, 5}, {2, 2, 2}}},
        // Two cells that stop at 200 and 100 battles.
        {"until",
         {"sweep", "--seed", "6", "--vary", "life-zrk-m=150,600", "--battles", "1000", "--until", "share.raid_spent=0.08"},
         {{1, 1}}},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        const Outputs whole = runWithFiles(dir, "whole", c.args);
        for (const auto& split : c.splits) {
            std::string label = std::string(c.name) + ": ";
            std::vector<std::string> files;
            int first = 0;
            for (const int size : split) {
                // The end is left out, so the split {1, 5} gives the ranges 0:1 and 1:6.
                const std::string range = std::to_string(first) + ":" + std::to_string(first + size);
                label += range + " ";
                // The splits of a case share a directory and reuse names: {6} and {1, 5} both
                // write cells0.json. That works because each split runs its shards again before it
                // merges them.
                const std::string file = dir.file("cells" + std::to_string(first) + ".json");
                const auto r = runBatchProgram(with(c.args, {"--cells", range, "--json", file}));
                ASSERT_EQ(r.status, 0) << r.err;
                // A shard's table holds its own cells only.
                EXPECT_EQ(splitLines(r.out).size(), static_cast<std::size_t>(size) + 1) << label;
                files.insert(files.begin(), file);
                first += size;
            }
            const Outputs merged = runWithFiles(dir, "merged", with({"merge"}, files));
            EXPECT_PRED_FORMAT2(sameText, merged.out, whole.out) << label;
            EXPECT_PRED_FORMAT2(sameText, merged.json, whole.json) << label;
            EXPECT_PRED_FORMAT2(sameText, merged.csv, whole.csv) << label;
        }
    }
}

// Each case pairs documents that fail to fit in one respect, so that the message can be tied to
// that reason. A refusal means status 2, nothing on standard output, one line on standard error
// and no output file.
TEST(Merge, DocumentsThatDoNotBelongTogetherAreRefusedWithOneLineNamingThem)
{
    ScratchDirectory dir;
    // Runs one shard and returns the path of its document. sweepShard below does the same for
    // sweeps, without --stats-only.
    auto shard = [&](const std::string& name, const std::vector<std::string>& args) {
        const auto r = runBatchProgram(with(args, {"--stats-only", "--json", dir.file(name)}));
        EXPECT_EQ(r.status, 0) << name << r.err;
        return dir.file(name);
    };
    // The base of the plain cases: battles 0 to 9.
    const std::string a = shard("a.json", with(kRun, {"--battles", "10"}));
    // Battles 10 to 19, which follow a's directly. It serves only as the source of the changed
    // version document, where nothing but the version may stand in the way.
    const std::string b = shard("b.json", with(kRun, {"--battles", "10", "--first-battle", "10"}));
    // Battles 5 to 14, so it shares 5 to 9 with a.
    const std::string overlapping = shard("overlap.json", with(kRun, {"--battles", "10", "--first-battle", "5"}));
    // Battles 20 to 29, which leaves 10 to 19 uncovered after a.
    const std::string c = shard("c.json", with(kRun, {"--battles", "10", "--first-battle", "20"}));
    // A gap of exactly one battle.
    const std::string afterOne = shard("after-one.json", with(kRun, {"--battles", "9", "--first-battle", "11"}));
    const std::string otherScenario =
        shard("scenario.json", with(kRun, {"--battles", "10", "--first-battle", "10", "--life-object", "400"}));
    // The options are written out because kRun already carries its own --seed. All but the seed
    // must be kept equal to kRun's, or the refusal could have another cause.
    const std::string otherSeed = shard("seed.json", {"--seed", "22", "--life-zrk-m", "40", "--life-zrk-s", "70",
                                                      "--max-steps", "2500", "--battles", "10", "--first-battle", "10"});
    // The options of kRun without --max-steps: a run with no limit must not be merged with a
    // limited one.
    const std::string otherLimit = shard("limit.json", {"--seed", "21", "--life-zrk-m", "40", "--life-zrk-s", "70",
                                                        "--battles", "10", "--first-battle", "10"});
    const std::string version = dir.file("version.json");
    {
        std::string text = readFile(b);
        // 19 is the length of the text being replaced. If the document no longer holds that text,
        // find returns npos and replace throws, so the test fails here and not with a puzzling
        // message later.
        text.replace(text.find("\"format_version\": 2"), 19, "\"format_version\": 3");
        writeFile(version, text);
    }
    const std::string notJson = dir.file("text.json");
    writeFile(notJson, "STATISTICS:\n");
    auto sweepShard = [&](const std::string& name, const std::vector<std::string>& args) {
        const auto r = runBatchProgram(with(args, {"--json", dir.file(name)}));
        EXPECT_EQ(r.status, 0) << name << r.err;
        return dir.file(name);
    };
    // Of the six cells, 0:3 and 3:6 would fit together. 2:6 shares cell 2 with the first range,
    // and 4:6 leaves cell 3 uncovered.
    const std::string cells0 = sweepShard("cells0.json", with(kSweep, {"--battles", "5", "--cells", "0:3"}));
    const std::string cells3 = sweepShard("cells3.json", with(kSweep, {"--battles", "5", "--cells", "3:6"}));
    const std::string cells2 = sweepShard("cells2.json", with(kSweep, {"--battles", "5", "--cells", "2:6"}));
    const std::string cells4 = sweepShard("cells4.json", with(kSweep, {"--battles", "5", "--cells", "4:6"}));
    // The cells fit those of cells0, but they have 6 battles each where cells0 has 5.
    const std::string cellsPerCell = sweepShard("percell.json", with(kSweep, {"--battles", "6", "--cells", "3:6"}));
    const std::string otherVaried = sweepShard(
        "varied.json", {"sweep", "--seed", "5", "--vary", "zrk-m.x=-200:0:3", "--vary", "life-radar=100,300",
                        "--battles", "5", "--cells", "3:6"});

    // A sweep document without its cells' exact state cannot be merged.
    const std::string stateless = dir.file("stateless.json");
    {
        // ordered_json keeps the keys in the order of the file, so the rewritten document differs
        // from cells3 in its content only by the missing state.
        auto doc = nlohmann::ordered_json::parse(readFile(cells3));
        for (auto& cell : doc["cells"])
            cell.erase("state");
        writeFile(stateless, doc.dump(2));
    }

    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string says;
    };
    // The last file of each case is the one its message must name, so the order within a list
    // matters. Ranges in messages include their end: 0:3 missing reads as "cells 0..2", and a
    // single missing item as its number alone.
    const std::vector<Case> cases{
        {"sweep without state", {cells0, stateless}, "not a complete sweep document"},
        {"scenario", {a, otherScenario}, "different scenarios"},
        {"run seed", {a, otherSeed}, "different run seeds"},
        {"step limit", {a, otherLimit}, "different step limits"},
        {"format version", {a, version}, "different format versions"},
        {"overlap", {a, overlapping}, "overlap: both hold 5..9"},
        {"gap", {a, c}, "battles 10..19 are in none of the files"},
        {"gap of one battle", {a, afterOne}, "battles 10 are in none of the files"},
        {"gap of one cell", {cells0, cells4}, "cells 3 are in none of the files"},
        {"plain and sweep", {a, cells0}, "not both plain runs or both sweeps"},
        {"varied values", {cells0, otherVaried}, "different sweeps (varied values)"},
        {"battles per cell", {cells0, cellsPerCell}, "different sweeps (battles per cell)"},
        {"overlapping cells", {cells0, cells2}, "overlap: both hold 2"},
        {"missing cells", {cells3}, "cells 0..2 are in none of the files"},
        {"not a document", {a, notJson}, "not a result document"},
    };
    for (const Case& k : cases) {
        const auto r = runBatchProgram(with(with({"merge"}, k.files), {"--json", dir.file("out.json")}));
        EXPECT_EQ(r.status, 2) << k.name;
        EXPECT_EQ(r.out, "") << k.name;
        const auto lines = splitLines(r.err);
        // Fatal, because the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u) << k.name << ": " << r.err;
        EXPECT_NE(lines[0].find(k.says), std::string::npos) << k.name << ": " << lines[0];
        // Names the files: the odd one out, and the other where there are two.
        EXPECT_NE(lines[0].find(k.files.back()), std::string::npos) << k.name << ": " << lines[0];
        // The cases share this file name, so a document left by one refused merge would make the
        // later cases fail as well.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.json"))) << k.name;
    }
}

// The kind of gap that is refused above is accepted with --allow-gaps, but it has to be reported,
// and counts and totals must cover only what is there.
TEST(Merge, WithAllowGapsMergesWhatThereIsAndSaysWhatIsMissing)
{
    ScratchDirectory dir;
    const std::vector<std::string> files{dir.file("s0.json"), dir.file("s2.json"), dir.file("s3.json")};
    // The shards hold battles 0 to 9, 20 to 29 and 30 to 39; the one starting at 10 is left out on
    // purpose.
    for (const int k : {0, 2, 3})
        ASSERT_EQ(runBatchProgram(with(kRun, {"--battles", "10", "--first-battle", std::to_string(k * 10),
                                              "--stats-only", "--json", dir.file("s" + std::to_string(k) + ".json")}))
                      .status,
                  0);
    const auto r = runBatchProgram(with(with({"merge", "--allow-gaps"}, files), {"--json", dir.file("m.json")}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("battles missing: 10..19"), std::string::npos) << r.err;
    const auto merged = nlohmann::json::parse(readFile(dir.file("m.json")));
    // The document leaves out the end of a range where the message includes it: [10, 20] here is
    // 10..19 on standard error.
    EXPECT_EQ(merged["missing_battles"], nlohmann::json::parse("[[10, 20]]"));
    EXPECT_EQ(merged["battles"], 30);
    ASSERT_EQ(merged["records"].size(), 30u);
    EXPECT_EQ(merged["records"][9]["index"], 9);
    // Records are packed without holes, so after a gap the position is no longer the battle's
    // number: position 10 holds battle 20.
    EXPECT_EQ(merged["records"][10]["index"], 20);
    // Adds up the 30 records again, to show that the merged total covers exactly the battles
    // present.
    long long downed = 0;
    for (const auto& record : merged["records"])
        downed += record["raid_planes_downed"].get<long long>();
    EXPECT_EQ(merged["totals"]["raid_planes_downed"], downed);

    // A sweep with a cell range missing.
    ASSERT_EQ(runBatchProgram(with(kSweep, {"--battles", "5", "--cells", "0:2", "--json", dir.file("c0.json")})).status,
              0);
    ASSERT_EQ(runBatchProgram(with(kSweep, {"--battles", "5", "--cells", "4:6", "--json", dir.file("c4.json")})).status,
              0);
    // Cells 0 and 1 and cells 4 and 5 are given, later shard first. Cells 2 and 3 must be named as
    // missing and get no row in the table.
    const auto sweep = runBatchProgram({"merge", "--allow-gaps", dir.file("c4.json"), dir.file("c0.json")});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    EXPECT_NE(sweep.err.find("cells missing: 2..3"), std::string::npos) << sweep.err;
    EXPECT_EQ(splitLines(sweep.out).size(), 5u) << sweep.out;  // the header and four cells
}
