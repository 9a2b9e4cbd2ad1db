// zarnik-batch optimize: a race over the points of a grid on common battle
// seeds. The command runs as a child process; the race itself, and its check
// against the exhaustive sweep, run in this process.

#include "BatchTestSupport.h"

#include "batch/OptimizeCommand.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// A cheap scenario: a raid of one bomber, whose battle the place of ZRK-M
// makes from five to forty times as long as a minute.
const std::vector<std::string> kCheapScenario{"--set", "raid.bombers=1", "--set", "raid.escorts=0"};

// The inner call joins the command and a fixed seed to the cheap scenario, the outer one appends
// the caller's options. With the seed fixed, two calls with the same options ask for the same
// battles.
std::vector<std::string> optimizeArgs(const std::vector<std::string>& more)
{
    return with(with({"optimize", "--seed", "11"}, kCheapScenario), more);
}

// A race of short battles (one bomber) over a life that one bomb hardly
// ever matters to, so that the race goes on to its budget; a millisecond
// per step slows it down enough to be stopped in the middle.
std::vector<std::string> slowRaceArgs(const std::vector<std::string>& more)
{
    // The race has three points, from the COUNT in 500:1000:3. The slowing delay is not in these
    // arguments: a caller that means to stop the race adds --delay 1, so a reference run can go at
    // full speed.
    return with({"optimize", "--seed", "11", "--set", "raid.bombers=1", "--set", "raid.escorts=0", "--over",
                 "life-object=500:1000:3", "--maximize", "mean.duration"},
                more);
}

// Text that is not valid JSON makes parse throw, which GoogleTest reports as a failure of the
// calling test.
nlohmann::json readJson(const std::string& path) { return nlohmann::json::parse(readFile(path)); }

}  // namespace

// One small race is run and its JSON checked against itself: means against responses, counts
// against the budget, the best set against the p values. The printed table and the CSV are then
// held to the same best point.
TEST(Optimize, ReportsTheBestPointAndTheSetThatCannotBeToldFromIt)
{
    ScratchDirectory dir;
    const auto r = runBatchProgram(optimizeArgs({"--over", "zrk-m.x=-300:300:4", "--minimize", "mean.duration",
                                                 "--budget", "120", "--json", dir.file("o.json"), "--csv",
                                                 dir.file("o.csv")}));
    // The test ends here on a failed run, since the files read below might not exist.
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = readJson(dir.file("o.json"));
    EXPECT_EQ(doc["command"], "optimize");
    EXPECT_EQ(doc["points"].size(), 4u);
    // The budget is an upper bound: a race may end with fewer battles than it was allowed.
    EXPECT_LE(doc["battles"].get<int>(), 120);
    // This number is an index into the points array, and it also places the point's row in the
    // CSV.
    const int best = doc["best"]["point"].get<int>();
    const auto& bestPoint = doc["points"][static_cast<std::size_t>(best)];
    EXPECT_TRUE(bestPoint["in_best_set"].get<bool>());
    // The best is not compared with itself, so it has null where the other points outside the set
    // have a number.
    EXPECT_TRUE(bestPoint["p_against_best"].is_null());
    // The best has the lowest mean of the points still in the race, and its
    // interval holds its mean.
    for (const auto& p : doc["points"])
        if (p["left_in_round"].is_null()) {
            // The loop meets the best point too, which equals its own mean, so the comparison must
            // allow equality. A point that left the race has a round number and is passed over.
            EXPECT_GE(p["mean"].get<double>(), bestPoint["mean"].get<double>());
        }
    EXPECT_LE(doc["best"]["ci95"][0].get<double>(), bestPoint["mean"].get<double>());
    EXPECT_GE(doc["best"]["ci95"][1].get<double>(), bestPoint["mean"].get<double>());
    // Every point played the first round on the same battles; its mean is
    // that of its responses.
    int battles = 0;
    for (const auto& p : doc["points"]) {
        const auto responses = p["responses"].get<std::vector<double>>();
        // Ten battles a point is the size of the first round, the same ten that make 25 candidates
        // need a budget of 250 in the wrong input cases below.
        EXPECT_GE(responses.size(), 10u);
        EXPECT_EQ(p["battles"].get<std::size_t>(), responses.size());
        double sum = 0;
        for (const double y : responses)
            sum += y;
        // The mean is worked out again from the listed responses and compared within a few units
        // in the last place, so a different order of summing does no harm.
        EXPECT_DOUBLE_EQ(p["mean"].get<double>(), sum / static_cast<double>(responses.size()));
        battles += static_cast<int>(responses.size());
        // A point out of the set was told apart at 95%.
        if (!p["in_best_set"].get<bool>()) {
            // The guard also keeps the best point out of this line: it is in the set, and reading
            // its null as a double would throw.
            EXPECT_LE(p["p_against_best"].get<double>(), 0.05);
        }
    }
    // The evaluations charged to the budget are the responses kept, summed over the points, so no
    // battle is counted without its result.
    EXPECT_EQ(battles, doc["battles"].get<int>());

    // The table and the CSV say the same.
    EXPECT_NE(r.out.find("best: point " + std::to_string(best) + " (zrk-m.x = "), std::string::npos) << r.out;
    const auto csv = splitLines(readFile(dir.file("o.csv")));
    // A header and one row for each of the four points.
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0], "point,zrk-m.x,battles,mean.duration_s,p_against_best,left_in_round,in_best_set,best");
    int bestRows = 0;
    // The loop starts past the header. The last column is the best flag and ",true" is five
    // characters; the size test comes first because size() - 5 would wrap round on a shorter row.
    for (std::size_t i = 1; i < csv.size(); ++i)
        bestRows += csv[i].size() > 5 && csv[i].substr(csv[i].size() - 5) == ",true";
    EXPECT_EQ(bestRows, 1);
    EXPECT_EQ(csv[static_cast<std::size_t>(best) + 1].substr(0, 2), std::to_string(best) + ",");
}

