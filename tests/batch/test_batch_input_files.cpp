// The files zarnik-batch reads (scenario files, result documents for merge,
// partial files for --resume) are checked as its command line is: anything
// malformed, impossible or changed since it was written gets status 2 and
// one line that names the file, and nothing is played or written.

#include "BatchTestSupport.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// A wrong input: status 2, nothing on standard output, one line on standard
// error that names `file` and says `says`.
void expectRefused(const ProcessResult& r, const std::string& file, const std::string& says, const std::string& label)
{
    EXPECT_EQ(r.status, 2) << label << ": " << r.err.substr(0, 300);
    EXPECT_EQ(r.out, "") << label;
    const auto lines = splitLines(r.err);
    // An ASSERT, since the checks below read lines[0]. When it fails it leaves only this helper,
    // so the calling test still goes on to its next case.
    ASSERT_EQ(lines.size(), 1u) << label << ": " << r.err.substr(0, 300);
    EXPECT_NE(lines[0].find(file), std::string::npos) << label << ": " << lines[0];
    EXPECT_NE(lines[0].find(says), std::string::npos) << label << ": " << lines[0];
    // The message may name the trouble but not echo the input: the nested texts of this file run
    // from about 120,000 to 600,000 characters. The file's path counts towards the 400, so a very
    // long temporary folder would use up the room.
    EXPECT_LT(lines[0].size(), 400u) << label;
}

// Wraps `depth` balanced pairs of brackets in the given text: nested("{\"object\":", 2, "}") gives
// {"object":[[]]}. The result stays well-formed JSON, so depth is the first thing there is to
// refuse.
std::string nested(const std::string& before, std::size_t depth, const std::string& after)
{
    return before + std::string(depth, '[') + std::string(depth, ']') + after;
}

}  // namespace

