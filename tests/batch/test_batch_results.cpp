/*
 * Runs the batch program as a child process and checks its exit status, its two output streams and
 * its result files against each other. The helpers cut the printed output in two: the last six
 * lines are the statistics block, and the lines before it are the log of the battles. The
 * program's results are also held against figures computed in the test process: a sequential run
 * by the core, the seeds of battleSeed and sums over the JSON records. Tests that interrupt a run
 * start the child, wait until its output shows that it is under way, send the signal and only then
 * collect the result, and that order must stay.
 */
#include "experiments/Confidence.h"
// Runs of zarnik-batch as a program: parallel runs, shards, result files,
// interruption and progress.

#include "BatchTestSupport.h"

#include "batch/BatchOptions.h"
#include "battle/BattleRun.h"
#include "model/World.h"
#include "support/RecordingHost.h"
#include "support/SameText.h"

#include <nlohmann/json.hpp>

#include <regex>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The name only labels failure messages. The args go both to the program's command line and,
// through sequentialRun, to parseBatchOptions, so they may hold scenario options only: the number
// of battles and the seed are given separately.
struct RunCase {
    const char* name;
    std::vector<std::string> args;
};

// Real battles ending in different ways: mostly by the raid running out in
// the default scenario, mostly by the loss of the defence when it is weak.
const std::vector<RunCase> kScenarios{
    {"default", {}},
    {"weak defence", {"--life-zrk-m", "30", "--life-zrk-s", "30", "--life-airfield", "30"}},
    {"moved sites", {"--zrk-m=-20,-120", "--zrk-s", "60,90", "--airfield", "-200,-200", "--life-zrk-m", "80"}},
};

// The lines of a run before its statistics block.
std::vector<std::string> battleLines(const std::string& out)
{
    std::vector<std::string> lines = splitLines(out);
    // The sizes are unsigned, so the test against six comes first: with 4 lines, 4 - 6 would wrap
    // round to a huge number and resize would try to allocate it. An output that short gives an
    // empty log.
    lines.resize(lines.size() >= 6 ? lines.size() - 6 : 0);
    return lines;
}

// Callers index the result by position: 0 is the heading, 1 to 3 are the averages, 4 is the mean
// time and 5 the end reasons. Output of fewer than six lines gives an empty vector, so check the
// size before using operator[].
std::vector<std::string> statisticsBlock(const std::string& out)
{
    std::vector<std::string> lines = splitLines(out);
    if (lines.size() < 6)
        return {};
    return {lines.end() - 6, lines.end()};
}

// The four numbers of the end-reason line of a statistics block.
std::vector<int> endReasons(const std::vector<std::string>& statistics)
{
    // No count is negative, so a -1 left in place shows that sscanf stopped before that field
    // because the text of the line did not match.
    int radar = -1, object = -1, defence = -1, raid = -1;
    // With an empty block at() throws, which fails the test instead of reading past the end. The
    // order of the four numbers is that of the printed line, and callers rely on it.
    std::sscanf(statistics.at(5).c_str(),
                "Окончание по причине уничтожения:   РЛС: %d, Объекта: %d, Защиты: %d, Нападения: %d", &radar,
                &object, &defence, &raid);
    return {radar, object, defence, raid};
}

// The same run played by the core's own sequential run on this thread.
std::vector<std::string> sequentialRun(const std::vector<std::string>& scenarioArgs, int battles, std::uint32_t seed)
{
    // The first element stands for the program name, as in a real argv, and the scenario's options
    // follow it.
    std::vector<std::string> args{"zarnik-batch"};
    args.insert(args.end(), scenarioArgs.begin(), scenarioArgs.end());
    // These pointers borrow the text of the strings in args, so args must not be changed or
    // destroyed until the options are parsed.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    BatchOptions options;
    std::ostringstream out, err;
    // A result that tests false means that the options were accepted. Otherwise the parser's own
    // message is shown with the failure.
    EXPECT_FALSE(parseBatchOptions(static_cast<int>(argv.size()), argv.data(), options, out, err)) << err.str();
    RecordingHost host;
    RunSettings settings;
    settings.runSeed = seed;
    settings.battles = battles;
    // A reference run that stopped early would make the later comparison meaningless, so its
    // number of completed battles is checked here.
    EXPECT_EQ(playRun(options.scenario, settings, host).completed, battles);
    // The recorded lines include the statistics block as well as the battles, so they compare with
    // the program's whole standard output.
    return host.lines;
}

}  // namespace

