// zarnik-batch screen: the ranking of factors by their effect, played on the
// run's battle seeds; its table, CSV, JSON and picture; wrong input; the
// same output for any number of threads; a stop and --resume.

#include "BatchTestSupport.h"

#include "model/ParameterTable.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <sstream>

using namespace std::chrono_literals;

namespace {

// Three factors of three kinds (a probability, a count, a life) whose
// effects on the raid aircraft downed differ; `trajectories` trajectories of
// 4 points, `battles` battles each.
std::vector<std::string> screenArgs(const std::string& trajectories = "4", const std::string& battles = "3")
{
    // A trajectory has one point more than there are factors, so three factors give 4. The
    // defaults make 4 * 4 = 16 design points and 16 * 3 = 48 battles; counts in the tests below
    // rest on these numbers.
    return {"screen",       "--battles", battles,        "--seed",  "7",
            "--quantity",   "mean.raid_planes_downed",           "--trajectories",
            trajectories,   "--factor",  "zrk-m.kill-probability=0.1:0.9",
            "--factor",     "raid.bombers=4:16",     "--factor", "life-object=300:700"};
}
const std::vector<std::string> kScreen = screenArgs();

std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    // getline reports no field after a final comma: "a,b," would give two fields instead of three.
    // An empty last column would then look like a short row. Quoted fields are not handled.
    if (!line.empty() && line.back() == ',')
        fields.push_back("");
    return fields;
}

}  // namespace