// Gives each bad text to three commands that read a scenario: one that would save it again, a
// plain run and a comparison. All three must refuse it with the same words, so a reader that
// skipped one of the checks would show up here.
TEST(InputFiles, AWrongScenarioFileIsRefusedByEveryCommandThatReadsOne)
{
    ScratchDirectory dir;
    using namespace std::string_literals;
    struct Case {
        const char* label;
        std::string text;
        const char* says;
    };
    // In the last case the JSON object takes 22 bytes, at offsets 0 to 21, so the NUL is at offset
    // 22. The s suffix keeps the bytes after it; a plain literal would end at the NUL and leave
    // just the object. Two other cases put the fault in or after "records", which a scenario
    // reader has no use for but must still check.
    const Case cases[] = {
        {"deep array", nested(R"({"object":)", 60000, "}"), "nested deeper than 64 levels"},
        {"deep top level", nested("", 300000, ""), "nested deeper than 64 levels"},
        {"deep skipped records", nested(R"({"scenario":{},"records":)", 60000, "}"), "nested deeper than 64 levels"},
        {"duplicate after skipped records",
         R"({"scenario":{},"records":[{"index":0}],"scenario":{"zrk_m":{"x":-50,"y":0}}})",
         "the key \"scenario\" appears twice"},
        {"text after a NUL byte", "{\"lives\":{\"object\":5}}\0 junk"s, "a NUL byte at offset 22"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file("s.json");
        writeFile(file, c.text);
        expectRefused(runBatchProgram({"--scenario", file, "--save-scenario", dir.file("o.json")}), file, c.says,
                      std::string("--scenario, ") + c.label);
        // No --seed is given on purpose: a run that got as far as starting would report its seed
        // on standard error, and the count of one line in expectRefused would fail.
        expectRefused(runBatchProgram({"--scenario", file, "--battles", "1"}), file, c.says,
                      std::string("run, ") + c.label);
        // The same file stands on both sides, so the expected name is right whichever side is read
        // first.
        expectRefused(runBatchProgram({"compare", file, file, "--battles", "1"}), file, c.says,
                      std::string("compare, ") + c.label);
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.json"))) << c.label;
    }
}

// The directory's name ends in .json, so nothing but its type gives it away. An existing directory
// and a missing file must get different reasons, each with the path as it was given.
TEST(InputFiles, ADirectoryOrAnUnreadableNameIsRefusedNamingIt)
{
    ScratchDirectory dir;
    std::filesystem::create_directory(dir.file("d.json"));
    const std::string d = dir.file("d.json");
    expectRefused(runBatchProgram({"merge", d}), d, "is a directory", "merge");
    expectRefused(runBatchProgram({"--resume", d}), d, "is a directory", "--resume");
    expectRefused(runBatchProgram({"--scenario", d, "--battles", "1"}), d, "is a directory", "--scenario");
    expectRefused(runBatchProgram({"merge", dir.file("missing.json")}), dir.file("missing.json"), "cannot be read",
                  "merge of a missing file");
}

TEST(InputFiles, MergeFindsEveryChangedValueOfARunDocument)
{
    ScratchDirectory dir;
    const std::string good = dir.file("good.json");
    // Six battles give records 0 to 5, and the cases below reach up to record 5. With fewer, the
    // non-const operator[] of the JSON library would append nulls instead of failing, and a case
    // would no longer test what its label says.
    ASSERT_EQ(runBatchProgram({"--battles", "6", "--seed", "4", "--max-steps", "2000", "--stats-only", "--json", good})
                  .status,
              0);
    const Json doc = Json::parse(readFile(good));
    // Without this check a document that merge refused for some other reason could make cases
    // below pass without their change being noticed.
    ASSERT_EQ(runBatchProgram({"merge", good}).status, 0) << "the untouched document merges";
    // Each case changes one value of the document, in a way JSON allows.
    struct Case {
        const char* label;
        std::function<void(Json&)> change;
        const char* says;
    };
    // The return type must be written out: without it the lambda would return a copy and the
    // changes would be lost.
    auto record = [](Json& d, std::size_t i) -> Json& { return d["records"][i]; };
    // Every change must really alter the document. Adding 1, flipping the lowest seed bit or
    // choosing the other end reason does so whatever the battles gave, but the fixed values 0, 99
    // and 3 rely on seed 4 giving something else. The swap turns the order 0, 1, 2 into 0, 2, 1,
    // so it is battle 1 that does not follow battle 2.
    const Case cases[] = {
        {"bombs", [&](Json& d) { record(d, 2)["bombs_on_object"] = record(d, 2)["bombs_on_object"].get<int>() + 1; },
         "not those of its records"},
        {"aircraft downed", [&](Json& d) { record(d, 0)["raid_planes_downed"] = 0; }, "not those of its records"},
        {"interceptors downed", [&](Json& d) { record(d, 5)["defence_planes_downed"] = 99; }, "not those of its records"},
        {"duration", [&](Json& d) { record(d, 1)["duration_s"] = record(d, 1)["duration_s"].get<double>() + 2.0; },
         "not those of its records"},
        {"end reason",
         [&](Json& d) { record(d, 3)["end_reason"] = record(d, 3)["end_reason"] == "raid" ? "object" : "raid"; },
         "not those of its records"},
        {"seed", [&](Json& d) { record(d, 4)["seed"] = record(d, 4)["seed"].get<std::uint32_t>() ^ 1u; },
         "is not the seed of battle 4 of run seed 4"},
        {"run seed", [&](Json& d) { d["run_seed"] = 5; }, "is not the seed of battle 0 of run seed 5"},
        {"totals", [&](Json& d) { d["totals"]["cut"] = 3; }, "its \"totals\" are not those of its records"},
        {"share", [&](Json& d) { d["end_reasons"]["raid"]["share"] = 0.5; }, "\"end_reasons\" are not those"},
        {"huge bombs", [&](Json& d) { record(d, 0)["bombs_on_object"] = 4611686018427387904ULL; },
         "\"bombs_on_object\" is 4611686018427387904, not a whole number from 0 to 2147483647"},
        {"negative count", [&](Json& d) { record(d, 0)["raid_planes_downed"] = -1; }, "\"raid_planes_downed\" is -1"},
        {"seed beyond 32 bits", [&](Json& d) { record(d, 0)["seed"] = 4294967296ULL; }, "\"seed\" is 4294967296"},
        {"index out of order", [&](Json& d) { std::swap(record(d, 1), record(d, 2)); }, "does not follow battle 2"},
        {"negative duration", [&](Json& d) { record(d, 0)["duration_s"] = -2.0; }, "\"duration_s\" is -2.0"},
        {"version as text", [&](Json& d) { d["format_version"] = "1"; }, "format version \"1\""},
        {"step limit", [&](Json& d) { d["max_steps"] = -1; }, "\"max_steps\" is -1"},
        {"a command", [&](Json& d) { d["command"] = Json::array({1, 2, 3}); }, "a [1,2,3] document"},
    };
    for (const Case& c : cases) {
        Json changed = doc;
        c.change(changed);
        const std::string file = dir.file("changed.json");
        writeFile(file, changed.dump(2));
        expectRefused(runBatchProgram({"merge", file, "--json", dir.file("out.json")}), file, c.says, c.label);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.json"))) << c.label;
    }
}

TEST(InputFiles, MergeFindsEveryChangedValueOfASweepDocument)
{
    ScratchDirectory dir;
    const std::string good = dir.file("good.json");
    // Two values for each of two options make a grid of 4 cells, numbered 0 to 3. Only a range of
    // them is asked for, so the merges below pass --allow-gaps, lest an incomplete grid be the
    // reason for a refusal.
    ASSERT_EQ(runBatchProgram({"sweep", "--battles", "5", "--seed", "2", "--vary", "life-radar=100,200", "--vary",
                               "zrk-m.x=-100,-50", "--cells", "0:3", "--json", good})
                  .status,
              0);
    const Json doc = Json::parse(readFile(good));
    ASSERT_EQ(runBatchProgram({"merge", "--allow-gaps", good}).status, 0) << "the untouched document merges";
    struct Case {
        const char* label;
        std::function<void(Json&)> change;
        const char* says;
    };
    auto cell = [](Json& d, std::size_t i) -> Json& { return d["cells"][i]; };
    // A changed state is reported through what is worked out from it: a counter as wrong totals, a
    // moment as wrong averages. The value -75 lies between the two varied ones, -100 and -50, so a
    // mere range check would let it through.
    const Case cases[] = {
        {"a counter of the state", [&](Json& d) { cell(d, 1)["state"]["counters"][4] = 999; },
         "the \"totals\" of cell 1 are not those"},
        {"a moment of the state",
         [&](Json& d) { cell(d, 0)["state"]["moments"]["duration_s"][1] = 1.0; }, "the \"averages\" of cell 0"},
        {"a total", [&](Json& d) { cell(d, 2)["totals"]["cut"] = 1; }, "the \"totals\" of cell 2"},
        {"a share", [&](Json& d) { cell(d, 0)["end_reasons"]["raid"]["share"] = 0.5; }, "the \"end_reasons\" of cell 0"},
        {"a varied value", [&](Json& d) { cell(d, 1)["values"]["zrk-m.x"] = -75.0; }, "the \"values\" of cell 1"},
        {"a cell's scenario", [&](Json& d) { cell(d, 2)["scenario"]["lives"]["object"] = 1; }, "the \"scenario\" of cell 2"},
        {"the battles", [&](Json& d) { cell(d, 0)["battles"] = 4; }, "the \"battles\" of cell 0"},
        {"a cell beyond the grid", [&](Json& d) { cell(d, 2)["cell"] = 4; }, "\"cell\" is 4, not a whole number from 0 to 3"},
    };
    for (const Case& c : cases) {
        Json changed = doc;
        c.change(changed);
        const std::string file = dir.file("changed.json");
        writeFile(file, changed.dump(2));
        expectRefused(runBatchProgram({"merge", "--allow-gaps", file, "--json", dir.file("out.json")}), file, c.says,
                      c.label);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.json"))) << c.label;
    }
}

TEST(InputFiles, ResumeChecksWhatAPartialFileKeepsAsTheCommandLineWould)
{
    ScratchDirectory dir;
    // The prefix of 3 battles of a run of 6, kept as an interrupt keeps it.
    ASSERT_EQ(runBatchProgram({"--battles", "3", "--seed", "8", "--json", dir.file("prefix.json")}).status, 0);
    // The partial file is built by hand from a finished run of 3 battles, so the test needs no
    // interrupt at the right moment. Its options ask for 6 battles with the same seed and
    // scenario, which leaves battles 3 to 5 to play.
    Json partial = Json::parse(readFile(dir.file("prefix.json")));
    Json scenario = partial["scenario"];
    // In these nested braces a list of pairs that start with a string becomes an object, while {0,
    // 3} becomes an array. The empty "varied" list needs Json::array(), as empty braces would give
    // null.
    partial["partial"] = {
        {"command", "run"},
        {"battles_done", {0, 3}},
        {"battles_wanted", {0, 6}},
        {"options",
         {{"command", "run"}, {"battles", 6}, {"seed", 8}, {"first_battle", 0}, {"scenario", scenario},
          {"delay_ms", 0}, {"max_steps", 0}, {"stats_only", true}, {"summary", false}, {"json", "run.json"},
          {"csv", nullptr}, {"until", nullptr}, {"varied", Json::array()}, {"cells", nullptr}, {"heatmap", nullptr},
          {"heatmap_of", "share.raid"}}},
    };
    const std::string file = dir.file("run.json.partial");
    writeFile(file, partial.dump());
    const auto whole = runBatchProgram({"--battles", "6", "--seed", "8", "--json", dir.file("whole.json")});
    ASSERT_EQ(whole.status, 0);
    const auto resumed = runBatchProgram({"--resume", file});
    ASSERT_EQ(resumed.status, 0) << "the untouched partial file resumes: " << resumed.err;
    // The resumed run must give the same bytes as one that was never interrupted. The options name
    // run.json without a folder, and it is expected beside the partial file.
    EXPECT_EQ(readFile(dir.file("run.json")), readFile(dir.file("whole.json")));

    // Makes a change that sets one kept option. The inner lambda captures by value because it runs
    // long after this call has returned.
    auto option = [](const char* key, Json value) {
        return [key, value](Json& p) { p["partial"]["options"][key] = value; };
    };
    Json moved = scenario;
    moved["zrk_m"]["x"] = -50.0;
    struct Case {
        const char* label;
        std::function<void(Json&)> change;
        const char* says;
    };
    // Some values are wrong by themselves, such as a seed of 4294967296, one above the largest
    // allowed. Others, such as seed 9, would be fine on a command line and are wrong only because
    // the kept battles were played with something else.
    const Case cases[] = {
        {"command edited to sweep", option("command", "sweep"), "another command than its battles"},
        {"command unknown", option("command", "play"), "unknown command 'play'"},
        {"endless delay", option("delay_ms", 1000000000), "\"delay_ms\" is 1000000000, not a whole number from 0 to 10000"},
        {"negative step limit", option("max_steps", -1), "\"max_steps\" is -1"},
        {"battles beyond the limit", option("battles", 2000000000), "\"battles\" is 2000000000"},
        {"seed beyond 32 bits", option("seed", 4294967296ULL), "\"seed\" is 4294967296"},
        {"another seed", option("seed", 9), "is not the run seed of its battles"},
        {"another scenario", option("scenario", moved), "is not the scenario of its battles"},
        {"a record changed", [](Json& p) { p["records"][1]["bombs_on_object"] = 7; }, "not those of its records"},
        {"a zero precision target", option("until", Json{{"quantity", "share.raid"}, {"half_width", 0}}),
         "no half-width above 0"},
    };
    for (const Case& c : cases) {
        Json changed = partial;
        c.change(changed);
        writeFile(file, changed.dump());
        // The successful resume above left a run.json, which would make the check that nothing was
        // written fail.
        std::filesystem::remove(dir.file("run.json"));
        expectRefused(runBatchProgram({"--resume", file}), file, c.says, c.label);
        EXPECT_FALSE(std::filesystem::exists(dir.file("run.json"))) << c.label;
        // A refusal must leave the partial file in place, since it holds the battles already
        // played.
        EXPECT_TRUE(std::filesystem::exists(file)) << c.label;
    }
}
