/*
 * Checks that a Scenario survives the trip to JSON and back, that faulty files are refused with a
 * short one-line message, and that battles played on several threads do not disturb one another.
 * Text goes through parseScenario() and files through readScenarioFile() and writeScenarioFile(),
 * with refusals arriving as ScenarioFileError. The file tests work inside a ScratchFile directory
 * that lasts as long as one test. The last test plays the same scenarios one after the other and
 * then at once, and expects equal results.
 */
#include "experiments/Scenario.h"

#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// These values expose a lossy writer: 17 significant digits, a tiny 1e-7, a coordinate on the
// 100000 bound, and lives at both ends of int. Each z stays 0 because the file format holds x and
// y alone.
Scenario movedScenario()
{
    Scenario s;
    s.object = {12.345678901234567, -0.1, 0};
    s.zrkM = {-99999.5, 100000, 0};
    s.zrkS = {1e-7, -3, 0};
    s.fighterBase = {-350, 45.25, 0};
    s.bomberBase = {-410, 0, 0};
    s.airfield = {31, -61, 0};
    // The smallest int is written as a subtraction, since 2147483648 does not fit an int and
    // negating it would give a wider type.
    s.lives = {1, -5, 2147483647, -2147483647 - 1, 0};
    return s;
}

// Returns the refusal's message, or a marker that matches no expected message when the text is
// accepted. Another exception type is not caught here and fails the calling test.
std::string messageOf(const std::string& text)
{
    try {
        parseScenario(text, "f.json");
    } catch (const ScenarioFileError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Owns a fresh directory and removes it with its contents when the test ends, also when a fatal
// assertion returns early. path() names an entry without creating it; an empty name gives the
// directory itself.
class ScratchFile {
public:
    ScratchFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarnik-scenario-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

}  // namespace

TEST(Scenario, DefaultsAreTheDefaultBattle)
{
    const Scenario s;
    EXPECT_EQ(s.object, Point3(30, 20, 0));
    EXPECT_EQ(s.zrkM, Point3(-100, 50, 0));
    EXPECT_EQ(s.zrkS, Point3(-150, 20, 0));
    EXPECT_EQ(s.fighterBase, Point3(-400, 40, 0));
    EXPECT_EQ(s.bomberBase, Point3(-400, 20, 0));
    EXPECT_EQ(s.airfield, Point3(30, -60, 0));
    // The order is object, radar, zrk_m, zrk_s, airfield, as in the JSON lives; another test below
    // sets the radar's lives by index 1.
    EXPECT_EQ(s.lives, (std::array<int, 5>{500, 200, 600, 500, 200}));
}

TEST(Scenario, JsonHasTheKeysOfTheResultDocumentsInTheirOrder)
{
    // Comparing the whole text fixes the key order as well as the values. The radar is written
    // although it is fixed at (0, 0), and whole coordinates keep their .0 while lives have none.
    EXPECT_EQ(scenarioToJson(Scenario{}).dump(),
              R"({"object":{"x":30.0,"y":20.0},"radar":{"x":0.0,"y":0.0},"zrk_m":{"x":-100.0,"y":50.0},)"
              R"("zrk_s":{"x":-150.0,"y":20.0},"fighter_base":{"x":-400.0,"y":40.0},)"
              R"("bomber_base":{"x":-400.0,"y":20.0},"airfield":{"x":30.0,"y":-60.0},)"
              R"("lives":{"object":500,"radar":200,"zrk_m":600,"zrk_s":500,"airfield":200}})");
}

TEST(Scenario, WrittenTextReadsBackExactly)
{
    const Scenario s = movedScenario();
    std::ostringstream text;
    writeScenario(text, s);
    EXPECT_EQ(text.str().back(), '\n');
    // Equality is exact, so the writer must give enough digits for each double to read back as the
    // same value.
    EXPECT_EQ(parseScenario(text.str(), "f.json"), s);
}

TEST(Scenario, FileRoundTripAndResultDocument)
{
    ScratchFile dir;
    const Scenario s = movedScenario();
    const auto path = dir.path("s.json").string();
    writeScenarioFile(path, s);
    EXPECT_EQ(readScenarioFile(path), s);
    writeScenarioFile(path, Scenario{});  // replaces the file
    EXPECT_EQ(readScenarioFile(path), Scenario{});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), {}), 1) << "no temporary file left";

    // A result document: its scenario is read, its other keys are ignored.
    const std::string result = "{\n  \"format_version\": 1,\n  \"scenario\": " + scenarioToJson(s).dump() +
                               ",\n  \"run_seed\": 7,\n  \"records\": [{\"index\": 0}],\n  \"totals\": {}\n}\n";
    EXPECT_EQ(parseScenario(result, "r.json"), s);
}

