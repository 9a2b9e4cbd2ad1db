/*
 * Runs the raiding side one raidStep at a time and checks take-offs, bomber turns, losses, threat
 * lists and movement. A sortie takes a bomber through FormUp, Attack and Return to Ready, and its
 * group's waypoint, position and threats are kept in arrays indexed by groupIndex. The tests place
 * aircraft and set the raid's counters by hand, so the counters a rule reads must agree with the
 * situation meant. raidStep does not advance the clock: a test that needs time to pass changes
 * simTime itself. Where a result depends on chance, the generator is seeded before the step.
 */
#include "RaidFixture.h"
#include "model/Scenario.h"
#include "support/PlaneLists.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Where a lost plane is put. For a bomber it also becomes the group's waypoint, and an escort that
// finds its group's waypoint here goes home.
const Point3 kWreck{-1000, -1000, -1000};
// The destination a bomber holds after a draw with no unit left standing. It lasts one step, after
// which the bomber is sent to its home base.
const Point3 kNoTarget{-2000, -2000, -2000};

class RaidTest : public RaidFixture {
protected:
    // Bases 35 apart on a vertical line, so that the rally point, 45 from
    // the bomber base, and the distances around it are exact.
    void useExactBases()
    {
        // With L = 35 the rally distance is 0.75 * (35 / 1.75 + 40) = 45, which puts the point at
        // y = 20 + 45 = 65 without rounding.
        raid().bomberBase = {-400, 20, 0};
        raid().fighterBase = {-400, 55, 0};
    }
    static constexpr Point3 kExactRally{-400, 65, 0};

    // As if every bomber had been built: no fresh bomber takes off.
    void allBombersBuilt()
    {
        // A fresh take-off needs fewer bombers fielded than alive, so 15 of 15 rules it out. With
        // none on the ground, a test adds to bombersOnGround for the landed bombers it places.
        raid().bombersCreated = 15;
        raid().bombersFielded = 15;
        raid().bombersOnGround = 0;
    }

    // Counts bombs by their log text, so a change of wording in the message makes this return 0.
    int bombLines()
    {
        return static_cast<int>(std::count_if(lines().begin(), lines().end(),
                                              [](const std::string& l) {
                                                  return l.find("Бомба сброшена") != std::string::npos;
                                              }));
    }
};

}  // namespace

// --- take-offs --------------------------------------------------------------------

TEST_F(RaidTest, FirstBomberLeavesAtEightySecondsAndItsEscortsAtTwentySecondIntervals)
{
    struct Launch {
        double time;
        bool bomber;
        int group;
        int slot;
        // EXPECT_EQ on the two vectors needs element equality.
        bool operator==(const Launch&) const = default;
    };
    std::vector<Launch> launches;
    world().simTime = 0.0;
    while (world().simTime <= 250.0) {
        // A take-off is seen by the growth of the list. At most one plane may be added in a step,
        // so back() is the one that has just left.
        const std::size_t before = world().planes.size();
        raidStep();
        ASSERT_LE(world().planes.size(), before + 1) << "two take-offs at " << world().simTime;
        if (world().planes.size() > before) {
            const Plane& p = world().planes.back();
            launches.push_back({world().simTime, p.bomber, p.groupIndex, p.bomber ? -1 : p.formationSlot});
        }
        world().simTime += world().timeStep;
    }
    // Bombers go 80 s apart. The first escort follows one 2 s step after its bomber, since the
    // last fighter left long before, and the next two wait 20 s each: 82, 102, 122. Then the quota
    // of three is spent, so nothing leaves until the bomber at 160.
    const std::vector<Launch> expected{
        {80, true, 0, -1},  {82, false, 0, 0},  {102, false, 0, 1}, {122, false, 0, 2}, {160, true, 1, -1},
        {162, false, 1, 0}, {182, false, 1, 1}, {202, false, 1, 2}, {240, true, 2, -1}, {242, false, 2, 0},
    };
    EXPECT_EQ(launches, expected);
}

TEST_F(RaidTest, FreshBomberAndFighterLeaveTheirBasesHeadedForRallyPointAndTarget)
{
    world().simTime = 80.0;
    raidStep();
    ASSERT_EQ(world().planes.size(), 1u);
    const Plane& bomber = world().planes.back();
    const Point3 rally = raid().rallyPoint();
    EXPECT_TRUE(bomber.bomber);
    EXPECT_FALSE(bomber.interceptor);
    EXPECT_EQ(bomber.position, Scenario{}.bomberBase);
    EXPECT_EQ(bomber.destination, rally);
    EXPECT_EQ(bomber.speed, 0.75);
    EXPECT_EQ(bomber.state, FormUp);
    // direction holds the displacement of a whole step, not a unit vector: 0.75 per second over 2
    // s gives length 1.5. It is set at take-off, although the plane still stands on its base.
    EXPECT_EQ(bomber.direction, unitVector(Scenario{}.bomberBase, rally) * 0.75 * 2.0);
    EXPECT_EQ(raid().groupWaypoints[0], rally);
    EXPECT_EQ(raid().groupPositions[0], Scenario{}.bomberBase);
    // The ground count includes bombers not built yet, so the first take-off brings 15 down to 14.
    EXPECT_EQ(raid().bombersOnGround, 14);
    EXPECT_EQ(raid().bombersFielded, 1.0);
    EXPECT_EQ(raid().escortQuota, 3);
    EXPECT_EQ(raid().lastBomberLaunch, 80.0);

    world().simTime = 82.0;
    nextRandIs(100);  // the fighter's first heading: the six-channel site
    raidStep();
    ASSERT_EQ(world().planes.size(), 2u);
    const Plane& fighter = world().planes.back();
    EXPECT_FALSE(fighter.bomber);
    EXPECT_FALSE(fighter.interceptor);
    EXPECT_EQ(fighter.position, Scenario{}.fighterBase);
    EXPECT_EQ(fighter.destination, Scenario{}.zrkM);
    EXPECT_EQ(fighter.direction, unitVector(Scenario{}.fighterBase, Scenario{}.zrkM) * 2.0);
    EXPECT_EQ(fighter.speed, 1.0);
    EXPECT_EQ(fighter.state, FormUp);
    EXPECT_EQ(fighter.groupIndex, 0);
    EXPECT_EQ(fighter.formationSlot, 0);
    EXPECT_EQ(raid().escortQuota, 2);
    EXPECT_EQ(raid().fightersOnGround, 29);
    EXPECT_EQ(raid().fightersFielded, 1.0);
    EXPECT_EQ(raid().fightersCreated, 1);
    EXPECT_EQ(raid().lastFighterLaunch, 82.0);
}

