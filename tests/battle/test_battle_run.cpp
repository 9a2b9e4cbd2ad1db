/*
 * Battles are checked here at three depths: purgeDestroyed on a bare battlefield, a BattleWorld
 * stepped by hand, and whole battles and runs played through runBattle and playRun. At the upper
 * depth a RecordingHost stands between test and battle: it keeps the lines, steps and lives it is
 * given, and its hooks can end a battle or request a stop. Expected values rest on fixed seeds and
 * on the order of the five starting lives. Tests that need an end at a known step raise a
 * battlefield flag from the host and leave the end check to notice it.
 */
#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/EndCheck.h"
#include "battle/EventLog.h"
#include "model/Scenario.h"
#include "support/PlaneLists.h"
#include "support/RecordingHost.h"
#include "units/Battlefield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace {

// The fixture's battlefield has no BattleWorld around it, so aircraft and missiles get into it
// only when a test puts them there. Several tests declare a local `world` that hides this member.
class BattleRunTest : public ::testing::Test {
protected:
    // For the bookkeeping driven by hand.
    Battlefield world;

    // Ends the battle as a raid loss after `steps` steps: a stand-in for the
    // raid running out of bombers, so the run loop can be checked by itself.
    static void endAfter(RecordingHost& host, int steps)
    {
        // Captures the step number by value, because the hook runs long after this function has
        // returned. Steps count from 1: with 7 the flag goes up in the seventh step, and the end
        // check after it closes the battle.
        host.onStep = [steps](Battlefield& world, int step) {
            if (step == steps)
                world.raidExhausted = true;
        };
    }
};

// The default scenario with the five lives given.
Scenario withLives(std::array<int, 5> lives)
{
    // The order of the lives is object, radar, multi-channel site, single-channel site, airfield.
    // So {500, 0, 600, 500, 200} is a battle whose radar is lost from the start.
    Scenario s;
    s.lives = lives;
    return s;
}

BattleSettings seeded(std::uint32_t seed, long long maxSteps = 0)
{
    // With maxSteps left at 0 the battle has no step limit, so a test that omits it must be sure
    // of another end.
    BattleSettings settings;
    settings.seed = seed;
    settings.maxSteps = maxSteps;
    return settings;
}

RunSettings runOf(std::uint32_t runSeed, long long battles)
{
    RunSettings settings;
    settings.runSeed = runSeed;
    settings.battles = battles;
    return settings;
}

