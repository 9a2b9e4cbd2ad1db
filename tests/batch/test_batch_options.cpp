/*
 * Checks how a command line becomes a `BatchOptions`, by calling the parser directly, so no
 * process is started and no battle is played. The `parse` helper supplies the program's name,
 * catches both output streams and returns them with the status and the filled options. An empty
 * status means that the run may go on and the options can be read; a status that is set ends the
 * program, with 0 for help and 2 for a refusal. The tests go from defaults and single fields to
 * the rules on which command takes which option, and on which side of its name.
 */
#include "batch/BatchOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

// `status` has three meanings to keep apart: empty for "go on", 0 for "done, and well", and
// another number for a refusal. `options` is copied out in every case, also after a refusal.
struct Parsed {
    std::optional<int> status;
    BatchOptions options;
    std::string out;
    std::string err;
};

// The arguments are taken by value because the program's name is inserted in front of them, where
// `argv[0]` stands in a real call. Tests list only what a user would type after the name.
Parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "zarnik-batch");
    // These pointers lead into the strings of `args`, so they are collected only after the
    // insertion, which moves the strings and may reallocate the vector. `args` must then stay
    // unchanged until the parser returns.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    Parsed p;
    std::ostringstream out, err;
    // No null pointer closes this `argv`, unlike the one `main` receives, so the count is the only
    // thing that marks its end.
    p.status = parseBatchOptions(static_cast<int>(argv.size()), argv.data(), p.options, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

}  // namespace

TEST(BatchOptions, DefaultsAreTheDialogsInitialValues)
{
    const Parsed p = parse({});
    ASSERT_FALSE(p.status);
    const BatchOptions& o = p.options;
    EXPECT_EQ(o.battles, 10);
    EXPECT_FALSE(o.seed);
    // The command line gives a position as two numbers, x and y; the third coordinate is 0
    // throughout these tests.
    EXPECT_EQ(o.scenario.object, Point3(30, 20, 0));
    EXPECT_EQ(o.scenario.zrkM, Point3(-100, 50, 0));
    EXPECT_EQ(o.scenario.zrkS, Point3(-150, 20, 0));
    EXPECT_EQ(o.scenario.fighterBase, Point3(-400, 40, 0));
    EXPECT_EQ(o.scenario.bomberBase, Point3(-400, 20, 0));
    EXPECT_EQ(o.scenario.airfield, Point3(30, -60, 0));
    // The five lives stand in the order object, radar, zrk-m, zrk-s, airfield. Code that indexes
    // the array relies on it.
    EXPECT_EQ(o.scenario.lives, (std::array<int, 5>{500, 200, 600, 500, 200}));
    EXPECT_EQ(o.delayMs, 0);
    // The number of jobs is compared with `defaultJobs()` and not with a constant, and whatever
    // that gives must be at least 1.
    EXPECT_EQ(o.jobs, BatchOptions::defaultJobs());
    EXPECT_GE(o.jobs, 1u);
    EXPECT_EQ(o.firstBattle, 0);
    EXPECT_FALSE(o.statsOnly);
    EXPECT_FALSE(o.jsonPath);
    EXPECT_FALSE(o.csvPath);
    EXPECT_TRUE(o.printsLog());
}

// A value such as -100.5,-50 starts with a dash and could be taken for an option, so the same
// values are given once as separate words and once after an equals sign. Both spellings must fill
// the same fields; -1e2 also shows that exponents are read, as -100.
TEST(BatchOptions, NegativeValuesWorkWithAndWithoutEqualsSign)
{
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--zrk-m", "-100.5,-50", "--life-object", "-7", "--object", "-1e2,0.25"},
             {"--zrk-m=-100.5,-50", "--life-object=-7", "--object=-1e2,0.25"},
         }) {
        const Parsed p = parse(args);
        ASSERT_FALSE(p.status) << p.err;
        EXPECT_EQ(p.options.scenario.zrkM, Point3(-100.5, -50, 0));
        EXPECT_EQ(p.options.scenario.object, Point3(-100, 0.25, 0));
        // A negative life is accepted as it stands, neither refused nor raised to 0.
        EXPECT_EQ(p.options.scenario.lives[0], -7);
    }
}

