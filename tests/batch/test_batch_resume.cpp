// Interrupted work is kept: a run or sweep with result files that is
// stopped writes its completed battles to FILE.partial beside each target,
// and --resume plays the rest and writes what the uninterrupted run writes.
// zarnik-batch runs as a child process and is stopped by real signals.

#include "BatchTestSupport.h"

#include "batch/PartialResult.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <csignal>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// The log without its last statistics block (the six lines at its end).
std::string withoutStatistics(const std::string& out)
{
    const std::size_t at = out.rfind("STATISTICS:\n");
    return at == std::string::npos ? out : out.substr(0, at);
}

// What the uninterrupted run prints and writes.
struct Reference {
    std::string out;
    std::string json;
    std::string csv;
};

Reference referenceRun(const ScratchDirectory& dir, const std::vector<std::string>& args)
{
    const auto r = runBatchProgram(with(args, {"--json", dir.file("ref.json"), "--csv", dir.file("ref.csv")}));
    EXPECT_EQ(r.status, 0) << r.err;
    return {r.out, readFile(dir.file("ref.json")), readFile(dir.file("ref.csv"))};
}

// Starts the run, waits until `ready` holds for its standard output (or,
// with `watchProgress`, its progress line on a terminal), stops it with
// `sig` and checks what it left: the targets as they were, the partial
// files, and the way to go on on standard error.
ProcessResult interrupt(const ScratchDirectory& dir, const std::vector<std::string>& args, int sig,
                        const std::function<bool(const std::string&)>& ready, bool watchProgress = false)
{
    Subprocess child(kBatchExe, args, watchProgress);
    const bool gotGoing = watchProgress ? child.readUntil(ready, 60s, &ProcessResult::err) : child.readUntil(ready, 60s);
    EXPECT_TRUE(gotGoing) << "the run never got going";
    child.signal(sig);
    const ProcessResult r = child.finish(120s);
    EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << r.err;
    EXPECT_EQ(readFile(dir.file("run.json")), "old json");
    EXPECT_EQ(readFile(dir.file("run.csv")), "old csv");
    EXPECT_TRUE(std::filesystem::exists(dir.file("run.json.partial")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("run.csv.partial")));
    EXPECT_NE(r.err.find("to go on: zarnik-batch --resume '" + dir.file("run.json.partial") + "'"), std::string::npos)
        << r.err;
    return r;
}

nlohmann::json partialBlock(const ScratchDirectory& dir)
{
    return nlohmann::json::parse(readFile(dir.file("run.json.partial")))["partial"];
}

void expectCompleteAsIfNeverStopped(const ScratchDirectory& dir, const Reference& ref, const ProcessResult& resumed)
{
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.json")), ref.json);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.csv")), ref.csv);
    // The partial files are gone, and no temporary file stays.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ref.csv", "ref.json", "run.csv", "run.json"}));
}

void prepareTargets(const ScratchDirectory& dir)
{
    writeFile(dir.file("run.json"), "old json");
    writeFile(dir.file("run.csv"), "old csv");
}

}  // namespace