TEST(Scenario, LeftOutKeysKeepTheirDefaults)
{
    // Keys are optional at each level: zrk_m keeps x = -100 and takes y = 7. The whole-valued
    // 300.0 passes as an int, and the radar is accepted because x = 0 is where it stands.
    const Scenario s = parseScenario(R"({"zrk_m": {"y": 7}, "lives": {"radar": 300.0}, "radar": {"x": 0}})", "f");
    Scenario expected;
    expected.zrkM.y = 7;
    expected.lives[1] = 300;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(parseScenario("{}", "f"), Scenario{});
    EXPECT_EQ(parseScenario(R"({"scenario": {}})", "f"), Scenario{});
}

TEST(Scenario, WrongFilesAreRefusedWithOneLineNamingTheFileAndTheFault)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "f.json: not JSON: parse error at line 1, column 1:"},
        {"{\n  \"object\": {\"x\": 1,}\n}", "f.json: not JSON: parse error at line 2, column 21:"},
        {"[1, 2]", "f.json: not a scenario: the file holds array, not a JSON object"},
        {R"({"zrkm": {"x": 1}})", "f.json: unknown key \"zrkm\" (known keys there: object, radar, zrk_m,"},
        {R"({"object": {"x": 1, "z": 0}})", "f.json: unknown key \"object.z\" (known keys there: x, y)"},
        {R"({"lives": {"bomber": 1}})", "f.json: unknown key \"lives.bomber\""},
        {R"({"scenario": {"objekt": {}}})", "f.json: unknown key \"scenario.objekt\""},
        {R"({"records": [], "totals": {}})", "f.json: unknown key \"records\""},
        {R"({"object": [1, 2]})", "f.json: \"object\" must be an object {\"x\": X, \"y\": Y}, not array [1,2]"},
        {R"({"object": {"x": "30"}})", "f.json: \"object.x\" must be a number, not string \"30\""},
        {R"({"object": {"x": true}})", "f.json: \"object.x\" must be a number, not boolean true"},
        {R"({"lives": [1, 2, 3, 4, 5]})", "f.json: \"lives\" must be an object of the five lives, not array"},
        {R"({"lives": {"object": null}})", "f.json: \"lives.object\" must be a whole number, not null null"},
        {R"({"scenario": 5})", "f.json: \"scenario\" must be an object, not number"},
        {R"({"zrk_s": {"y": 100000.5}})", "f.json: \"zrk_s.y\" is 100000.5, outside the bound -100000..100000"},
        {R"({"airfield": {"x": -1e300}})", "f.json: \"airfield.x\" is -1e+300, outside the bound"},
        {R"({"radar": {"x": 5}})", "f.json: \"radar\" is at (5.0, 0.0), but the radar always stands at (0, 0)"},
        {R"({"scenario": {"radar": {"x": 0, "y": -1}}})", "f.json: \"scenario.radar\" is at (0.0, -1.0), but the radar"},
        {R"({"lives": {"zrk_m": 600.5}})", "f.json: \"lives.zrk_m\" is 600.5, not a whole number from -2147483648 to 2147483647"},
        {R"({"lives": {"zrk_m": 2147483648}})", "f.json: \"lives.zrk_m\" is 2147483648, not a whole number"},
        {R"({"lives": {"zrk_m": -2147483649}})", "f.json: \"lives.zrk_m\" is -2147483649, not a whole number"},
        {R"({"lives": {"zrk_m": 1e10}})", "f.json: \"lives.zrk_m\" is 10000000000.0, not a whole number"},
        {R"({"lives": {"zrk_m": 18446744073709551616}})", "f.json: \"lives.zrk_m\" is 1.8446744073709552e+19, not a whole"},
        {R"({"object": {"x": 1e999, "y": 2}})", "f.json: not usable JSON: number overflow parsing '1e999'"},
        {R"({"lives": {"object": -1e999}})", "f.json: not usable JSON: number overflow parsing '-1e999'"},
        {R"({"object": {"x": 1}, "object": {"x": 2}})", "f.json: the key \"object\" appears twice in one object"},
        {R"({"lives": {"radar": 1, "radar": 1}})", "f.json: the key \"radar\" appears twice in one object"},
        // A skipped bulky value must not hide the keys of the object around it.
        {R"({"scenario":{},"records":[{"index":0}],"scenario":{"zrk_m":{"x":-50,"y":0}}})",
         "f.json: the key \"scenario\" appears twice in one object"},
        {R"({"cells":{"a":{}},"records":[],"cells":[]})", "f.json: the key \"cells\" appears twice in one object"},
        {R"({"a":{"b":[{"c":1}]},"a":1})", "f.json: the key \"a\" appears twice in one object"},
    };
    for (const auto& c : cases) {
        const std::string message = messageOf(c.text);
        // Searching backwards from position 0 can match only at the start, so the expected text is
        // a prefix and the rest of the message stays free.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << "\n  gave: " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.text;
    }
}

