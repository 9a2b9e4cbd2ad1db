// The command line of zarnik-batch as a user meets it: the program is run as
// a child process.

#include "BatchTestSupport.h"
#include "support/SameText.h"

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
    EXPECT_PRED_FORMAT2(sameText, replay.out, unseeded.out);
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
        // numbers in other bases, with spaces, or missing
        {{"--battles", "0x10"}, "--battles"},
        {{"--battles", " 5"}, "--battles"},
        {{"--seed", ""}, "--seed"},
        {{"--life-radar", ""}, "--life-radar"},
        {{"--life-object", "0x1F4"}, "--life-object"},
        {{"--jobs", "1e1"}, "--jobs"},
        {{"--object", "0x10,-0x1p3"}, "--object"},
        {{"--zrk-m", " 1,2"}, "--zrk-m"},
        {{"--zrk-m", "1, 2"}, "--zrk-m"},
        {{"--airfield", "infinity,0"}, "--airfield"},
        // empty file names
        {{"--json", ""}, "--json"},
        {{"--csv", ""}, "--csv"},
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

TEST(BatchCommandLine, AValueOfTheWrongFormSaysWhatTheOptionExpects)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--battles", "abc"}, "--battles: expected a whole number from 0 to 1000000000, got 'abc'"},
        {{"--battles", "0x10"}, "--battles: expected a whole number from 0 to 1000000000, got '0x10'"},
        {{"--seed", ""}, "--seed: expected a whole number from 0 to 4294967295, got ''"},
        {{"--life-zrk-s", "-2147483649"},
         "--life-zrk-s: expected a whole number from -2147483648 to 2147483647, got '-2147483649'"},
        {{"--delay", "10001"}, "--delay: expected a whole number from 0 to 10000, got '10001'"},
        {{"--jobs", "0"}, "--jobs: expected a whole number from 1 to 4096, got '0'"},
        {{"--first-battle", "-1"},
         "--first-battle: expected a whole number from 0 to 1000000000000000000, got '-1'"},
        {{"--object", "0x10,-8"},
         "--object: expected a position X,Y of two decimal numbers from -100000 to 100000, got '0x10,-8'"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runBatchProgram(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "zarnik-batch: " + c.message + "\n");
    }
}

TEST(BatchCommandLine, NumbersAreReadAsDecimal)
{
    // Leading zeros are harmless: "010" is ten battles, not eight.
    const ProcessResult ten = runBatchProgram({"--battles", "010", "--seed", "6", "--life-radar", "0"});
    EXPECT_EQ(ten.status, 0) << ten.err;
    EXPECT_EQ(splitLines(ten.out).back(),
              "Окончание по причине уничтожения:   РЛС: 10, Объекта: 0, Защиты: 0, Нападения: 0");
    // A coordinate too small to represent is zero: the same run as with 0.
    const ProcessResult tiny = runBatchProgram({"--battles", "2", "--seed", "6", "--object", "30,1e-400"});
    const ProcessResult zero = runBatchProgram({"--battles", "2", "--seed", "6", "--object", "30,0"});
    EXPECT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_PRED_FORMAT2(sameText, tiny.out, zero.out);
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
    // Every exit status, each on a line of its own.
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  130 ", "  141 ", "  143 ", "  129 "})
        EXPECT_NE(r.out.find(std::string("\n") + status), std::string::npos) << status;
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
    EXPECT_PRED_FORMAT2(sameText, spaced.out, plain.out);
    EXPECT_PRED_FORMAT2(sameText, joined.out, plain.out);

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