// One job is compared with eight, and eight with the in-process run, so agreement with the
// sequential order follows for both. Two seeds for each scenario keep the check from resting on a
// single course of events.
TEST(BatchResults, AnyNumberOfJobsPrintsTheSequentialRunByteForByte)
{
    ScratchDirectory dir;
    // Collected over all scenarios and seeds. If every battle ended the same way, the comparisons
    // would say little about the other endings, so the test asks for at least two reasons at its
    // end.
    std::set<std::string> reasonsSeen;
    for (const RunCase& s : kScenarios) {
        for (const std::uint32_t seed : {1u, 4242u}) {
            const std::vector<std::string> run =
                with({"--battles", "8", "--seed", std::to_string(seed)}, s.args);
            // The file names depend only on the number of jobs, so each pass of the loops writes
            // over the files of the pass before. The status checks come before the files are read,
            // so that a failed run is not judged by older files.
            const ProcessResult one = runBatchProgram(with(run, {"--jobs", "1", "--json", dir.file("1.json"),
                                                                 "--csv", dir.file("1.csv")}));
            const ProcessResult eight = runBatchProgram(with(run, {"--jobs", "8", "--json", dir.file("8.json"),
                                                                   "--csv", dir.file("8.csv")}));
            ASSERT_EQ(one.status, 0) << s.name << one.err;
            ASSERT_EQ(eight.status, 0) << s.name << eight.err;
            EXPECT_EQ(countLines(splitLines(one.out), kBattleEnded), 8) << s.name;
            // Plain equality inside EXPECT_TRUE keeps a mismatch from printing two whole logs. The
            // scenario and the seed are enough to repeat the run by hand.
            EXPECT_TRUE(one.out == eight.out) << s.name << ", seed " << seed;
            EXPECT_TRUE(readFile(dir.file("1.json")) == readFile(dir.file("8.json"))) << s.name << ", seed " << seed;
            EXPECT_TRUE(readFile(dir.file("1.csv")) == readFile(dir.file("8.csv"))) << s.name << ", seed " << seed;
            EXPECT_TRUE(splitLines(eight.out) == sequentialRun(s.args, 8, seed)) << s.name << ", seed " << seed;
            const json doc = json::parse(readFile(dir.file("8.json")));
            for (const json& r : doc["records"])
                reasonsSeen.insert(r["end_reason"].get<std::string>());
        }
    }
    // The scenarios do end battles in more than one way.
    EXPECT_GE(reasonsSeen.size(), 2u);
}