// Nearly every option gets a value of its own, so two fields that were swapped would show up. The
// seed is the largest that fits in 32 bits, and the first battle's number is too large for 32
// bits, so a narrower field would cut it.
TEST(BatchOptions, EveryOptionReachesItsField)
{
    const Parsed p = parse({"--battles", "3", "--seed", "4294967295", "--object", "-1,-2", "--zrk-m", "-3,-4",
                            "--life-object", "10", "--zrk-s", "1,2", "--fighter-base", "3,4",
                            "--bomber-base", "5,6", "--airfield", "7,8", "--life-radar", "11", "--life-zrk-m", "12",
                            "--life-zrk-s", "13", "--life-airfield", "14", "--delay", "9", "--jobs", "5",
                            "--first-battle", "123456789012", "--stats-only", "--json", "a.json", "--csv", "b.csv"});
    ASSERT_FALSE(p.status) << p.err;
    const BatchOptions& o = p.options;
    EXPECT_EQ(o.battles, 3);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.scenario.object, Point3(-1, -2, 0));
    EXPECT_EQ(o.scenario.zrkM, Point3(-3, -4, 0));
    EXPECT_EQ(o.scenario.zrkS, Point3(1, 2, 0));
    EXPECT_EQ(o.scenario.fighterBase, Point3(3, 4, 0));
    EXPECT_EQ(o.scenario.bomberBase, Point3(5, 6, 0));
    EXPECT_EQ(o.scenario.airfield, Point3(7, 8, 0));
    EXPECT_EQ(o.scenario.lives, (std::array<int, 5>{10, 11, 12, 13, 14}));
    EXPECT_EQ(o.delayMs, 9);
    EXPECT_EQ(o.jobs, 5u);
    EXPECT_EQ(o.firstBattle, 123456789012LL);
    EXPECT_TRUE(o.statsOnly);
    EXPECT_EQ(o.jsonPath, "a.json");
    EXPECT_EQ(o.csvPath, "b.csv");
    // It is --stats-only that silences the log here; results written to named files leave it on.
    EXPECT_FALSE(o.printsLog());
}

// The limit itself is still allowed, on both axes and with either sign: 100000 and -100000 pass.
TEST(BatchOptions, PositionsMayLieFarOffTheMapUpToTheLimit)
{
    const Parsed p = parse({"--object", "100000,-100000", "--airfield", "-99999.5,0.25"});
    ASSERT_FALSE(p.status.has_value());
    EXPECT_EQ(p.options.scenario.object, Point3(100000, -100000, 0));
    EXPECT_EQ(p.options.scenario.airfield, Point3(-99999.5, 0.25, 0));
}

// A dash as the file name means standard output. The log must then stay off it, or the JSON or CSV
// there could not be read by another program.
TEST(BatchOptions, AResultOnStandardOutputTakesTheLogsPlace)
{
    EXPECT_FALSE(parse({"--json", "-"}).options.printsLog());
    EXPECT_FALSE(parse({"--csv", "-"}).options.printsLog());
    EXPECT_TRUE(parse({"--json", "x.json", "--csv", "x.csv"}).options.printsLog());
}

TEST(BatchOptions, HelpGoesToStandardOutputWithStatusZero)
{
    const Parsed p = parse({"--help"});
    // An empty optional does not compare equal to 0, so this also proves that help ends the
    // program and does not let a run begin.
    EXPECT_EQ(p.status, 0);
    EXPECT_TRUE(p.err.empty());
    for (const char* option : {"--battles", "--seed", "--object", "--zrk-m", "--zrk-s", "--fighter-base",
                               "--bomber-base", "--airfield", "--life-object", "--life-radar", "--life-zrk-m",
                               "--life-zrk-s", "--life-airfield", "--delay", "--jobs", "--first-battle",
                               "--stats-only", "--json", "--csv", "--help"})
        EXPECT_NE(p.out.find(option), std::string::npos) << option;
}

// The three rows say the same thing with the run options after "sweep", split around it, and
// mostly in front of it. In the last one the two --set options stand on different sides, which
// tests that their order on the line is kept.
TEST(BatchOptions, TheRunOptionsMeanTheSameBeforeAndAfterTheCommandsName)
{
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"sweep", "--vary", "life-zrk-m=1,2", "--battles", "3", "--seed", "7", "--zrk-m", "1,2", "--set",
          "raid.bombers=4", "--set", "raid.bombers=5", "--jobs", "2", "--json", "a.json"}},
        {{"--battles", "3", "--seed", "7", "sweep", "--vary", "life-zrk-m=1,2", "--zrk-m", "1,2", "--set",
          "raid.bombers=4", "--set", "raid.bombers=5", "--jobs", "2", "--json", "a.json"}},
        {{"--battles", "3", "--seed", "7", "--zrk-m", "1,2", "--set", "raid.bombers=4", "--jobs", "2", "--json",
          "a.json", "sweep", "--vary", "life-zrk-m=1,2", "--set", "raid.bombers=5"}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_FALSE(p.status) << p.err;
        const BatchOptions& o = p.options;
        EXPECT_EQ(o.command, BatchOptions::Command::Sweep);
        EXPECT_EQ(o.battles, 3);
        EXPECT_EQ(o.seed, 7u);
        EXPECT_EQ(o.scenario.zrkM, Point3(1, 2, 0));
        // The later --set wins, on whichever side of "sweep" it stands.
        EXPECT_EQ(o.scenario.model.raid.bombers, 5);
        EXPECT_EQ(o.jobs, 2u);
        EXPECT_EQ(o.jsonPath, "a.json");
        // --vary belongs to the command itself, so it follows "sweep" in every row and must be
        // counted once.
        EXPECT_EQ(o.varies.size(), 1u);
    }
}