TEST_F(RaidTest, TakeOffDecisionTable)
{
    // Each case starts from a fresh raid; `set` moves it into the situation.
    const struct {
        // Shown on failure, as the cases run in one loop and share a line number.
        const char* name;
        double now;
        std::function<void(AtackAirdrom&)> set;
        LaunchKind expected;
    } cases[] = {
        {"nothing before 80 s", 78.0, [](AtackAirdrom&) {}, LaunchNone},
        {"first bomber at exactly 80 s", 80.0, [](AtackAirdrom&) {}, LaunchBomber},
        {"no 16th fresh bomber", 4000.0,
         [](AtackAirdrom& r) {
             // The five on the ground are landed bombers, not fresh ones: with 15 fielded out of
             // 15 alive there is nothing left to build.
             r.bombersFielded = 15;
             r.bombersOnGround = 5;
         },
         LaunchNone},
        {"a lost bomber is not rebuilt", 4000.0,
         [](AtackAirdrom& r) {
             // The limit is the number alive, not a fixed 15. After one loss 14 fielded equals 14
             // alive, so the gap is not filled.
             r.bombersAlive = 14;
             r.bombersFielded = 14;
             r.bombersOnGround = 5;
         },
         LaunchNone},
        {"two of ten fighters on the ground", 80.0,
         [](AtackAirdrom& r) {
             // Two fighters are too few while eight more live and may come back. The next two
             // cases drop the wait because the whole living force is already on the ground, 2 of 2
             // and then 0 of 0.
             r.fightersOnGround = 2;
             r.fightersAlive = 10;
         },
         LaunchNone},
        {"the last two fighters are on the ground", 80.0,
         [](AtackAirdrom& r) {
             r.fightersOnGround = 2;
             r.fightersAlive = 2;
         },
         LaunchBomber},
        {"no fighter left at all", 80.0,
         [](AtackAirdrom& r) {
             r.fightersOnGround = 0;
             r.fightersAlive = 0;
         },
         LaunchBomber},
        {"no bomber on the ground", 80.0,
         [](AtackAirdrom& r) {
             // One more bomber could still be fielded, so the empty ground count alone forbids the
             // take-off here.
             r.bombersFielded = 14;
             r.bombersOnGround = 0;
         },
         LaunchNone},
        {"bomber and escort both due: the bomber goes", 160.0,
         [](AtackAirdrom& r) {
             // The bomber is due at exactly 160 - 80 = 80 s, and the escort has been due since
             // 142. One take-off fits in a step, and the bomber has precedence.
             r.bombersFielded = 1;
             r.bombersOnGround = 14;
             r.lastBomberLaunch = 80;
             r.escortQuota = 1;
             r.lastFighterLaunch = 122;
         },
         LaunchBomber},
        {"bomber one step short, escort due", 158.0,
         [](AtackAirdrom& r) {
             // 158 - 80 = 78 s is short of 80, so the bomber's precedence does not apply and the
             // escort may use the step.
             r.bombersFielded = 1;
             r.bombersOnGround = 14;
             r.lastBomberLaunch = 80;
             r.escortQuota = 1;
             r.lastFighterLaunch = 122;
         },
         LaunchFighter},
        {"escort at exactly 20 s", 102.0,
         [](AtackAirdrom& r) {
             // 102 - 82 = 20 s is enough: intervals for fresh aircraft include the limit. A landed
             // bomber's waits do not, so the two comparisons must not be merged.
             r.bombersFielded = 1;
             r.bombersOnGround = 14;
             r.lastBomberLaunch = 80;
             r.escortQuota = 2;
             r.lastFighterLaunch = 82;
         },
         LaunchFighter},
        {"escort one step short", 100.0,
         [](AtackAirdrom& r) {
             r.bombersFielded = 1;
             r.bombersOnGround = 14;
             r.lastBomberLaunch = 80;
             r.escortQuota = 2;
             r.lastFighterLaunch = 82;
         },
         LaunchNone},
        {"no escort owed", 102.0,
         [](AtackAirdrom& r) {
             r.bombersFielded = 1;
             r.bombersOnGround = 14;
             r.lastBomberLaunch = 80;
         },
         LaunchNone},
        {"no bomber in the air", 4000.0,
         [](AtackAirdrom& r) {
             // 15 fielded and the initial 15 on the ground leave none airborne. Escorts still owed
             // stay down until there is a bomber to follow.
             r.bombersFielded = 15;
             r.escortQuota = 3;
         },
         LaunchNone},
        {"every living fighter built", 4000.0,
         [](AtackAirdrom& r) {
             // With 30 fielded and 30 alive, the four on the ground are landed fighters, which do
             // not count as fresh ones.
             r.bombersFielded = 15;
             r.bombersOnGround = 10;
             r.escortQuota = 3;
             r.fightersFielded = 30;
             r.fightersOnGround = 4;
         },
         LaunchNone},
        {"no fighter on the ground", 4000.0,
         [](AtackAirdrom& r) {
             // Here one fighter may still be fielded, so it is the empty ground count that stops
             // it.
             r.bombersFielded = 15;
             r.bombersOnGround = 10;
             r.escortQuota = 3;
             r.fightersFielded = 29;
             r.fightersOnGround = 0;
         },
         LaunchNone},
    };
    for (const auto& c : cases) {
        // A new raid for each case, so that settings from one row cannot leak into the next. The
        // fighter base is the first of the two base arguments.
        AtackAirdrom r(world(), Scenario{}.fighterBase, Scenario{}.bomberBase);
        c.set(r);
        world().simTime = c.now;
        EXPECT_EQ(r.nextLaunch(), c.expected) << c.name;
    }
}