TEST(Resume, BetweenBattlesTwiceOverTheResultIsThatOfTheUninterruptedRun)
{
    ScratchDirectory dir;
    // Battles that end before their first step: the run spends its time
    // between battles. Standard output is read only until the signal, so the
    // log's pipe holds the run back until then.
    const std::vector<std::string> run{"--battles", "12000", "--seed", "4", "--life-radar", "0", "--life-zrk-m", "30"};
    const Reference ref = referenceRun(dir, run);
    prepareTargets(dir);
    const std::vector<std::string> files{"--json", dir.file("run.json"), "--csv", dir.file("run.csv")};

    const ProcessResult first =
        interrupt(dir, with(with(run, files), {"--jobs", "2"}), SIGTERM,
                  [](const std::string& out) { return endedBattles(out) >= 1000; });
    const auto kept = partialBlock(dir);
    const long long keptFirst = kept["battles_done"][1].get<long long>();
    EXPECT_EQ(kept["battles_done"][0], 0);
    EXPECT_EQ(kept["battles_wanted"], nlohmann::json::parse("[0, 12000]"));
    EXPECT_EQ(keptFirst, endedBattles(first.out));
    EXPECT_GE(keptFirst, 1000);

    // The resumed run stopped in turn keeps more, in the same files, each
    // replaced whole by a new file: another name of the old one (a hard
    // link) keeps the old text, as it would not if the file were rewritten
    // in place.
    const std::string firstPartial = readFile(dir.file("run.json.partial"));
    std::filesystem::create_hard_link(dir.file("run.json.partial"), dir.file("old.partial"));
    const ProcessResult second =
        interrupt(dir, {"--resume", dir.file("run.csv.partial"), "--jobs", "3"}, SIGINT,
                  [](const std::string& out) { return endedBattles(out) >= 1000; });
    const long long keptSecond = partialBlock(dir)["battles_done"][1].get<long long>();
    EXPECT_EQ(keptSecond, keptFirst + endedBattles(second.out));
    EXPECT_EQ(readFile(dir.file("old.partial")), firstPartial);
    EXPECT_NE(readFile(dir.file("run.json.partial")), firstPartial);
    std::filesystem::remove(dir.file("old.partial"));

    // With the same options given again (they must be the interrupted
    // run's), the rest is played.
    const auto last = runBatchProgram(with(with(run, files), {"--resume", dir.file("run.json.partial")}));
    expectCompleteAsIfNeverStopped(dir, ref, last);
    // The three logs together are the log of the whole run, and the last
    // statistics block is the whole run's.
    EXPECT_PRED_FORMAT2(sameText, withoutStatistics(first.out) + withoutStatistics(second.out) + last.out, ref.out);
}

TEST(Resume, DuringABattleTheStoppedBattleIsPlayedAgainOnResume)
{
    ScratchDirectory dir;
    // A step delay makes every battle take a second or more; the stop comes
    // while the second one is being played.
    const std::vector<std::string> run{"--battles", "3", "--seed", "11", "--jobs", "1", "--life-zrk-m", "30",
                                       "--life-zrk-s", "40", "--life-airfield", "50"};
    const Reference ref = referenceRun(dir, run);
    prepareTargets(dir);
    const std::vector<std::string> files{"--json", dir.file("run.json"), "--csv", dir.file("run.csv")};
    // The progress line on a terminal shows the first battle done at once
    // (the log to a pipe waits in its buffer).
    const ProcessResult stopped = interrupt(
        dir, with(with(run, files), {"--delay", "1"}), SIGHUP,
        [](const std::string& err) { return err.find("1/3 battles") != std::string::npos; }, true);
    EXPECT_EQ(endedBattles(stopped.out), 1);
    EXPECT_EQ(partialBlock(dir)["battles_done"], nlohmann::json::parse("[0, 1]"));
    // The speed may change on resume: it changes no result.
    const auto resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--delay", "0"});
    expectCompleteAsIfNeverStopped(dir, ref, resumed);
    EXPECT_PRED_FORMAT2(sameText, withoutStatistics(stopped.out) + resumed.out, ref.out);
}

TEST(Resume, InASweepEveryCellGoesOnWhereItStood)
{
    ScratchDirectory dir;
    // Four cells show what forty would.
    const std::vector<std::string> sweep{"sweep", "--battles", "40", "--seed", "5", "--vary", "zrk-m.x=-200:0:2",
                                         "--vary", "life-radar=100,200"};
    const Reference ref = referenceRun(dir, sweep);
    prepareTargets(dir);
    // The progress line, on a terminal, tells when some battles are done.
    auto someDone = [](const std::string& err) { return battlesDoneOnProgressLine(err) >= 20; };
    interrupt(dir, with(sweep, {"--jobs", "2", "--json", dir.file("run.json"), "--csv", dir.file("run.csv")}), SIGINT,
              someDone, true);
    const auto kept = partialBlock(dir);
    EXPECT_GE(kept["jobs_done"].get<long long>(), 20);
    EXPECT_LT(kept["jobs_done"].get<long long>(), 160);
    const auto resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--jobs", "8"});
    expectCompleteAsIfNeverStopped(dir, ref, resumed);
    EXPECT_PRED_FORMAT2(sameText, resumed.out, ref.out);
}