// The same race is run with one job and with five, and the three outputs must agree as text: how
// battles are shared among workers must not show in the result.
TEST(Optimize, TheOutputIsTheSameForAnyNumberOfJobs)
{
    ScratchDirectory dir;
    std::string out[2], json[2], csv[2];
    const char* jobs[] = {"1", "5"};
    for (int i = 0; i < 2; ++i) {
        // Both runs name the same files, so a path in the output could not make them differ. The
        // files are therefore read into out, json and csv before the next run writes over them.
        const auto r = runBatchProgram(optimizeArgs({"--over", "zrk-m.x=-200:200:3,zrk-m.y=0:200:2", "--minimize",
                                                     "mean.bombs_on_object", "--budget", "150", "--jobs", jobs[i],
                                                     "--json", dir.file("o.json"), "--csv", dir.file("o.csv")}));
        ASSERT_EQ(r.status, 0) << r.err;
        out[i] = r.out;
        json[i] = readFile(dir.file("o.json"));
        csv[i] = readFile(dir.file("o.csv"));
    }
    EXPECT_PRED_FORMAT2(sameText, out[1], out[0]);
    EXPECT_PRED_FORMAT2(sameText, json[1], json[0]);
    EXPECT_PRED_FORMAT2(sameText, csv[1], csv[0]);
    // The file is now that of the second run: three values of x times two of y make six points.
    EXPECT_EQ(readJson(dir.file("o.json"))["points"].size(), 6u);
}