TEST_F(RaidTest, RaidOnItsOwnKeepsItsCountsInStepWithItsAircraft)
{
    // No defence acts: the raid flies sortie after sortie, its targets fall
    // one after the other, and the counts must always match the aircraft.
    world().simTime = 0.0;
    // 3000 steps of 2 s cover 6000 s, long enough for the 15 bombers to be built 80 s apart and to
    // fly repeated sorties.
    for (int i = 0; i < 3000; ++i) {
        raidStep();
        world().simTime += world().timeStep;

        // Counted anew from the aircraft at each step, so a counter that drifts is caught in the
        // step where it happens.
        int bombers = 0, fighters = 0, bombersReady = 0, fightersReady = 0;
        for (const Plane& p : world().planes) {
            (p.bomber ? bombers : fighters) += 1;
            if (p.state == Ready)
                (p.bomber ? bombersReady : fightersReady) += 1;
        }
        ASSERT_LE(bombers, 15);
        ASSERT_LE(fighters, 30);
        // With no losses, created and fielded must both equal the bombers in the list. A loss
        // would lower bombersFielded.
        ASSERT_EQ(raid().bombersCreated, bombers);
        ASSERT_EQ(raid().bombersFielded, bombers);
        ASSERT_EQ(raid().fightersFielded, fighters);
        // On the ground means landed plus not yet built. With 4 bombers built and 1 of them Ready,
        // the count is 1 + 15 - 4 = 12.
        ASSERT_EQ(raid().bombersOnGround, bombersReady + 15 - bombers) << "at " << world().simTime;
        ASSERT_EQ(raid().fightersOnGround, fightersReady + 30 - fighters) << "at " << world().simTime;
        ASSERT_GE(raid().escortQuota, 0);
    }
    EXPECT_EQ(raid().bombersCreated, 15);
    EXPECT_GT(bombLines(), 15);  // bombers took off again after their first sortie
}

// --- rally point ------------------------------------------------------------------------

TEST_F(RaidTest, RallyPointLiesTowardsTheFighterBaseAtThreeQuartersOfLOver175Plus40)
{
    // The distance from the bomber base is 0.75 * (L / 1.75 + 40). For L = 100 that is 0.75 *
    // 97.142857 = 72.857142. For the slanted pair L = 50, so 51.428571 is split by the direction
    // (0.6, 0.8). For short L the point lies beyond the fighter base, and for L = 0 there is no
    // direction, so it stays on the bomber base.
    const struct {
        Point3 bomberBase;
        Point3 fighterBase;
        Point3 expected;
    } cases[] = {
        {{0, 0, 0}, {100, 0, 0}, {72.857142857142861, 0, 0}},      // bases 100 apart
        {{-400, 20, 0}, {-400, 55, 0}, {-400, 65, 0}},              // 35 apart: 10 beyond the fighter base
        {{-400, 20, 0}, {-400, 40, 0}, {-400, 58.571428571428569, 0}},  // the default bases
        {{10, 10, 0}, {40, 50, 0}, {10 + 0.6 * 51.428571428571431, 10 + 0.8 * 51.428571428571431, 0}},
        {{-250, 80, 0}, {-250, 80, 0}, {-250, 80, 0}},              // one point: the bomber base
    };
    for (const auto& c : cases) {
        AtackAirdrom r(world(), c.fighterBase, c.bomberBase);
        const Point3 rally = r.rallyPoint();
        SCOPED_TRACE(testing::Message() << rally.x << ", " << rally.y << ", " << rally.z);
        EXPECT_NEAR(rally.x, c.expected.x, 1e-9);
        EXPECT_NEAR(rally.y, c.expected.y, 1e-9);
        EXPECT_EQ(rally.z, c.expected.z);
    }
}

TEST_F(RaidTest, BasesOnOnePointSendBombersStraightOnToTheirTarget)
{
    // A zero distance gives the rally line no direction. The rally point must come out as the base
    // itself, not as a division by zero.
    raid().fighterBase = raid().bomberBase;
    world().simTime = 80.0;
    raidStep();
    Plane& bomber = world().planes.back();
    EXPECT_EQ(bomber.destination, raid().bomberBase);
    EXPECT_EQ(bomber.direction, Point3(0, 0, 0));
    // The bomber is at distance 0 from its rally point, which is under 10, so its first turn after
    // take-off already draws a target.
    world().simTime += world().timeStep;
    nextRandIs(100);
    raidStep();
    EXPECT_EQ(bomber.state, Attack);
    EXPECT_EQ(bomber.destination, Scenario{}.zrkM);
}

// --- the bomber's turn --------------------------------------------------------------------

