// The world's invariants: they hold through whole battles of odd scenarios,
// each planted break is named, and in debug builds a break stops the battle
// at the step where it happened.

#include "battle/BattleRun.h"
#include "battle/BattleWorld.h"
#include "battle/WorldInvariants.h"
#include "model/Scenario.h"
#include "support/RecordingHost.h"
#include "units/Airdrom.h"
#include "units/AtackAirdrom.h"
#include "units/Battlefield.h"
#include "units/ZRK.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class WorldInvariantsTest : public ::testing::Test {};

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// Steps a default battle until a missile is in flight and the raid has lost
// an aircraft, so that every count and pointer has something to say.
void stepToBusyMoment(BattleWorld& battle)
{
    Battlefield& world = battle.battlefield();
    bool raidLoss = false;
    for (int i = 0; i < 5000; ++i) {
        battle.stepUnits();
        world.simTime += world.timeStep;
        raidLoss = raidLoss || world.counters.raidPlanesDowned > 0;
        if (raidLoss && !world.rockets.empty() && world.planes.size() > 20)
            return;
    }
    FAIL() << "no busy moment in 5000 steps";
}

}  // namespace

TEST_F(WorldInvariantsTest, HoldAfterEveryStepOfOddBattles)
{
    struct Case {
        const char* name;
        std::function<void(Scenario&)> scenario;
    };
    const Case cases[] = {
        {"default", [](Scenario&) {}},
        {"every life 1", [](Scenario& s) { s.lives = {1, 1, 1, 1, 1}; }},
        {"tough defence", [](Scenario& s) { s.lives = {100000, 100000, 100000, 100000, 100000}; }},
        {"units stacked on one point",
         [](Scenario& s) {
             s.object = s.zrkM = s.zrkS = s.airfield = {30, 20, 0};
             s.fighterBase = s.bomberBase = {30, 20, 0};
         }},
        {"far bases",
         [](Scenario& s) {
             s.fighterBase = {100000, -100000, 0};
             s.bomberBase = {-100000, 100000, 0};
         }},
        {"a big raid against few sites",
         [](Scenario& s) {
             s.model.raid.bombers = 40;
             s.model.raid.escorts = 7;
             s.model.raid.escortsPerBomber = 5;
             s.model.zrkM.channels = 2;
             s.model.zrkS.channels = 3;
             s.model.airfield.interceptors = 30;
         }},
    };
    for (const Case& c : cases) {
        for (const std::uint32_t seed : {3u, 2024u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            Scenario scenario;
            c.scenario(scenario);
            RecordingHost host;
            host.stopAfterSteps = 20000;
            std::string firstBreak;
            host.onStep = [&](Battlefield& world, int step) {
                if (!firstBreak.empty())
                    return;
                const std::vector<std::string> broken = worldInvariantViolations(world);
                if (!broken.empty())
                    firstBreak = "step " + std::to_string(step) + ": " + joined(broken);
            };
            BattleSettings settings;
            settings.seed = seed;
            runBattle(scenario, settings, &host);
            EXPECT_EQ(firstBreak, "");
            EXPECT_GT(host.steps, 0);
        }
    }
}

TEST_F(WorldInvariantsTest, NameEachPlantedBreak)
{
    // An aircraft of no battle.
    static World elsewhere;
    static Plane stray(elsewhere, 0, 0, 0, false, false);
    struct Case {
        const char* what;
        std::function<void(BattleWorld&)> plant;
    };
    const Case cases[] = {
        {"the raid's bombers alive", [](BattleWorld& w) { w.raid().bombersAlive += 1; }},
        {"the raid's fighters alive", [](BattleWorld& w) { w.raid().fightersAlive -= 1; }},
        {"the raid's bombers fielded", [](BattleWorld& w) { w.raid().bombersFielded += 1.0; }},
        {"the raid's fighters on the ground", [](BattleWorld& w) { w.raid().fightersOnGround += 1; }},
        {"the raid's bombers on the ground", [](BattleWorld& w) { w.raid().bombersOnGround -= 1; }},
        {"the airfield's interceptors left", [](BattleWorld& w) { w.airfield().interceptorsLeft -= 1; }},
        {"the airfield's ready interceptors", [](BattleWorld& w) { w.airfield().readyOnGround = -1; }},
        {"the 6-channel site's free channels", [](BattleWorld& w) { w.zrkM().freeChannels = 7; }},
        {"the 1-channel site's ready missiles", [](BattleWorld& w) { w.zrkS().readyMissiles = 2; }},
        {"the 6-channel site's missile stock", [](BattleWorld& w) { w.zrkM().missileStock = -1; }},
        {"the missiles in flight", [](BattleWorld& w) {
             Battlefield& f = w.battlefield();
             f.rockets.push_back(Rocket(f, &stray, {}, {1, 0, 0}, 1.0));
         }},
        {"has no missile in flight", [](BattleWorld& w) { w.battlefield().rockets.clear(); }},
        {"a threat of group 0", [](BattleWorld& w) { w.raid().groupThreats[0].push_back(&stray); }},
        {"the target of aircraft", [](BattleWorld& w) { w.battlefield().planes.back().target = &stray; }},
        {"an attacker of aircraft", [](BattleWorld& w) { w.battlefield().planes.front().attackers.push_back(&stray); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BattleWorld battle(Scenario{}, 7);
        stepToBusyMoment(battle);
        const Battlefield& world = battle.battlefield();
        ASSERT_EQ(joined(worldInvariantViolations(world)), "");
        c.plant(battle);
        EXPECT_NE(joined(worldInvariantViolations(world)).find(c.what), std::string::npos)
            << joined(worldInvariantViolations(world));
    }
}

#ifdef ZARNIK_CHECK_INVARIANTS

// Death tests fork: the battle runs in the child.
TEST_F(WorldInvariantsTest, DebugBattleStopsAtTheStepThatBrokeAnInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto battleBrokenAt = [](int brokenStep, void (*plant)(Battlefield&)) {
        RecordingHost host;
        host.onStep = [brokenStep, plant](Battlefield& world, int step) {
            if (step == brokenStep)
                plant(world);
        };
        BattleSettings settings;
        settings.seed = 7;
        runBattle(Scenario{}, settings, &host);
    };
    EXPECT_DEATH(battleBrokenAt(40,
                                [](Battlefield& world) { static_cast<AtackAirdrom*>(world.objects[kRaidIndex])->fightersAlive += 1; }),
                 "after step 40 .*\n.*the raid's fighters alive is");
    EXPECT_DEATH(battleBrokenAt(25, [](Battlefield& world) { world.simTime += 0.5; }), "after step 25 .*\n.*the clock went from 48 to 50.5");
    // A life taken without a shot: the next step has no loss to count, and
    // its check finds the one it would miss.
    EXPECT_DEATH(battleBrokenAt(100,
                                [](Battlefield& world) {
                                    ASSERT_FALSE(world.planes.empty());
                                    ASSERT_EQ(world.planesShotDown, 0);
                                    world.planes.front().life = -5.0;
                                }),
                 "aircraft [0-9]+ was destroyed without being shot down");
}

#else

TEST_F(WorldInvariantsTest, DebugBattleStopsAtTheStepThatBrokeAnInvariant)
{
#ifndef NDEBUG
    // A debug build (no NDEBUG) must have the check; one without it has lost
    // the definition that compiles it in.
    FAIL() << "a debug build without the step-by-step check: ZARNIK_CHECK_INVARIANTS is not defined";
#else
    GTEST_SKIP() << "the step-by-step check is compiled into debug builds only";
#endif
}

#endif