TEST(Screen, RanksTheFactorsAndEachDesignPointIsThePlainRunOfItsScenario)
{
    ScratchDirectory dir;
    const auto r = runOk(with(kScreen, {"--csv", dir.file("s.csv"), "--json", dir.file("s.json")}));
    const auto lines = splitLines(r.out);
    // Asserted, because the lines are read by index from here on.
    ASSERT_EQ(lines.size(), 6u) << r.out;  // the title, the header, three factors, the key
    EXPECT_NE(lines[0].find("mu* of mean.raid_planes_downed"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("16 design points of 3 battles, run seed 7"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("rank  factor", 0), 0u) << lines[1];

    // The table's order is the JSON's ranking, by mu* from the largest.
    const auto doc = nlohmann::json::parse(readFile(dir.file("s.json")));
    EXPECT_EQ(doc["command"], "screen");
    EXPECT_EQ(doc["run_seed"], 7);
    ASSERT_EQ(doc["ranking"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& f = doc["ranking"][i];
        EXPECT_NE(lines[2 + i].find(f["factor"].get<std::string>()), std::string::npos) << lines[2 + i];
        EXPECT_LE(f["mu_star_ci"][0].get<double>(), f["mu_star"].get<double>());
        EXPECT_GE(f["mu_star_ci"][1].get<double>(), f["mu_star"].get<double>());
        // The first factor has none before it, and i - 1 would wrap round for an unsigned 0.
        if (i > 0) {
            EXPECT_GE(doc["ranking"][i - 1]["mu_star"].get<double>(), f["mu_star"].get<double>());
        }
    }
    // No bomb falls on the object in these battles, so its life changes
    // nothing: it comes last, with no effect at all.
    EXPECT_EQ(doc["ranking"][2]["factor"], "life-object");
    // Exactly 0 is possible only because the points play the same battle seeds: a change that does
    // not matter replays the same battles. With fresh seeds at each point, chance alone would show
    // an effect.
    EXPECT_EQ(doc["ranking"][2]["mu_star"], 0.0);
    EXPECT_GT(doc["ranking"][1]["mu_star"].get<double>(), 0.0);

    // The tidy table: one row a design point, its units in the names.
    const auto csv = splitLines(readFile(dir.file("s.csv")));
    // The header and 16 design points.
    ASSERT_EQ(csv.size(), 17u);
    const auto header = csvFields(csv[0]);
    const std::vector<std::string> leading{"point", "trajectory", "run_seed", "zrk-m.kill-probability", "raid.bombers",
                                           "life-object", "battles"};
    // The seven leading columns are followed by at least 24 measured quantities.
    ASSERT_GE(header.size(), leading.size() + 24);
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 7), leading);
    EXPECT_EQ(header[7], "share.radar_destroyed");
    EXPECT_NE(std::find(header.begin(), header.end(), "mean.duration_s"), header.end());
    // The column is looked up by name, so that new quantities before it do not shift the
    // comparison below.
    const auto downed = std::find(header.begin(), header.end(), "mean.raid_planes_downed") - header.begin();
    for (std::size_t row = 1; row < csv.size(); ++row) {
        const auto f = csvFields(csv[row]);
        // Asserted before fields are read by index; csvFields keeps an empty last field so that
        // this count is right.
        ASSERT_EQ(f.size(), header.size()) << csv[row];
        EXPECT_EQ(f[0], std::to_string(row - 1));
        // Integer division by the 4 points of a trajectory: rows 1 to 4 belong to trajectory 0,
        // rows 5 to 8 to trajectory 1.
        EXPECT_EQ(f[1], std::to_string((row - 1) / 4));
        EXPECT_EQ(f[2], "7");
        EXPECT_EQ(f[6], "3");
        // The count and the life are played as whole numbers.
        EXPECT_EQ(f[4].find('.'), std::string::npos) << f[4];
        EXPECT_EQ(f[5].find('.'), std::string::npos) << f[5];
    }
    // Common random numbers: a point's battles are the run's battles 0..2,
    // as a plain run of its scenario with the same seed plays them.
    for (const std::size_t row : {1u, 6u, 16u}) {
        const auto f = csvFields(csv[row]);
        // The factor values are passed on as the very text of the CSV, so the plain run plays the
        // same scenario only if the CSV shows what was really played.
        const auto plain = runOk({"--battles", "3", "--seed", "7", "--stats-only", "--set",
                                  "zrk-m.kill-probability=" + f[3], "--set", "raid.bombers=" + f[4], "--life-object",
                                  f[5], "--json", dir.file("plain.json")});
        const auto plainDoc = nlohmann::json::parse(readFile(dir.file("plain.json")));
        // Compared without tolerance: the CSV has to print enough digits for the text to read back
        // as the same double.
        EXPECT_EQ(std::stod(f[downed]), plainDoc["averages"]["raid_planes_downed"]["mean"].get<double>())
            << "point " << f[0];
    }
}

TEST(Screen, GivesTheSameOutputForAnyNumberOfJobsAndDrawsItsChart)
{
    ScratchDirectory dir;
    std::vector<std::string> outputs;
    // The outputs are collected as 1 job Morris, 1 job Sobol, 4 jobs Morris, 4 jobs Sobol. Index 0
    // is therefore compared with 2, and 1 with 3; a new value in either loop moves these places.
    for (const char* jobs : {"1", "4"}) {
        const std::string tag = jobs;
        for (const char* method : {"morris", "sobol"}) {
            const bool morris = std::string(method) == "morris";
            // Sobol's design takes rows, not trajectories.
            std::vector<std::string> args = with(screenArgs("2", "2"), {"--jobs", jobs, "--method", method});
            if (!morris) {
                // screenArgs always puts in --trajectories, so it is found; the option and its
                // value go together.
                const auto at = std::find(args.begin(), args.end(), "--trajectories");
                args.erase(at, at + 2);
                args = with(args, {"--rows", "2"});
            }
            // Each run has file names of its own, such as "1morris" and "4morris". As the
            // collected outputs must be equal, none of them may mention a file name or the number
            // of jobs.
            const std::string base = tag + method;
            const auto r = runOk(with(args, {"--csv", dir.file(base + ".csv"), "--json", dir.file(base + ".json"),
                                             "--chart", dir.file(base + ".svg")}));
            outputs.push_back(r.out + readFile(dir.file(base + ".csv")) + readFile(dir.file(base + ".json")) +
                              readFile(dir.file(base + ".svg")));
            EXPECT_NE(readFile(dir.file(base + ".svg")).find("<svg"), std::string::npos);
            // One PNG is enough to check the format, so it is drawn for a single combination and
            // left out of the comparison.
            if (morris && tag == "4") {
                runOk(with(args, {"--chart", dir.file(base + ".png")}));
                // A PNG file starts with the byte 0x89, followed by the letters "PNG".
                EXPECT_EQ(readFile(dir.file(base + ".png")).substr(1, 3), "PNG");
            }
        }
    }
    EXPECT_PRED_FORMAT2(sameText, outputs[0], outputs[2]);
    EXPECT_PRED_FORMAT2(sameText, outputs[1], outputs[3]);
    // Sobol's table ranks by the total index; the design is 2 rows of 5.
    EXPECT_NE(outputs[1].find("total Sobol index of mean.raid_planes_downed"), std::string::npos);
    // A row is played once for each of two sample matrices and once for each factor, 2 + 3 = 5
    // points, so 2 rows make 10.
    EXPECT_NE(outputs[1].find("10 design points"), std::string::npos);
    EXPECT_NE(outputs[1].find("point,row,matrix,run_seed"), std::string::npos);
}

TEST(Screen, WithoutFactorsEveryModelParameterIsScreenedAroundItsBaseValue)
{
    // One step per battle keeps the 112 points cheap; the ranges are what
    // this checks.
    const auto r = runOk({"screen", "--battles", "1", "--seed", "1", "--trajectories", "2", "--max-steps", "1",
                          "--set", "raid.bombers=0", "--set", "zrk-m.aim-sigma=0", "--json", "-"});
    // "--json -" sends the document to standard output. The parse takes the whole text, so the
    // table must not be printed there as well.
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["factors"].size(), modelParameters().size());
    std::map<std::string, std::pair<double, double>> range;
    for (const auto& f : doc["factors"])
        range[f["name"].get<std::string>()] = {f["low"].get<double>(), f["high"].get<double>()};
    // The ranges run from half to one and a half times the base value. A base of 3 gives 1.5 to
    // 4.5, widened to 1 and 5 for a whole number. A base of 0.7 gives 0.35 to 1.05, cut at 1. A
    // base of 0 would give an empty range and needs rules of its own.
    const std::vector<std::pair<std::string, std::pair<double, double>>> cases{
        {"raid.escorts", {15, 45}},              // half to one and a half times 30
        {"radar.sightings", {2, 6}},             // a whole number
        {"raid.escorts-per-bomber", {1, 5}},     // 1.5 and 4.5 rounded outward
        {"escort.kill-probability", {0.35, 1}},  // clipped to its bounds
        {"zrk-m.kill-radius", {0.1, 0.3}},       // as written, not 0.30000000000000004
        {"zrk-m.refire", {0, 1}},                // a whole-number 0 goes one step up
        {"raid.bombers", {0, 1}},                // likewise, from --set
        {"zrk-m.aim-sigma", {0, 1000}},          // a real 0 spans its bounds
    };
    // Looking up a name that is not there inserts the range 0 to 0. No case expects that, so a
    // missing parameter fails here.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(range[name], expected) << name;
    // Two trajectories, each with one point more than there are parameters.
    EXPECT_EQ(doc["points"].size(), 2 * (modelParameters().size() + 1));
    // The notice about cut battles goes to the error stream, which keeps standard output pure
    // JSON.
    EXPECT_NE(r.err.find("battles cut after 1 steps"), std::string::npos) << r.err;
}