TEST(Scenario, NulBytesAndDeepNestingAreRefusedInOneLineAtAnyDepth)
{
    using namespace std::string_literals;
    // Opens and closes depth arrays, so the brackets balance and the nesting itself is what gets
    // refused.
    auto nested = [](const std::string& before, std::size_t depth, const std::string& after) {
        return before + std::string(depth, '[') + std::string(depth, ']') + after;
    };
    struct Case {
        std::string text;
        const char* message;
    };
    // The s suffix keeps the NUL inside the string, where a plain literal would be cut at it; the
    // first text has 22 characters before it. The records case shows that a value under an ignored
    // key is still checked for depth.
    const Case cases[] = {
        {"{\"lives\":{\"object\":5}}\0 junk"s, "f.json: not JSON: a NUL byte at offset 22"},
        {"\0"s, "f.json: not JSON: a NUL byte at offset 0"},
        {"{\"object\":{\"x\":1}\0}"s, "f.json: not JSON: a NUL byte at offset 17"},
        {nested(R"({"object":)", 60000, "}"), "f.json: values nested deeper than 64 levels"},
        {nested("", 200000, ""), "f.json: values nested deeper than 64 levels"},
        {nested(R"({"scenario":{"lives":)", 65, "}}"), "f.json: values nested deeper than 64 levels"},
        {nested(R"({"records":)", 1000, R"(,"scenario":{}})"), "f.json: values nested deeper than 64 levels"},
        // Deep but within the limit: the ordinary fault, shown short.
        {nested(R"({"object":)", 60, "}"), "f.json: \"object\" must be an object {\"x\": X, \"y\": Y}, not array [[[[["},
    };
    for (const auto& c : cases) {
        const std::string message = messageOf(c.text);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text.substr(0, 60) << "\n  gave: " << message.substr(0, 200);
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_LT(message.size(), 200u) << message.substr(0, 200);
    }
}

