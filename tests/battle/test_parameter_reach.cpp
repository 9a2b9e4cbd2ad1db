// Every parameter of the model's table reaches the model: changed alone from
// its default, it moves the outcome of seeded battles the way it must.

#include "battle/BattleRun.h"
#include "battle/Statistics.h"
#include "model/ParameterTable.h"
#include "model/Scenario.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a run of a few seeded battles did.
struct Outcome {
    // Summed over the battles of the run from their records, while the counts below come from the
    // text of the log.
    RunCounters counters;
    // Counts each launch line whatever its site tag, so a launch counted for either site below is
    // counted here too.
    long long launches = 0;         // missiles of both sites
    long long zrkMLaunches = 0;     // of the six-channel site
    long long zrkSLaunches = 0;     // of the single-channel site
    long long secondShots = 0;      // ZRK refires
    long long sorties = 0;          // interceptors sent
    long long interceptorKills = 0;
    long long bombs = 0;
    // The whole log of the run. Moves::Changes compares it in full, so it keeps the order and
    // wording of events that the counts lose.
    std::vector<std::string> lines;
};

// A plain byte search, so the Russian phrases must match the log's encoding and wording exactly.
// The result is added to a counter as 0 or 1, so a line counts once even if the phrase occurs in
// it twice.
bool contains(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

// Plays a scenario with a fixed seed and battle count, then adds up the battle records and
// searches the log for the phrases of each event. Two calls in one build differ only by their
// scenario, which is what lets a difference in outcome be put down to the changed parameter.
Outcome play(const Scenario& scenario)
{
    RecordingHost host;
    RunSettings settings;
    settings.runSeed = 20250101;
#ifdef ZARNIK_CHECK_INVARIANTS
    settings.battles = 4;  // the debug build is many times slower
#else
    settings.battles = 6;
#endif
    settings.maxSteps = 40000;
    const RunResult run = playRun(scenario, settings, host);
    Outcome o;
    for (const BattleRecord& record : run.records)
        o.counters += record.counters;
    // If the wording of a logged event changes, its count silently falls to 0; the test of the
    // default run below catches this for several of the counts.
    for (const std::string& line : host.lines) {
        o.launches += contains(line, "Выпущена ракета");
        o.zrkMLaunches += contains(line, "(6-ЗРК) Выпущена ракета");
        o.zrkSLaunches += contains(line, "(1-ЗРК) Выпущена ракета");
        o.secondShots += contains(line, "Повторный выстрел");
        o.sorties += contains(line, "Аэродром обороны посылает истребитель");
        o.interceptorKills += contains(line, "(Аэродром) Самолет с ИН");
        o.bombs += contains(line, "Бомба сброшена");
    }
    // Must stay after the counting loop, since the move takes the lines out of the host.
    o.lines = std::move(host.lines);
    return o;
}

using Measure = std::function<double(const Outcome&)>;

// The measures return double so that counts and times share one type. They have to be defined
// above kReaches, which copies them during static initialisation: within one source file that runs
// in order of definition, and a measure placed later would be copied before it was built.
const Measure kRaidDowned = [](const Outcome& o) { return double(o.counters.raidPlanesDowned); };
const Measure kDefenceDowned = [](const Outcome& o) { return double(o.counters.defencePlanesDowned); };
const Measure kDuration = [](const Outcome& o) { return o.counters.totalBattleTime; };
const Measure kLaunches = [](const Outcome& o) { return double(o.launches); };
const Measure kZrkMLaunches = [](const Outcome& o) { return double(o.zrkMLaunches); };
const Measure kZrkSLaunches = [](const Outcome& o) { return double(o.zrkSLaunches); };
const Measure kSecondShots = [](const Outcome& o) { return double(o.secondShots); };
const Measure kSorties = [](const Outcome& o) { return double(o.sorties); };
const Measure kInterceptorKills = [](const Outcome& o) { return double(o.interceptorKills); };
const Measure kBombs = [](const Outcome& o) { return double(o.bombs); };

// Up and Down demand a strict rise or fall of the measure. Changes is for parameters whose effect
// has no sure direction: it demands only that the logs differ.
enum class Moves { Up, Down, Changes };

// One row of the table: set the parameter to the value, play, and compare with the run without
// that change. With Moves::Changes the measure does not decide the result and only appears in the
// failure message.
struct Reach {
    const char* parameter;
    double value;
    const char* measureName;
    Measure measure;
    Moves moves;
    // Where the parameter only matters beside another change, both runs
    // start from it.
    void (*base)(Scenario&) = nullptr;
};

// Gives two initialisers from one name, the text and the measure: M(kSorties) becomes "kSorties",
// kSorties, so the name in a failure message cannot drift from the measure used.
#define M(m) #m, m

// A row that leaves out the last field gets a null base and is compared with the default scenario.
// For a Down row the measure must be above 0 before the change, as a count of 0 cannot fall.
const Reach kReaches[] = {
    {"raid.bombers", 30, M(kRaidDowned), Moves::Up},
    {"raid.escorts", 0, M(kDefenceDowned), Moves::Down},
    {"raid.escorts-per-bomber", 1, M(kDefenceDowned), Moves::Changes},
    {"raid.bomber-interval", 400, M(kDuration), Moves::Up},
    {"raid.escort-interval", 70, M(kDefenceDowned), Moves::Changes},
    {"raid.bomber-speed", 1.5, M(kDuration), Moves::Down},
    {"raid.bomber-ground-time", 3000, M(kDuration), Moves::Up},
    {"raid.threat-range", 0, M(kDefenceDowned), Moves::Changes},
    {"escort.speed", 3, M(kDefenceDowned), Moves::Changes},
    {"escort.ground-time", 3000, M(kDuration), Moves::Changes},
    {"escort.ammunition", 0, M(kDefenceDowned), Moves::Down},
    {"escort.reload-steps", 200, M(kDefenceDowned), Moves::Changes},
    {"escort.kill-probability", 0, M(kDefenceDowned), Moves::Down},
    {"escort.kill-distance", 2, M(kDefenceDowned), Moves::Down},
    {"escort.engage-range", 0, M(kDefenceDowned), Moves::Down},
    {"escort.leash", 0, M(kDefenceDowned), Moves::Changes},
    {"escort.lock-range", 0, M(kDefenceDowned), Moves::Down},
    {"escort.firing-range", 0, M(kDefenceDowned), Moves::Changes},
    {"bomb.max-damage", 400, M(kDuration), Moves::Down},
    {"radar.range", 0, M(kLaunches), Moves::Down},
    {"radar.sightings", 30, M(kLaunches), Moves::Changes},
    {"radar.sam-aim-sigma", 2, M(kRaidDowned), Moves::Changes},
    {"radar.interceptor-kill-probability", 0, M(kSorties), Moves::Down},
    {"zrk-m.channels", 0, M(kZrkMLaunches), Moves::Down},
    {"zrk-m.max-range", 0, M(kZrkMLaunches), Moves::Down},
    {"zrk-m.min-range", 99, M(kZrkMLaunches), Moves::Down},
    {"zrk-m.sector", 0, M(kZrkMLaunches), Moves::Changes},
    {"zrk-m.refire", 1, M(kSecondShots), Moves::Up},
    {"zrk-m.missile-speed", 10, M(kRaidDowned), Moves::Changes},
    {"zrk-m.kill-probability", 0, M(kRaidDowned), Moves::Down},
    {"zrk-m.kill-radius", 0.001, M(kRaidDowned), Moves::Down},
    {"zrk-m.reload-period", 2, M(kZrkMLaunches), Moves::Up},
    {"zrk-m.stock", 0, M(kZrkMLaunches), Moves::Down},
    {"zrk-m.aim-sigma", 5, M(kRaidDowned), Moves::Down},
    {"zrk-s.channels", 0, M(kZrkSLaunches), Moves::Down},
    {"zrk-s.max-range", 0, M(kZrkSLaunches), Moves::Down},
    {"zrk-s.min-range", 79, M(kZrkSLaunches), Moves::Down},
    // A single channel never has a missile in flight to keep in its sector.
    {"zrk-s.sector", 0, M(kZrkSLaunches), Moves::Changes, [](Scenario& s) { s.model.zrkS.channels = 3; }},
    {"zrk-s.refire", 0, M(kSecondShots), Moves::Down},
    {"zrk-s.missile-speed", 10, M(kRaidDowned), Moves::Changes},
    {"zrk-s.kill-probability", 0, M(kRaidDowned), Moves::Down},
    {"zrk-s.kill-radius", 0.001, M(kRaidDowned), Moves::Down},
    {"zrk-s.reload-period", 2, M(kZrkSLaunches), Moves::Up},
    {"zrk-s.stock", 0, M(kZrkSLaunches), Moves::Down},
    {"zrk-s.aim-sigma", 5, M(kSecondShots), Moves::Up},
    {"airfield.interceptors", 0, M(kSorties), Moves::Down},
    {"airfield.speed", 3, M(kInterceptorKills), Moves::Changes},
    {"airfield.fuel", 5, M(kInterceptorKills), Moves::Down},
    {"airfield.refuel", 0.01, M(kSorties), Moves::Down},
    {"airfield.ammunition", 0, M(kInterceptorKills), Moves::Down},
    {"airfield.reload-steps", 200, M(kInterceptorKills), Moves::Down},
    {"airfield.kill-probability", 0, M(kInterceptorKills), Moves::Down},
    {"airfield.kill-distance", 2, M(kInterceptorKills), Moves::Down},
    {"airfield.firing-range", 0, M(kInterceptorKills), Moves::Down},
    {"airfield.dogfight-pace", 1, M(kInterceptorKills), Moves::Changes},
};

#undef M

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of Reach.
// Without it a failing case would print the raw bytes of the struct.
void PrintTo(const Reach& r, std::ostream* os) { *os << r.parameter << " = " << r.value; }

// One case a parameter, so that the cases run side by side and a failure
// names its parameter.
class ParameterReachTest : public ::testing::TestWithParam<Reach> {
protected:
    // The run of the default scenario that most cases compare with, played
    // once a process.
    static const Outcome& defaults()
    {
        // Played on the first call, not at program start, so a process that runs no case needing
        // it does not pay for it.
        static const Outcome o = play(Scenario{});
        return o;
    }
};

// Googletest accepts only letters, digits and underscores in these names, and they must be unique:
// zrk-m.max-range becomes zrk_m_max_range.
std::string caseName(const ::testing::TestParamInfo<Reach>& info)
{
    std::string name = info.param.parameter;
    for (char& c : name)
        if (c == '.' || c == '-')
            c = '_';
    return name;
}

}  // namespace