TEST(Resume, ASweepsHeatMapKeepsTheBattlesOfItsPairedTest)
{
    ScratchDirectory dir;
    const std::vector<std::string> sweep{"sweep", "--battles", "40", "--seed", "5", "--vary", "zrk-m.x=-200:0:2",
                                         "--vary", "life-radar=100,200", "--heatmap-of", "mean.raid_planes_downed"};
    const auto ref = runBatchProgram(with(sweep, {"--heatmap", dir.file("ref.svg")}));
    ASSERT_EQ(ref.status, 0) << ref.err;
    // Slowed down, so that the signal always comes before the end.
    auto someDone = [](const std::string& err) { return battlesDoneOnProgressLine(err) >= 4; };
    Subprocess child(kBatchExe,
                     with(sweep, {"--jobs", "2", "--delay", "1", "--heatmap", dir.file("run.svg"), "--json",
                                  dir.file("run.json")}),
                     true);
    ASSERT_TRUE(child.readUntil(someDone, 60s, &ProcessResult::err));
    child.signal(SIGINT);
    ASSERT_EQ(child.finish(60s).status, 130);
    const auto kept = nlohmann::json::parse(readFile(dir.file("run.json.partial")));
    ASSERT_FALSE(kept["cells"].empty());
    for (const auto& cell : kept["cells"])
        EXPECT_EQ(cell["heatmap_values"].size(), cell["battles"].get<std::size_t>());
    const auto resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--jobs", "3", "--delay", "0"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_PRED_FORMAT2(sameText, resumed.out, ref.out);
    EXPECT_TRUE(readFile(dir.file("run.svg")) == readFile(dir.file("ref.svg"))) << "the heat map of the whole sweep";
}

TEST(Resume, AStoppedSweepKeepsAndShowsOnlyTheCellsItBegan)
{
    // 40 cells of one battle each, slowed so that the stop comes while
    // most cells have not begun: the table and the partial file then grow
    // with what was played, not with what was planned.
    ScratchDirectory dir;
    const std::vector<std::string> sweep{"sweep", "--battles", "1", "--seed", "5", "--vary", "zrk-m.x=-300:0:100",
                                         "--vary", "zrk-m.y=-150:150:100", "--cells", "0:40"};
    const Reference ref = referenceRun(dir, sweep);
    prepareTargets(dir);
    auto oneDone = [](const std::string& err) { return battlesDoneOnProgressLine(err) >= 1; };
    const ProcessResult stopped =
        interrupt(dir, with(sweep, {"--jobs", "2", "--delay", "1", "--json", dir.file("run.json"), "--csv",
                                    dir.file("run.csv")}),
                  SIGINT, oneDone, true);
    const auto partial = nlohmann::json::parse(readFile(dir.file("run.json.partial")));
    const auto& cells = partial["cells"];
    EXPECT_GE(cells.size(), 1u);
    EXPECT_LT(cells.size(), 40u);
    EXPECT_EQ(cells.size(), partial["partial"]["jobs_done"].get<std::size_t>());
    EXPECT_EQ(splitLines(stopped.out).size(), cells.size() + 1) << stopped.out;
    const auto resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--delay", "0"});
    expectCompleteAsIfNeverStopped(dir, ref, resumed);
    EXPECT_PRED_FORMAT2(sameText, resumed.out, ref.out);
}