// Each case is a command line that must be refused before any battle result is written, with a
// message that names the option or value at fault.
TEST(Optimize, WrongInputIsOneLineWithStatus2)
{
    ScratchDirectory dir;
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Some cases sit right at a limit. Two names without a range give 25 candidates, which at ten
    // battles each need 250, so 249 is one short. The range 2.2:2.8 holds no whole number of
    // bombers, while 3:3.5 holds just 3 and so leaves a grid of one point.
    const std::vector<Case> cases{
        {{"--over", "raid.bomber", "--maximize", "share.raid", "--budget", "100"},
         "--over: unknown model parameter \"raid.bomber\""},
        {{"--over", "zrk-m.q", "--maximize", "share.raid", "--budget", "100"}, "--over: unknown name 'zrk-m.q'"},
        {{"--over", "zrk-m.x=300:-300", "--maximize", "share.raid", "--budget", "100"},
         "--over: zrk-m.x: the range 300:-300 is empty"},
        {{"--over", "zrk-m.x=5:5:3", "--maximize", "share.raid", "--budget", "100"}, "the range 5:5:3 is empty"},
        {{"--over", "raid.bombers=2.2:2.8", "--maximize", "share.raid", "--budget", "100"},
         "raid.bombers: the range 2.2:2.8 holds no whole number"},
        {{"--over", "zrk-m.x=a:b", "--maximize", "share.raid", "--budget", "100"}, "is not LOW:HIGH or LOW:HIGH:COUNT"},
        {{"--over", "zrk-m.x=0:1:1", "--maximize", "share.raid", "--budget", "100"}, "a COUNT from 2"},
        {{"--over", "zrk-m.x=-90000:200000:3", "--maximize", "share.raid", "--budget", "100"},
         "outside the bound -100000..100000"},
        {{"--over", "life-radar", "--maximize", "share.raid", "--budget", "100"},
         "life-radar: a life has no bounds of its own"},
        {{"--over", "zrk-m.x,zrk-m.y", "--maximize", "share.raid", "--budget", "249"},
         "--budget: a budget of 249 evaluations is too small: 25 candidates need at least 250"},
        {{"--over", "zrk-m.x", "--maximize", "share.raid", "--budget", "0"}, "--budget: expected a whole number from 1"},
        {{"--over", "zrk-m.x", "--budget", "100"}, "give the QUANTITY to optimise as --maximize"},
        {{"--over", "zrk-m.x", "--maximize", "share.win", "--budget", "100"}, "--maximize: unknown QUANTITY 'share.win'"},
        {{"--over", "zrk-m.x", "--maximize", "share.raid", "--minimize", "share.raid", "--budget", "100"},
         "excludes --minimize"},
        {{"--over", "zrk-m.x", "--maximize", "share.raid"}, "--budget is required"},
        {{"--over", "zrk-m.x", "--maximize", "share.raid", "--budget", "100", "--battles", "5"},
         "optimize: --battles cannot be given"},
        {{"--over", "zrk-m.x", "--over", "zrk-m.x", "--maximize", "share.raid", "--budget", "100"},
         "zrk-m.x is varied twice"},
        {{"--over", "zrk-m.x=0:1:2,zrk-m.y=0:1:2,zrk-s.x=0:1:2,zrk-s.y=0:1:2", "--maximize", "share.raid", "--budget",
          "1000"},
         "at most three names"},
        {{"--over", "raid.bombers=3:3.5", "--maximize", "share.raid", "--budget", "100"}, "the grid has one point only"},
    };
    for (const auto& c : cases) {
        // A JSON file is asked for in every case, so that its absence after the loop shows that a
        // refused run writes no result.
        const auto r = runBatchProgram(with({"optimize", "--json", dir.file("x.json")}, c.args));
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "") << c.says;
        // Counting line ends checks that the error is a single line, with no usage text or second
        // message after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n  gave: " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.json")));
}

// A race is stopped twice and finished by a third run, then compared with one that ran straight
// through. The first stop is by SIGINT; the second run resumes and is stopped by SIGTERM; the last
// resumes to the end.
TEST(Optimize, AStoppedRaceResumesToTheUninterruptedResult)
{
    ScratchDirectory dir;
    const auto args = slowRaceArgs({"--budget", "150"});
    const auto ref = runBatchProgram(with(args, {"--json", dir.file("ref.json"), "--csv", dir.file("ref.csv")}));
    ASSERT_EQ(ref.status, 0) << ref.err;
    // These stand for results of an earlier run. A stopped race must leave them as they are, and
    // the finished one must replace them.
    writeFile(dir.file("run.json"), "old json");
    writeFile(dir.file("run.csv"), "old csv");
    // The second pass resumes from the CSV's partial file and the final run from the JSON's, so
    // either file is shown to be enough to go on from.
    for (const int sig : {SIGINT, SIGTERM}) {
        // Stopped, then resumed and stopped again.
        const auto first = sig == SIGINT ? with(args, {"--delay", "1", "--json", dir.file("run.json"), "--csv",
                                                       dir.file("run.csv")})
                                         : std::vector<std::string>{"--resume", dir.file("run.csv.partial"), "--jobs", "2"};
        Subprocess child(kBatchExe, first, true);
        // The first pass starts from nothing; the second starts from the count that the first one
        // kept.
        const long long before = sig == SIGINT ? 0 : readJson(dir.file("run.json.partial"))["partial"]["battles_done"].get<long long>();
        // Waiting for 20 battles beyond the starting count puts the signal in the middle of the
        // race, after this process has made progress of its own.
        ASSERT_TRUE(child.readUntil([&](const std::string& err) { return battlesDoneOnProgressLine(err) >= before + 20; },
                                    60s, &ProcessResult::err));
        child.signal(sig);
        const ProcessResult r = child.finish(120s);
        // The shell's convention for a process ended by a signal: 130 for SIGINT, 143 for SIGTERM.
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        // Nothing replaced; the table of what was played so far.
        EXPECT_EQ(readFile(dir.file("run.json")), "old json");
        EXPECT_EQ(readFile(dir.file("run.csv")), "old csv");
        EXPECT_NE(r.out.find("battles: "), std::string::npos) << r.out;
        // The hint names the JSON partial file even on the pass that was itself resumed from the
        // CSV one. The path is in quotes, ready for a shell.
        EXPECT_NE(r.err.find("to go on: zarnik-batch --resume '" + dir.file("run.json.partial") + "'"), std::string::npos)
            << r.err;
        const auto kept = readJson(dir.file("run.json.partial"))["partial"];
        // The kept count must have grown past the start of this pass and still be below the budget
        // of 150; otherwise the pass would not have tested a stop in mid-race.
        EXPECT_GT(kept["battles_done"].get<long long>(), before);
        EXPECT_LT(kept["battles_done"].get<long long>(), 150);
    }
    // The number of jobs and the delay may change on a resume, as they affect speed and not the
    // result.
    const auto resumed = runBatchProgram({"--resume", dir.file("run.json.partial"), "--jobs", "3", "--delay", "0"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_PRED_FORMAT2(sameText, resumed.out, ref.out);
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.json")), readFile(dir.file("ref.json")));
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("run.csv")), readFile(dir.file("ref.csv")));
    // The exact listing also shows that both partial files are gone once the race is finished.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ref.csv", "ref.json", "run.csv", "run.json"}));
}