// Plays nine battles once as a whole and once in three separate runs, then joins the rows, log
// lines and records of the three in order. A battle must therefore depend on its index in the
// whole run and not on its place within a shard.
TEST(BatchResults, ShardsConcatenateToTheWholeRun)
{
    ScratchDirectory dir;
    const std::vector<std::string> scenario{"--seed", "31", "--life-zrk-m", "30", "--life-zrk-s", "30"};
    const ProcessResult whole =
        runBatchProgram(with(scenario, {"--battles", "9", "--csv", dir.file("whole.csv"), "--jobs", "3"}));
    ASSERT_EQ(whole.status, 0) << whole.err;

    struct Shard {
        int first, count;
    };
    std::vector<std::string> shardRows;
    std::vector<std::string> shardLines;
    std::vector<json> shardRecords;
    int shardNo = 0;
    // The shards cover battles 0 to 3, battle 4 alone and battles 5 to 8, without gap or overlap.
    // The middle one tests a shard of a single battle.
    for (const Shard sh : {Shard{0, 4}, Shard{4, 1}, Shard{5, 4}}) {
        const std::string csv = dir.file("shard" + std::to_string(shardNo) + ".csv");
        const std::string js = dir.file("shard" + std::to_string(shardNo) + ".json");
        ++shardNo;
        const ProcessResult r = runBatchProgram(with(
            scenario, {"--first-battle", std::to_string(sh.first), "--battles", std::to_string(sh.count), "--csv",
                       csv, "--json", js}));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> rows = splitLines(readFile(csv));
        // One header row and one row for each battle: the first shard gives 5 rows. The assertion
        // also makes it valid to skip rows.begin() below.
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(sh.count) + 1);
        shardRows.insert(shardRows.end(), rows.begin() + 1, rows.end());
        // Each shard prints statistics of its own battles only, so those blocks cannot be joined.
        // They are cut off here and from the whole run alike.
        const std::vector<std::string> lines = battleLines(r.out);
        shardLines.insert(shardLines.end(), lines.begin(), lines.end());
        const json doc = json::parse(readFile(js));
        EXPECT_EQ(doc["first_battle"], sh.first);
        for (const json& rec : doc["records"])
            shardRecords.push_back(rec);
    }
    const std::vector<std::string> wholeRows = splitLines(readFile(dir.file("whole.csv")));
    EXPECT_EQ(std::vector<std::string>(wholeRows.begin() + 1, wholeRows.end()), shardRows);
    EXPECT_EQ(battleLines(whole.out), shardLines);
    ASSERT_EQ(shardRecords.size(), 9u);
    for (std::size_t k = 0; k < shardRecords.size(); ++k) {
        // The index counts from the start of the whole run: the first record of the third shard
        // has index 5, and its seed is battleSeed(31, 5).
        EXPECT_EQ(shardRecords[k]["index"], k);
        EXPECT_EQ(shardRecords[k]["seed"], battleSeed(31, k));
    }
}