namespace {

// A comparison of `scenarios` files (the second differs from the others),
// stopped twice by Ctrl-C and resumed after its files changed, ends as the
// comparison that was never stopped.
void expectComparisonGoesOnWithTheScenariosItKept(int scenarios, const std::vector<std::string>& extra)
{
    ScratchDirectory dir;
    std::vector<std::string> compare{"compare"};
    std::vector<std::string> names;
    for (int i = 0; i < scenarios; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i)) + ".json";
        writeFile(dir.file(name), "{\"lives\": {\"zrk_m\": " + std::to_string(i == 1 ? 60 : 30 + 5 * i) +
                                      ", \"zrk_s\": 40, \"airfield\": 50}}");
        compare.push_back(dir.file(name));
        names.push_back(name);
    }
    compare = with(with(compare, {"--battles", "120", "--seed", "5", "--max-steps", "1200"}), extra);
    const ProcessResult ref = runBatchProgram(with(compare, {"--json", dir.file("ref.json")}));
    ASSERT_EQ(ref.status, 0) << ref.err;
    ASSERT_NE(ref.err.find("battles cut after 1200 steps: "), std::string::npos) << "some battles must be cut";

    // Stopped twice: first by Ctrl-C on its own, then while it goes on.
    const std::vector<std::string> run = with(compare, {"--json", dir.file("run.json"), "--jobs", "2"});
    std::vector<long long> kept;
    const std::vector<std::string> resume{"--resume", dir.file("run.json.partial"), "--delay", "1"};
    for (const std::vector<std::string>& args : {with(run, {"--delay", "1"}), resume}) {
        const long long before = kept.empty() ? 0 : kept.back();
        Subprocess child(kBatchExe, args, true);
        ASSERT_TRUE(child.readUntil([&](const std::string& err) { return battlesDoneOnProgressLine(err) >= before + 2; },
                                    60s, &ProcessResult::err));
        child.signal(SIGINT);
        const ProcessResult r = child.finish(60s);
        ASSERT_EQ(r.status, 130) << r.err;
        const auto partial = nlohmann::json::parse(readFile(dir.file("run.json.partial")));
        kept.push_back(partial["partial"]["battles_done"].get<long long>());
        EXPECT_EQ(partial["battles"].get<long long>(), kept.back());
    }
    EXPECT_GE(kept[1], kept[0] + 2);
    EXPECT_LT(kept[1], 120);

    // The files may change meanwhile: the comparison plays what it kept.
    writeFile(dir.file("b.json"), "{}");
    const ProcessResult resumed =
        runBatchProgram({"--resume", dir.file("run.json.partial"), "--jobs", "3", "--delay", "0"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_PRED_FORMAT2(sameText, resumed.out, ref.out);
    EXPECT_PRED_FORMAT2(sameText, resumed.err, ref.err);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.json")), readFile(dir.file("ref.json")));
    EXPECT_EQ(dir.entries(), with(names, {"ref.json", "run.json"}));
}

}  // namespace

TEST(Resume, AComparisonGoesOnWithTheScenariosItKept) { expectComparisonGoesOnWithTheScenariosItKept(2, {}); }

TEST(Resume, AManyWayComparisonGoesOnWithTheScenariosItKept)
{
    expectComparisonGoesOnWithTheScenariosItKept(3, {"--all-pairs"});
}