TEST(Screen, WrongInputIsOneLineWithStatus2)
{
    ScratchDirectory dir;
    struct Case {
        std::vector<std::string> args;
        // Part of the message, long enough to tell which check refused the input.
        std::string says;
    };
    auto screen = [](std::vector<std::string> more) { return with({"screen"}, more); };
    // Without --factor every model parameter is a factor, which makes 56 points a trajectory:
    // 10000 trajectories give the 560000 points named below. The last case spells one path in two
    // ways, so comparing the texts of the paths would miss it.
    const std::vector<Case> cases{
        {screen({"--factor", "raid.bomber=1:2"}), "--factor: unknown model parameter \"raid.bomber\""},
        {screen({"--factor", "zrk-m.z=1:2"}), "--factor: unknown name 'zrk-m.z' (known: object.x"},
        {screen({"--factor", "raid.bombers"}), "--factor: expected NAME=LOW:HIGH"},
        {screen({"--factor", "raid.bombers=1-2"}), "--factor raid.bombers: expected LOW:HIGH with two decimal numbers"},
        {screen({"--factor", "escort.speed=0.5:0.5"}), "--factor escort.speed: the range 0.5:0.5 is empty"},
        {screen({"--factor", "escort.speed=2:1"}), "--factor escort.speed: the range 2:1 is reversed"},
        {screen({"--factor", "escort.kill-probability=0.5:1.5"}),
         "--factor escort.kill-probability: 1.5 is not a number from 0 to 1"},
        {screen({"--factor", "raid.bombers=1:2.5"}), "--factor raid.bombers: 2.5 is not a whole number from 0 to 1000"},
        {screen({"--factor", "life-radar=1.5:3"}), "1.5 is not a whole number"},
        {screen({"--factor", "zrk-m.x=0:200000"}), "--factor zrk-m.x: 200000 is not a number from -100000 to 100000"},
        {screen({"--factor", "zrk-m.x=0:1", "--factor", "zrk-m.x=2:3"}), "--factor: zrk-m.x is given twice"},
        {screen({"--trajectories", "1"}), "--trajectories: expected a whole number from 2"},
        {screen({"--levels", "3"}), "--levels: expected an even whole number from 2 to 1000, got '3'"},
        {screen({"--battles", "0"}), "--battles: a screening plays at least 1 battle per design point, got 0"},
        {screen({"--method", "lhs"}), "--method: expected morris or sobol, got 'lhs'"},
        {screen({"--method", "sobol", "--levels", "4"}), "--levels: sets Morris's design; --method sobol takes --rows"},
        {screen({"--rows", "10"}), "--rows: sets the sample of --method sobol"},
        {screen({"--rows", "1", "--method", "sobol"}), "--rows: expected a whole number from 2"},
        {screen({"--quantity", "share.win"}), "--quantity: unknown QUANTITY 'share.win'"},
        {screen({"--chart", dir.file("c.jpg")}), "--chart: '" + dir.file("c.jpg") + "' must end in .png or .svg"},
        {screen({"--until", "share.raid=0.1"}), "screen: --until cannot be given"},
        {screen({"--summary"}), "screen: --summary cannot be given"},
        // Too big a budget for the method is refused before any battle.
        {screen({"--trajectories", "1000000"}), "exceed the 1000000 design points a screening may have"},
        {screen({"--trajectories", "10000", "--battles", "1000"}),
         "560000 design points of 1000 battles exceed the 10000000 battles a screening may play"},
        {screen({"--json", dir.file("x.svg"), "--chart", dir.path().string() + "/./x.svg"}),
         "is the same file as the --json file"},
    };
    for (const auto& c : cases) {
        const auto r = runBatchProgram(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "") << c.says;
        // Counting line ends also catches a message that lacks its own or runs on over several
        // lines.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n  gave: " << r.err;
    }
    // A refused command leaves nothing behind, neither an empty result nor a partial file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(Screen, ResumedAfterAStopItWritesWhatTheUninterruptedRunWrites)
{
    ScratchDirectory dir;
    // Two trajectories of 4 points with 3 battles each make 24 battles, the limit used further
    // down.
    const std::vector<std::string> screen = screenArgs("2");
    // The reference runs without a delay and without an interruption, so the comparison at the end
    // also shows that neither leaves a trace in the results.
    const auto ref = runOk(with(screen, {"--json", dir.file("ref.json"), "--csv", dir.file("ref.csv"), "--chart",
                                         dir.file("ref.svg")}));
    // Old contents make it visible whether a stopped run touches its targets. run.svg is left out
    // on purpose, to see that a stop does not create a missing one.
    writeFile(dir.file("run.json"), "old json");
    writeFile(dir.file("run.csv"), "old csv");
    const std::vector<std::string> files{"--json", dir.file("run.json"), "--csv", dir.file("run.csv"), "--chart",
                                         dir.file("run.svg")};

    // A step delay makes each battle last; the stop comes once a few are
    // done, and again while the resumed run goes on, on one thread, so that
    // the battles still to play cannot all end at once before the signal.
    std::vector<long long> kept;
    // The second pass gives only the partial file, a delay and a number of jobs; the design and
    // the result files have to come from the partial file itself.
    for (const auto& args : {with(with(screen, files), {"--jobs", "2", "--delay", "1"}),
                             std::vector<std::string>{"--resume", dir.file("run.csv.partial"), "--delay", "1", "--jobs", "1"}}) {
        const long long before = kept.empty() ? 0 : kept.back();
        Subprocess child(kBatchExe, args, true);
        // The progress line counts the battles kept from before, so waiting for two more than
        // those makes sure that each pass adds work of its own.
        ASSERT_TRUE(child.readUntil([&](const std::string& err) { return battlesDoneOnProgressLine(err) >= before + 2; },
                                    60s, &ProcessResult::err));
        // The list is still empty only in the first pass, which is how the two passes get
        // different signals.
        child.signal(kept.empty() ? SIGTERM : SIGINT);
        const ProcessResult r = child.finish(60s);
        // 128 plus the signal's number: SIGTERM is 15 and gives 143, SIGINT is 2 and gives 130.
        EXPECT_EQ(r.status, kept.empty() ? 143 : 130) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("battles of the screening completed"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file("run.json")), "old json");
        EXPECT_EQ(readFile(dir.file("run.csv")), "old csv");
        EXPECT_FALSE(std::filesystem::exists(dir.file("run.svg")));
        const auto partial = nlohmann::json::parse(readFile(dir.file("run.json.partial")));
        // The JSON and the CSV target each get a partial file with the same content, so either can
        // be resumed: the second pass uses the CSV's, the later runs the JSON's.
        EXPECT_EQ(partial, nlohmann::json::parse(readFile(dir.file("run.csv.partial"))));
        kept.push_back(partial["partial"]["jobs_done"].get<long long>());
    }
    // The resumed run went on from the battles kept and did not start again from none.
    EXPECT_GE(kept[1], kept[0] + 2);
    // Below 24 means that the second stop came before the end and the last resume still has
    // battles to play.
    EXPECT_LT(kept[1], 24);

    // Other options than the interrupted run's are refused, and the partial
    // file stays.
    const auto other = runBatchProgram(
        with(with(screenArgs("3"), files), {"--resume", dir.file("run.json.partial")}));
    // Three trajectories instead of two make another design, whose points do not match those in
    // the file.
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("not those of the interrupted screening"), std::string::npos) << other.err;

    // The same options given again are taken.
    const auto resumed =
        runBatchProgram(with(with(screen, files), {"--resume", dir.file("run.json.partial"), "--jobs", "3"}));
    // This run uses 3 jobs where the earlier ones had 2 and 1: the number of threads may change
    // between parts of a run.
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_PRED_FORMAT2(sameText, resumed.out, ref.out);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.json")), readFile(dir.file("ref.json")));
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.csv")), readFile(dir.file("ref.csv")));
    EXPECT_EQ(readFile(dir.file("run.svg")), readFile(dir.file("ref.svg")));
    // Neither partial file is in the list: the completed run removes both.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"ref.csv", "ref.json", "ref.svg", "run.csv", "run.json", "run.svg"}));
}