// Takes one run and follows its numbers through all its outputs: the records against the CSV rows,
// the sums of the records against the totals, and both against the printed statistics. The options
// include a fraction and a negative coordinate, to show that these reach the JSON unchanged.
TEST(BatchResults, JsonAndCsvHoldTheRunAndAgreeWithTheStatisticsBlock)
{
    ScratchDirectory dir;
    const std::vector<std::string> args{"--battles", "8", "--seed", "5", "--life-zrk-m", "30", "--life-zrk-s",
                                        "35", "--life-airfield", "40", "--object", "12.5,-7", "--life-object", "450"};
    const ProcessResult r = runBatchProgram(with(args, {"--json", dir.file("run.json"), "--csv", dir.file("run.csv")}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> statistics = statisticsBlock(r.out);
    ASSERT_EQ(statistics.size(), 6u);

    const json doc = json::parse(readFile(dir.file("run.json")));
    EXPECT_EQ(doc["run_seed"], 5);
    EXPECT_EQ(doc["first_battle"], 0);
    EXPECT_EQ(doc["battles"], 8);
    EXPECT_EQ(doc["scenario"]["object"], (json{{"x", 12.5}, {"y", -7.0}}));
    // This position is not given on the command line, so the check holds the default. The radar's
    // life of 200 below is a default too.
    EXPECT_EQ(doc["scenario"]["zrk_m"], (json{{"x", -100.0}, {"y", 50.0}}));
    EXPECT_EQ(doc["scenario"]["lives"],
              (json{{"object", 450}, {"radar", 200}, {"zrk_m", 30}, {"zrk_s", 35}, {"airfield", 40}}));

    // Per-battle records, and the CSV rows of the same battles.
    const json& records = doc["records"];
    ASSERT_EQ(records.size(), 8u);
    const std::vector<std::string> rows = splitLines(readFile(dir.file("run.csv")));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "run_seed,index,seed,duration_s,end_reason,bombs_on_object,raid_planes_downed,defence_planes_downed");
    std::map<std::string, int> reasons;
    double bombs = 0, raid = 0, defence = 0, time = 0;
    // The columns are told apart only by a row whose counts differ.
    bool countsTellColumnsApart = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const json& rec = records[k];
        const int b = rec["bombs_on_object"].get<int>(), rd = rec["raid_planes_downed"].get<int>(),
                  d = rec["defence_planes_downed"].get<int>();
        // All three pairs must differ within the same row: counts of 3, 5 and 2 would show any
        // swap, while 3, 3 and 2 would hide one between the first two.
        countsTellColumnsApart = countsTellColumnsApart || (b != rd && rd != d && b != d);
        EXPECT_EQ(rec["index"], k);
        EXPECT_EQ(rec["seed"], battleSeed(5, k));
        EXPECT_GT(rec["duration_s"].get<double>(), 0.0);
        // Durations are whole even numbers of seconds. Sums of such values are exact in a double,
        // which is why the total time can be compared below without a tolerance.
        EXPECT_EQ(std::fmod(rec["duration_s"].get<double>(), 2.0), 0.0);
        ++reasons[rec["end_reason"].get<std::string>()];
        bombs += rec["bombs_on_object"].get<int>();
        raid += rec["raid_planes_downed"].get<int>();
        defence += rec["defence_planes_downed"].get<int>();
        time += rec["duration_s"].get<double>();

        char row[256];
        // The expected row is built from the JSON record, so the two files must agree on every
        // field. With %g a duration of 3600 is written as 3600, without a decimal point.
        std::snprintf(row, sizeof row, "5,%zu,%u,%g,%s,%d,%d,%d", k, rec["seed"].get<unsigned>(),
                      rec["duration_s"].get<double>(), rec["end_reason"].get<std::string>().c_str(),
                      rec["bombs_on_object"].get<int>(), rec["raid_planes_downed"].get<int>(),
                      rec["defence_planes_downed"].get<int>());
        EXPECT_EQ(rows[k + 1], row);
    }

    EXPECT_TRUE(countsTellColumnsApart);

    // Totals and end reasons: the records' sums and the statistics line.
    const json& totals = doc["totals"];
    EXPECT_EQ(totals["bombs_on_object"].get<double>(), bombs);
    EXPECT_EQ(totals["raid_planes_downed"].get<double>(), raid);
    EXPECT_EQ(totals["defence_planes_downed"].get<double>(), defence);
    EXPECT_EQ(totals["duration_s"].get<double>(), time);
    const std::vector<int> printed = endReasons(statistics);
    // This order must stay that of the numbers returned by endReasons, since names[i] is paired
    // with printed[i].
    const char* names[] = {"radar", "object", "defence", "raid"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(totals["end_reasons"][names[i]], printed[i]) << names[i];
        // Looking up a reason that no battle had inserts a zero into the map, which then equals
        // the zero printed for it.
        EXPECT_EQ(reasons[names[i]], printed[i]) << names[i];
        const json& share = doc["end_reasons"][names[i]];
        EXPECT_EQ(share["count"], printed[i]);
        // The share is taken of the eight battles: 3 endings of one kind give 0.375. The interval
        // checked next must contain that share, ends included.
        EXPECT_DOUBLE_EQ(share["share"].get<double>(), printed[i] / 8.0);
        EXPECT_LE(share["ci95"][0].get<double>(), share["share"].get<double>());
        EXPECT_GE(share["ci95"][1].get<double>(), share["share"].get<double>());
    }

    // Averages: the means print as the statistics block prints them, and the
    // spread is that of the records.
    const json& averages = doc["averages"];
    // Ties one average to its places in the outputs: key in the JSON averages, line as the index
    // in the statistics block, and recordKey in each record. The format must match the program's
    // printed line byte for byte, and total is the sum already taken from the records.
    struct Average {
        const char* key;
        int line;
        const char* format;
        double total;
        const char* recordKey;
    };
    for (const Average a : {Average{"bombs_on_object", 1, "Среднее число сбросов бомб на объект: %5.2f", bombs,
                                    "bombs_on_object"},
                            Average{"defence_planes_downed", 2, "Среднее количество сбитых самолётов обороны: %5.2f",
                                    defence, "defence_planes_downed"},
                            Average{"raid_planes_downed", 3, "Среднее количтество сбитых самолётов нападения: %5.2f",
                                    raid, "raid_planes_downed"}}) {
        const double mean = averages[a.key]["mean"].get<double>();
        char line[256];
        std::snprintf(line, sizeof line, a.format, mean);
        EXPECT_EQ(statistics[static_cast<std::size_t>(a.line)], line) << a.key;
        EXPECT_DOUBLE_EQ(mean, a.total / 8.0);
        double squares = 0;
        // Fed from the records and not from the reported averages, so the expected interval does
        // not depend on the figures under test.
        RunningMoments counts;
        for (const json& rec : records) {
            squares += std::pow(rec[a.recordKey].get<double>() - a.total / 8.0, 2);
            counts.add(rec[a.recordKey].get<double>());
        }
        // The sum of squares is divided by 7, one less than the number of battles, which makes
        // this the sample standard deviation.
        EXPECT_NEAR(averages[a.key]["stddev"].get<double>(), std::sqrt(squares / 7.0), 1e-9) << a.key;
        // Counts get the interval that respects 0 and the skewness of the records.
        const json& ci = averages[a.key]["ci95"];
        // Checks that the reported interval is the one this function gives for the run's total,
        // moments and number of battles. The formula itself is not tested here.
        const Interval expected = skewedCountMeanInterval95(a.total, counts, 8);
        EXPECT_NEAR(ci[0].get<double>(), expected.low, 1e-9) << a.key;
        EXPECT_NEAR(ci[1].get<double>(), expected.high, 1e-9) << a.key;
        EXPECT_GE(ci[0].get<double>(), 0.0) << a.key;
        EXPECT_LE(ci[0].get<double>(), mean);
        EXPECT_GE(ci[1].get<double>(), mean);
        EXPECT_EQ(averages[a.key]["method"], "poisson-dispersion-hall") << a.key;
    }
    const double meanTime = averages["duration_s"]["mean"].get<double>();
    EXPECT_DOUBLE_EQ(meanTime, time / 8.0);
    // The fraction of a second is dropped, not rounded. A mean of 4000.75 gives 4000 seconds,
    // printed as 1 hours, 6 min, 40 sec.
    const auto seconds = static_cast<long long>(meanTime);
    char timeLine[128];
    std::snprintf(timeLine, sizeof timeLine, "Среднее время битвы: %lld hours, %lld min, %lld sec", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    EXPECT_EQ(statistics[4], timeLine);
}

// Zero battles are enough, because the scenario block is written even when nothing is played. With
// the JSON sent to standard output, the output can be parsed as it is.
TEST(BatchResults, TheScenarioBlockPutsEveryValueInItsOwnField)
{
    // Every position and every life differs from all the others, so that a
    // value landing in another field shows.
    const ProcessResult r = runBatchProgram({"--battles", "0", "--seed", "1", "--json", "-", "--object", "1,2",
                                             "--zrk-m", "3,4", "--zrk-s", "5,6", "--fighter-base", "7,8",
                                             "--bomber-base", "9,10", "--airfield", "11,12", "--life-object", "101",
                                             "--life-radar", "102", "--life-zrk-m", "103", "--life-zrk-s", "104",
                                             "--life-airfield", "105"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json scenario = json::parse(r.out)["scenario"];
    auto at = [](double x, double y) { return json{{"x", x}, {"y", y}}; };
    EXPECT_EQ(scenario["object"], at(1, 2));
    // No option above moves the radar, and it is expected at the origin.
    EXPECT_EQ(scenario["radar"], at(0, 0));
    EXPECT_EQ(scenario["zrk_m"], at(3, 4));
    EXPECT_EQ(scenario["zrk_s"], at(5, 6));
    EXPECT_EQ(scenario["fighter_base"], at(7, 8));
    EXPECT_EQ(scenario["bomber_base"], at(9, 10));
    EXPECT_EQ(scenario["airfield"], at(11, 12));
    EXPECT_EQ(scenario["lives"],
              (json{{"object", 101}, {"radar", 102}, {"zrk_m", 103}, {"zrk_s", 104}, {"airfield", 105}}));
}

// The first run writes both files and serves as the reference. The others send one result to
// standard output, or only the statistics, and must give the same bytes as that run.
TEST(BatchResults, ADashSendsTheResultToStandardOutputInsteadOfTheLog)
{
    ScratchDirectory dir;
    const std::vector<std::string> run{"--battles", "3", "--seed", "17"};
    const ProcessResult files =
        runBatchProgram(with(run, {"--json", dir.file("run.json"), "--csv", dir.file("run.csv")}));
    ASSERT_EQ(files.status, 0);

    const ProcessResult json = runBatchProgram(with(run, {"--json", "-", "--csv", dir.file("other.csv")}));
    EXPECT_EQ(json.status, 0);
    EXPECT_PRED_FORMAT2(sameText, json.out, readFile(dir.file("run.json")));
    // The local variable json hides the type alias of that name, but a name before :: is looked up
    // only among types and namespaces, so json::parse still means the library's class.
    EXPECT_NO_THROW(json::parse(json.out));
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("other.csv")), readFile(dir.file("run.csv")));

    const ProcessResult csv = runBatchProgram(with(run, {"--csv", "-"}));
    EXPECT_EQ(csv.status, 0);
    EXPECT_PRED_FORMAT2(sameText, csv.out, readFile(dir.file("run.csv")));

    const ProcessResult stats = runBatchProgram(with(run, {"--stats-only", "--csv", dir.file("stats.csv")}));
    EXPECT_EQ(stats.status, 0);
    // With --stats-only the whole output must be the six lines that end the full log.
    EXPECT_EQ(splitLines(stats.out), statisticsBlock(files.out));
    EXPECT_PRED_FORMAT2(sameText, readFile(dir.file("stats.csv")), readFile(dir.file("run.csv")));
}

// The million battles are never meant to be played. The empty standard output shows that the
// refusal comes before the first log line.
TEST(BatchResults, AnUnwritableOutputIsRefusedBeforeAnyBattle)
{
    ScratchDirectory dir;
    writeFile(dir.file("plain"), "x");
    std::filesystem::create_directory(dir.file("folder"));
    for (const char* option : {"--json", "--csv"}) {
        // Three ways a target can fail: its folder does not exist, it is itself a folder, or its
        // parent is a plain file.
        for (const std::string& path : {dir.file("missing/run.out"), dir.file("folder"), dir.file("plain/run.out")}) {
            const ProcessResult r = runBatchProgram({"--battles", "1000000", option, path});
            EXPECT_EQ(r.status, 2) << option << " " << path;
            EXPECT_EQ(r.out, "") << option << " " << path;
            const auto lines = splitLines(r.err);
            // The message must fit on one line and name both the option and the path, so that the
            // user can tell which of two targets was refused.
            ASSERT_EQ(lines.size(), 1u) << r.err;
            EXPECT_NE(lines[0].find(option), std::string::npos) << r.err;
            EXPECT_NE(lines[0].find(path), std::string::npos) << r.err;
        }
    }
    // A refused run leaves nothing behind: the directory holds only what the test put there, and
    // the next check looks inside the folder as well.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
}

// The old contents differ from any real result, so parsing the JSON and counting the CSV rows
// shows that both files were replaced. Two battles give three rows with the header.
TEST(BatchResults, AFileIsReplacedWhenTheRunCompletesAndNoTemporaryFileStays)
{
    ScratchDirectory dir;
    writeFile(dir.file("run.json"), "old json");
    writeFile(dir.file("run.csv"), "old csv");
    const ProcessResult r = runBatchProgram(
        {"--battles", "2", "--seed", "3", "--json", dir.file("run.json"), "--csv", dir.file("run.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(readFile(dir.file("run.json")))["records"].size(), 2u);
    EXPECT_EQ(splitLines(readFile(dir.file("run.csv"))).size(), 3u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"run.csv", "run.json"}));

    // A new file gets the usual permissions, not a temporary file's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("run.json").c_str(), &st), 0);
    // The mask can only be read by setting it, hence the two calls above that clear and restore
    // it. With a mask of 022 the expected mode is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// On Linux each write to /dev/full fails as if the disk were full. Both the log and a JSON
// document sent to standard output must turn that into status 1, which differs from the 2 of a
// refused command line.
TEST(BatchResults, AStandardOutputThatCannotBeWrittenFailsTheRun)
{
    for (const auto& args : {std::vector<std::string>{"--battles", "1", "--seed", "1"},
                             std::vector<std::string>{"--battles", "1", "--seed", "1", "--json", "-"}}) {
        Subprocess child(kBatchExe, args, false, "/dev/full");
        const ProcessResult r = child.finish();
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
    }
}

namespace {

// Starts a run that never finishes by itself in the time of a test, waits
// until its output shows `ready`, and stops it with Ctrl-C.
ProcessResult interruptRun(const std::vector<std::string>& args, const std::function<bool(const std::string&)>& ready)
{
    Subprocess child(kBatchExe, args);
    // This function returns a value, so it cannot use the ASSERT macros, which return nothing. The
    // child is therefore signalled and collected even when a check here fails.
    EXPECT_TRUE(child.started());
    // Without this wait the signal could arrive before the program catches it, and SIGINT would
    // then kill the process by its default action with no statistics printed.
    EXPECT_TRUE(child.readUntil(ready, 20s)) << "the run never got going";
    child.signal(SIGINT);
    return child.finish(60s);
}

}  // namespace

// Both cases share one directory, so the second starts with the partial files of the first already
// there and must still end with the same four names.
TEST(BatchResults, CtrlCPrintsTheStatisticsOfTheCompletedBattlesAndReplacesNoFile)
{
    ScratchDirectory dir;
    writeFile(dir.file("run.json"), "old json");
    writeFile(dir.file("run.csv"), "old csv");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int readyAfter;  // battles to see ended before the interrupt
    };
    // Battles that end before their first step, so that thousands are done
    // in an instant; and short real battles slowed down, so that the
    // interrupt finds some in flight.
    for (const Case& c : {Case{"instant battles", {"--life-radar", "0", "--jobs", "4"}, 500},
                          Case{"real battles",
                               {"--delay", "1", "--jobs", "3", "--life-zrk-m", "30", "--life-zrk-s", "30",
                                "--life-airfield", "30"},
                               1}}) {
        const ProcessResult r = interruptRun(
            with({"--battles", "1000000000", "--seed", "8", "--json", dir.file("run.json"), "--csv",
                  dir.file("run.csv")},
                 c.args),
            [&](const std::string& out) { return endedBattles(out) >= c.readyAfter; });
        // 130 is 128 plus the number of SIGINT, 2, the usual shell convention for a program ended
        // by a signal.
        EXPECT_EQ(r.status, 130) << c.name << r.err;
        const std::vector<std::string> lines = splitLines(r.out);
        const std::vector<std::string> statistics = statisticsBlock(r.out);
        ASSERT_EQ(statistics.size(), 6u) << c.name;
        EXPECT_EQ(statistics[0], "STATISTICS:") << c.name;
        const int ended = countLines(lines, kBattleEnded);
        // More battles may end between the moment the output is seen and the moment the signal
        // takes effect, so readyAfter is only a lower bound.
        EXPECT_GE(ended, c.readyAfter) << c.name;
        const std::vector<int> reasons = endReasons(statistics);
        EXPECT_EQ(reasons[0] + reasons[1] + reasons[2] + reasons[3], ended) << c.name;
        // Every battle printed is whole: the log stops right after an end.
        EXPECT_EQ(lines[lines.size() - 7], kBattleEnded) << c.name;
        EXPECT_EQ(readFile(dir.file("run.json")), "old json") << c.name;
        EXPECT_EQ(readFile(dir.file("run.csv")), "old csv") << c.name;
        // Beside the untouched targets only the kept work of the interrupted
        // run: no temporary file.
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"run.csv", "run.csv.partial", "run.json", "run.json.partial"}))
            << c.name;
    }
}

