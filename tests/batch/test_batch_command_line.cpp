// The command line of zarnik-batch as a user meets it: the program is run as
// a child process.

#include "BatchTestSupport.h"

#include <regex>

namespace {

const std::vector<std::string> kZeroStatistics{
    "STATISTICS:",
    "Среднее число сбросов бомб на объект:  0.00",
    "Среднее количество сбитых самолётов обороны:  0.00",
    "Среднее количтество сбитых самолётов нападения:  0.00",
    "Среднее время битвы: 0 hours, 0 min, 0 sec",
    "Окончание по причине уничтожения:   РЛС: 0, Объекта: 0, Защиты: 0, Нападения: 0",
};

}  // namespace

TEST(BatchCommandLine, NoBattlesPrintsExactlyTheSixZeroStatisticsLines)
{
    const ProcessResult r = runBatchProgram({"--battles", "0", "--seed", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(splitLines(r.out), kZeroStatistics);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
}

TEST(BatchCommandLine, TheSeedIsReportedOnStandardErrorOnlyWhenNotGiven)
{
    const ProcessResult unseeded = runBatchProgram({"--battles", "1"});
    EXPECT_EQ(unseeded.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(unseeded.err, m, std::regex("seed: ([0-9]+)\n"))) << unseeded.err;
    EXPECT_EQ(countLines(splitLines(unseeded.out), kBattleEnded), 1);

    // The reported seed replays the run, and a given seed is not repeated.
    const ProcessResult replay = runBatchProgram({"--battles", "1", "--seed", m[1].str()});
    EXPECT_EQ(replay.status, 0);
    EXPECT_EQ(replay.err, "");
    EXPECT_EQ(replay.out, unseeded.out);
}

TEST(BatchCommandLine, WrongInputIsOneLineNamingTheOptionWithStatus2BeforeAnythingRuns)
{
    struct Case {
        std::vector<std::string> args;
        std::string named;  // what the message must contain
    };
    const std::vector<Case> cases{
        // unknown option, stray argument
        {{"--battle", "3"}, "--battle"},
        {{"--battles", "3", "extra"}, "extra"},
        // missing value
        {{"--battles"}, "--battles"},
        {{"--seed"}, "--seed"},
        {{"--zrk-m"}, "--zrk-m"},
        {{"--json"}, "--json"},
        // numbers that do not parse
        {{"--battles", "ten"}, "--battles"},
        {{"--battles", "2.5"}, "--battles"},
        {{"--seed", "x1"}, "--seed"},
        {{"--life-object", "5x"}, "--life-object"},
        {{"--life-radar", "1.5"}, "--life-radar"},
        {{"--delay", ""}, "--delay"},
        {{"--jobs", "many"}, "--jobs"},
        {{"--first-battle", "k"}, "--first-battle"},
        // numbers out of range
        {{"--battles", "-1"}, "--battles"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--life-zrk-m", "2147483648"}, "--life-zrk-m"},
        {{"--life-zrk-s", "-2147483649"}, "--life-zrk-s"},
        {{"--delay", "-1"}, "--delay"},
        {{"--jobs", "0"}, "--jobs"},
        {{"--first-battle", "-1"}, "--first-battle"},
        // positions that are not two finite numbers
        {{"--object", "30"}, "--object"},
        {{"--zrk-m", "1,2,3"}, "--zrk-m"},
        {{"--zrk-s", "nan,0"}, "--zrk-s"},
        {{"--fighter-base", "0,inf"}, "--fighter-base"},
        {{"--bomber-base", "1e999,0"}, "--bomber-base"},
        {{"--airfield", "a,b"}, "--airfield"},
        {{"--airfield=,5"}, "--airfield"},
        // positions so far away that a battle would fly for ever
        {{"--bomber-base", "-100000.5,0"}, "--bomber-base"},
        {{"--object", "0,1e16"}, "--object"},
        // two results on standard output
        {{"--json", "-", "--csv", "-"}, "--csv"},
        {{"--stats-only", "--json", "-"}, "--stats-only"},
        {{"--stats-only", "--csv", "-"}, "--stats-only"},
        // two results in one file
        {{"--json", "run.out", "--csv", "run.out"}, "--csv"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        // No --seed: a run that started would print its seed first.
        const ProcessResult r = runBatchProgram(c.args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        const auto lines = splitLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << shown << "\n" << r.err;
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << shown << "\n" << r.err;
        EXPECT_NE(r.err.rfind("seed: ", 0), 0u) << shown;
    }
}

TEST(BatchCommandLine, HelpDescribesEveryOption)
{
    const ProcessResult r = runBatchProgram({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option : {"--battles", "--seed", "--object", "--zrk-m", "--zrk-s", "--fighter-base",
                               "--bomber-base", "--airfield", "--life-object", "--life-radar", "--life-zrk-m",
                               "--life-zrk-s", "--life-airfield", "--delay", "--jobs", "--first-battle",
                               "--stats-only", "--json", "--csv"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(BatchCommandLine, NegativePositionsAndLivesWorkInBothForms)
{
    // The default scenario written out with negative coordinates gives the
    // default run, whichever way the values are attached.
    const ProcessResult plain = runBatchProgram({"--battles", "2", "--seed", "9"});
    const ProcessResult spaced = runBatchProgram(
        {"--battles", "2", "--seed", "9", "--zrk-m", "-100,50", "--zrk-s", "-150,20", "--airfield", "30,-60"});
    const ProcessResult joined = runBatchProgram(
        {"--battles", "2", "--seed", "9", "--zrk-m=-100,50", "--zrk-s=-150,20", "--airfield=30,-60"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(spaced.out, plain.out);
    EXPECT_EQ(joined.out, plain.out);

    // A negative life: the object is destroyed before the first step.
    for (const auto& life : {std::vector<std::string>{"--life-object", "-5"}, {"--life-object=-5"}}) {
        std::vector<std::string> args{"--battles", "2", "--seed", "1"};
        args.insert(args.end(), life.begin(), life.end());
        const ProcessResult r = runBatchProgram(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(splitLines(r.out).back(),
                  "Окончание по причине уничтожения:   РЛС: 0, Объекта: 2, Защиты: 0, Нападения: 0");
    }
}