TEST(Resume, WrongResumesAreRefusedWithStatus2AndKeepThePartialFile)
{
    ScratchDirectory dir;
    prepareTargets(dir);
    const std::vector<std::string> run{"--battles", "30000", "--seed", "4", "--life-radar", "0", "--json",
                                       dir.file("run.json"), "--csv", dir.file("run.csv")};
    interrupt(dir, run, SIGTERM, [](const std::string& out) { return endedBattles(out) >= 100; });
    const std::string partial = readFile(dir.file("run.json.partial"));
    writeFile(dir.file("complete.json"), "{}");
    ASSERT_EQ(runBatchProgram({"--battles", "3", "--seed", "1", "--stats-only", "--json", dir.file("complete.json")})
                  .status,
              0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {"other options", with(run, {"--life-object", "7", "--resume", dir.file("run.json.partial")}),
         "not those of the interrupted run"},
        {"other seed", {"--seed", "5", "--resume", dir.file("run.json.partial")}, "not those of the interrupted run"},
        {"a complete result", {"--resume", dir.file("complete.json")}, "not a partial result"},
        {"no file", {"--resume", dir.file("none.partial")}, "cannot be read"},
        {"a comparison for a run",
         {"compare", dir.file("complete.json"), dir.file("complete.json"), "--resume", dir.file("run.json.partial")},
         "not those of the interrupted run"},
        {"merge", {"merge", dir.file("complete.json"), "--resume", dir.file("run.json.partial")},
         "--resume: goes on with a run, a sweep or a comparison only"},
    };
    for (const Case& c : cases) {
        const auto r = runBatchProgram(c.args);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        ASSERT_EQ(splitLines(r.err).size(), 1u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.json.partial")), partial) << c.name;
        EXPECT_EQ(readFile(dir.file("run.json")), "old json") << c.name;
    }
}

TEST(Resume, APartialFileAlwaysHasANameTheFileSystemTakes)
{
    const std::string longest(NAME_MAX, 'r');  // as long as a name may be
    struct Case {
        std::string target;
        std::string partial;
    };
    for (const Case& c : {Case{"run.json", "run.json.partial"}, Case{"/d/run.csv", "/d/run.csv.partial"},
                          Case{"d/" + longest, "d/" + longest.substr(0, NAME_MAX - 8) + ".partial"},
                          Case{longest.substr(0, NAME_MAX - 8), longest.substr(0, NAME_MAX - 8) + ".partial"},
                          Case{longest.substr(0, NAME_MAX - 7), longest.substr(0, NAME_MAX - 8) + ".partial"}})
        EXPECT_EQ(partialPathOf(c.target), c.partial) << c.target.size();

    // A run to a target of the longest name keeps its completed work when
    // stopped, under the shortened name.
    ScratchDirectory dir;
    const std::string target = dir.file(longest);
    // Battles that end before their first step: the first ends at once.
    Subprocess child(kBatchExe,
                     {"--battles", "1000000000", "--life-radar", "0", "--seed", "3", "--jobs", "1", "--json", target});
    ASSERT_TRUE(child.readUntil([](const std::string& out) { return out.find(kBattleEnded) != std::string::npos; },
                                60s));
    child.signal(SIGTERM);
    const ProcessResult r = child.finish(120s);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(std::filesystem::exists(partialPathOf(target))) << r.err;
}

TEST(Resume, ACompleteRunRemovesOnlyThePartialFilesItMadeStale)
{
    // A partial file left by an interrupted run, then the same targets
    // written by a complete run: resuming the old one would replace the
    // newer result, so the complete run removes it. A file of that name
    // that is no partial file of these targets is not the run's to remove.
    ScratchDirectory dir;
    prepareTargets(dir);
    const auto made = runBatchProgram({"--battles", "2", "--seed", "3", "--json", dir.file("doc.json")});
    ASSERT_EQ(made.status, 0) << made.err;
    auto partialFor = [&](const nlohmann::json& json, const nlohmann::json& csv) {
        auto doc = nlohmann::ordered_json::parse(readFile(dir.file("doc.json")));
        doc["partial"] = {{"command", "run"}, {"options", {{"json", json}, {"csv", csv}}}};
        return doc.dump();
    };
    const std::string ownJson = partialFor("run.json", "run.csv");
    const std::string ownByAbsolutePath = partialFor(dir.file("run.json"), dir.file("run.csv"));
    const std::string otherTargets = partialFor("other.json", nullptr);
    const std::string completeDocument = readFile(dir.file("doc.json"));
    std::filesystem::remove(dir.file("doc.json"));
    struct Case {
        const char* label;
        std::string jsonPartial;
        bool removed;
    };
    const Case cases[] = {
        {"its own, by name", ownJson, true},
        {"its own, by absolute path", ownByAbsolutePath, true},
        {"a plain text file", "stale", false},
        {"the partial file of other targets", otherTargets, false},
        {"a complete result document", completeDocument, false},
        {"an empty file", "", false},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("run.json.partial"), c.jsonPartial);
        writeFile(dir.file("run.csv.partial"), ownJson);
        writeFile(dir.file("other.json.partial"), otherTargets);
        const auto r = runBatchProgram(
            {"--battles", "2", "--seed", "1", "--json", dir.file("run.json"), "--csv", dir.file("run.csv")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(std::filesystem::exists(dir.file("run.json.partial")), !c.removed) << c.label;
        if (!c.removed) {
            EXPECT_EQ(readFile(dir.file("run.json.partial")), c.jsonPartial) << c.label;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("run.csv.partial"))) << c.label;
        EXPECT_EQ(readFile(dir.file("other.json.partial")), otherTargets) << c.label;
    }

    // A stopped run leaves them, as before.
    writeFile(dir.file("run.json.partial"), ownJson);
    const auto wrong = runBatchProgram({"--battles", "abc", "--json", dir.file("run.json")});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(std::filesystem::exists(dir.file("run.json.partial")));
}

namespace {

// Starts `args`, stops it with SIGTERM once 100 battles have ended and
// returns what it said.
ProcessResult stopAfterSomeBattles(const std::vector<std::string>& args)
{
    Subprocess child(kBatchExe, args, false);
    EXPECT_TRUE(child.readUntil([](const std::string& out) { return endedBattles(out) >= 100; }, 60s));
    child.signal(SIGTERM);
    const ProcessResult r = child.finish(120s);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    return r;
}

}  // namespace

TEST(Resume, AFolderMovedElsewhereResumesIntoItself)
{
    ScratchDirectory dir;
    const std::vector<std::string> run{"--battles", "30000", "--seed", "4", "--life-radar", "0"};
    const Reference ref = referenceRun(dir, run);
    const auto made = dir.path() / "made", moved = dir.path() / "moved";
    std::filesystem::create_directory(made);
    const ProcessResult first = stopAfterSomeBattles(
        with(run, {"--json", (made / "run.json").string(), "--csv", (made / "run.csv").string()}));
    EXPECT_NE(first.err.find("to go on: zarnik-batch --resume '" + (made / "run.json.partial").string() + "'"),
              std::string::npos)
        << first.err;

    // Moved away, the folder's partial file names its targets beside
    // itself, in a stop during the resume as in the first one.
    std::filesystem::rename(made, moved);
    const ProcessResult second = stopAfterSomeBattles({"--resume", (moved / "run.json.partial").string()});
    EXPECT_NE(second.err.find("to go on: zarnik-batch --resume '" + (moved / "run.json.partial").string() + "'"),
              std::string::npos)
        << second.err;
    const auto last = runBatchProgram({"--resume", (moved / "run.csv.partial").string()});
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_PRED_FORMAT2(sameText, readFile((moved / "run.json").string()), ref.json);
    EXPECT_PRED_FORMAT2(sameText, readFile((moved / "run.csv").string()), ref.csv);
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_FALSE(std::filesystem::exists(moved / "run.json.partial"));
}

TEST(Resume, ATargetWhoseFolderIsGoneIsRefused)
{
    ScratchDirectory dir;
    // Targets in two folders are kept by their absolute paths.
    const auto jsonDir = dir.path() / "j", csvDir = dir.path() / "c";
    std::filesystem::create_directory(jsonDir);
    std::filesystem::create_directory(csvDir);
    stopAfterSomeBattles({"--battles", "30000", "--seed", "4", "--life-radar", "0", "--json",
                          (jsonDir / "run.json").string(), "--csv", (csvDir / "run.csv").string()});
    std::filesystem::remove_all(csvDir);
    const auto r = runBatchProgram({"--resume", (jsonDir / "run.json.partial").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(splitLines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("the run's result " + (csvDir / "run.csv").string() + " was to be written in " +
                         csvDir.string() + ", which is no longer a directory"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::exists(jsonDir / "run.json.partial"));
}