TEST(BatchResults, CtrlCWithStatisticsOnlyPrintsJustTheBlock)
{
    // Without --seed the run announces its seed on standard error once Ctrl-C
    // is caught, so the interrupt is sent only then, however slow the start.
    Subprocess child(kBatchExe, {"--battles", "1000000000", "--stats-only", "--delay", "1"});
    // The last argument selects the stream to watch, here standard error. With --stats-only
    // standard output shows no battles that could be waited for.
    ASSERT_TRUE(child.readUntil([](const std::string& err) { return err.find('\n') != std::string::npos; }, 20s,
                                &ProcessResult::err));
    child.signal(SIGINT);
    const ProcessResult r = child.finish(60s);
    EXPECT_EQ(r.status, 130);
    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "STATISTICS:");
}

TEST(BatchResults, ProgressShowsALongBattleStillGoingWithItsSimulatedTime)
{
    // One real battle of thousands of steps, a millisecond each.
    Subprocess child(kBatchExe, {"--battles", "1", "--seed", "2", "--delay", "1"}, true);
    std::smatch m;
    // Accepts both forms of the time: "45 s" for a short one and "3 min 20 s" once there are
    // minutes.
    const std::regex going("battle 0 still going, ([0-9]+ (min [0-9]+ )?s) simulated");
    EXPECT_TRUE(child.readUntil([&](const std::string& err) { return std::regex_search(err, m, going); }, 30s,
                                &ProcessResult::err))
        << child.result().err;
    child.signal(SIGINT);
    EXPECT_EQ(child.finish(60s).status, 130);
}

// Plays the same run twice, first with standard error piped and then on a terminal. On the
// terminal the stream must end with a carriage return and ESC [ K, four bytes that clear the
// progress line.
TEST(BatchResults, ProgressIsShownOnlyWhenStandardErrorIsATerminal)
{
    const std::vector<std::string> run{"--battles", "6", "--seed", "2", "--jobs", "1"};
    const ProcessResult piped = runBatchProgram(run);
    EXPECT_EQ(piped.status, 0);
    // The seed is given, so the line that announces a chosen seed is absent too and the stream
    // must be quite empty.
    EXPECT_EQ(piped.err, "");

    const ProcessResult terminal = runBatchProgram(run, true);
    EXPECT_EQ(terminal.status, 0);
    // Only the fixed parts of the progress line are looked for, since the rate and the time left
    // change from one run to the next.
    EXPECT_NE(terminal.err.find("/6 battles"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find(" battles/s"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find(" left"), std::string::npos) << terminal.err;
    // The line is erased at the end, and the log is the same.
    EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K");
    EXPECT_PRED_FORMAT2(sameText, terminal.out, piped.out);
}