TEST(Screen, ATamperedPartialFileIsRefusedWithStatus2)
{
    ScratchDirectory dir;
    const auto args = with(kScreen, {"--json", dir.file("run.json"), "--delay", "1", "--jobs", "1"});
    Subprocess child(kBatchExe, args, true);
    // At least two finished battles give the partial file real contents for the cases to alter.
    ASSERT_TRUE(child.readUntil([](const std::string& err) { return battlesDoneOnProgressLine(err) >= 2; }, 60s,
                                &ProcessResult::err));
    child.signal(SIGHUP);
    // 129 is 128 + 1, for SIGHUP. It is asserted because everything below needs the partial file
    // that this stop writes.
    ASSERT_EQ(child.finish(60s).status, 129);
    const std::string partial = readFile(dir.file("run.json.partial"));
    auto doc = nlohmann::json::parse(partial);
    struct Case {
        const char* what;
        // Alters one place in a document that is otherwise valid, so that the refusal can come
        // only from that place.
        std::function<void(nlohmann::json&)> tamper;
        std::string says;
    };
    // The file's parts have to agree with one another. One more battle done does not fit the
    // stored points, and seed 8 does not fit battles played with seed 7. A stored factor is held
    // to the same bounds as one on the command line, and a response has to be a number.
    const std::vector<Case> cases{
        {"a battle more", [](nlohmann::json& d) { d["partial"]["jobs_done"] = d["partial"]["jobs_done"].get<int>() + 1; },
         "battles done leave it"},
        {"another seed", [](nlohmann::json& d) { d["run_seed"] = 8; }, "not those of its battles"},
        {"a factor out of bounds",
         [](nlohmann::json& d) { d["partial"]["options"]["screen"]["factors"][0] = "zrk-m.kill-probability=0:2"; },
         "2 is not a number from 0 to 1"},
        {"a value that is no number", [](nlohmann::json& d) { d["points"][0]["responses"][0] = "x"; }, "responses"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that the changes do not add up.
        nlohmann::json tampered = doc;
        c.tamper(tampered);
        writeFile(dir.file("t.partial"), tampered.dump());
        // Only --resume is given: options, seed and points are all read from the altered file.
        const auto r = runBatchProgram({"--resume", dir.file("t.partial")});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n  gave: " << r.err;
    }
    // The altered copies still carry the options of the original run, so this checks that a
    // refusal does not reach that run's own partial file.
    EXPECT_EQ(readFile(dir.file("run.json.partial")), partial);
    // No run here was ever completed, so the result must not exist under its final name.
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.json")));
}