TEST(BatchOptions, ACommandRefusesTheRunOptionsItDoesNotTakeOnEitherSideOfItsName)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The first eight rows give an option that the command does not take. The last two give one
    // that it does take, but on both sides of the name with different values; that is refused and
    // not settled by the later one, unlike --set, which may repeat.
    const Case cases[] = {
        {{"--first-battle", "3", "sweep", "--vary", "life-zrk-m=1,2"}, "sweep: --first-battle cannot be given"},
        {{"sweep", "--vary", "life-zrk-m=1,2", "--summary"}, "sweep: --summary cannot be given"},
        {{"--csv", "x.csv", "compare", "a.json", "b.json"}, "compare: --csv cannot be given"},
        {{"compare", "a.json", "b.json", "--scenario", "s.json"}, "compare: --scenario cannot be given"},
        {{"compare", "a.json", "b.json", "--set", "raid.bombers=4"}, "compare: --set cannot be given"},
        {{"--battles", "3", "merge", "a.json"}, "merge: --battles cannot be given"},
        {{"merge", "a.json", "--seed", "3"}, "merge: --seed cannot be given"},
        {{"merge", "a.json", "--life-radar", "3"}, "merge: --life-radar cannot be given"},
        {{"--battles", "3", "sweep", "--vary", "life-zrk-m=1,2", "--battles", "4"},
         "--battles: given twice, before and after 'sweep'"},
        {{"--json", "a.json", "merge", "a.json", "--json", "b.json"}, "--json: given twice, before and after 'merge'"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 2) << c.says;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << c.says << "\n  gave: " << p.err;
    }
}

TEST(BatchOptions, EachCommandsHelpListsWhatItTakesAndNothingElse)
{
    // `lists` holds texts that must occur somewhere in the help, and may be command names or
    // headings as well as options. `omits` holds options that must not have an entry of their own.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lists;
        std::vector<std::string> omits;
    };
    const Case cases[] = {
        {{"--help"},
         {"--battles", "--first-battle", "--summary", "--resume", "sweep", "compare", "merge", "Exit status"},
         {"--vary", "--chart", "--allow-gaps", "--heatmap", "--factor"}},
        {{"sweep", "--help"},
         {"--vary", "--heatmap", "--cells", "--battles", "--seed", "--zrk-m", "--life-radar", "--set", "--scenario",
          "--jobs", "--delay", "--max-steps", "--json", "--csv", "--until", "--save-scenario", "--resume"},
         {"--first-battle", "--stats-only", "--summary", "--chart", "--allow-gaps"}},
        {{"compare", "--help"},
         {"--chart", "--battles", "--seed", "--jobs", "--delay", "--max-steps", "--json", "--until", "--resume"},
         {"--csv", "--zrk-m", "--life-radar", "--scenario", "--set", "--first-battle", "--summary", "--stats-only",
          "--vary"}},
        {{"screen", "--help"},
         {"--factor", "--method", "--chart", "--battles", "--seed", "--zrk-m", "--set", "--scenario", "--jobs",
          "--max-steps", "--json", "--csv", "--resume"},
         {"--first-battle", "--stats-only", "--summary", "--until", "--save-scenario", "--vary"}},
        {{"merge", "--help"},
         {"--allow-gaps", "--json", "--csv", "--stats-only"},
         {"--battles", "--seed", "--zrk-m", "--scenario", "--until", "--delay", "--resume", "--vary", "--chart"}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 0) << c.args[0];
        EXPECT_EQ(p.err, "");
        for (const std::string& option : c.lists)
            EXPECT_NE(p.out.find(option), std::string::npos) << c.args[0] << " lists " << option;
        // An entry is recognised by its form: a new line, two spaces, the name and a space. The
        // help text may thus still mention an omitted option inside a sentence, and a longer name
        // that merely begins the same way does not count.
        for (const std::string& option : c.omits)
            EXPECT_EQ(p.out.find("\n  " + option + " "), std::string::npos) << c.args[0] << " omits " << option;
    }
}