TEST_F(RaidTest, BomberCloserThanTenToTheRallyPointDrawsItsTargetAndAttacks)
{
    useExactBases();
    const struct {
        // Distance from the rally point along x. The test is strict: 9.9 attacks, exactly 10.0
        // keeps forming up.
        double offset;
        bool attacks;
    } cases[] = {{9.9, true}, {10.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        world().planes.clear();
        Plane& b = addBomber({-400 + c.offset, 65, 0}, FormUp, 1);
        b.destination = kExactRally;
        b.speed = 0.5;  // the turn sets the bomber's pace when it attacks
        nextRandIs(29491);  // the one-channel site
        raidStep();
        if (c.attacks) {
            EXPECT_EQ(b.state, Attack);
            EXPECT_EQ(b.destination, Scenario{}.zrkS);
            EXPECT_EQ(raid().groupWaypoints[1], Scenario{}.zrkS);
            EXPECT_EQ(b.speed, 0.75);
        } else {
            EXPECT_EQ(b.state, FormUp);
            EXPECT_EQ(b.destination, kExactRally);
            EXPECT_EQ(b.position, Point3(-400 + c.offset - 1.0, 65, 0));  // 0.5 * 2 s
        }
        // The group's position is taken after the move, so it matches the bomber in both cases.
        EXPECT_EQ(raid().groupPositions[1], b.position);
    }
}

TEST_F(RaidTest, BomberCloserThanTenToItsTargetBombsItAndTurnsHome)
{
    // The sites, like the rally point, are reached strictly inside 10. At exactly 10.0 the bomber
    // flies on for another step.
    const struct {
        double offset;
        bool bombs;
    } cases[] = {{9.0, true}, {10.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        world().planes.clear();
        lines().clear();
        // Set for each case, because the bomb of the first one takes 100 off.
        unit(kZrkMIndex).life = 600.0;
        // Both interceptors stay well within 100 of the bomber, so the pruning at the end of the
        // step leaves them in the list and the second case can check the hand-over order.
        Plane& shooter = addInterceptor({-100, 80, 0});
        shooter.engaged = 1;
        Plane& earlier = addInterceptor({-100, 90, 0});
        Plane& b = addBomber({-100 + c.offset, 50, 0}, Attack, 2);
        b.destination = Scenario{}.zrkM;
        b.attackers = {&shooter};
        raid().groupThreats[2] = {&earlier};
        nextRandIs(32767);
        raidStep();
        if (c.bombs) {
            EXPECT_EQ(lines(), (std::vector<std::string>{"[ 10 ]: (Модуль налёта) Бомба сброшена. Ущерб: 100.000000. "
                                                         "Жизнь до: 600.000000 после: 500.000000"}));
            EXPECT_EQ(b.state, Return);
            EXPECT_EQ(b.stateTime, 10.0);
            EXPECT_EQ(b.destination, Scenario{}.bomberBase);
            EXPECT_EQ(raid().groupWaypoints[2], Scenario{}.bomberBase);
            // Bombing ends the group's interest in its threats, so the list is emptied, including
            // the interceptor noted earlier.
            EXPECT_TRUE(raid().groupThreats[2].empty());
            EXPECT_EQ(b.attackers, std::vector<Plane*>{&shooter});  // no hand-over on the bombing turn
        } else {
            EXPECT_TRUE(lines().empty());
            EXPECT_EQ(b.state, Attack);
            EXPECT_EQ(b.position, Point3(-100 + c.offset - 1.5, 50, 0));
            EXPECT_EQ(raid().groupThreats[2], (std::vector<Plane*>{&earlier, &shooter}));
            EXPECT_TRUE(b.attackers.empty());
        }
    }
}

TEST_F(RaidTest, BomberWhoseTargetFellBelowZeroDrawsAnotherInTheSameTurn)
{
    const struct {
        const char* name;
        double targetLife;
        // The bomber gives up a target strictly below zero, so a site at exactly 0.0 keeps its
        // attacker.
        bool retargets;
    } cases[] = {
        {"below zero", -0.5, true},
        {"exactly zero still counts as standing for the bomber", 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        unit(kZrkMIndex).life = c.targetLife;
        // 50 away from the site, so no bomb falls and the step shows the choice of target alone.
        Plane& b = addBomber({-100, 100, 0}, Attack, 0);
        b.destination = Scenario{}.zrkM;
        // The seed is kept so that the second case can compare the generator with it and prove
        // that no number was drawn.
        const std::uint32_t seed = seedForNextRand(29491);  // the one-channel site
        world().random.srand(seed);
        raidStep();
        EXPECT_EQ(b.state, Attack);
        if (c.retargets) {
            EXPECT_EQ(b.destination, Scenario{}.zrkS);
            EXPECT_EQ(raid().groupWaypoints[0], Scenario{}.zrkS);
        } else {
            EXPECT_EQ(b.destination, Scenario{}.zrkM);
            EXPECT_TRUE(drewNothingSince(seed)) << "drew a target";
        }
    }
}

TEST_F(RaidTest, SecondBomberOverAJustDestroyedTargetBombsItsNewTargetAtOnce)
{
    unit(kZrkMIndex).life = 1.0;
    // Both bombers are 5 from the site and take their turns in list order, so the second one
    // already sees the first one's result.
    Plane& first = addBomber({-95, 50, 0}, Attack, 0);
    first.destination = Scenario{}.zrkM;
    Plane& second = addBomber({-105, 50, 0}, Attack, 1);
    second.destination = Scenario{}.zrkM;
    nextRandIs(32767);  // the first bomb destroys the site
    raidStep();

    ASSERT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[0],
              "[ 10 ]: (Модуль налёта) Бомба сброшена. Ущерб: 100.000000. Жизнь до: 1.000000 после: -99.000000");
    EXPECT_EQ(lines()[1], "[ 10 ]: 6-канальная ЗРК уничтожена!");
    // The second bomb falls on the target drawn in the same turn, wherever
    // it stands, and the destroyed site is not hit again.
    EXPECT_EQ(unit(kZrkMIndex).life, -99.0);
    const bool onZrkS = unit(kZrkSIndex).life < 500.0;
    const bool onAirfield = unit(kAirfieldIndex).life < 200.0;
    // True when exactly one of the two remaining targets was hit. The draw behind the second bomb
    // is not pinned, so either is accepted.
    EXPECT_NE(onZrkS, onAirfield);
    EXPECT_NE(lines()[2].find(onZrkS ? "Жизнь до: 500.000000" : "Жизнь до: 200.000000"), std::string::npos)
        << lines()[2];
    EXPECT_EQ(second.state, Return);
    EXPECT_EQ(second.destination, Scenario{}.bomberBase);
    EXPECT_EQ(first.state, Return);
}

TEST_F(RaidTest, SortieWithNothingLeftToBombEndsWithABombOnTheHomeBaseAndNoNewTakeOff)
{
    useExactBases();
    allBombersBuilt();
    // Below zero, not zero: a unit at exactly 0 still counts as standing for the bomber.
    for (int i = 0; i < 5; ++i)
        unit(i).life = -1.0;
    // 1 away from the rally point, so the draw comes in the first step.
    Plane& b = addBomber({-399, 65, 0}, FormUp, 0);
    b.destination = kExactRally;

    const std::uint32_t seed = 4242;
    world().random.srand(seed);
    raidStep();
    EXPECT_EQ(b.state, Attack);
    EXPECT_EQ(b.destination, kNoTarget);
    EXPECT_TRUE(drewNothingSince(seed)) << "the empty draw took a random number";

    // The turn that finds the placeholder destination replaces it with the home base. The bomber
    // stays in Attack, which is why a bomb later falls there.
    world().simTime += world().timeStep;
    raidStep();
    EXPECT_EQ(b.state, Attack);
    EXPECT_EQ(b.destination, raid().bomberBase);
    EXPECT_EQ(raid().groupWaypoints[0], raid().bomberBase);
    EXPECT_TRUE(lines().empty());

    // The flight of about 45 at 1.5 a step needs some 25 steps. The bound of 200 keeps a bomber
    // that never arrives from hanging the test, and the assertion after the loop reports it.
    for (int i = 0; i < 200 && b.state == Attack; ++i) {
        world().simTime += world().timeStep;
        raidStep();
    }
    ASSERT_EQ(b.state, Return);
    // The home base is no unit's position: the bomb is taken as one on the
    // airfield.
    ASSERT_EQ(lines().size(), 2u);
    // The airfield was already at -1, so the life before the bomb is negative and its destruction
    // is announced again.
    EXPECT_NE(lines()[0].find("Жизнь до: -1.000000"), std::string::npos) << lines()[0];
    EXPECT_EQ(lines()[1], formatText("[ %g ]: Аэродром уничтожен!", world().simTime));

    for (int i = 0; i < 200 && b.state == Return; ++i) {
        world().simTime += world().timeStep;
        raidStep();
    }
    ASSERT_EQ(b.state, Ready);
    EXPECT_EQ(b.position, raid().bomberBase);
    EXPECT_EQ(raid().bombersOnGround, 1);

    // 1000 s go by, far more than the 20 s on the ground and the 80 s between bombers, so the lack
    // of a target is what holds the bomber down.
    for (int i = 0; i < 500; ++i) {
        world().simTime += world().timeStep;
        raidStep();
    }
    EXPECT_EQ(b.state, Ready);

    // The same bomber goes again as soon as there is something to bomb.
    unit(kZrkSIndex).life = 100.0;
    world().simTime += world().timeStep;
    raidStep();
    EXPECT_EQ(b.state, FormUp);
}

TEST_F(RaidTest, BomberCloserThanTenToItsBaseLandsOnIt)
{
    // Landing is also strict at 10. A bomber 9.5 away is put exactly on the base rather than flown
    // the rest of the way.
    const struct {
        double offset;
        bool lands;
    } cases[] = {{9.5, true}, {10.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        world().planes.clear();
        raid().bombersOnGround = 4;
        Plane& b = addBomber({-400 + c.offset, 20, 0}, Return, 1);
        b.destination = Scenario{}.bomberBase;
        b.engaged = 1;
        b.timesSeen = 9;
        raidStep();
        if (c.lands) {
            EXPECT_EQ(b.state, Ready);
            EXPECT_EQ(b.position, Scenario{}.bomberBase);
            EXPECT_EQ(b.stateTime, 10.0);
            // Landing clears engaged and timesSeen, so the next sortie does not inherit them.
            EXPECT_EQ(b.engaged, 0);
            EXPECT_EQ(b.timesSeen, 0);
            EXPECT_EQ(raid().bombersOnGround, 5);
            EXPECT_EQ(raid().groupWaypoints[1], Scenario{}.bomberBase);
        } else {
            EXPECT_EQ(b.state, Return);
            EXPECT_EQ(b.position, Point3(-400 + c.offset - 1.5, 20, 0));
            EXPECT_EQ(raid().bombersOnGround, 4);
        }
    }
}

TEST_F(RaidTest, LandedBomberTakesOffAgainOnlyAfterStrictlyLongerWaits)
{
    // The bomber has been Ready since 100. Both waits must be exceeded: 120 - 100 = 20 and 122 -
    // 42 = 80 fail, 22 and 82 pass. The fighter rule is the one for fresh bombers, and a landed
    // bomber also yields while one is still to be built, as with 14 fielded of 15 alive.
    const struct {
        const char* name;
        double now;
        double lastBomberLaunch;
        int fightersOnGround;
        int fightersAlive;
        double bombersFielded;
        bool takesOff;
    } cases[] = {
        {"on the ground exactly 20 s", 120, 0, 30, 30, 15, false},
        {"on the ground 22 s", 122, 0, 30, 30, 15, true},
        {"last bomber take-off exactly 80 s ago", 122, 42, 30, 30, 15, false},
        {"last bomber take-off 82 s ago", 122, 40, 30, 30, 15, true},
        {"two of five fighters on the ground", 122, 0, 2, 5, 15, false},
        {"the last two fighters on the ground", 122, 0, 2, 2, 15, true},
        {"a fresh bomber still to be built", 122, 0, 30, 30, 14, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world().planes.clear();
        raid().bombersFielded = c.bombersFielded;
        raid().bombersOnGround = 1;
        raid().lastBomberLaunch = c.lastBomberLaunch;
        raid().lastFighterLaunch = c.now;  // keeps fresh fighters on the ground
        raid().fightersOnGround = c.fightersOnGround;
        raid().fightersAlive = c.fightersAlive;
        // Fielded equal to alive means no fresh fighter can be built, which together with the
        // launch time keeps escorts out of the step.
        raid().fightersFielded = c.fightersAlive;
        raid().escortQuota = 0;
        Plane& b = addBomber(Scenario{}.bomberBase, Ready, 3);
        b.stateTime = 100.0;
        world().simTime = c.now;

        // The draw comes last among the conditions. A refusal for another reason must leave the
        // generator untouched, or later draws in a run would shift.
        const std::uint32_t seed = seedForNextRand(100);
        world().random.srand(seed);
        raidStep();
        EXPECT_EQ(b.state == FormUp, c.takesOff);
        if (!c.takesOff) {
            EXPECT_TRUE(drewNothingSince(seed)) << "drew before every other condition held";
        }
    }
}

TEST_F(RaidTest, RepeatedBomberTakeOffRearmsAndLeadsTheNewestGroup)
{
    useExactBases();
    allBombersBuilt();
    raid().bombersOnGround = 1;
    // A stale group number. The take-off must replace it with the bomber's own group, 4, as
    // escorts built next join the current group.
    raid().currentGroup = 9;
    raid().escortQuota = 1;
    Plane& interceptor = addInterceptor({0, 0, 0});
    Plane& b = addBomber(raid().bomberBase, Ready, 4);
    b.stateTime = 100.0;
    b.ammo = 0;
    b.engaged = 1;
    b.attackers = {&interceptor};
    world().simTime = 200.0;
    raid().lastFighterLaunch = 200.0;
    raidStep();

    EXPECT_EQ(b.state, FormUp);
    EXPECT_EQ(b.stateTime, 200.0);
    EXPECT_EQ(b.destination, kExactRally);
    EXPECT_EQ(raid().groupWaypoints[4], kExactRally);
    EXPECT_EQ(b.groupIndex, 4);
    EXPECT_EQ(b.speed, 0.75);
    EXPECT_EQ(b.ammo, 10);
    EXPECT_TRUE(b.attackers.empty());
    EXPECT_EQ(b.engaged, 0);
    EXPECT_EQ(raid().currentGroup, 4);
    EXPECT_EQ(raid().bombersOnGround, 0);
    EXPECT_EQ(raid().lastBomberLaunch, 200.0);
    // The three new escorts are added to the one still owed: 1 + 3 = 4. Overwriting the quota
    // would lose that one.
    EXPECT_EQ(raid().escortQuota, 4);
}

TEST_F(RaidTest, OnlyOneLandedBomberTakesOffPerStep)
{
    allBombersBuilt();
    raid().bombersOnGround = 2;
    Plane& a = addBomber(Scenario{}.bomberBase, Ready, 0);
    Plane& b = addBomber(Scenario{}.bomberBase, Ready, 1);
    world().simTime = 300.0;
    raid().lastFighterLaunch = 300.0;
    // The first bomber's take-off sets lastBomberLaunch to 300, so the second one, later in the
    // list, finds 0 s elapsed and stays.
    raidStep();
    EXPECT_EQ(a.state, FormUp);
    EXPECT_EQ(b.state, Ready);
}

// --- losses -------------------------------------------------------------------------------

TEST_F(RaidTest, LostBomberIsAnnouncedOnceAndItsGroupSentHome)
{
    raid().bombersFielded = 3;
    Plane& threat = addInterceptor({-200, 40, 0});
    Plane& b = addBomber({-200, 30, 0}, Attack, 14);
    b.destination = Scenario{}.zrkM;
    // Must be added after the bomber: turns follow list order, and the escort relies on the wreck
    // waypoint being set already.
    Plane& escort = addEscort({-190, 30, 0}, Attack, 14, 0);
    // Group 14 lies beyond the groups that the pruning walks once 14 bombers
    // are left, so only the wreck handling can empty its threats.
    raid().groupThreats[14] = {&threat};
    raid().groupWaypoints[14] = Scenario{}.zrkM;
    b.kill();
    raidStep();

    EXPECT_EQ(lines(), std::vector<std::string>{"[ 10 ]: (Модуль налёта) Бомбер убит. Осталось 14/30"});
    EXPECT_EQ(raid().bombersAlive, 14);
    EXPECT_EQ(raid().bombersFielded, 2.0);
    EXPECT_EQ(b.position, kWreck);
    EXPECT_EQ(raid().groupPositions[14], kWreck);
    EXPECT_EQ(raid().groupWaypoints[14], kWreck);
    EXPECT_TRUE(raid().groupThreats[14].empty());
    // The escort, later in the list, sees the wreck waypoint in the same step.
    EXPECT_EQ(escort.state, Return);
    EXPECT_EQ(escort.destination, Scenario{}.fighterBase);

    // The plane stays in world().planes through the purge, as b is read again below. The next step
    // therefore meets the same wreck and must neither announce nor count it twice.
    purgeDestroyed(world(), raidPlanesOf(world().planes), interceptorsOf(world().planes));
    world().simTime += world().timeStep;
    raidStep();
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(raid().bombersAlive, 14);
    EXPECT_EQ(b.position, kWreck);
}

TEST_F(RaidTest, LostEscortIsAnnouncedOnceAndReleasesTheInterceptorItChased)
{
    // The target pointer is set in both cases, but the interceptor is released only for an escort
    // that dies in Engage. In Attack the pointer alone does not free it.
    const struct {
        int state;
        int engagedAfter;
    } cases[] = {{Engage, 0}, {Attack, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        world().planes.clear();
        lines().clear();
        // Reset because the loss in the previous case lowered it to 29.
        raid().fightersAlive = 30;
        raid().fightersFielded = 5;
        Plane& interceptor = addInterceptor({-200, 40, 0});
        interceptor.engaged = 1;
        Plane& e = addEscort({-200, 30, 0}, c.state, 0, 0);
        e.target = &interceptor;
        e.kill();
        raidStep();
        EXPECT_EQ(lines(), std::vector<std::string>{"[ 10 ]: (Модуль налёта) Истребитель убит. Осталось 15/29"});
        EXPECT_EQ(interceptor.engaged, c.engagedAfter);
        EXPECT_EQ(e.position, kWreck);
        EXPECT_EQ(e.destination, kWreck);
        EXPECT_EQ(raid().fightersFielded, 4.0);

        purgeDestroyed(world(), raidPlanesOf(world().planes), interceptorsOf(world().planes));
        raidStep();
        EXPECT_EQ(lines().size(), 1u);
        EXPECT_EQ(raid().fightersAlive, 29);
    }
}

TEST_F(RaidTest, AircraftDestroyedAfterLandingLeaveTheGroundCounts)
{
    // The last living fighter is shot on its base while a fresh bomber still
    // waits: the bomber must not wait for a fighter that no longer exists.
    raid().fightersAlive = 1;
    raid().fightersFielded = 1;
    raid().fightersOnGround = 1;
    raid().bombersFielded = 14;
    raid().bombersOnGround = 3;
    Plane& escort = addEscort(Scenario{}.fighterBase, Ready, 0, 0);
    Plane& bomber = addBomber(Scenario{}.bomberBase, Ready, 0);
    escort.kill();
    bomber.kill();
    world().simTime = 400.0;
    raid().lastFighterLaunch = 400.0;
    // Wrecks are counted before the take-off is decided. The dead fighter leaves 0 on the ground
    // of 0 alive, which lifts the wait for escorts, and the dead bomber leaves 13 fielded of 14
    // alive, which makes room for the fresh one.
    raidStep();

    EXPECT_EQ(raid().fightersOnGround, 0);
    EXPECT_EQ(raid().fightersAlive, 0);
    EXPECT_EQ(raid().bombersOnGround, 1);  // 3 - the wreck - the fresh take-off
    EXPECT_EQ(raid().bombersFielded, 14.0);  // 14 - the wreck + the fresh take-off
    ASSERT_TRUE(world().planes.back().bomber);
    EXPECT_EQ(world().planes.back().state, FormUp);
}

TEST_F(RaidTest, AircraftDestroyedInTheAirDoNotChangeTheGroundCounts)
{
    raid().fightersFielded = 1;
    raid().fightersOnGround = 29;
    raid().bombersFielded = 1;
    raid().bombersOnGround = 14;
    // The state at death decides: a wreck in Return was not on the ground, so only a Ready one
    // lowers the ground count.
    addEscort({-300, 0, 0}, Return, 0, 0).kill();
    addBomber({-300, 10, 0}, Return, 0).kill();
    raidStep();
    EXPECT_EQ(raid().fightersOnGround, 29);
    EXPECT_EQ(raid().bombersOnGround, 14);
}

TEST_F(RaidTest, LosingTheLastBomberExhaustsTheRaidInTheSameStep)
{
    raid().bombersAlive = 2;
    raid().bombersFielded = 2;
    Plane& b = addBomber({-200, 30, 0}, Attack, 0);
    b.destination = Scenario{}.zrkM;
    b.kill();
    raidStep();
    EXPECT_FALSE(world().raidExhausted);

    // The first wreck is still in the list. Had it been counted again, the last message would read
    // -1 and not 0.
    Plane& last = addBomber({-200, 30, 0}, Attack, 1);
    last.destination = Scenario{}.zrkM;
    last.kill();
    raidStep();
    EXPECT_EQ(lines().back(), "[ 10 ]: (Модуль налёта) Бомбер убит. Осталось 0/30");
    EXPECT_TRUE(world().raidExhausted);
}

// --- threats -----------------------------------------------------------------------------------

TEST_F(RaidTest, AttackersAreHandedToTheGroupInTheOrderTheyArrive)
{
    // 30, 40 and 50 from the bomber, all under 100, so the pruning removes none of them before the
    // order is checked.
    Plane& a = addInterceptor({-200, 60, 0});
    Plane& b = addInterceptor({-200, 70, 0});
    Plane& c = addInterceptor({-200, 80, 0});
    for (Plane* p : {&a, &b, &c})
        p->engaged = 1;  // already fought: the escort does not go for them
    Plane& bomber = addBomber({-200, 30, 0}, Attack, 0);
    bomber.destination = Scenario{}.zrkM;
    bomber.attackers = {&a, &b};
    Plane& escort = addEscort({-150, 0, 0}, FormUp, 0, 0);
    escort.attackers = {&b};
    raid().groupThreats[0] = {&c};
    raid().groupWaypoints[0] = Scenario{}.zrkM;
    raidStep();

    // What the group already knew comes first, then the bomber's attackers, then the escort's, as
    // its turn is later. b was shooting at both and appears twice: the hand-over does not remove
    // duplicates.
    EXPECT_EQ(raid().groupThreats[0], (std::vector<Plane*>{&c, &a, &b, &b}));
    EXPECT_TRUE(bomber.attackers.empty());
    EXPECT_TRUE(escort.attackers.empty());
    EXPECT_EQ(escort.state, FormUp);
}

TEST_F(RaidTest, ThreatsBeyondAHundredOrTurnedHomeArePrunedAfterTheTurns)
{
    placeGroup(0, {0, 0, 0}, Scenario{}.zrkM);
    placeGroup(5, {0, 0, 0}, Scenario{}.zrkM);
    // Exactly 100 is kept and 100.5 is dropped. An interceptor in Return is dropped however near
    // it is, while one that is Ready stays.
    Plane& at100 = addInterceptor({100, 0, 0});
    Plane& beyond = addInterceptor({0, 100.5, 0});
    Plane& home = addInterceptor({10, 0, 0}, Return);
    Plane& landed = addInterceptor({20, 0, 0}, Ready);
    // beyond is listed twice, with others between, to show that the removal takes out each
    // occurrence and keeps the order of the rest.
    raid().groupThreats[0] = {&beyond, &at100, &home, &landed, &beyond};
    // Only the first bombersAlive groups are walked.
    raid().bombersAlive = 5;
    // Five living bombers mean groups 0 to 4 are walked, so group 5 keeps a threat that would
    // otherwise be dropped.
    raid().bombersFielded = 5;
    raid().groupThreats[5] = {&beyond};
    raidStep();

    EXPECT_EQ(raid().groupThreats[0], (std::vector<Plane*>{&at100, &landed}));
    EXPECT_EQ(raid().groupThreats[5], std::vector<Plane*>{&beyond});
}

TEST_F(RaidTest, ThreatsListedAfterATurnThatFoundNoneArePrunedAgain)
{
    // The first turn's pruning finds every list empty; a threat listed after
    // it, by hand or by a bomber handing over its attackers, is pruned all
    // the same, also in a group that only a larger count of bombers reaches.
    placeGroup(0, {0, 0, 0}, Scenario{}.zrkM);
    raid().bombersAlive = 5;
    raid().bombersFielded = 5;
    raidStep();
    Plane& near = addInterceptor({50, 0, 0});
    Plane& beyond = addInterceptor({0, -100.5, 0});
    raid().groupThreats[0] = {&beyond, &near};
    raidStep();
    EXPECT_EQ(raid().groupThreats[0], std::vector<Plane*>{&near});

    raidStep();
    Plane& bomber = addBomber({0, 0, 0}, Attack, 0);
    bomber.destination = Scenario{}.zrkM;
    // The bomber's turn moves beyond into the group's list, and the pruning after the turns takes
    // it out again in the same step.
    bomber.attackers = {&beyond};
    raidStep();
    EXPECT_EQ(raid().groupThreats[0], std::vector<Plane*>{&near});

    // Read without touching the lists, so that only the count of bombers
    // calls for the next walk.
    const GroupThreatLists& lists = raid().groupThreats;
    raid().groupThreats[0].clear();
    raid().groupThreats[5] = {&beyond};
    raidStep();
    EXPECT_EQ(lists[5], std::vector<Plane*>{&beyond});
    // Group 5 is the sixth, so it comes within the walk once six bombers are alive, although its
    // list has not changed since the last step.
    raid().bombersAlive = 6;
    raid().bombersFielded = 6;
    raidStep();
    EXPECT_TRUE(lists[5].empty());
}

// --- movement ------------------------------------------------------------------------------------

TEST_F(RaidTest, BomberMovesOneAndAHalfPerStepAndItsDirectionIsTheStep)
{
    Plane& b = addBomber({0, 0, 0}, FormUp, 0);
    // A 3-4-5 triangle: the distance is 50, so the step of 1.5 splits into 1.5 * -0.6 = -0.9 and
    // 1.5 * 0.8 = 1.2.
    b.destination = {-30, 40, 0};
    raidStep();
    EXPECT_NEAR(b.position.x, -0.9, 1e-12);
    EXPECT_NEAR(b.position.y, 1.2, 1e-12);
    EXPECT_EQ(b.direction, b.position - Point3(0, 0, 0));
    EXPECT_NEAR(b.direction.length(), 1.5, 1e-12);
    EXPECT_EQ(raid().groupPositions[0], b.position);
}

// A parked plane is moved by a zero vector every step, which can still turn
// a zero of its position or heading from -0 into +0 or back; the bits after
// any number of parked steps must be those of a full move every step.
TEST_F(RaidTest, ParkedPlanesOnSignedZeroBasesEndWithTheBitsOfAFullMoveEveryStep)
{
    allBombersBuilt();
    raid().bomberBase = {-0.0, 20, -0.0};
    raid().fighterBase = {-0.0, 60, -0.0};
    raid().fightersOnGround = 0;
    raid().fightersAlive = 1;
    raid().fightersFielded = 1;
    Plane& b = addBomber({-0.0, 25, -0.0}, Return, 2);
    b.destination = raid().bomberBase;
    Plane& e = addEscort({-0.0, 65, -0.0}, Return, 2);
    e.destination = raid().fighterBase;
    // Landing puts the plane at -0, and its move is -0 - (-0) = +0, so the position becomes -0 + 0
    // = +0. From the next step on the move is -0 - (+0) = -0, which gives a heading of -0 and
    // leaves the position at +0. For y the move is 20 - 20 = +0, hence the different sign.
    const auto expectParkedBits = [&] {
        // position + (base - position) * k ends at +0, the heading at -0.
        for (const Plane* p : {&b, &e}) {
            EXPECT_EQ(p->state, Ready);
            EXPECT_FALSE(std::signbit(p->position.x));
            EXPECT_FALSE(std::signbit(p->position.z));
            EXPECT_TRUE(std::signbit(p->direction.x));
            EXPECT_FALSE(std::signbit(p->direction.y));
            EXPECT_TRUE(std::signbit(p->direction.z));
        }
        EXPECT_FALSE(std::signbit(raid().groupPositions[2].x));
    };
    const auto parkedSteps = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            world().simTime += 2.0;
            // Keeping both launch times at the current time leaves 0 s elapsed, so neither wait
            // can pass while the planes are parked.
            raid().lastBomberLaunch = world().simTime;  // no take-off
            raid().lastFighterLaunch = world().simTime;
            raidStep();
        }
    };
    // Lands, then stays parked.
    parkedSteps(5);
    expectParkedBits();

    // Takes off again, flies, lands anew and stays parked.
    world().simTime += 100.0;
    // The clock stands at 120, so the bomber has been down for over 20 s and the last bomber
    // take-off is 120 s ago. The only living fighter is on the ground as well, which meets the
    // escort condition.
    raid().lastBomberLaunch = 0.0;
    raidStep();
    ASSERT_EQ(b.state, FormUp);
    EXPECT_NE(b.direction, Point3(0, 0, 0));
    // Puts the bomber back on its approach by hand, 5 from the base, instead of flying a whole
    // sortie.
    b.state = Return;
    b.position = {-0.0, 25, -0.0};
    b.destination = raid().bomberBase;
    // A single step, to see the heading of the landing itself before the parked steps turn its
    // zeros to -0.
    parkedSteps(1);
    ASSERT_EQ(b.state, Ready);
    EXPECT_FALSE(std::signbit(b.direction.x)) << "the landing step's own move leaves +0";
    parkedSteps(3);
    expectParkedBits();
}

TEST_F(RaidTest, PlaneAtItsDestinationStaysWithoutAHeading)
{
    Plane& b = addBomber(Scenario{}.bomberBase, Ready, 0);
    // A stale heading that the step must overwrite. With no distance left the result has to be a
    // true zero vector, since a division by the zero length would give NaN and fail the
    // comparison.
    b.direction = {1, 1, 1};
    raidStep();
    EXPECT_EQ(b.position, Scenario{}.bomberBase);
    EXPECT_EQ(b.direction, Point3(0, 0, 0));
}