// A real partial file is made by stopping a race, then offered back with another budget, to the
// merge command, and with one value spoilt at a time. Each attempt must end with status 2.
TEST(Optimize, AResumeWithOtherOptionsOrATamperedFileIsRefused)
{
    ScratchDirectory dir;
    const auto args = slowRaceArgs({"--budget", "100", "--delay", "1", "--json", dir.file("run.json")});
    Subprocess child(kBatchExe, args, true);
    ASSERT_TRUE(child.readUntil([](const std::string& err) { return battlesDoneOnProgressLine(err) >= 5; }, 60s,
                                &ProcessResult::err));
    child.signal(SIGINT);
    ASSERT_EQ(child.finish(120s).status, 130);
    const std::string partial = dir.file("run.json.partial");
    // The original text is kept in memory because the loop below writes its spoilt versions over
    // the same path.
    const std::string kept = readFile(partial);

    // The budget is 101 where the interrupted run had 100. Options restated beside --resume must
    // agree with the kept ones.
    const auto other = runBatchProgram(slowRaceArgs({"--budget", "101", "--json", dir.file("run.json"), "--resume", partial}));
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("not those of the interrupted run"), std::string::npos) << other.err;

    // The ordered type keeps the keys in the order of the file, which the plain json type would
    // sort, so a spoilt copy keeps the layout of the original.
    auto doc = nlohmann::ordered_json::parse(kept);
    // Each entry pairs a piece of the expected message with the change that should cause it. For
    // example, 101 responses for one point are one more than the whole budget of 100.
    const std::vector<std::pair<std::string, std::function<void(nlohmann::ordered_json&)>>> tampered{
        {"one list per point", [](auto& d) { d["partial"]["state"]["responses"].erase(0); }},
        {"not a number", [](auto& d) { d["partial"]["state"]["responses"][0][0] = "x"; }},
        {"more battles than the budget",
         [](auto& d) { d["partial"]["state"]["responses"][0] = std::vector<double>(101, 1.0); }},
        {"not a whole number", [](auto& d) { d["partial"]["options"]["optimize"]["over"][0]["values"][0] = 1e12; }},
        {"cannot be read", [](auto& d) { d["partial"]["options"]["optimize"]["goal"] = "sideways"; }},
    };
    // A kept race is for --resume alone.
    const auto merged = runBatchProgram({"merge", partial});
    // The file is still intact at this step, so the refusal is about its kind and not its content.
    EXPECT_EQ(merged.status, 2);
    EXPECT_NE(merged.err.find("finish it with zarnik-batch --resume"), std::string::npos) << merged.err;
    for (const auto& [says, change] : tampered) {
        // A fresh copy for each change, so that one fault does not hide behind another.
        auto changed = doc;
        change(changed);
        writeFile(partial, changed.dump(2));
        const auto r = runBatchProgram({"--resume", partial});
        EXPECT_EQ(r.status, 2) << says;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n  gave: " << r.err;
        // A refused resume must leave the partial file in place, not clear it away as a finished
        // one does.
        EXPECT_TRUE(std::filesystem::exists(partial));
    }
}