int count(const std::vector<std::string>& lines, const std::string& line)
{
    // Compares whole lines, so a line with a time prefix or other text around the wanted words is
    // not counted. The cast gives an int that can be compared with plain literals.
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace

TEST(BattleSeed, FollowsSplitMix64FromTheRunSeed)
{
    // Low 32 bits of the reference SplitMix64 outputs for the state 0.
    EXPECT_EQ(battleSeed(0, 0), 0x7B1DCDAFu);
    EXPECT_EQ(battleSeed(0, 1), 0xA1B965F4u);
    EXPECT_EQ(battleSeed(0, 2), 0x8009454Fu);
    // The second argument picks the place in the sequence: battle 0 takes the first output, battle
    // 1 the second. A battle's seed therefore depends on these two numbers alone, not on the
    // battles played before it.
    EXPECT_EQ(battleSeed(7, 0), 0x59320DD7u);
    EXPECT_EQ(battleSeed(7, 1), 0xF43C661Cu);
    EXPECT_NE(battleSeed(1, 0), battleSeed(2, 0));
}

TEST_F(BattleRunTest, PurgeCountsEachLossOnceOnItsOwnSide)
{
    world.addPlane(Plane(world, 0, 0, 0, true, false));   // interceptor
    world.addPlane(Plane(world, 0, 0, 0, false, true));   // bomber
    world.addPlane(Plane(world, 0, 0, 0, false, false));  // escort
    world.addPlane(Plane(world, 0, 0, 0, false, false));  // escort, stays alive
    // Leaves the interceptor and the bomber killed through kill() and the first escort destroyed
    // by a bare write to its life, so the purge must recognise both forms.
    auto it = world.planes.begin();
    (it++)->kill();
    (it++)->kill();
    it->life = -50.0;  // destroyed, not yet counted

    purgeDestroyed(world, raidPlanesOf(world.planes), interceptorsOf(world.planes));
    EXPECT_EQ(world.counters.defencePlanesDowned, 1);
    EXPECT_EQ(world.counters.raidPlanesDowned, 2);
    // The loop stops one short of the end because the last escort is still alive. The other three
    // must end at -1000.0, whatever life they had fallen to.
    for (auto p = world.planes.begin(); p != std::prev(world.planes.end()); ++p)
        EXPECT_EQ(p->life, -1000.0);
    EXPECT_EQ(world.planes.back().life, 1.0);

    // A second pass over the same list must change nothing. The destroyed aircraft are still in
    // it, so a purge that looked only at life below zero would count them again.
    purgeDestroyed(world, raidPlanesOf(world.planes), interceptorsOf(world.planes));
    EXPECT_EQ(world.counters.defencePlanesDowned, 1);
    EXPECT_EQ(world.counters.raidPlanesDowned, 2);
    EXPECT_EQ(world.planes.size(), 4u);  // destroyed aircraft stay listed
}

// The step counts losses only in a step that shot an aircraft down: an
// independent tally of the aircraft alive at the end of one step and
// destroyed at the end of the next must match the counters after every
// step, on both sides, through battles where missiles, escorts and
// interceptors all shoot and where the airfield is bombed out first.
TEST_F(BattleRunTest, EveryLossIsCountedOnceInTheStepThatMadeIt)
{
    struct Case {
        const char* name;
        std::array<int, 5> lives;
        int bombers;
        bool bombTheAirfield;  // every bomb on the airfield
    };
    // The rows pull the battle in different directions: weak defence, an airfield that falls
    // early, and a defence tough enough for the raid to be shot at for a long time. With three
    // seeds each they make twelve battles.
    const Case cases[] = {
        {"default", Scenario{}.lives, Scenario{}.model.raid.bombers, false},
        {"every life 1", {1, 1, 1, 1, 1}, Scenario{}.model.raid.bombers, false},
        {"the airfield bombed first", Scenario{}.lives, 40, true},
        {"tough defence", {100000, 100000, 100000, 100000, 100000}, 40, false},
    };
    int airfieldsLost = 0;
    long long losses = 0;
    std::string kinds;
    for (const Case& c : cases) {
        for (const std::uint32_t seed : {3u, 11u, 2024u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            Scenario scenario;
            scenario.lives = c.lives;
            scenario.model.raid.bombers = c.bombers;
            BattleWorld battle(scenario, seed);
            Battlefield& field = battle.battlefield();
            // Must happen before the first step, so that no bomb is aimed by the scenario's own
            // probabilities.
            if (c.bombTheAirfield)
                std::fill(std::begin(field.targetProbabilities), std::end(field.targetProbabilities), 0.0);
            // The tally knows an aircraft by its address. This holds only while the battlefield
            // neither moves nor removes its planes during the battle.
            std::set<const Plane*> down;
            long long raidDown = 0;
            long long defenceDown = 0;
            // Only the first mismatch is kept: the counters are running totals, so one miscount
            // would make later steps differ too and bury the step that caused it.
            std::string firstMismatch;
            // The end check is asked before each step and the loop leaves at its first true
            // answer, which matters because every true answer adds to the end counters. The cap of
            // 20000 steps keeps an endless battle from hanging the test.
            for (int step = 1; step <= 20000 && !isBattleOver(field); ++step) {
                battle.stepUnits();
                // The clock is moved here by hand, after the units have stepped, so the lines of a
                // step carry the time at which it began.
                field.simTime += field.timeStep;
                for (const Plane& p : field.planes) {
                    // Skips aircraft still alive and those already in the set; insert() reports
                    // false in `second` for the latter. What remains is an aircraft seen destroyed
                    // for the first time.
                    if (p.alive() != 0.0 || !down.insert(&p).second)
                        continue;
                    (p.interceptor ? defenceDown : raidDown) += 1;
                }
                if (firstMismatch.empty() && (field.counters.raidPlanesDowned != raidDown ||
                                              field.counters.defencePlanesDowned != defenceDown))
                    firstMismatch = "step " + std::to_string(step) + ": counted " +
                                    std::to_string(field.counters.raidPlanesDowned) + "/" +
                                    std::to_string(field.counters.defencePlanesDowned) + ", lost " +
                                    std::to_string(raidDown) + "/" + std::to_string(defenceDown);
            }
            EXPECT_EQ(firstMismatch, "");
            losses += raidDown + defenceDown;
            airfieldsLost += !field.airfieldAlive;
            // No sink was set, so the log has kept the battle's lines and they can be sorted by
            // wording afterwards. Losses to escorts are matched at position 0, since those lines
            // carry no time prefix.
            for (const std::string& line : field.log.linesWithoutSink()) {
                if (line.find("-ЗРК) Самолет") != std::string::npos && line.find("уничтожен.") != std::string::npos)
                    kinds += 'm';
                else if (line.find("(Аэродром) Самолет") != std::string::npos)
                    kinds += 'i';
                else if (line.rfind("Самолет с ИН", 0) == 0)
                    kinds += 'e';
            }
        }
    }
    // Every kind of loss was met: to missiles, to interceptors and to
    // escorts, and battles went on without the airfield.
    EXPECT_NE(kinds.find('m'), std::string::npos);
    EXPECT_NE(kinds.find('i'), std::string::npos);
    EXPECT_NE(kinds.find('e'), std::string::npos);
    EXPECT_GT(airfieldsLost, 0);
    // Guards against an empty success: if hardly anything were shot down, the comparison above
    // would hold without proving much. The sum covers both sides over the twelve battles.
    EXPECT_GT(losses, 100);
}

TEST_F(BattleRunTest, AnAircraftTakenInDestroyedIsCountedOnce)
{
    // Appended destroyed, with no shot behind it: the step still counts it.
    BattleWorld battle(Scenario{}, 5);
    Battlefield& field = battle.battlefield();
    battle.stepUnits();
    Plane wreck(field, 300, 0, 0, false, false);
    wreck.life = -3.0;
    field.addPlane(wreck);
    // Read after the wreck is appended but before the step, so it shows that addPlane alone counts
    // nothing. The exact difference of one also needs no other raid aircraft to fall in the two
    // steps that follow.
    const int before = field.counters.raidPlanesDowned;
    battle.stepUnits();
    EXPECT_EQ(field.counters.raidPlanesDowned, before + 1);
    EXPECT_EQ(field.planes.back().life, -1000.0);
    battle.stepUnits();
    EXPECT_EQ(field.counters.raidPlanesDowned, before + 1);
}

TEST_F(BattleRunTest, PurgeRemovesEveryDeadMissileInOnePass)
{
    // Kept out of world.planes, so the purge has missiles to remove but no aircraft to count.
    Plane target(world, 50, 0, 0, false, true);
    for (int i = 0; i < 5; ++i)
        world.rockets.push_back(Rocket(world, &target, Point3{0, 0, 0}, Point3{50, 0, 0}, 5.0));
    // The ids are noted before the purge, because positions in the list shift once missiles are
    // removed.
    std::vector<int> ids;
    for (const Rocket& r : world.rockets)
        ids.push_back(r.getId());
    auto it = world.rockets.begin();
    (it++)->kill();
    (it++)->kill();  // two dead in a row
    // Spares the third missile, so numbers 0, 1 and 3 are dead and 2 and 4 remain. The
    // neighbouring pair matters: a loop that advanced once more after erasing would step over the
    // second of them.
    ++it;
    (it++)->kill();

    purgeDestroyed(world, raidPlanesOf(world.planes), interceptorsOf(world.planes));
    ASSERT_EQ(world.rockets.size(), 2u);
    EXPECT_EQ(world.rockets.front().getId(), ids[2]);
    EXPECT_EQ(world.rockets.back().getId(), ids[4]);
}

TEST_F(BattleRunTest, BattleWorldNumbersAndRegistersTheSixMainObjects)
{
    const Scenario scenario;
    BattleWorld battle(scenario, 1);
    const Battlefield& world = battle.battlefield();
    ASSERT_EQ(world.objects.size(), 6u);
    ASSERT_EQ(world.activeUnits.size(), 3u);
    // For the first five objects index and id agree. Other tests rely on this order when they set
    // or read lives by index.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(world.objects[static_cast<std::size_t>(i)]->getId(), i);
    EXPECT_EQ(world.objects[kRaidIndex]->getId(), 6);  // the airfield's prototype took 5
    // The active units are the same objects as in the main list, not copies, in the order
    // multi-channel site, single-channel site, airfield.
    EXPECT_EQ(world.objects[kZrkMIndex], world.activeUnits[0]);
    EXPECT_EQ(world.objects[kZrkSIndex], world.activeUnits[1]);
    EXPECT_EQ(world.objects[kAirfieldIndex], world.activeUnits[2]);
    EXPECT_EQ(world.objects[kObjectIndex]->position, scenario.object);
    EXPECT_EQ(world.objects[kRadarIndex]->position, Point3(0, 0, 0));
    EXPECT_EQ(world.objects[kZrkMIndex]->life, 600.0);
    EXPECT_EQ(world.objects[kRadarIndex]->life, 200.0);
}

TEST_F(BattleRunTest, UnitsStartingWithoutLifeAreDestroyedSilently)
{
    // One life is below zero and one exactly zero; both must count as destroyed. No line may
    // appear, although a unit destroyed during a battle is reported in the log.
    BattleWorld battle(withLives({500, 200, -37, 500, 0}), 1);
    Battlefield& world = battle.battlefield();
    EXPECT_FALSE(world.multiChannelZrkAlive);
    EXPECT_FALSE(world.airfieldAlive);
    EXPECT_TRUE(world.singleChannelZrkAlive);
    EXPECT_TRUE(world.radarAlive);
    EXPECT_TRUE(world.objectAlive);
    EXPECT_TRUE(world.log.linesWithoutSink().empty());
}

TEST_F(BattleRunTest, RadarStartingWithoutLifeEndsTheBattleBeforeItsFirstStep)
{
    RecordingHost host;
    // The end check runs before the first step, so the battle finishes with no step and no time,
    // yet still logs its end and counts it.
    const BattleRecord record = runBattle(withLives({500, 0, 600, 500, 200}), seeded(1), &host);
    EXPECT_TRUE(record.completed);
    EXPECT_EQ(record.reason, EndReason::RadarLoss);
    EXPECT_EQ(host.steps, 0);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Бой завершён."}));
    EXPECT_EQ(record.counters.endsByRadarLoss, 1);
    EXPECT_EQ(record.counters.totalBattleTime, 0.0);
}

TEST_F(BattleRunTest, DefenceStartingDestroyedEndsTheBattleAtOnce)
{
    // Without the mend such a battle never ends: nothing is left to bomb and
    // nobody shoots.
    RecordingHost host;
    // Object, both sites and airfield are all gone, so the object rule and the defence rule both
    // apply. The object's comes first and is the one counted.
    const BattleRecord record = runBattle(withLives({0, 200, 0, -5, -37}), seeded(1), &host);
    EXPECT_EQ(record.reason, EndReason::ObjectLoss);
    EXPECT_EQ(host.steps, 0);
    EXPECT_EQ(record.counters.endsByObjectLoss, 1);
}

TEST_F(BattleRunTest, BattleOfKStepsAddsKTimeStepsAndLogsItsEndOnce)
{
    RecordingHost host;
    endAfter(host, 7);
    const BattleRecord record = runBattle(Scenario{}, seeded(42), &host);
    EXPECT_EQ(host.steps, 7);
    EXPECT_EQ(host.lives.size(), 7u);
    // A step lasts 2 units of time, so 7 steps make 14.0. Both are whole numbers that a double
    // holds exactly, which allows an exact comparison.
    EXPECT_EQ(record.counters.totalBattleTime, 14.0);
    EXPECT_EQ(record.reason, EndReason::RaidLoss);
    EXPECT_EQ(count(host.lines, "Бой завершён."), 1);
    EXPECT_EQ(host.lines.back(), "Бой завершён.");
    EXPECT_EQ(host.battlesBegun, 1);
    EXPECT_EQ(host.battlesEnded, 1);
}

TEST_F(BattleRunTest, ABattleStillGoingAfterTheStepLimitIsCutWithoutAnEnd)
{
    struct Case {
        int endsAfter;      // the step after which the battle would end
        long long maxSteps; // 0: no limit
        bool cut;
        int steps;
    };
    const Case cases[] = {
        {10, 4, true, 4},
        {4, 4, false, 4},  // ends in the last step allowed: a whole battle
        {3, 4, false, 3},
        {7, 0, false, 7},
        {2, 1, true, 1},
    };
    // In the first row the end would come at step 10, but the limit of 4 cuts the battle at a time
    // of 8.0. In the second, end and limit meet at step 4 and the end wins, so the end check must
    // come ahead of the limit.
    for (const Case& c : cases) {
        RecordingHost host;
        endAfter(host, c.endsAfter);
        const BattleRecord record = runBattle(Scenario{}, seeded(42, c.maxSteps), &host);
        const std::string name = std::to_string(c.endsAfter) + " of " + std::to_string(c.maxSteps);
        EXPECT_EQ(host.steps, c.steps) << name;
        EXPECT_EQ(record.cut, c.cut) << name;
        // A cut battle counts as completed too. Only `cut` and the reason None tell it from one
        // that reached its end.
        EXPECT_TRUE(record.completed) << name;
        EXPECT_EQ(record.reason, c.cut ? EndReason::None : EndReason::RaidLoss) << name;
        EXPECT_EQ(record.counters.endsByRaidLoss, c.cut ? 0 : 1) << name;
        EXPECT_EQ(count(host.lines, "Бой завершён."), c.cut ? 0 : 1) << name;
        // The time so far counts, cut or not.
        EXPECT_EQ(record.counters.totalBattleTime, 2.0 * c.steps) << name;
        EXPECT_EQ(host.battlesEnded, 1) << name;
    }
}

TEST_F(BattleRunTest, LivesAreShownTruncatedTowardZero)
{
    // Bombs leave fractions of a life.
    BattleWorld battle(Scenario{}, 3);
    // The values separate truncation from its neighbours: rounding down would turn -37.9 into -38
    // and -0.5 into -1, and rounding to nearest would turn 499.7 into 500.
    const double lives[] = {499.7, 200.2, -37.9, 0.5, -0.5};
    for (std::size_t i = 0; i < 5; ++i)
        battle.battlefield().objects[i]->life = lives[i];
    RecordingHost host;
    showLives(battle.battlefield(), &host);
    ASSERT_EQ(host.lives.size(), 1u);
    EXPECT_EQ(host.lives[0], (Lives{499, 200, -37, 0, 0}));
}

TEST_F(BattleRunTest, HostThatShowsNoLivesGetsNoneAndTheSameBattle)
{
    RecordingHost shown;
    const BattleRecord a = runBattle(Scenario{}, seeded(11), &shown);
    RecordingHost hidden;
    hidden.wantsLives = false;
    // The same seed with the lives switched off. Equal steps and lines show that displaying lives
    // neither draws random numbers nor disturbs the battle.
    const BattleRecord b = runBattle(Scenario{}, seeded(11), &hidden);
    EXPECT_EQ(shown.lives.size(), static_cast<std::size_t>(shown.steps));
    EXPECT_TRUE(hidden.lives.empty());
    EXPECT_EQ(hidden.steps, shown.steps);
    EXPECT_EQ(hidden.lines, shown.lines);
    EXPECT_EQ(b.reason, a.reason);
}

TEST_F(BattleRunTest, StopRequestEndsTheRunAtOnceAndPrintsNothingMore)
{
    RecordingHost host;
    host.stopAfterSteps = 5;
    const RunResult run = playRun(Scenario{}, runOf(9, 3), host);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.completed, 0);
    EXPECT_EQ(host.steps, 5);
    EXPECT_EQ(host.battlesBegun, 1);
    // Even a stopped battle is closed towards the host, so begin and end calls stay paired, while
    // `completed` and the end line leave it out.
    EXPECT_EQ(host.battlesEnded, 1);
    EXPECT_EQ(count(host.lines, "Бой завершён."), 0);
    // The statistics cover the battles completed: none.
    EXPECT_EQ(host.lines.back(), "Окончание по причине уничтожения:   РЛС: 0, Объекта: 0, Защиты: 0, Нападения: 0");
}

TEST_F(BattleRunTest, StopRequestIsSeenBetweenBattlesThatNeverStep)
{
    // Battles that end before their first step never reach the check in the
    // step loop; the run must still stop.
    RecordingHost host;
    // The stop is wanted from the outset, so it has to be seen before the first battle begins. The
    // million battles below make a missed stop plain.
    host.stopAfterSteps = 0;
    RunSettings settings = runOf(9, 1000000);
    settings.statisticsWhenStopped = false;
    const RunResult run = playRun(withLives({500, 0, 600, 500, 200}), settings, host);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(host.battlesBegun, 0);
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(BattleRunTest, RunOfNoBattlesPrintsOnlyZeroStatistics)
{
    RecordingHost host;
    const RunResult run = playRun(Scenario{}, runOf(1, 0), host);
    EXPECT_FALSE(run.stopped);
    // The heading and five lines of figures. The assertion ends the test on any other size, which
    // keeps the index 5 below in range.
    ASSERT_EQ(host.lines.size(), 6u);
    EXPECT_EQ(host.lines[0], "STATISTICS:");
    EXPECT_EQ(host.lines[5], "Окончание по причине уничтожения:   РЛС: 0, Объекта: 0, Защиты: 0, Нападения: 0");
    EXPECT_EQ(host.battlesBegun, 0);
}

TEST_F(BattleRunTest, RunCountsEveryBattleAndSeedsEachFromTheRunSeed)
{
    RecordingHost host;
    const RunResult run = playRun(withLives({500, 0, 600, 500, 200}), runOf(5, 3), host);
    EXPECT_EQ(run.completed, 3);
    ASSERT_EQ(run.records.size(), 3u);
    EXPECT_EQ(count(host.lines, "Бой завершён."), 3);
    EXPECT_EQ(host.lines[3], "STATISTICS:");
    EXPECT_EQ(host.lines.back(), "Окончание по причине уничтожения:   РЛС: 3, Объекта: 0, Защиты: 0, Нападения: 0");

    for (std::uint64_t k = 0; k < 3; ++k) {
        EXPECT_EQ(run.records[k].seed, battleSeed(5, k));
        EXPECT_EQ(run.records[k].reason, EndReason::RadarLoss);
    }
}

TEST_F(BattleRunTest, ARadarRangeWhoseSquareUnderflowsStillLetsTheBattleRun)
{
    // The squared-range bound once searched for ever when r * r rounded to 0.
    for (const double range : {1e-200, 5e-324, 1e-160}) {
        // 1e-200 and 5e-324 square to exactly 0, while 1e-160 squares to about 1e-320, a subnormal
        // number with few digits left.
        Scenario s;
        s.model.radar.range = range;
        RecordingHost host;
        const BattleRecord record = runBattle(s, seeded(3, 200), &host);
        EXPECT_EQ(host.steps, 200) << range;
        EXPECT_TRUE(record.cut) << range;
    }
}