TEST(Scenario, AHugeWrongValueIsShownCutShort)
{
    std::string big = R"({"object":[)";
    for (int i = 0; i < 200000; ++i)
        big += (i ? "," : "") + std::to_string(i);
    big += "]}";
    const std::string message = messageOf(big);
    // The quoted value is cut to 40 characters, dots included, wherever that falls: here in the
    // middle of 15.
    EXPECT_EQ(message, R"(f.json: "object" must be an object {"x": X, "y": Y}, not array [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1...)");
}

TEST(Scenario, UnreadableFilesNameThePath)
{
    ScratchFile dir;
    const auto missing = dir.path("missing.json").string();
    try {
        readScenarioFile(missing);
        FAIL() << "accepted a missing file";
    } catch (const ScenarioFileError& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot be read: No such file or directory");
    }
    EXPECT_THROW(readScenarioFile(dir.path("").string()), ScenarioFileError);
    std::filesystem::create_directory(dir.path("d.json"));
    try {
        readScenarioFile(dir.path("d.json").string());
        FAIL() << "accepted a directory";
    } catch (const ScenarioFileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.path("d.json").string() + ": is a directory, not a scenario file");
    }
    EXPECT_THROW(writeScenarioFile(dir.path("no-such-dir/s.json").string(), Scenario{}), ScenarioFileError);
}

TEST(Scenario, WritingFollowsASymlinkedTarget)
{
    ScratchFile dir;
    const auto real = dir.path("real.json");
    const auto link = dir.path("link.json");
    writeScenarioFile(real.string(), Scenario{});
    std::filesystem::create_symlink(real, link);
    writeScenarioFile(link.string(), movedScenario());
    // Renaming a new file over the link would replace the link itself and leave real.json with the
    // defaults, so both the link and the target's content are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readScenarioFile(real.string()), movedScenario());
}

namespace {

// The outcome of one battle, cut down to what is compared. The defaulted == compares duration
// exactly, so a replay with the same seed must give the very same double.
struct Played {
    EndReason reason;
    double duration;
    long long bombs, raidDowned, defenceDowned;
    bool operator==(const Played&) const = default;
};

Played play(const Scenario& scenario, std::uint32_t seed)
{
    BattleSettings settings;
    settings.seed = seed;
    const BattleRecord r = runBattle(scenario, settings, nullptr);
    return {r.reason, r.counters.totalBattleTime, r.counters.bombDropsOnObject, r.counters.raidPlanesDowned,
            r.counters.defencePlanesDowned};
}

}  // namespace

// State shared between battles could let one thread's scenario leak into another's; the sequential
// results are the reference that shows it.
TEST(Scenario, ThreadsPlayTheirOwnScenariosAtOnce)
{
    Scenario moved;
    moved.zrkM = {-20, 80, 0};
    moved.lives = {300, 150, 900, 100, 250};
    Scenario strongRaid;
    strongRaid.model.raid.bombers = 30;
    const Scenario scenarios[] = {Scenario{}, moved, strongRaid};
    const std::uint32_t seeds[] = {1, 2, 3};

    // One after the other on this thread.
    Played sequential[3][3];
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
            sequential[s][k] = play(scenarios[s], seeds[k]);
    // If two scenarios played alike, a swap between threads would go unseen and the comparison at
    // the end would prove little.
    EXPECT_NE(sequential[0][0], sequential[1][0]) << "the scenarios must tell apart";
    EXPECT_NE(sequential[0][0], sequential[2][0]) << "the models must tell apart";

    // At once on three threads.
    Played together[3][3];
    std::vector<std::thread> threads;
    // s is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and outlives the threads, which are joined below. Each thread writes its own
    // row of together, so no lock is needed.
    for (int s = 0; s < 3; ++s)
        threads.emplace_back([&, s] {
            for (int k = 0; k < 3; ++k)
                together[s][k] = play(scenarios[s], seeds[k]);
        });
    // Joining comes before the comparison, since reading together while a thread still writes to
    // it would be a data race.
    for (auto& t : threads)
        t.join();
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(together[s][k], sequential[s][k]) << "scenario " << s << ", seed " << seeds[k];
}