// The race lands in the set of points that the exhaustive sweep cannot tell
// from its best (paired t over the same battles, Holm over the points), on at
// most a fifth of the sweep's battles.
TEST(OptimizeAgainstTheSweep, TheRaceLandsInTheSweepsBestSetOnAFifthOfItsBattles)
{
    // The same one-bomber raid as the command-line tests use, set directly on the model.
    Scenario base;
    base.model.raid.bombers = 1;
    base.model.raid.escorts = 0;
    // Three values of x by two of y give six cells. GridBattles holds a pointer to this grid, so
    // the grid must outlive the calls that use it.
    const SweepGrid grid(base, {parseSweepAxis("zrk-m.x=-200,0,200"), parseSweepAxis("zrk-m.y=0,200")});
    constexpr std::uint64_t kSweepBattles = 60;
    GridBattles how;
    how.grid = &grid;
    how.quantity = Quantity::MeanDuration;
    how.runSeed = 7;
    how.jobs = 4;
    // The table is indexed by cell and then by battle, 6 by 60, or 360 battles in all. The race
    // below gets the same settings and run seed, which is why its responses can be compared
    // exactly, battle by battle.
    const auto table = sweepResponses(how, kSweepBattles);
    const RaceResult sweep = bestAndIndistinguishable(table, Goal::Minimize, 0.05);
    // The sweep tells most points from its best, so landing in its set says
    // something.
    ASSERT_LT(sweep.indistinguishable.size(), grid.cellCount() / 2);

    RaceSettings settings;
    settings.goal = Goal::Minimize;
    // 6 * 60 / 5 = 72 battles, against the sweep's 360.
    settings.budget = grid.cellCount() * kSweepBattles / 5;
    RaceProgress progress;
    const auto raced = raceGrid(how, settings, progress);
    ASSERT_TRUE(raced);
    EXPECT_LE(raced->evaluations, settings.budget);
    // Membership is asked for, not equality with the sweep's best: points that the sweep cannot
    // tell apart are equally good answers.
    EXPECT_NE(std::find(sweep.indistinguishable.begin(), sweep.indistinguishable.end(), raced->best),
              sweep.indistinguishable.end())
        << "the race's best point " << raced->best << " is not in the sweep's best set (best " << sweep.best << ")";
    // Its responses are the sweep's on the battles they share.
    for (std::size_t c = 0; c < grid.cellCount(); ++c)
        for (std::size_t r = 0; r < std::min<std::size_t>(progress.responses[c].size(), kSweepBattles); ++r)
            EXPECT_EQ(progress.responses[c][r], table[c][r]);
}

// A race that goes on from any prefix of its battles, as a resume does,
// asks for and decides exactly what the uninterrupted race did.
TEST(OptimizeAgainstTheSweep, ARaceGoneOnFromPartOfItsBattlesIsTheUninterruptedRace)
{
    Scenario base;
    base.model.raid.bombers = 1;
    base.model.raid.escorts = 0;
    const SweepGrid grid(base, {parseSweepAxis("zrk-m.x=-200,0,200"), parseSweepAxis("zrk-m.y=0,200")});
    GridBattles how;
    how.grid = &grid;
    how.quantity = Quantity::MeanDuration;
    how.runSeed = 3;
    how.jobs = 3;
    RaceSettings settings;
    settings.goal = Goal::Minimize;
    settings.budget = 150;
    // raceGrid fills this with the responses of each point, and the prefixes below are cut from
    // it.
    RaceProgress whole;
    const auto uninterrupted = raceGrid(how, settings, whole);
    ASSERT_TRUE(uninterrupted);
    // Cut within the first round, and later where some points have more
    // battles than others.
    for (const std::size_t keep : {std::size_t{4}, std::size_t{12}}) {
        // The cut is uneven on purpose. With keep at 4, the points hold up to 4 battles and point
        // 0 up to 7; with 12, up to 12 and 15. The min keeps a cut within what a point really
        // played.
        RaceProgress part;
        for (const auto& responses : whole.responses)
            part.responses.emplace_back(responses.begin(),
                                        responses.begin() + static_cast<std::ptrdiff_t>(std::min(keep, responses.size())));
        part.responses[0].resize(std::min(keep + 3, whole.responses[0].size()));
        // Growing the list by resize adds zeros at its end, so the true responses are copied over
        // the whole length again; a zero left there would count as a played battle.
        std::copy_n(whole.responses[0].begin(), part.responses[0].size(), part.responses[0].begin());
        // The race extends the given progress in place, so part ends up holding the old and the
        // new battles together.
        const auto resumed = raceGrid(how, settings, part);
        ASSERT_TRUE(resumed);
        EXPECT_EQ(part.responses, whole.responses) << keep;
        EXPECT_EQ(resumed->best, uninterrupted->best);
        EXPECT_EQ(resumed->indistinguishable, uninterrupted->indistinguishable);
        EXPECT_EQ(resumed->evaluations, uninterrupted->evaluations);
        // The count of rounds must match too, so a resumed race reports those from the very start
        // and not just the ones played after the cut.
        EXPECT_EQ(resumed->rounds, uninterrupted->rounds);
    }
}