// The loop over the table finds parameters with no case or with several; indexing the map with a
// missing name yields 0, which fails. The size check finds the opposite, a row whose name is not
// in the table: rows a, b and c against parameters a and b pass the loop but give 3 against 2.
TEST(ParameterReach, EveryParameterHasExactlyOneCase)
{
    std::map<std::string, int> cases;
    for (const Reach& r : kReaches)
        cases[r.parameter] += 1;
    for (const ModelParameter& p : modelParameters())
        EXPECT_EQ(cases[p.name], 1) << p.name << " needs exactly one case";
    EXPECT_EQ(std::size(kReaches), modelParameters().size());
}

// Guards the cases against a default run in which nothing happens to be measured. It shares the
// fixture only to reach defaults(); being a TEST_F it has no parameter, so GetParam() must not be
// called here.
TEST_F(ParameterReachTest, TheDefaultRunHasEveryKindOfEventTheCasesMeasure)
{
    ASSERT_GT(defaults().zrkMLaunches, 0);
    ASSERT_GT(defaults().zrkSLaunches, 0);
    ASSERT_GT(defaults().secondShots, 0);
    ASSERT_GT(defaults().interceptorKills, 0);
    ASSERT_GT(defaults().counters.defencePlanesDowned, 0);
}

TEST_P(ParameterReachTest, ChangedAloneItMovesTheOutcomeItMust)
{
    const Reach& r = GetParam();
    const ModelParameter* p = findModelParameter(r.parameter);
    // Has to be fatal, because the pointer is dereferenced on the next line.
    ASSERT_NE(p, nullptr) << r.parameter;
    ASSERT_TRUE(p->allows(r.value)) << r.parameter;
    Scenario start;
    // Applied before the copy is taken, so that both runs contain the base change and differ only
    // in the parameter under test.
    if (r.base)
        r.base(start);
    Scenario changed = start;
    p->set(changed.model, r.value);
    const Outcome o = play(changed);
    // Only a row with its own base plays a second run here; the others reuse the shared default
    // one.
    const Outcome base = r.base ? play(start) : defaults();
    const double before = r.measure(base);
    const double after = r.measure(o);
    const std::string what = std::string(r.parameter) + " = " + p->format(r.value) + ": " + r.measureName +
                             " from " + std::to_string(before) + " to " + std::to_string(after);
    switch (r.moves) {
    case Moves::Up:
        // Equality fails too, so a parameter that is stored but never read by the model cannot
        // pass.
        EXPECT_GT(after, before) << what;
        break;
    case Moves::Down:
        EXPECT_LT(after, before) << what;
        break;
    case Moves::Changes:
        // Passes when a single line differs, even if the measure came out the same in both runs.
        EXPECT_NE(o.lines, base.lines) << what;
        break;
    }
}

// Each row of kReaches becomes a separate case, so adding a row is enough to have it run.
INSTANTIATE_TEST_SUITE_P(EveryParameter, ParameterReachTest, ::testing::ValuesIn(kReaches), caseName);
